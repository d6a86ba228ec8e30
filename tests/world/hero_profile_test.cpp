#include <gtest/gtest.h>

#include <string>

#include "story/story_world.h"
#include "world/hero.h"
#include "world/region.h"

namespace {

struct HeroProfile : ::testing::Test {
  StoryWorld world{0, RegionWorldModel()};
  MapHero* hero = StoryWorld_Hero(&world);
};

TEST_F(HeroProfile, ProfilesByTheShareOfEachStatistic) {
  const struct {
    int32_t level, dex, str, knw;
    int32_t profil, pdex, pdef, pres;
  } cases[] = {
      {25, 10, 10, 10, 7, 0, 4, 0},   // all three even: 33 % each
      {20, 60, 20, 20, 1, 0, 0, 4},   // dexterity above half
      {20, 20, 60, 20, 2, 0, 4, 0},   // strength above half
      {35, 20, 20, 60, 3, 0, 6, 0},   // knowledge above half
      {30, 40, 40, 20, 4, 0, 0, 6},   // dexterity and strength middling
      {30, 40, 20, 40, 5, 0, 6, 0},   // dexterity and knowledge middling
      {30, 20, 40, 40, 6, 3, 0, 0},   // strength and knowledge middling
      {30, 38, 38, 24, 4, 0, 0, 6},   // 38 % twice, 24 % too little for the even profile
      {30, 36, 36, 28, 7, 0, 6, 6},   // middling pair, then all three 26..39: 7 wins
      {9, 70, 15, 15, 1, 0, 0, 0},    // below level 10 the bonuses are 0
      {40, 50, 50, 0, 0, 0, 0, 0},    // exactly half is not above it, 0 % is not middling
      {20, 0, 0, 0, 0, 0, 0, 0},      // no statistics: no profile
      {20, -5, 3, 1, 0, 0, 0, 0},     // a negative sum: no profile
  };
  for (const auto& c : cases) {
    hero->SetStats(c.level, c.dex, c.str, 0, 0, c.knw, 0, 0);
    MapHero_Reset(hero, nullptr);
    EXPECT_EQ(hero->nProfil, c.profil) << c.dex << "/" << c.str << "/" << c.knw;
    EXPECT_EQ(hero->nProfilDex, c.pdex) << c.dex << "/" << c.str << "/" << c.knw;
    EXPECT_EQ(hero->nProfilDef, c.pdef) << c.dex << "/" << c.str << "/" << c.knw;
    EXPECT_EQ(hero->nProfilRes, c.pres) << c.dex << "/" << c.str << "/" << c.knw;
  }
}

TEST_F(HeroProfile, ResetSetsTheCountersFromTheHitPoints) {
  hero->nExp = 77;
  hero->nLevDamPhy = 5;
  hero->nLevDamMag = 6;
  std::u16string name = u"Bran";
  hero->InitNamed(3, 4, 5, 6, 7, 8, 9, 2, &name);
  EXPECT_EQ(hero->nLev, 3);
  EXPECT_EQ(hero->nDef, 6);
  EXPECT_EQ(hero->nExtra, 7);
  EXPECT_EQ(hero->nMagic, 2);
  EXPECT_EQ(hero->nHth, 3 * 15 + 25);
  EXPECT_EQ(hero->nHthMax, 70);
  EXPECT_EQ(hero->nLevExp, 100);
  EXPECT_EQ(hero->nLevDam, 140);
  EXPECT_EQ(hero->nExp, 0);
  EXPECT_EQ(hero->nLevDamPhy, 0);
  EXPECT_EQ(hero->nLevDamMag, 0);
  EXPECT_EQ(hero->name, "Bran");

  // Copying another actor's statistics resets too, and keeps the name.
  MapActor other(&world, 0, 0, 0, 0, 1);
  other.SetStats(1, 1, 1, 1, 1, 1, 1, 1);
  hero->nExp = 9;
  hero->CopyStats(other);
  EXPECT_EQ(hero->nHthMax, 40);
  EXPECT_EQ(hero->nExp, 0);
  EXPECT_EQ(hero->name, "Bran");
}

TEST_F(HeroProfile, NamesAreNarrowedByteByByteAndCut) {
  std::u16string wide = u"A\u00e9\u0141";
  hero->InitNamed(1, 1, 1, 1, 1, 1, 1, 0, &wide);
  EXPECT_EQ(hero->name, std::string("A\xe9\x41"));  // each character keeps its low byte
  std::u16string longer(150, u'x');
  hero->InitNamed(1, 1, 1, 1, 1, 1, 1, 0, &longer);
  EXPECT_EQ(hero->name, std::string(99, 'x'));
  hero->InitNamed(1, 1, 1, 1, 1, 1, 1, 0, nullptr);
  EXPECT_EQ(hero->name, std::string(99, 'x'));  // no name given: the old one stays
}

}  // namespace

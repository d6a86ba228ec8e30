// Entering a fight with data that is missing or unsafe, on the small in-memory story: the
// hero's character file is required, and names taken from the records that would reach
// outside the data are refused.
#include <gtest/gtest.h>

#include <string>

#include "game/combat_state.h"
#include "game/states.h"
#include "game_screen_fixture.h"
#include "story/story_records.h"
#include "world/actors.h"

namespace {

using gametest::GameScreenTest;
using gametest::SolidBmp;

class CombatEnterTest : public GameScreenTest {
 protected:
  void AddCombatFiles() {
    mfs.Add(u"combat/combat.def",
            "<PAGE NAME=\"COMBAT\">\n<BITMAP SPR=\"combat\\btn.spr\" OBJNAME=\"PAUSE\" PAGE=\"*PAUSE\" X=250 Y=200>\n"
            "<PAGE NAME=\"COMBAT_END\">\n<PAGE NAME=\"COMBAT_FLEE\">\n");
    mfs.Add(u"combat/pic.bmp", SolidBmp(16, 8, 0x808080));
    for (const char16_t* n : {u"combat/btn.spr", u"combat/hp_bg.spr", u"combat/left_mark.spr", u"combat/right_mark.spr",
                              u"combat/critical_mark.spr", u"combat/minimal_mark.spr", u"combat/nextattack.spr",
                              u"combat/monster.spr", u"combat/hero.spr"})
      mfs.Add(n, "bmp = \"combat/pic.bmp\"\n");
  }

  // The fixture runs every state as a stand-in; the fight itself is the real one.
  void StartWithTheRealFight() {
    Start();
    for (int32_t i = 0; i < game->states.count; ++i) {
      if (game->states.items[i]->name != "Combat2") continue;
      GameState* real = CreateCombatState(game);
      real->owner = game;
      real->name = "Combat2";
      delete game->states.items[i];
      game->states.items[i] = real;
    }
  }

  CombatState* Fight(M_MONSTER* record) {
    monster = std::make_unique<MapMonster>(world(), record);
    monster->temporary = 1;
    GameScreen_SwitchState(game, "Combat2", reinterpret_cast<intptr_t>(monster.get()));
    return dynamic_cast<CombatState*>(game->current_state);
  }

  std::unique_ptr<MapMonster> monster;
};

TEST_F(CombatEnterTest, WithoutTheCharacterFileTheGameStopsNamingIt) {
  AddCombatFiles();
  StartWithTheRealFight();
  ASSERT_NE(hero(), nullptr);
  M_MONSTER record;
  record.pCombatSpriteName = "combat/monster.spr";
  EXPECT_EXIT(Fight(&record), testing::ExitedWithCode(1), "characters.ini");
}

TEST_F(CombatEnterTest, NamesReachingOutsideTheDataAreRefused) {
  AddCombatFiles();
  mfs.Add(u"characters.ini", "[CHARACTER_0]\nBaseAnim = \"combat\\hero.spr\"\nMinimalHit = 20\nCriticalHit = 90\n");
  StartWithTheRealFight();
  ASSERT_NE(hero(), nullptr);
  struct Case {
    const char* sprite;
    bool shown;
  } cases[] = {
      {"combat/monster.spr", true},
      {"../combat/monster.spr", false},
      {"combat\\..\\combat\\monster.spr", false},
      {"/combat/monster.spr", false},
      {"\\combat\\monster.spr", false},
      {"c:combat/monster.spr", false},
  };
  for (const Case& c : cases) {
    M_MONSTER record;
    record.pCombatSpriteName = c.sprite;
    record.nOffset = 0;
    CombatState* s = Fight(&record);
    ASSERT_NE(s, nullptr) << c.sprite;
    EXPECT_EQ(s->enemy_sprite != nullptr, c.shown) << c.sprite;
    EXPECT_NE(s->hero_sprite, nullptr) << c.sprite;
    EXPECT_EQ(s->minimal_hit, 20);
    // The fight goes on without the picture: the enemy's blows need no animation to end.
    s->plan.threshold = 1;
    const float hp = s->hero_hp;
    for (int i = 0; i < 20; ++i) s->Update();
    EXPECT_EQ(s->plan.count, 2) << c.sprite;  // planned again after its blow
    EXPECT_LT(s->hero_hp, hp) << c.sprite;
    s->OnKey(1, 9, 0);
    for (int i = 0; i < 400 && game->current_state == s; ++i) s->Update();
    EXPECT_NE(game->current_state, s) << c.sprite;
    monster.release();  // deleted by the fight's end (made for an encounter)
  }
}

TEST_F(CombatEnterTest, LongNamesAreCut) {
  AddCombatFiles();
  const std::string long_name(200, 'n');
  mfs.Add(u"characters.ini", "[CHARACTER_0]\nBaseAnim = \"combat\\hero.spr\"\nName = \"" + long_name + "\"\n");
  StartWithTheRealFight();
  M_MONSTER record;
  record.pCombatSpriteName = "combat/monster.spr";
  const std::string monster_name(300, 'm');
  record.DispName = monster_name.c_str();
  CombatState* s = Fight(&record);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->hero_name, long_name.substr(0, kCombatNameMax));
  EXPECT_EQ(s->enemy_name, monster_name.substr(0, kCombatNameMax));
  s->OnKey(1, 9, 0);
  for (int i = 0; i < 400 && game->current_state == s; ++i) s->Update();
  EXPECT_NE(game->current_state, s);
  monster.release();  // deleted by the fight's end
}

}  // namespace

// The world model's operations on the hero and the map instances, as the story loading,
// the save games, the conditions and the script actions reach them.
#include <gtest/gtest.h>

#include <memory>

#include "core/memsource.h"
#include "story/save_game.h"
#include "story/story_io.h"
#include "story/story_world.h"
#include "world/hero.h"
#include "world/region.h"
#include "world/story_fixture.h"

namespace {

// Directory creation reports success and does nothing, so story loading here needs only the memory
// file system mounted by the fixture.
bool NoDir(const std::string&) { return true; }

// Loads the fixture story into a fresh world and keeps that world's model in `m`, so the tests
// call the model directly.
struct ActorModel : ::testing::Test {
  MemoryFileSystem mfs;
  StoryFileHooks old;
  std::unique_ptr<StoryWorld> w;
  WorldModel* m = nullptr;
  void SetUp() override {
    StoryFileHooks h;
    h.make_dir = NoDir;
    // The previous hooks are kept and put back in TearDown.
    old = SetStoryFileHooks(h);
    MountFixtureStory(mfs);
    w = std::make_unique<StoryWorld>(0, RegionWorldModel());
    StoryLoadError err;
    ASSERT_EQ(StoryWorld_LoadStoryFiles(w.get(), "Story", &err), 1) << err.file << ": " << err.what;
    m = w->model;
  }
  void TearDown() override { SetStoryFileHooks(old); }
  MS_MAPLEVEL* Level(uint32_t uid) {
    return static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(w.get(), uid));
  }
};

TEST_F(ActorModel, PlacementsSpawnCharactersAtHomeWithTheirMarks) {
  // The first placement sets position (128, 96), home (64, 32) and the quest mark, all of which
  // are checked below.
  w->placements.push_back(NpcPlacement{30, 0x111, 128, 96, 64, 32, 1});
  w->placements.push_back(NpcPlacement{30, 0x112, 10, 10, 9999, 0, 0});  // not placed
  StoryWorld_SpawnLevelNpcs(w.get(), 0x111);
  StoryWorld_SpawnLevelNpcs(w.get(), 0x112);
  // Only one instance exists across both levels after spawning.
  ASSERT_EQ(w->npcInstances.size(), 1u);
  ASSERT_EQ(Level(0x111)->npcs.size(), 1u);
  auto* n = dynamic_cast<MapNpc*>(Level(0x111)->npcs[0]);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->npc->UID, 30u);
  EXPECT_EQ(n->level, Level(0x111));
  EXPECT_EQ(n->x, 128);
  EXPECT_EQ(n->y, 96);
  EXPECT_EQ(n->homeX, 64);
  EXPECT_EQ(n->homeY, 32);
  EXPECT_EQ(n->questMarkOn, 1);
  EXPECT_EQ(n->direction, 30);
  EXPECT_EQ(m->FindNpcInstance(*w, 30, Level(0x111)), n);
  // A null level matches an instance on any level, while another level finds nothing.
  EXPECT_EQ(m->FindNpcInstance(*w, 30, nullptr), n);
  EXPECT_EQ(m->FindNpcInstance(*w, 30, Level(0x112)), nullptr);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(m->InstancePosition(*w, n, &x, &y));
  EXPECT_EQ(x, 128);
  // A null instance has no position.
  EXPECT_FALSE(m->InstancePosition(*w, nullptr, &x, &y));
  // A path point packs the cell as x | y << 16, here cell (5, 6).
  m->AddPathPoint(*w, n, 5u | 6u << 16);
  EXPECT_EQ(n->path, (std::vector<uint32_t>{5u | 6u << 16}));
  m->SetNpcQuestMarks(*w, 30, false);
  EXPECT_EQ(n->questMarkOn, 0);
  m->RemoveNpcInstances(*w, 30);
  EXPECT_TRUE(w->npcInstances.empty());
  EXPECT_TRUE(Level(0x111)->npcs.empty());
}

TEST_F(ActorModel, ScriptsPlaceCharactersAndMonsters) {
  M_NPC* elder = StoryWorld_FindNpcByUid(w.get(), 30);
  // A scripted placement also makes the given point the character's home.
  WorldObject* o = m->PlaceNpc(*w, elder, Level(0x112), 32, 64, 1);
  auto* n = dynamic_cast<MapNpc*>(o);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->homeX, 32);
  EXPECT_EQ(n->homeY, 64);
  EXPECT_EQ(n->questMarkOn, 1);
  EXPECT_EQ(Level(0x112)->npcs.size(), 1u);
  // A null record places nothing and returns null.
  EXPECT_EQ(m->PlaceNpc(*w, nullptr, Level(0x112), 0, 0, 0), nullptr);
  M_MONSTER* rat = StoryWorld_FindMonsterByUid(w.get(), 0x200);
  auto* r = dynamic_cast<MapMonster*>(m->PlaceMonster(*w, rat, Level(0x111), 96, 96));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->aggression, 1u);
  EXPECT_EQ(r->nHth, rat->nHth);
  EXPECT_EQ(Level(0x111)->monsters.size(), 1u);
  std::vector<SavedMonster> saved;
  // Captures each live monster's uid, level uid and position.
  m->CaptureMonsters(*w, saved);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].UID, 0x200u);
  EXPECT_EQ(saved[0].LevelUID, 0x111u);
  EXPECT_EQ(saved[0].PosX, 96);
  m->ClearMonsterInstances(*w);
  EXPECT_TRUE(Level(0x111)->monsters.empty());
  EXPECT_TRUE(w->monsterInstances.empty());
}

TEST_F(ActorModel, HeroValuesReadAndWrittenByName) {
  MapHero* h = StoryWorld_Hero(w.get());
  // Each field in turn gets the next value starting at 3. So Res, the 10th field, holds 12 and
  // Hair, the 20th, holds 22. Exp, the 2nd, holds 4, which becomes 11 after the 7 experience
  // points added below.
  const HeroField writable[] = {
      HeroField::Money, HeroField::Exp, HeroField::Level, HeroField::Health,
      HeroField::HealthMax, HeroField::Dex, HeroField::Str, HeroField::Knw, HeroField::Def,
      HeroField::Res, HeroField::DexPlus, HeroField::StrPlus, HeroField::KnwPlus,
      HeroField::DefPlus, HeroField::ResPlus, HeroField::Character, HeroField::Premade,
      HeroField::Body, HeroField::Head, HeroField::Hair};
  int64_t v = 3;
  for (HeroField f : writable) {
    m->SetHeroValue(*w, f, v);
    EXPECT_EQ(m->HeroValue(*w, f), v) << static_cast<int>(f);
    ++v;
  }
  EXPECT_EQ(h->nMoney, 3);
  EXPECT_EQ(h->nRes, 12);
  EXPECT_EQ(h->hair, 22u);
  // Health is stored as given, even when negative.
  m->SetHeroValue(*w, HeroField::Health, -20);
  EXPECT_EQ(h->nHth, -20);
  m->SetHeroValue(*w, HeroField::Run, 5);
  // Run is stored as a flag, so 5 reads back as 1.
  EXPECT_EQ(m->HeroValue(*w, HeroField::Run), 1);
  StoryWorld_PlaceHero(w.get(), 0x111, 40, 50, 10);
  m->SetHeroValue(*w, HeroField::PosX, 999);  // read only
  EXPECT_EQ(m->HeroValue(*w, HeroField::PosX), 40);
  EXPECT_EQ(m->HeroValue(*w, HeroField::PosY), 50);
  EXPECT_EQ(m->HeroValue(*w, HeroField::LevelUID), 0x111);
  StoryWorld_AddExperience(w.get(), 7);
  EXPECT_EQ(h->nExp, 11);
}

TEST_F(ActorModel, HeroInventoryThroughTheModel) {
  // Given first, so the flask sits at inventory entry 0.
  StoryWorld_GiveItem(w.get(), 0x311);  // the flask: the health container
  StoryWorld_GiveItem(w.get(), 0x301);
  StoryWorld_GiveItem(w.get(), 0x321);
  MapHero* h = StoryWorld_Hero(w.get());
  ASSERT_EQ(m->HeroInventorySize(*w), 3u);
  EXPECT_EQ(m->HeroInventoryItem(*w, 1)->UID, 0x301u);
  EXPECT_EQ(m->HeroInventoryItem(*w, 3), nullptr);
  EXPECT_TRUE(m->HeroHasItem(*w, 0x321));
  h->inventory[0]->usage = 1;
  // The flask's usage of 1 is refilled to 5.
  EXPECT_TRUE(m->HeroRefillHealthContainer(*w));
  EXPECT_EQ(h->inventory[0]->usage, 5u);
  m->HeroEquipWeapon(*w, 0);
  EXPECT_EQ(h->weapon, h->inventory[0].get());
  // Removing the equipped entry also clears the weapon. The refill then fails because the flask is
  // gone.
  m->HeroRemoveEntry(*w, 0);
  EXPECT_EQ(h->weapon, nullptr);
  EXPECT_EQ(m->HeroInventorySize(*w), 2u);
  EXPECT_FALSE(m->HeroRefillHealthContainer(*w));
  m->HeroRemoveEntry(*w, 7);  // past the end: nothing
  EXPECT_EQ(m->HeroInventorySize(*w), 2u);
  m->HeroAddQuest(*w, 0x400);
  // A quest added twice appears once in the log.
  m->HeroAddQuest(*w, 0x400);
  m->HeroSetQuestDone(*w, 0x400);
  ASSERT_EQ(h->questLog.size(), 1u);
  EXPECT_EQ(h->questLog[0].done, 1u);
}

}  // namespace

// Conditions, trigger firing and script actions on the real world model: the fixture story
// read from its files, its region's cells, the hero and the map instances.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memsource.h"
#include "story/actions.h"
#include "story/conditions.h"
#include "story/script_fixture.h"
#include "story/story_io.h"
#include "story/story_world.h"
#include "world/region.h"
#include "world/story_fixture.h"

namespace {

using script_fixture::RecordingHost;
using Calls = std::vector<std::string>;

bool NoDir(const std::string&) { return true; }

uint32_t Cell(uint32_t x, uint32_t y) { return x | y << 16; }

struct ScriptOnWorld : ::testing::Test {
  MemoryFileSystem mfs;
  StoryFileHooks old;
  std::unique_ptr<StoryWorld> w;
  RecordingHost host;

  void SetUp() override {
    StoryFileHooks h;
    h.make_dir = NoDir;
    old = SetStoryFileHooks(h);
    MountFixtureStory(mfs);
    w = std::make_unique<StoryWorld>(0, RegionWorldModel());
    StoryLoadError err;
    ASSERT_EQ(StoryWorld_LoadStoryFiles(w.get(), "Story", &err), 1) << err.file << ": " << err.what;
    // Entering the first level: its region's cells, its triggers, the hero on it.
    ASSERT_TRUE(MS_MAPREGION_LoadMapData(Level(0x111)->map->region));
    StoryWorld_LoadLevelTriggers(w.get(), 0x111);
    MS_MAPLEVEL_CollectTriggers(Level(0x111));
    StoryWorld_PlaceHero(w.get(), 0x111, 96, 96, 30);
  }
  void TearDown() override {
    w.reset();
    SetStoryFileHooks(old);
  }
  MS_MAPLEVEL* Level(uint32_t uid) {
    return static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(w.get(), uid));
  }
  int64_t Hero(HeroField f) { return w->model->HeroValue(*w, f); }
  int Run(uint16_t code, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0,
          std::unique_ptr<M_EXPRESSION> expr = nullptr) {
    M_ACTION a;
    a.sActionType = code;
    a.nParam1 = p1;
    a.nParam2 = p2;
    a.nParam3 = p3;
    a.pExpr = std::move(expr);
    return ExecuteAction(&host, w.get(), &a);
  }
  int Holds(uint8_t type, uint32_t obj, uint32_t value) {
    M_CONDITION c{type, 0, obj, value};
    return M_CONDITION_Evaluate(&c, w.get());
  }
  void RunQueue() {
    std::vector<M_ACTION> queue = std::move(host.queue);
    host.queue.clear();
    for (const M_ACTION& a : queue) ExecuteAction(&host, w.get(), &a);
  }
};

// The level's trigger places the elder and a rat when the level is first checked; the
// elder then stands near the hero.
TEST_F(ScriptOnWorld, LevelTriggerPlacesTheCharacters) {
  EXPECT_EQ(Holds(12, 0, 30), 0);
  ASSERT_EQ(StoryWorld_CheckTriggers(w.get(), &host), 1);
  ASSERT_EQ(host.queue.size(), 2u);
  EXPECT_EQ(host.queue[0].sActionType, 1283);
  EXPECT_EQ(host.queue[1].sActionType, 1285);
  RunQueue();
  EXPECT_EQ(host.calls, (Calls{"queue 1283", "queue 1285", "attachactor", "attachactor"}));

  WorldObject* elder = w->model->FindNpcInstance(*w, 30, Level(0x111));
  ASSERT_NE(elder, nullptr);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(w->model->InstancePosition(*w, elder, &x, &y));
  EXPECT_EQ(x, 128);
  EXPECT_EQ(y, 96);
  ASSERT_EQ(Level(0x111)->monsters.size(), 1u);
  ASSERT_EQ(w->placements.size(), 1u);
  EXPECT_EQ(w->placements[0].LevelUID, 0x111u);
  EXPECT_EQ(w->placements[0].OrigPosX, 128);
  EXPECT_EQ(Holds(12, 0, 30), 1);  // 32 pixels from the hero

  EXPECT_EQ(StoryWorld_CheckTriggers(w.get(), &host), 0);  // fired once only

  Run(1286, 30);
  EXPECT_EQ(w->model->FindNpcInstance(*w, 30, nullptr), nullptr);
  EXPECT_TRUE(w->placements.empty());
  EXPECT_EQ(Holds(12, 0, 30), 0);
}

TEST_F(ScriptOnWorld, ItemsMoneyAndHealthOfTheHero) {
  EXPECT_EQ(Holds(1, 0x321, 0), 0);
  Run(257, 0x321);
  EXPECT_EQ(Holds(1, 0x321, 0), 1);
  EXPECT_EQ(host.calls, Calls{"popup 801 1"});

  w->model->SetHeroValue(*w, HeroField::Money, 40);
  EXPECT_EQ(Holds(2, 0, 40), 1);
  Run(260, 100);
  EXPECT_EQ(Hero(HeroField::Money), 0);
  EXPECT_EQ(Holds(2, 0, 1), 0);

  w->model->SetHeroValue(*w, HeroField::HealthMax, 80);
  w->model->SetHeroValue(*w, HeroField::Health, 37);
  Run(533, 50);
  EXPECT_EQ(Hero(HeroField::Health), 77);
  w->model->SetHeroValue(*w, HeroField::Health, 30);
  Run(534, 50);
  EXPECT_EQ(Hero(HeroField::Health), -10);

  // Selling the weapons group: the stick goes, the letter stays.
  Run(257, 0x301);
  host.calls.clear();
  Run(542, 0x300);
  EXPECT_EQ(host.calls, Calls{"popup 0 10"});
  EXPECT_EQ(Holds(1, 0x301, 0), 0);
  EXPECT_EQ(Holds(1, 0x321, 0), 1);
  EXPECT_EQ(Hero(HeroField::Money), 10);
}

TEST_F(ScriptOnWorld, CellsAndSwitchesOfLevels) {
  MS_MAPLEVEL* green = Level(0x111);
  Run(1281, 0x111, Cell(7, 6), 6 | 9u << 16);
  ASSERT_NE(green->Cell(7, 6), nullptr);
  EXPECT_EQ(green->Cell(7, 6)->object, 9);
  ASSERT_EQ(green->changes.size(), 1u);
  EXPECT_EQ(host.calls, (Calls{"drop 1 1 objects", "stream 160 160 0 1", "invalidate"}));

  host.calls.clear();
  Run(1281, 0x111, Cell(10, 2), 6 | 9u << 16);  // "green" is 10 cells wide
  Run(1281, 0x111, Cell(2, 8), 6 | 9u << 16);   // and 8 high
  EXPECT_EQ(green->changes.size(), 1u);
  EXPECT_TRUE(host.calls.empty());

  // The cellar's wall at (0, 0) and object at (1, 0) are off; scripts switch them on.
  EXPECT_EQ(Holds(5, 0x112, Cell(0, 0)), 0);
  EXPECT_EQ(Holds(4, 0x112, Cell(1, 0)), 0);
  Run(1282, 0x112, Cell(0, 0), 0, std::make_unique<M_EXPRESSION>());
  Run(1282, 0x112, Cell(1, 0) | 0x8000, 0, std::make_unique<M_EXPRESSION>());
  EXPECT_EQ(Holds(5, 0x112, Cell(0, 0)), 1);
  EXPECT_EQ(Holds(4, 0x112, Cell(1, 0)), 1);
  EXPECT_EQ(host.calls, (Calls{"refresh 274 0 0", "refresh 274 1 0"}));
  EXPECT_EQ(Holds(4, 0x112, Cell(9, 9)), 0);  // outside the cellar

  host.calls.clear();
  Run(1282, 0x112, Cell(4, 0), 0, std::make_unique<M_EXPRESSION>());  // 4 cells wide
  EXPECT_TRUE(host.calls.empty());

  // With the region's cells unloaded (the hero in another region) the switches are read
  // from the region file again, with the level's recorded changes on top.
  MS_MAPREGION_UnloadMapData(Level(0x112)->map->region);
  ASSERT_FALSE(Level(0x112)->CellsLoaded());
  EXPECT_EQ(Holds(5, 0x112, Cell(0, 0)), 1);
  EXPECT_EQ(Holds(4, 0x112, Cell(1, 0)), 1);
}

// From cell (3, 3) of the first level the stairs lead down to the second level one cell
// to the left (plain ground gives the offset -1); up from the first level leads nowhere.
TEST_F(ScriptOnWorld, StairsAndTeleports) {
  Run(1025, 0);
  EXPECT_EQ(host.calls, Calls{"fade 2 1 274 196610"});
  host.calls.clear();
  Run(1025, 1);
  EXPECT_TRUE(host.calls.empty());

  Run(1026, 0x112, Cell(1, 1));
  Run(1026, 0x113, Cell(1, 1));  // no such level
  EXPECT_EQ(host.calls, Calls{"fade 2 1 274 65537"});
}

}  // namespace

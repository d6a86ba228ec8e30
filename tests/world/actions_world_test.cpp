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

}  // namespace

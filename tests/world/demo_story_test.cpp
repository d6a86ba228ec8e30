#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/filesystem.h"
#include "core/text.h"
#include "platform/files.h"
#include "story/save_game.h"
#include "story/story_io.h"
#include "story/story_world.h"
#include "world/region.h"
#include "world/hero.h"

namespace {

// The generated demo data: the story loads whole, every region reads, and a save of it
// loads back into a fresh load and saves the same bytes.
TEST(DemoStory, LoadsWholeAndRoundTripsASave) {
  std::string pack = std::string(DEMO_DIR) + "/data.zip";
  if (!std::filesystem::exists(pack)) GTEST_SKIP() << "no demo data at " << pack;
  std::string old_folder = plat::ProgramFolder();
  plat::SetProgramFolder(DEMO_DIR);
  FileSystem fs;
  FileSystem_Init(&fs);
  FileSystem* old_fs = g_fileSystem;
  g_fileSystem = &fs;

  auto load = [] {
    auto w = std::make_unique<StoryWorld>(0, RegionWorldModel());
    StoryLoadError err;
    EXPECT_EQ(StoryWorld_LoadStoryFiles(w.get(), "Story", &err), 1) << err.file << ": " << err.what;
    return w;
  };
  auto w = load();
  ASSERT_FALSE(w->regions.empty());
  for (auto& r : w->regions) {
    std::string error;
    EXPECT_TRUE(MS_MAPREGION_LoadMapData(static_cast<MS_MAPREGION*>(r.get()), &error)) << error;
  }
  EXPECT_NE(StoryWorld_FindLevelByUid(w.get(), w->currentLevelUID), nullptr);
  for (const NpcPlacement& p : w->placements) EXPECT_NE(StoryWorld_FindNpcByUid(w.get(), p.UID), nullptr);
  for (auto& g : w->itemGroups) EXPECT_FALSE(g->lItems.empty());

  // Play a little: the level's triggers, an item of every group, a flag.
  StoryWorld_LoadLevelTriggers(w.get(), w->currentLevelUID);
  for (auto& t : w->triggers) t->bFired = 1;
  for (auto& g : w->itemGroups) StoryWorld_GiveItem(w.get(), g->lItems[0]->UID);
  if (!w->flags.empty()) w->flags[0]->nValue = 1;
  MapHero* hero = StoryWorld_Hero(w.get());
  ASSERT_NE(hero, nullptr);
  MapActor_SetPlacement(hero, w->currentLevelUID, hero->x, hero->y, hero->direction);
  hero->body = 3;  // a chosen look (a fresh hero's body 21 loads as 0)
  std::vector<uint8_t> bytes = StoryWorld_SaveGameBytes(w.get());

  auto fresh = load();
  ASSERT_EQ(StoryWorld_LoadGameBytes(fresh.get(), bytes), 1);
  StoryWorld_LoadLevelTriggers(fresh.get(), fresh->currentLevelUID);
  StoryWorld_MarkFiredTriggers(fresh.get());
  std::vector<uint8_t> again = StoryWorld_SaveGameBytes(fresh.get());
  ASSERT_EQ(again.size(), bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(again[i], bytes[i]) << "at byte " << i;
  g_fileSystem = old_fs;
  FileSystem_Destroy(&fs);
  plat::SetProgramFolder(old_folder);
}

}  // namespace

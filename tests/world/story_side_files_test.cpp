// Side files of the story folder: a character is looked for in its side file whenever
// the registry lacks it, and a side file that is there but empty is there (and damaged),
// not absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/memsource.h"
#include "platform/services.h"
#include "story/story_io.h"
#include "story/story_world.h"
#include "world/region.h"
#include "world/story_fixture.h"

namespace {

bool NoDir(const std::string&) { return false; }

class SideFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    StoryFileHooks h;
    h.make_dir = NoDir;
    old = SetStoryFileHooks(h);
  }
  void TearDown() override { SetStoryFileHooks(old); }
  StoryFileHooks old;
  MemoryFileSystem mfs;
};

// The fixture's story with characters and triggers held in "story.rpg" itself: an empty
// character list after the record head and an empty trigger list after the flags.
Bytes WholeStoryRpg() {
  Bytes b = FixStoryRpg();
  b.b.insert(b.b.begin() + 2, {0, 0});  // lNpcs
  const std::vector<uint8_t> flagsEnd = {0x00, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x01, 0, 0};
  auto at = std::search(b.b.begin(), b.b.end(), flagsEnd.begin(), flagsEnd.end());
  EXPECT_NE(at, b.b.end());
  b.b.insert(at + 12, {0, 0});  // lTriggers, before the start level
  return b;
}

TEST_F(SideFiles, ACharacterTheRegistryLacksComesFromItsSideFileInEitherLayout) {
  mfs.Add(u"Story/story.rpg", WholeStoryRpg().text());
  // No "00.npc": the story keeps its characters in "story.rpg"; one more lives in the
  // side file numbered 47 mod 15 = 2.
  Bytes npc = FixNpcFile();
  npc.b[6] = 47;  // the character's UID (after the magic, the count and the record head)
  mfs.Add(u"Story/02.npc", npc.text());
  StoryWorld world(0, RegionWorldModel());
  StoryLoadError err;
  ASSERT_EQ(StoryWorld_LoadStoryFiles(&world, "Story", &err), 1) << err.file << ": " << err.what;
  EXPECT_EQ(world.npcsSplit, 0);
  M_NPC* loaded = StoryWorld_FindNpcByUid(&world, 47);
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->DispName.get(), "Elder");
  EXPECT_EQ(StoryWorld_FindNpcByUid(&world, 32), nullptr);  // "02.npc" has no 32
}

TEST_F(SideFiles, AnEmptySideFileIsPresentAndReportedUnderItsOwnName) {
  MountFixtureStory(mfs);
  mfs.Add(u"Story/00.npc", "");
  plat::ClearDebugLog();
  StoryWorld world(0, RegionWorldModel());
  StoryLoadError err;
  // The characters are in side files: "story.rpg" reads whole and is not blamed.
  EXPECT_EQ(StoryWorld_LoadStoryFiles(&world, "Story", &err), 1) << err.file << ": " << err.what;
  EXPECT_EQ(world.npcsSplit, 1);
  EXPECT_EQ(StoryWorld_FindNpcByUid(&world, 30), nullptr);
  EXPECT_NE(plat::DebugLog().find("Story/00.npc is damaged (the file is empty)"), std::string::npos)
      << plat::DebugLog();
}

}  // namespace

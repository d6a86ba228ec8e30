// End to end on the demo data, headless, from the developer start into walking: the hero
// walks up and right to the elder, the action key opens the talk, the player reads the
// greeting, moves the highlight to "Ask about the letter" and chooses it; the topic gives
// the letter (the popup shows it), starts the quest and sets the flag; the talk goes on with
// the farewell and ends in walking. The save written when the program closes holds the
// letter, the quest and both flags.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "platform/files.h"
#include "story/save_game.h"
#include "story/story_world.h"
#include "world/hero.h"
#include "world/region.h"

namespace {

namespace fs = std::filesystem;

// RGB bytes of a PNG the headless capture wrote (8-bit RGB, filter 0 rows).
bool ReadPng(const fs::path& file, std::vector<uint8_t>* rgb, uint32_t* width) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  if (png.size() < 33) return false;
  auto be32 = [&](size_t o) { return uint32_t(png[o]) << 24 | uint32_t(png[o + 1]) << 16 | uint32_t(png[o + 2]) << 8 | png[o + 3]; };
  const uint32_t w = be32(16), h = be32(20);
  std::vector<uint8_t> z;
  for (size_t off = 8; off + 12 <= png.size();) {
    const uint32_t len = be32(off);
    if (off + 12 + len > png.size()) return false;
    if (std::string(reinterpret_cast<const char*>(&png[off + 4]), 4) == "IDAT")
      z.insert(z.end(), png.begin() + long(off + 8), png.begin() + long(off + 8 + len));
    off += 12 + len;
  }
  std::vector<uint8_t> raw(size_t(h) * (1 + size_t(w) * 3));
  uLongf n = raw.size();
  if (uncompress(raw.data(), &n, z.data(), z.size()) != Z_OK || n != raw.size()) return false;
  rgb->clear();
  for (uint32_t y = 0; y < h; ++y)
    rgb->insert(rgb->end(), raw.begin() + long(y * (1 + w * 3) + 1), raw.begin() + long((y + 1) * (1 + w * 3)));
  *width = w;
  return true;
}

// Pixels that differ between two pictures inside the rows [y0, y1).
size_t DifferingRows(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t w, uint32_t y0, uint32_t y1) {
  size_t n = 0;
  for (size_t i = size_t(y0) * w * 3; i < size_t(y1) * w * 3 && i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

// The run, as a player would give it: the keys are the device's (38 up, 39 right, 40 down,
// 13 the action key).
const char* const kScript =
    "at 5000 capture start.png\n"
    "at 5100 key down 38\n"
    "at 6300 key up 38\n"
    "at 6400 key down 39\n"
    "at 7300 key up 39\n"
    "at 7400 capture before.png\n"
    "at 7500 key down 13\n"
    "at 7550 key up 13\n"
    "at 8100 capture greeting.png\n"
    "at 8200 key down 13\n"
    "at 8250 key up 13\n"
    "at 8400 key down 40\n"
    "at 8450 key up 40\n"
    "at 8800 key down 13\n"
    "at 8850 key up 13\n"
    "at 9200 key down 13\n"
    "at 9250 key up 13\n"
    "at 9700 capture popup.png\n"
    "at 9900 key down 13\n"
    "at 9950 key up 13\n"
    "at 10700 key down 13\n"
    "at 10750 key up 13\n"
    "at 11100 key down 13\n"
    "at 11150 key up 13\n"
    "at 12000 capture walking.png\n"
    "at 12500 close\n"
    "until 13000\n";

int RunDunmar(const fs::path& dir, const std::string& args, const std::string& script) {
  std::ofstream(dir / "run.txt") << script;
  const std::string cmd = std::string(DUNMAR_EXE) + " --headless " + args + " --root " + (dir / "root").string() +
                          " --script " + (dir / "run.txt").string() + " --capture " + (dir / "cap").string() +
                          " >>" + (dir / "out.txt").string() + " 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PlayWalkTalk, WalkToTheElderTalkTakeTheLetterAndWalkOn) {
  const fs::path dir = fs::path(::testing::TempDir()) / "dunmar_play_walk_talk";
  fs::remove_all(dir);
  fs::create_directories(dir / "cap");
  fs::copy(DEMO_DIR, dir / "root", fs::copy_options::recursive);
  fs::remove_all(dir / "root" / "savegame");

  // A first run writes the new game's save; as the autosave it makes the second run save
  // again when it closes.
  ASSERT_EQ(RunDunmar(dir, "", "at 5000 close\nuntil 6000\n"), 0);
  ASSERT_TRUE(fs::exists(dir / "root" / "savegame" / "newgame.gam"));
  fs::copy_file(dir / "root" / "savegame" / "newgame.gam", dir / "root" / "savegame" / "autosave.gam");

  ASSERT_EQ(RunDunmar(dir, "--start-walking", kScript), 0);

  std::vector<uint8_t> start, before, greeting, popup, walking;
  uint32_t w = 0;
  ASSERT_TRUE(ReadPng(dir / "cap" / "start.png", &start, &w));
  ASSERT_TRUE(ReadPng(dir / "cap" / "before.png", &before, &w));
  ASSERT_TRUE(ReadPng(dir / "cap" / "greeting.png", &greeting, &w));
  ASSERT_TRUE(ReadPng(dir / "cap" / "popup.png", &popup, &w));
  ASSERT_TRUE(ReadPng(dir / "cap" / "walking.png", &walking, &w));
  // The balloon covers the middle of the screen while the elder speaks; the popup adds its
  // panel at the bottom; afterwards the map looks as it did before the talk.
  EXPECT_GT(DifferingRows(before, greeting, w, 110, 200), size_t(w) * 3 * 30);
  EXPECT_GT(DifferingRows(greeting, popup, w, 180, 240), size_t(w) * 3 * 10);
  EXPECT_LT(DifferingRows(before, walking, w, 0, 240), size_t(w) * 3 * 4);
  EXPECT_GT(DifferingRows(start, before, w, 0, 240), size_t(w) * 3 * 4);  // the hero walked

  const std::string old_folder = plat::ProgramFolder();
  plat::SetProgramFolder((dir / "root").string());
  FileSystem files;
  FileSystem_Init(&files);
  FileSystem* old_fs = g_fileSystem;
  g_fileSystem = &files;
  {
    StoryWorld world(0, RegionWorldModel());
    ASSERT_EQ(StoryWorld_LoadStoryFiles(&world, "Story"), 1);
    ASSERT_EQ(StoryWorld_LoadGame(&world, "savegame\\autosave.gam"), 1);
    MapHero* hero = StoryWorld_Hero(&world);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->level, nullptr);
    EXPECT_EQ(hero->level->UID, 0x111u);  // still on the green
    const bool has_letter = std::any_of(hero->inventory.begin(), hero->inventory.end(),
                                        [](const auto& e) { return e->item != nullptr && e->item->UID == 0x321u; });
    EXPECT_TRUE(has_letter);
    const bool has_quest = std::any_of(hero->questLog.begin(), hero->questLog.end(),
                                       [](const auto& q) { return q.quest != nullptr && q.quest->UID == 0x400u; });
    EXPECT_TRUE(has_quest);
    for (uint32_t flag : {0x501u, 0x502u}) {  // asked about the letter; greeted
      SCOPED_TRACE(flag);
      const MS_FLAG* f = StoryWorld_FindFlagByUid(&world, flag);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->nValue, 1u);
    }
  }
  g_fileSystem = old_fs;
  FileSystem_Destroy(&files);
  plat::SetProgramFolder(old_folder);
}

}  // namespace

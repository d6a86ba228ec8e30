// End to end on the demo data, headless, with the developer start into walking: a new game
// starts where the start data puts the hero, the hero walks east along the path onto the
// step trigger at (12, 7), whose actions change a cell, start the rain and the music and
// teleport the hero to the mill. Captures show the green before and the mill after, and the
// save written at the end holds the hero where the teleport put it and the changed cell.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "story/save_game.h"
#include "story/story_world.h"
#include "world/hero.h"
#include "world/region.h"
#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

using e2e::Mean;
using e2e::ReadCapture;

size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

int RunDunmar(const fs::path& dir, const std::string& script) {
  return e2e::RunHeadless(dir, "--start-walking", "run.txt", script);
}

TEST(GameWalkEndToEnd, NewGameWalksOntoATriggerThatTeleportsToTheMill) {
  const fs::path dir = e2e::RunFolder("dunmar_walk_e2e");  // a new game, not an earlier run's autosave

  // A first run writes the new game's save; as an autosave it makes the game save again
  // when the second run closes.
  ASSERT_EQ(RunDunmar(dir, "at 5000 close\nuntil 6000\n"), 0);
  ASSERT_TRUE(fs::exists(dir / "root" / "savegame" / "newgame.gam"));
  fs::copy_file(dir / "root" / "savegame" / "newgame.gam", dir / "root" / "savegame" / "autosave.gam");

  // The title hands over to the game at about 4 s; the fade in takes a third of a second.
  ASSERT_EQ(RunDunmar(dir, e2e::PastTheStoryteller("at 5000 capture green.png\n"
                           "at 5100 key down 39\n"
                           "at 9000 key up 39\n"
                           "at 11000 capture mill.png\n"
                           "at 11500 close\n"
                           "until 12000\n")),
            0);

  std::vector<uint8_t> green, mill;
  ASSERT_TRUE(ReadCapture(dir / "cap" / "green.png", &green));
  ASSERT_TRUE(ReadCapture(dir / "cap" / "mill.png", &mill));
  EXPECT_GT(Mean(green), 40.0);  // the level is shown, not the black of the fade
  EXPECT_GT(Mean(mill), 40.0);   // faded in again after the teleport
  EXPECT_GT(Differing(green, mill), green.size() / 4);

  // The save of the second run's end, read back through the story and save readers.
  const e2e::RootFiles on_root(dir / "root");
  {
    StoryWorld world(0, RegionWorldModel());
    ASSERT_EQ(StoryWorld_LoadStoryFiles(&world, "Story"), 1);
    ASSERT_EQ(StoryWorld_LoadGame(&world, "savegame\\autosave.gam"), 1);
    MapHero* hero = StoryWorld_Hero(&world);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->level, nullptr);
    EXPECT_EQ(hero->level->UID, 0x112u);  // the mill
    EXPECT_EQ(hero->x, 6 * 32);
    EXPECT_EQ(hero->y, 8 * 32);
    // The trigger's cell change: flowers (tile 1) beside the path at (12, 6) of the green.
    auto* green_level = static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(&world, 0x111));
    ASSERT_NE(green_level, nullptr);
    bool flowers = false;
    for (const MapCellChange& c : green_level->changes)
      flowers = flowers || (c.x == 12 && c.y == 6 && c.layer == 1 && c.value == 1);
    EXPECT_TRUE(flowers);
  }
}

// A story without a level and a damaged region file end the game with a message that
// names the fault, on stderr and in the error file, and the exit code 1.
TEST(GameWalkEndToEnd, AStoryWithoutLevelsOrADamagedRegionFileIsFatal) {
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    const char* expected;
  };
  // story.rpg of the demo's split layout (characters, items, monsters and triggers in side
  // files): head, no recipes, no regions, no flags, start level 0, no quests.
  const std::string empty_story("\x23\x09\0\0\0\0\0\0\0\0\0\0\0\0", 14);
  const std::vector<Case> cases = {
      {"nolevels", "Story/story.rpg", empty_story, "no levels"},
      {"region", "Story/00000100.rgn", "damaged", "00000100.rgn"},
  };
  for (const Case& c : cases) {
    const fs::path root = e2e::DemoCopy(std::string("dunmar_game_fatal_") + c.name);
    fs::create_directories((root / c.file).parent_path());
    std::ofstream(root / c.file, std::ios::binary) << c.content;
    const fs::path out = root / "stderr.txt";
    const std::string cmd = std::string(DUNMAR_EXE) + " --headless --root " + root.string() + " --until 8000 >/dev/null 2>" +
                            out.string();
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.name;
    std::ifstream err_in(out), file_in(root / "granary_error.txt");
    const std::string err((std::istreambuf_iterator<char>(err_in)), {});
    const std::string file((std::istreambuf_iterator<char>(file_in)), {});
    EXPECT_NE(err.find(c.expected), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(file.find(c.expected), std::string::npos) << c.name << ": " << file;
  }
}

}  // namespace

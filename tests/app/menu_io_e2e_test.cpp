// End to end on the demo data, headless, the way a player goes: the title hands over to the
// main menu; a new game with a premade character (its opening plays by itself); a few steps;
// the menu; the save menu; slot 2. A second start of the program loads slot 2 from the main
// menu, and a save made right after it holds the same hero, inventory and flags; a third
// start continues from the autosave the second left and finds the same hero again.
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

int RunDunmar(const fs::path& dir, const std::string& name, const std::string& script) {
  return e2e::RunHeadless(dir, "", name + ".txt", script);
}

using e2e::Mean;
using e2e::ReadAll;
using e2e::ReadCapture;

struct SavedHero {
  uint32_t level = 0;
  int32_t x = 0, y = 0;
  uint32_t character = 0;
  int32_t money = 0;
  std::vector<uint32_t> items;
  std::vector<uint32_t> flags;
};

// A save read back through the story and save readers.
bool ReadSave(const fs::path& root, const char* path, SavedHero* out) {
  const e2e::RootFiles on_root(root);
  bool ok = false;
  {
    StoryWorld world(0, RegionWorldModel());
    if (StoryWorld_LoadStoryFiles(&world, "Story") == 1 && StoryWorld_LoadGame(&world, path) == 1) {
      MapHero* hero = StoryWorld_Hero(&world);
      if (hero != nullptr && hero->level != nullptr) {
        out->level = hero->level->UID;
        out->x = hero->x;
        out->y = hero->y;
        out->character = hero->character;
        out->money = hero->nMoney;
        for (auto& e : hero->inventory) out->items.push_back(e->item != nullptr ? e->item->UID : 0);
        for (auto& f : world.flags) out->flags.push_back(f->nValue);
        ok = true;
      }
    }
  }
  return ok;
}

// A new game, the menu, "Save game", slot 2 (by 10250).
constexpr const char* kNewGameToSlot2 =
    "at 5200 pen down 158 72\nat 5250 pen up 158 72\n"
    "at 5700 pen down 160 100\nat 5750 pen up 160 100\n"
    "at 6000 pen down 158 163\nat 6050 pen up 158 163\n"
    "at 9000 key down 27\nat 9050 key up 27\n"
    "at 9600 pen down 158 100\nat 9650 pen up 158 100\n"
    "at 10200 pen down 70 78\nat 10250 pen up 70 78\n";

TEST(MenuIoEndToEnd, ANewGameSavedInSlotTwoLoadsAgainAfterARestart) {
  const fs::path dir = e2e::RunFolder("dunmar_menu_io_e2e");

  // The menu stands from about 4 s. "New game" opens the selection, the third portrait
  // its page, "Start the tale" the game; Escape opens the menu again, "Save game" the
  // slots, the second slot takes the save.
  ASSERT_EQ(RunDunmar(dir, "first",
                      "at 5200 pen down 158 72\nat 5250 pen up 158 72\n"
                      "at 5700 pen down 160 100\nat 5750 pen up 160 100\n"
                      "at 6000 pen down 158 163\nat 6050 pen up 158 163\n"
                      "at 8000 key down 39\nat 8600 key up 39\n"
                      "at 9000 key down 27\nat 9050 key up 27\n"
                      "at 9600 pen down 158 100\nat 9650 pen up 158 100\n"
                      "at 10200 pen down 70 78\nat 10250 pen up 70 78\n"
                      "at 10400 capture saved.png\n"
                      "at 12000 capture walking.png\n"
                      "at 12500 close\nuntil 13000\n"),
            0)
      << ReadAll(dir / "out.txt");
  const fs::path saves = dir / "root" / "savegame";
  ASSERT_TRUE(fs::exists(saves / "save1.dat")) << ReadAll(dir / "out.txt");
  const std::string index = ReadAll(saves / "io.ini");
  EXPECT_EQ(index.rfind("[savedata]\r\ndata = 0, \"\", \"\", 1, \"\"\r\ndata = ", 0), 0u) << index;
  EXPECT_NE(index.find(", \"Meadow\", \"Level 1\", 1, \"Arlen\"\r\n"), std::string::npos) << index;
  SavedHero first;
  ASSERT_TRUE(ReadSave(dir / "root", "savegame\\save1.dat", &first));
  EXPECT_EQ(first.character, 1u);  // the third portrait is Arlen's tale
  EXPECT_GT(first.x, 2 * 32);      // walked east of the start cell (2, 7)
  EXPECT_EQ(first.y, 7 * 32);

  // Second start: "Load game", slot 2; once walking again, Escape, "Save game", slot 3.
  ASSERT_EQ(RunDunmar(dir, "second",
                      "at 5200 pen down 158 86\nat 5250 pen up 158 86\n"
                      "at 5800 pen down 70 78\nat 5850 pen up 70 78\n"
                      "at 7500 capture loaded.png\n"
                      "at 8000 key down 27\nat 8050 key up 27\n"
                      "at 8600 pen down 158 100\nat 8650 pen up 158 100\n"
                      "at 9200 pen down 70 100\nat 9250 pen up 70 100\n"
                      "at 11000 close\nuntil 11500\n"),
            0)
      << ReadAll(dir / "out.txt");
  ASSERT_TRUE(fs::exists(saves / "save2.dat")) << ReadAll(dir / "out.txt");
  SavedHero again;
  ASSERT_TRUE(ReadSave(dir / "root", "savegame\\save2.dat", &again));
  EXPECT_EQ(again.level, first.level);
  EXPECT_EQ(again.x, first.x);
  EXPECT_EQ(again.y, first.y);
  EXPECT_EQ(again.character, first.character);
  EXPECT_EQ(again.money, first.money);
  EXPECT_EQ(again.items, first.items);
  EXPECT_EQ(again.flags, first.flags);
  // The slot list keeps the first run's save beside the new one.
  const size_t second_line = index.find("\r\ndata = ", 12) + 2;
  const std::string slot2 = index.substr(second_line, index.find("\r\n", second_line) - second_line);
  EXPECT_NE(ReadAll(saves / "io.ini").find(slot2 + "\r\n"), std::string::npos) << slot2;

  // Third start: the autosave the second run left at its end is where "Continue" goes on.
  ASSERT_TRUE(fs::exists(saves / "autosave.gam"));
  ASSERT_EQ(RunDunmar(dir, "third",
                      "at 5200 pen down 158 58\nat 5250 pen up 158 58\n"
                      "at 7000 key down 27\nat 7050 key up 27\n"
                      "at 7600 pen down 158 100\nat 7650 pen up 158 100\n"
                      "at 8200 pen down 70 122\nat 8250 pen up 70 122\n"
                      "at 10000 close\nuntil 10500\n"),
            0)
      << ReadAll(dir / "out.txt");
  SavedHero continued;
  ASSERT_TRUE(ReadSave(dir / "root", "savegame\\save3.dat", &continued)) << ReadAll(saves / "io.ini");
  EXPECT_EQ(continued.level, first.level);
  EXPECT_EQ(continued.x, first.x);
  EXPECT_EQ(continued.y, first.y);
  EXPECT_EQ(continued.items, first.items);
  EXPECT_EQ(continued.flags, first.flags);

  std::vector<uint8_t> walking, loaded;
  ASSERT_TRUE(ReadCapture(dir / "cap" / "walking.png", &walking));
  ASSERT_TRUE(ReadCapture(dir / "cap" / "loaded.png", &loaded));
  EXPECT_GT(Mean(walking), 40.0);  // the level, not the black of a fade
  EXPECT_GT(Mean(loaded), 40.0);
}

// A save that cannot be written (its file is blocked by a folder of the same name) shows
// the failure instead of "Game Saved.", leaves "io.ini" as it was, and the scripted run
// ends with an error.
TEST(MenuIoEndToEnd, AFailedSaveIsShownLeavesTheIndexAndFailsTheRun) {
  const fs::path dir = e2e::RunFolder("dunmar_menu_io_e2e_fail");
  const fs::path saves = dir / "root" / "savegame";
  fs::create_directories(saves / "save1.dat" / "blocked");
  const std::string index = "[savedata]\r\ndata = 0, \"\", \"\", 1, \"\"\r\ndata = 5000, \"Meadow\", \"Level 1\", 1, \"Old\"\r\n";
  std::ofstream(saves / "io.ini", std::ios::binary) << index;

  // New game (as in the run above), the menu, "Save game", slot 2, "Yes" to overwrite;
  // after the message "Cancel" and "Exit".
  const int code = RunDunmar(dir, "run",
                             std::string(kNewGameToSlot2) +
                             "at 10600 capture question.png\n"
                             "at 10700 pen down 128 134\nat 10750 pen up 128 134\n"
                             "at 10900 capture failed.png\n"
                             "at 12000 pen down 158 214\nat 12050 pen up 158 214\n"
                             "at 12600 pen down 158 142\nat 12650 pen up 158 142\n"
                             "until 16000\n");
  const std::string out = ReadAll(dir / "out.txt");
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("could not be saved into savegame\\save1.dat"), std::string::npos) << out;
  EXPECT_NE(out.find("save or settings write(s) failed"), std::string::npos) << out;
  EXPECT_EQ(ReadAll(saves / "io.ini"), index);
  EXPECT_TRUE(fs::is_directory(saves / "save1.dat" / "blocked"));
  EXPECT_TRUE(fs::exists(dir / "cap" / "failed.png"));
}

// The slot list cannot be written after a save was (here "io.ini" is blocked by a folder of
// that name): the save is told as kept and listed, and the next start, finding the list as
// the failed write left it, makes the stale line again from the save.
TEST(MenuIoEndToEnd, AStaleSlotLineIsMadeAgainFromItsSaveAtTheNextStart) {
  const fs::path dir = e2e::RunFolder("dunmar_menu_io_e2e_stale_line");
  const fs::path saves = dir / "root" / "savegame";
  fs::create_directories(saves / "io.ini" / "blocked");
  // New game, the menu, "Save game", slot 2 (empty: saved at once), then the window closes.
  const int code = RunDunmar(dir, "run",
                             std::string(kNewGameToSlot2) +
                             "at 12500 close\nuntil 13000\n");
  const std::string out = ReadAll(dir / "out.txt");
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("savegame\\io.ini could not be written; the save in savegame\\save1.dat stays listed"),
            std::string::npos)
      << out;
  ASSERT_TRUE(fs::exists(saves / "save1.dat"));

  // What a failed replace leaves: the list as it was before, with another game in slot 2.
  fs::remove_all(saves / "io.ini");
  const std::string old_line = "data = 5000, \"Vale\", \"Level 4\", 2, \"Old\"\r\n";
  std::ofstream(saves / "io.ini", std::ios::binary) << "[savedata]\r\ndata = 0, \"\", \"\", 1, \"\"\r\n" + old_line;
  ASSERT_EQ(RunDunmar(dir, "next", "at 5000 close\nuntil 5500\n"), 0) << ReadAll(dir / "out.txt");
  const std::string index = ReadAll(saves / "io.ini");
  EXPECT_EQ(index.find(old_line), std::string::npos) << index;
  EXPECT_EQ(index.rfind("[savedata]\r\ndata = 0, \"\", \"\", 1, \"\"\r\ndata = ", 0), 0u) << index;
  EXPECT_NE(index.find(", \"Meadow\", \"Level 1\", 1, \"Arlen\"\r\n"), std::string::npos) << index;
}

}  // namespace

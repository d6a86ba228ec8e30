// End to end on the demo data, headless: the player's progress in the save folder is never
// lost without a word. A damaged "autosave.gam" is refused by "Continue" and kept (aside,
// once an autosave the player chose takes its place); every save that cannot be written
// says so in the window and on stderr and fails the run, in ways that a run as root cannot
// write through either; what an interrupted write left behind is cleaned at the next start.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "story/save_game.h"
#include "story/story_world.h"
#include "world/hero.h"
#include "world/region.h"
#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;
using e2e::WriteBytes;

using e2e::ReadAll;

// The title hands over to the main menu at about 4 s. "New game", the third portrait,
// "Start the tale"; a step east; Escape opens the menu from the map, which asks for the
// autosave at exit.
const std::string kNewGameWalkMenu =
    "at 5200 pen down 158 72\nat 5250 pen up 158 72\n"
    "at 5700 pen down 160 100\nat 5750 pen up 160 100\n"
    "at 6000 pen down 158 163\nat 6050 pen up 158 163\n"
    "at 8000 key down 39\nat 8600 key up 39\n"
    "at 9000 key down 27\nat 9050 key up 27\n";
// "Continue" on the main menu, right after the start.
const std::string kContinue = "at 5200 pen down 158 58\nat 5250 pen up 158 58\n";
// "Save game" on the menu over the map, then the second slot (empty: saved at once).
const std::string kSaveSlotTwo =
    "at 9600 pen down 158 100\nat 9650 pen up 158 100\n"
    "at 10200 pen down 70 78\nat 10250 pen up 70 78\n";

const char kBox[] = "dunmar: [Dunmar 'Iron Meadow'] ";


// The character of the hero a save holds, read through the story and save readers; -1 when
// it does not load.
int SavedCharacter(const fs::path& root, const char* path) {
  const e2e::RootFiles on_root(root);
  StoryWorld world(0, RegionWorldModel());
  if (StoryWorld_LoadStoryFiles(&world, "Story") != 1 || StoryWorld_LoadGame(&world, path) != 1) return -1;
  MapHero* hero = StoryWorld_Hero(&world);
  return hero != nullptr ? static_cast<int>(hero->character) : -1;
}

// Files of a folder whose names end in a dot and six letters or digits.
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string n = e.path().filename().string();
    if (n.size() > 7 && n[n.size() - 7] == '.') {
      bool six = true;
      for (size_t i = n.size() - 6; i < n.size(); ++i) six = six && std::isalnum(static_cast<unsigned char>(n[i]));
      if (six) out.push_back(n);
    }
  }
  return out;
}

struct Damage {
  const char* name;
  std::string (*apply)(const std::string& good);
};

// A real autosave (the first run's), damaged three ways: cut short, a foreign file's first
// byte, and text where a save belongs.
const Damage kDamages[] = {
    {"cut", [](const std::string& good) { return good.substr(0, 150); }},
    {"magic", [](const std::string& good) { std::string s = good; s[0] = static_cast<char>(s[0] ^ 0x5A); return s; }},
    {"text", [](const std::string&) { return std::string("[savedata]\r\nthis is no save game at all\r\n"); }},
};

TEST(SavesEndToEnd, ADamagedAutosaveIsRefusedByContinueAndKeptAsideWhenANewAutosaveReplacesIt) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    const fs::path dir = e2e::RunFolder(std::string("dunmar_saves_damaged_") + d.name);
    const fs::path saves = dir / "root" / "savegame";
    ASSERT_EQ(e2e::RunHeadless(dir, "", "first.txt", kNewGameWalkMenu + "at 10000 close\nuntil 10500\n"), 0)
        << ReadAll(dir / "out.txt");
    const std::string good = ReadAll(saves / "autosave.gam");
    ASSERT_GT(good.size(), 150u);
    const std::string damaged = d.apply(good);
    WriteBytes(saves / "autosave.gam", damaged);

    // "Continue" says the autosave cannot be loaded, and stays on the menu: the exit writes
    // nothing over the damaged file.
    fs::remove(dir / "out.txt");
    EXPECT_EQ(e2e::RunHeadless(dir, "", "continue.txt", kContinue + "at 7000 close\nuntil 7500\n"), 0);
    std::string out = ReadAll(dir / "out.txt");
    EXPECT_NE(out.find("savegame\\autosave.gam cannot be loaded"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(kBox) + "This savegame cannot be loaded."), std::string::npos) << out;
    EXPECT_EQ(ReadAll(saves / "autosave.gam"), damaged);
    EXPECT_FALSE(fs::exists(saves / "autosave.damaged.gam"));

    // A new game the player chose, and its autosave at exit: the damaged file goes aside
    // first, whole.
    fs::remove(dir / "out.txt");
    EXPECT_EQ(e2e::RunHeadless(dir, "", "again.txt", kNewGameWalkMenu + "at 10000 close\nuntil 10500\n"), 0);
    out = ReadAll(dir / "out.txt");
    EXPECT_NE(out.find("kept as savegame\\autosave.damaged.gam"), std::string::npos) << out;
    EXPECT_EQ(ReadAll(saves / "autosave.damaged.gam"), damaged);
    EXPECT_EQ(SavedCharacter(dir / "root", "savegame\\autosave.gam"), 1);  // Arlen's tale, readable
  }
}

TEST(SavesEndToEnd, ASecondDamagedAutosaveIsKeptBesideTheFirst) {
  const fs::path dir = e2e::RunFolder("dunmar_saves_damaged_twice");
  const fs::path saves = dir / "root" / "savegame";
  ASSERT_EQ(e2e::RunHeadless(dir, "", "first.txt", kNewGameWalkMenu + "at 10000 close\nuntil 10500\n"), 0);
  const std::string good = ReadAll(saves / "autosave.gam");
  WriteBytes(saves / "autosave.damaged.gam", "an earlier damaged autosave");
  WriteBytes(saves / "autosave.gam", good.substr(0, 100));
  EXPECT_EQ(e2e::RunHeadless(dir, "", "again.txt", kNewGameWalkMenu + "at 10000 close\nuntil 10500\n"), 0)
      << ReadAll(dir / "out.txt");
  EXPECT_EQ(ReadAll(saves / "autosave.damaged.gam"), "an earlier damaged autosave");
  EXPECT_EQ(ReadAll(saves / "autosave.damaged2.gam"), good.substr(0, 100));
  EXPECT_EQ(SavedCharacter(dir / "root", "savegame\\autosave.gam"), 1);
}

// Writes that fail however the program runs, as root too: "savegame" is a plain file (so
// every save's folder is a file), or the file to be replaced is a folder with something in
// it. Each failed save says so in the window (a message box, or the slot menu's message)
// and on stderr, and the scripted run ends with 1.
struct Unwritable {
  const char* name;
  void (*block)(const fs::path& root);
  std::string script;
  std::vector<std::string> said;  // on stderr
  std::string kept;               // a path under root that must be as blocked
};

TEST(SavesEndToEnd, EverySaveThatCannotBeWrittenSaysSoAndFailsTheRun) {
  const std::vector<Unwritable> cases = {
      {"savegame_is_a_file_autosave_at_exit",
       [](const fs::path& root) { WriteBytes(root / "savegame", "not a folder"); },
       kNewGameWalkMenu + "at 10000 close\nuntil 10500\n",
       {std::string(kBox) + "The new-game file savegame\\newgame.gam could not be written.",
        std::string(kBox) + "The autosave at exit could not be written to savegame\\autosave.gam"},
       "savegame"},
      {"savegame_is_a_file_slot_save",
       [](const fs::path& root) { WriteBytes(root / "savegame", "not a folder"); },
       kNewGameWalkMenu + kSaveSlotTwo + "at 10900 capture failed.png\nuntil 13000\n",
       {"The game could not be saved into savegame\\save1.dat"},
       "savegame"},
      {"autosave_is_a_folder",
       [](const fs::path& root) { fs::create_directories(root / "savegame" / "autosave.gam" / "inside"); },
       kNewGameWalkMenu + "at 10000 close\nuntil 10500\n",
       {std::string(kBox) + "The autosave at exit could not be written to savegame\\autosave.gam"},
       "savegame/autosave.gam/inside"},
      {"settings_is_a_folder",
       [](const fs::path& root) { fs::create_directories(root / "settings.ini" / "inside"); },
       // Escape on the main menu keeps the settings.
       "at 5200 key down 27\nat 5250 key up 27\nat 6000 close\nuntil 6500\n",
       {std::string(kBox) + "The settings could not be written to settings.ini."},
       "settings.ini/inside"},
      {"orientation_is_a_folder",
       // Unreadable at start-up, so the default orientation is written over it, and fails.
       [](const fs::path& root) {
         fs::remove(root / "orient.dat");
         fs::create_directories(root / "orient.dat" / "inside");
       },
       "at 5200 key down 27\nat 5250 key up 27\nat 6000 close\nuntil 6500\n",
       {"orient.dat could not be written"},
       "orient.dat/inside"},
  };
  for (const Unwritable& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = e2e::RunFolder(std::string("dunmar_saves_unwritable_") + c.name);
    c.block(dir / "root");
    const int code = e2e::RunHeadless(dir, "", "run.txt", c.script);
    const std::string out = ReadAll(dir / "out.txt");
    EXPECT_EQ(code, 1) << out;
    for (const std::string& line : c.said) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_NE(out.find("save or settings write(s) failed"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir / "root" / c.kept));
    if (fs::is_regular_file(dir / "root" / "savegame")) {
      EXPECT_EQ(ReadAll(dir / "root" / "savegame"), "not a folder");
    }
  }
}

// A kill during a save leaves the atomic write's temporary file ("save1.dat.XXXXXX"). The
// next start removes those of our own files in the two folders we write, and nothing else.
TEST(SavesEndToEnd, TheNextStartRemovesWhatAnInterruptedSaveLeftAndNothingElse) {
  const fs::path dir = e2e::RunFolder("dunmar_saves_stale");
  const fs::path root = dir / "root";
  const fs::path saves = root / "savegame";
  fs::create_directories(saves);
  const std::vector<fs::path> stale = {saves / "save1.dat.Ab3dE9", saves / "autosave.gam.x0X0x0",
                                       saves / "io.ini.QQQQQQ",     saves / "Save6.DAT.zz99zz",
                                       root / "settings.ini.k7LmN2", root / "orient.dat.000000"};
  const std::vector<fs::path> others = {
      saves / "notes.txt.Ab3dE9",   // not a file we write
      saves / "save1.dat.Ab3dE",    // five characters
      saves / "save1.dat.Ab3d-9",   // not a letter or digit
      saves / "save1.dat.bak",      // a copy of the player's own
      saves / "save7.dat.Ab3dE9",   // no slot of ours
      root / "save1.dat.Ab3dE9",    // a save's name outside the save folder
      root / "title" / "settings.ini.k7LmN2"};  // a folder we do not write
  for (const fs::path& p : stale) WriteBytes(p, "half a save");
  for (const fs::path& p : others) WriteBytes(p, "someone else's");
  fs::create_directories(saves / "newgame.gam.AAAAAA");  // a folder, not a file we left
  ASSERT_EQ(e2e::RunHeadless(dir, "", "run.txt", "at 5000 close\nuntil 5500\n"), 0) << ReadAll(dir / "out.txt");
  for (const fs::path& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  for (const fs::path& p : others) EXPECT_EQ(ReadAll(p), "someone else's") << p;
  EXPECT_TRUE(fs::is_directory(saves / "newgame.gam.AAAAAA"));
  // And a whole run with saves leaves no temporary file of its own.
  fs::remove_all(saves / "newgame.gam.AAAAAA");
  ASSERT_EQ(e2e::RunHeadless(dir, "", "save.txt", kNewGameWalkMenu + kSaveSlotTwo + "at 12500 close\nuntil 13000\n"), 0)
      << ReadAll(dir / "out.txt");
  EXPECT_TRUE(fs::exists(saves / "save1.dat"));
  const std::vector<std::string> left = Temporaries(saves);
  EXPECT_EQ(left.size(), 2u);  // the two decoys above
}

}  // namespace

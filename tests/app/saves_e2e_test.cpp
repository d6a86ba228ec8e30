// End to end on the demo data, headless: the player's progress in the save folder is never
// lost without a word. A damaged "autosave.gam" is refused by "Continue" and kept (aside,
// once an autosave the player chose takes its place); every save that cannot be written
// says so in the window and on stderr and fails the run, in ways that a run as root cannot
// write through either; what a write cut off by a kill left behind is cleaned at the next
// start, and nothing of the player's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// The brightest pixel of the main menu's "Load game" line (about x 120..200, y 80..92) in a
// capture, or -1 when it cannot be read.
int LoadGameBrightness(const fs::path& png) {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;
  if (!e2e::DecodePng(png, &w, &h, &rgb) || w < 200 || h < 92) return -1;
  int best = 0;
  for (uint32_t y = 80; y < 92; ++y)
    for (uint32_t x = 120; x < 200; ++x)
      for (int c = 0; c < 3; ++c) best = std::max(best, static_cast<int>(rgb[(y * w + x) * 3 + c]));
  return best;
}

// An "autosave.gam" that is there offers "Load game" on the main menu even when it cannot be
// read and no slot holds a save: the entry is as lit as with a good autosave, and brighter
// than without any.
TEST(SavesEndToEnd, ADamagedAutosaveLeavesLoadGameOffered) {
  const fs::path dir = e2e::RunFolder("dunmar_saves_damaged_load_game");
  const fs::path saves = dir / "root" / "savegame";
  ASSERT_EQ(e2e::RunHeadless(dir, "", "first.txt", kNewGameWalkMenu + "at 10000 close\nuntil 10500\n"), 0)
      << ReadAll(dir / "out.txt");
  ASSERT_FALSE(fs::exists(saves / "save0.dat"));
  ASSERT_EQ(ReadAll(saves / "io.ini"), "[savedata]\r\n");
  const std::string menu = "at 5100 capture menu.png\nat 5200 close\nuntil 5700\n";
  ASSERT_EQ(e2e::RunHeadless(dir, "", "good.txt", menu), 0) << ReadAll(dir / "out.txt");
  const int good = LoadGameBrightness(dir / "cap" / "menu.png");
  const std::string autosave = ReadAll(saves / "autosave.gam");
  WriteBytes(saves / "autosave.gam", autosave.substr(0, 150));
  ASSERT_EQ(e2e::RunHeadless(dir, "", "damaged.txt", menu), 0) << ReadAll(dir / "out.txt");
  const int damaged = LoadGameBrightness(dir / "cap" / "menu.png");
  EXPECT_EQ(ReadAll(saves / "autosave.gam"), autosave.substr(0, 150));  // kept as it was
  fs::remove(saves / "autosave.gam");
  ASSERT_EQ(e2e::RunHeadless(dir, "", "none.txt", menu), 0) << ReadAll(dir / "out.txt");
  const int none = LoadGameBrightness(dir / "cap" / "menu.png");
  EXPECT_GT(none, 0);
  EXPECT_GT(good, none + 40);
  EXPECT_EQ(damaged, good);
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

// Runs the program headless as e2e::RunHeadless does, with `variable` set to `value`.
int RunHeadlessWith(const fs::path& dir, const std::string& variable, const std::string& value,
                    const std::string& script_name, const std::string& script) {
  ::setenv(variable.c_str(), value.c_str(), 1);
  const int code = e2e::RunHeadless(dir, "", script_name, script);
  ::unsetenv(variable.c_str());
  return code;
}

// The system cannot confirm that a file is on disk (the flush of its folder after the rename
// fails): the save, the autosave at exit and the settings are told as written but not
// confirmed, never as failed, the new file is in place, and the scripted run ends with 1.
TEST(SavesEndToEnd, AWriteTheSystemDidNotConfirmIsToldAsWrittenNotAsFailed) {
  struct Unconfirmed {
    const char* file;
    std::string script;
    std::string said;      // on stderr
    std::string not_said;  // the failure's words
  };
  const std::vector<Unconfirmed> cases = {
      {"save1.dat", kNewGameWalkMenu + kSaveSlotTwo + "at 12500 close\nuntil 13000\n",
       "The game was saved into savegame\\save1.dat, but the system could not confirm that it is on disk",
       "could not be saved"},
      {"autosave.gam", kNewGameWalkMenu + "at 10000 close\nuntil 10500\n",
       std::string(kBox) +
           "The autosave at exit was written to savegame\\autosave.gam, but the system could not confirm that it "
           "is on disk.",
       "could not be written"},
      {"settings.ini", "at 5200 key down 27\nat 5250 key up 27\nat 6000 close\nuntil 6500\n",
       std::string(kBox) + "settings.ini was written, but the system could not confirm that it is on disk.",
       "could not be written"},
  };
  for (const Unconfirmed& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path dir = e2e::RunFolder(std::string("dunmar_saves_unconfirmed_") + c.file);
    const int code = RunHeadlessWith(dir, "GRANARY_TEST_FAIL_FOLDER_SYNC", c.file, "run.txt", c.script);
    const std::string out = ReadAll(dir / "out.txt");
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(out.find(c.not_said), std::string::npos) << out;
    EXPECT_NE(out.find("write(s) failed or were not confirmed on disk"), std::string::npos) << out;
  }
  // The save is in place and listed.
  const fs::path root = fs::path(::testing::TempDir()) / "dunmar_saves_unconfirmed_save1.dat" / "root";
  EXPECT_EQ(SavedCharacter(root, "savegame\\save1.dat"), 1);
  EXPECT_NE(ReadAll(root / "savegame" / "io.ini").find(", \"Meadow\", \"Level 1\", 1, \"Arlen\"\r\n"), std::string::npos);
  EXPECT_EQ(SavedCharacter(fs::path(::testing::TempDir()) / "dunmar_saves_unconfirmed_autosave.gam" / "root",
                           "savegame\\autosave.gam"),
            1);
}

// Files a player keeps beside the saves and the settings: copies with words, digits, a "~",
// spaces, and names of the form earlier builds gave their temporaries, which cannot be told
// from such copies. A start leaves every one of them as it was; it removes only temporaries
// of the atomic write (".<name>.granary-" and six letters or digits) of a file it writes,
// in the two folders it writes.
TEST(SavesEndToEnd, APlayersOwnFilesBesideTheSavesSurviveAStart) {
  const fs::path dir = e2e::RunFolder("dunmar_saves_neighbours");
  const fs::path root = dir / "root";
  const fs::path saves = root / "savegame";
  fs::create_directories(saves);
  const std::vector<fs::path> players = {
      saves / "save1.dat.backup",   saves / "autosave.gam.backup", saves / "io.ini.before",
      root / "settings.ini.before", root / "orient.dat.backup",    saves / "save1.dat.123456",
      saves / "save1.dat.000000",   saves / "save1.dat~",          saves / "save1.dat.bak",
      saves / "save1 (copy).dat",   saves / "save1.dat copy",      saves / "Copy of save1.dat",
      saves / "save1 copy.dat.backup", root / "granary_error.txt.old",
      // The form earlier builds gave their temporaries: a player's name as well.
      saves / "save1.dat.Ab3dE9",   saves / "autoio.ini.x0X0x0",   root / "settings.ini.k7LmN2",
      // Near the atomic write's form, but not it.
      saves / "save1.dat.granary-Ab3dE9",    // no leading dot
      saves / ".save1.dat.granary-Ab3dE",    // five characters
      saves / ".save1.dat.granary-Ab3d-9",   // not a letter or digit
      saves / ".save1.dat.granary-Ab3dE9~",  // an editor's copy of one
      saves / ".save1.dat.granary.Ab3dE9",   // another marker
      saves / ".notes.txt.granary-Ab3dE9",   // not a file we write
      saves / ".save7.dat.granary-Ab3dE9",   // no slot of ours
      root / ".save1.dat.granary-Ab3dE9",    // a save's name outside the save folder
      root / "title" / ".settings.ini.granary-k7LmN2"};  // a folder we do not write
  const std::vector<fs::path> ours = {saves / ".save1.dat.granary-Ab3dE9", saves / ".Save6.DAT.granary-zz99zz",
                                      saves / ".io.ini.granary-QQQQQQ", saves / ".autosave.damaged.gam.granary-a1b2c3",
                                      root / ".settings.ini.granary-k7LmN2", root / ".orient.dat.granary-000000",
                                      root / ".granary_error.txt.granary-e4r5t6"};
  for (const fs::path& p : players) WriteBytes(p, "the player's own: " + p.filename().string());
  for (const fs::path& p : ours) WriteBytes(p, "half a save");
  fs::create_directories(saves / ".newgame.gam.granary-AAAAAA");  // a folder, not a file we left
  ASSERT_EQ(e2e::RunHeadless(dir, "", "run.txt", "at 5000 close\nuntil 5500\n"), 0) << ReadAll(dir / "out.txt");
  for (const fs::path& p : players) EXPECT_EQ(ReadAll(p), "the player's own: " + p.filename().string()) << p;
  for (const fs::path& p : ours) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::is_directory(saves / ".newgame.gam.granary-AAAAAA"));
}

// Starts the program headless on `dir`/root with `script`, its output in `dir`/out.txt, told
// to stop itself halfway through its atomic write of a file named `file`. The process id once
// it stopped there, or -1 (the program has ended) when it never wrote that file.
pid_t StartStoppingInWrite(const fs::path& dir, const std::string& file, const std::string& script) {
  std::ofstream(dir / "stop.txt") << script;
  const std::string root = (dir / "root").string(), script_path = (dir / "stop.txt").string(),
                    cap = (dir / "cap").string(), out = (dir / "out.txt").string();
  // Only async-signal-safe calls between fork and exec.
  ::setenv("GRANARY_TEST_STOP_IN_WRITE", file.c_str(), 1);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execl(DUNMAR_EXE, DUNMAR_EXE, "--headless", "--root", root.c_str(), "--script", script_path.c_str(),
          "--capture", cap.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::unsetenv("GRANARY_TEST_STOP_IN_WRITE");
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return -1;
  return pid;
}

// The atomic write's temporaries of `file` in `folder`.
std::vector<std::string> TemporariesOf(const fs::path& folder, const std::string& file) {
  std::vector<std::string> out;
  const std::string prefix = "." + file + ".granary-";
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename().string());
  return out;
}

// A kill in the middle of a save, of the autosave at exit and of the settings leaves the
// temporary of that write, and the file it was for as it was; the next start removes the
// temporary.
TEST(SavesEndToEnd, TheNextStartRemovesWhatAKillDuringAWriteLeft) {
  struct Kill {
    const char* file;
    const char* folder;  // under root
    std::string script;
  };
  const std::vector<Kill> kills = {
      {"save1.dat", "savegame", kNewGameWalkMenu + kSaveSlotTwo + "until 13000\n"},
      {"autosave.gam", "savegame", kNewGameWalkMenu + "at 10000 close\nuntil 10500\n"},
      // Escape on the main menu keeps the settings.
      {"settings.ini", "", "at 5200 key down 27\nat 5250 key up 27\nat 6000 close\nuntil 6500\n"},
  };
  for (const Kill& k : kills) {
    SCOPED_TRACE(k.file);
    const fs::path dir = e2e::RunFolder(std::string("dunmar_saves_kill_") + k.file);
    const fs::path folder = dir / "root" / k.folder;
    const std::string before = ReadAll(folder / k.file);
    const pid_t pid = StartStoppingInWrite(dir, k.file, k.script);
    ASSERT_GT(pid, 0) << ReadAll(dir / "out.txt");
    const std::vector<std::string> left = TemporariesOf(folder, k.file);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(folder / left[0]));
    EXPECT_EQ(ReadAll(folder / k.file), before);  // the kill changed nothing of the file itself

    ASSERT_EQ(e2e::RunHeadless(dir, "", "next.txt", "at 5000 close\nuntil 5500\n"), 0) << ReadAll(dir / "out.txt");
    EXPECT_FALSE(fs::exists(folder / left[0]));
    EXPECT_TRUE(TemporariesOf(folder, k.file).empty());
  }
}

// A whole run with saves, an autosave and the settings leaves no temporary file behind.
TEST(SavesEndToEnd, ARunThatSavesLeavesNoTemporary) {
  const fs::path dir = e2e::RunFolder("dunmar_saves_no_temporary");
  const fs::path saves = dir / "root" / "savegame";
  ASSERT_EQ(e2e::RunHeadless(dir, "", "save.txt", kNewGameWalkMenu + kSaveSlotTwo + "at 12500 close\nuntil 13000\n"), 0)
      << ReadAll(dir / "out.txt");
  EXPECT_TRUE(fs::exists(saves / "save1.dat"));
  EXPECT_TRUE(fs::exists(saves / "autosave.gam"));
  for (const fs::path& folder : {saves, dir / "root"})
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_EQ(e.path().filename().string().find(".granary-"), std::string::npos) << e.path();
}

}  // namespace

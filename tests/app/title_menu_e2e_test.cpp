// End to end on the demo data, headless: the splashes, the menu page, a tap on "Exit".
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "e2e_support.h"

namespace {

struct DunmarRun {
  int code = -1;
  std::vector<std::string> hashes;
};

DunmarRun RunDunmar(const std::string& script_text, const std::string& capture_dir, const std::string& extra = "",
                    const std::string& root = e2e::DemoCopy("title_menu_root").string()) {
  std::filesystem::create_directories(capture_dir);
  const std::string script = capture_dir + "/script.txt";
  std::ofstream(script) << script_text;
  const std::string cmd = std::string(DUNMAR_EXE) + " --root " + root + " --headless --script " + script +
                          " --capture " + capture_dir + extra + " 2>&1";
  DunmarRun run;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    if (s.rfind("hash ", 0) == 0) run.hashes.push_back(s.substr(5, 16));
  }
  int status = pclose(p);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(TitleMenuEndToEnd, SplashesMenuAndExitByTap) {
  const std::string dir = std::filesystem::temp_directory_path() / "dunmar_title_e2e";
  // 20 ms per title tick: the first splash is opaque after ~0.8 s and stands until ~1.6 s,
  // the second is opaque at ~2.3 s, the menu stands from ~4 s.
  const std::string script =
      "at 300 capture hash\n"
      "at 300 capture splash1_fading.png\n"
      "at 1300 capture hash\n"
      "at 1300 capture splash1.png\n"
      "at 3000 capture hash\n"
      "at 3000 capture splash2.png\n"
      "at 5000 capture hash\n"
      "at 5000 capture menu.png\n"
      "at 5100 key down 40\n"
      "at 5150 key up 40\n"
      "at 5300 capture hash\n"
      "at 5300 capture menu_focus.png\n"
      "at 5600 pen down 158 142\n"
      "at 5650 pen up 158 142\n"
      "at 11000 capture hash\n"
      "until 12000\n";
  // The game screen makes its save folder: a copy of the demo takes it.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::copy(DEMO_DIR, dir + "/root", std::filesystem::copy_options::recursive);
  DunmarRun run = RunDunmar(script, dir, "", dir + "/root");
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/root/savegame/newgame.gam"));
  // The tap on "Exit" ended the program before the last capture was due.
  ASSERT_EQ(run.hashes.size(), 5u);
  for (size_t i = 0; i + 1 < run.hashes.size(); ++i) EXPECT_NE(run.hashes[i], run.hashes[i + 1]) << i;
  EXPECT_TRUE(std::filesystem::exists(dir + "/menu.png"));
}

// The main menu's pages: the settings page and its "Done", the about pages turning by
// themselves after 4.2 s and a key going back, the character selection and its "Back".
// Coming back by a tap shows the main page exactly as before.
TEST(TitleMenuEndToEnd, TheMainMenuPagesComeAndGo) {
  const std::string dir = std::filesystem::temp_directory_path() / "dunmar_title_e2e_pages";
  std::filesystem::remove_all(dir);
  const std::string script =
      "at 5000 capture hash\n"                                         // 0 main
      "at 5100 pen down 158 114\nat 5150 pen up 158 114\n"
      "at 5500 capture hash\n"                                         // 1 settings
      "at 5500 capture settings.png\n"
      "at 5600 pen down 158 204\nat 5650 pen up 158 204\n"
      "at 6000 capture hash\n"                                         // 2 main again
      "at 6100 pen down 158 128\nat 6150 pen up 158 128\n"
      "at 6500 capture hash\n"                                         // 3 about 1
      "at 11000 capture hash\n"                                        // 4 about 2
      "at 11000 capture about2.png\n"
      "at 11100 key down 38\nat 11150 key up 38\n"
      "at 11500 capture hash\n"                                        // 5 main, focused
      "at 11600 pen down 158 72\nat 11650 pen up 158 72\n"
      "at 12000 capture hash\n"                                        // 6 selection
      "at 12000 capture charsel.png\n"
      "at 12100 pen down 158 204\nat 12150 pen up 158 204\n"
      "at 12500 capture hash\n"                                        // 7 main
      "at 12600 pen down 158 142\nat 12650 pen up 158 142\n"
      "at 16000 capture hash\n"
      "until 17000\n";
  // The settings are written on "Done": a copy of the demo keeps them.
  const std::string root = dir + "/root";
  std::filesystem::create_directories(dir);
  std::filesystem::copy(DEMO_DIR, root, std::filesystem::copy_options::recursive);
  std::filesystem::remove(root + "/settings.ini");
  DunmarRun run = RunDunmar(script, dir + "/cap", "", root);
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(std::filesystem::exists(root + "/settings.ini"));
  ASSERT_EQ(run.hashes.size(), 8u);  // "Exit" ended the program before the last capture
  const std::vector<std::string>& h = run.hashes;
  EXPECT_NE(h[1], h[0]);
  EXPECT_EQ(h[2], h[0]);
  EXPECT_NE(h[3], h[0]);
  EXPECT_NE(h[4], h[3]);
  EXPECT_NE(h[5], h[4]);
  EXPECT_NE(h[6], h[5]);
  EXPECT_EQ(h[7], h[0]);
}

TEST(TitleMenuEndToEnd, EscapeDuringTheIntroEnds) {
  const std::string dir = std::filesystem::temp_directory_path() / "dunmar_title_e2e_esc";
  DunmarRun run = RunDunmar("at 700 key down 27\nat 750 key up 27\nat 3000 capture hash\nuntil 4000\n", dir);
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(run.hashes.empty());
}

}  // namespace

namespace {

// The demo data is the touch-screen edition: a device without a touch screen shows the
// edition message and ends before the title appears.
TEST(TitleMenuEndToEnd, WrongEditionEndsBeforeTheTitle) {
  const std::string dir = std::filesystem::temp_directory_path() / "dunmar_title_e2e_edition";
  DunmarRun run = RunDunmar("at 1000 capture hash\nuntil 2000\n", dir, " --device small");
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(run.hashes.empty());
}

}  // namespace

// End to end on the demo data, headless: the splashes, the menu page, a tap on "Exit".
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct DunmarRun {
  int code = -1;
  std::vector<std::string> hashes;
};

DunmarRun RunDunmar(const std::string& script_text, const std::string& capture_dir, const std::string& extra = "") {
  std::filesystem::create_directories(capture_dir);
  const std::string script = capture_dir + "/script.txt";
  std::ofstream(script) << script_text;
  const std::string cmd = std::string(DUNMAR_EXE) + " --root " + DEMO_DIR + " --headless --script " + script +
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
  DunmarRun run = RunDunmar(script, dir);
  EXPECT_EQ(run.code, 0);
  // The tap on "Exit" ended the program before the last capture was due.
  ASSERT_EQ(run.hashes.size(), 5u);
  for (size_t i = 0; i + 1 < run.hashes.size(); ++i) EXPECT_NE(run.hashes[i], run.hashes[i + 1]) << i;
  EXPECT_TRUE(std::filesystem::exists(dir + "/menu.png"));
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

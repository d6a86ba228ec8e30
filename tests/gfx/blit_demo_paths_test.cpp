// The whole program on the demo data, headless, once per drawing path: the title
// splashes fading in and out, the menu, and a walk through the first map in the rain
// give the same frames on the scalar path as on every vector path.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "blit_test_util.h"
#include "gfx/blit.h"

namespace {

namespace fs = std::filesystem;

struct GameRun {
  int code = -1;
  std::vector<std::string> hashes;
};

GameRun RunDunmar(BlitPath path, const fs::path& root, const fs::path& dir, const std::string& extra,
              const std::string& script) {
  fs::create_directories(dir);
  std::ofstream(dir / "script.txt") << script;
  const std::string cmd = std::string("GRANARY_BLIT_PATH=") + Blit_PathName(path) + " " + DUNMAR_EXE +
                          " --headless" + extra + " --root " + root.string() + " --script " +
                          (dir / "script.txt").string() + " --capture " + dir.string() + " 2>&1";
  GameRun run;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    const std::string s(line);
    if (s.rfind("hash ", 0) == 0) run.hashes.push_back(s.substr(5));
  }
  const int status = pclose(p);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class DemoOnEveryPath : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(DUNMAR_EXE) || !fs::exists(fs::path(DEMO_DIR) / "data.zip"))
      GTEST_SKIP() << "needs the game and its demo data built: " << DUNMAR_EXE << ", " << DEMO_DIR;
  }

  // Runs the script on every path, each on a fresh copy of the demo data, and checks
  // that every path captured the same frames as the scalar one.
  void SameFramesOnEveryPath(const std::string& name, const std::string& extra, const std::string& script,
                             size_t captures) {
    const fs::path base = fs::path(::testing::TempDir()) / ("blit_paths_" + name + "_" + std::to_string(getpid()));
    std::vector<std::string> first;
    for (BlitPath path : AllBlitPaths()) {
      const fs::path dir = base / Blit_PathName(path);
      fs::remove_all(dir);
      fs::create_directories(dir);
      fs::copy(DEMO_DIR, dir / "root", fs::copy_options::recursive);
      fs::remove_all(dir / "root" / "savegame");
      const GameRun run = RunDunmar(path, dir / "root", dir / "cap", extra, script);
      ASSERT_EQ(run.code, 0) << Blit_PathName(path);
      ASSERT_EQ(run.hashes.size(), captures) << Blit_PathName(path);
      if (path == BlitPath::Scalar) first = run.hashes;
      else EXPECT_EQ(run.hashes, first) << Blit_PathName(path) << " draws other frames than the scalar path";
    }
    if (!HasFailure()) fs::remove_all(base);
  }
};

TEST_F(DemoOnEveryPath, TitleSplashesAndMenu) {
  SameFramesOnEveryPath("title", "",
                        "at 300 capture hash\n"
                        "at 900 capture hash\n"
                        "at 1300 capture hash\n"
                        "at 2000 capture hash\n"
                        "at 3000 capture hash\n"
                        "at 5000 capture hash\n"
                        "at 5100 key down 40\n"
                        "at 5150 key up 40\n"
                        "at 5300 capture hash\n"
                        "at 5400 close\n"
                        "until 6000\n",
                        7);
}

TEST_F(DemoOnEveryPath, WalkingInTheRain) {
  // The storyteller's question on the start cell comes first: Enter to the tales, Enter
  // on the first, Enter through its words; the talk has faded out by about 6.1 s.
  SameFramesOnEveryPath("walk", " --start-walking",
                        "at 5000 key down 13\nat 5050 key up 13\n"
                        "at 5300 key down 13\nat 5350 key up 13\n"
                        "at 5600 key down 13\nat 5650 key up 13\n"
                        "at 6500 capture hash\n"
                        "at 6600 key down 39\n"
                        "at 7000 capture hash\n"
                        "at 7500 capture hash\n"
                        "at 8000 capture hash\n"
                        "at 8500 capture hash\n"
                        "at 9000 capture hash\n"
                        "at 10500 key up 39\n"
                        "at 13000 close\n"
                        "until 13500\n",
                        6);
}

}  // namespace

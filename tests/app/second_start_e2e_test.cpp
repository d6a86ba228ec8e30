// A second start of the windowed program while the game runs: it hands over to the
// running game (which is told to come to the front) and ends with 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "app/e2e_support.h"
#include "platform/instance.h"

namespace {

namespace fs = std::filesystem;

std::atomic<int> g_wakeUps{0};
void CountWakeUp() { ++g_wakeUps; }

TEST(SecondStart, HandsOverToTheRunningGameAndEndsWithZero) {
  const fs::path runtime = fs::path(::testing::TempDir()) / "second_start_runtime";
  fs::remove_all(runtime);
  fs::create_directories(runtime);
  const fs::path root = e2e::DemoCopy("second_start_root");
  // This test stands in for the running game: it holds the lock in the run-time folder
  // that the program uses and listens for the wake-up.
  plat::InstanceLockUseFiles(runtime.string());
  plat::InstanceSetSignalHandler(CountWakeUp);
  ASSERT_TRUE(plat::InstanceLockAcquire(u"Dunmar 'Iron Meadow'"));

  // SDL's "dummy" video driver needs no display, so a window the second start wrongly
  // opened could not be seen here; the shell's own test checks that none is made.
  int code = -1;
  const std::string err = e2e::RunStderr("--root " + root.string() + " --mute", &code,
                                         "env SDL_VIDEODRIVER=dummy XDG_RUNTIME_DIR=" + runtime.string() + " ");
  EXPECT_EQ(code, 0) << err;
  EXPECT_NE(err.find("already running: handed over to the running game"), std::string::npos) << err;
  // The listener thread takes the wake-up; the second start ended after writing it.
  for (int i = 0; i < 500 && g_wakeUps.load() == 0; ++i) usleep(10000);
  EXPECT_EQ(g_wakeUps.load(), 1);
  EXPECT_FALSE(fs::exists(root / "granary_error.txt"));
  plat::InstanceLockRelease();
  plat::InstanceSetSignalHandler(nullptr);
}

}  // namespace

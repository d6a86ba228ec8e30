// The shell with the SDL back-end (SDL's own "dummy" video driver, which needs no
// display): a second start opens no window at all.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "frame/shell.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/window.h"

namespace {

// The SDL windows that exist, and how many of them are shown.
struct SdlWindows {
  int exist = 0, shown = 0;
};
SdlWindows CountSdlWindows() {
  SdlWindows n;
  for (Uint32 id = 1; id < 1000; ++id) {
    if (SDL_Window* w = SDL_GetWindowFromID(id)) {
      ++n.exist;
      if ((SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0) ++n.shown;
    }
  }
  return n;
}

class ShellWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    plat::ResetWindowsForTests();
    plat::RegistryClear();
    Shell_ResetForTests();
    Shell_SetServices(ShellServices{});
    std::string error;
    backend_ = plat::CreateSdlBackend(plat::SdlOptions{}, &error);
    ASSERT_NE(backend_, nullptr) << error;
    plat::SetBackend(backend_.get());
  }
  void TearDown() override {
    plat::ResetWindowsForTests();
    plat::SetBackend(nullptr);
    backend_.reset();
    plat::InstanceLockRelease();
    plat::InstanceLockPreClaim(false);
    Shell_ResetForTests();
    unsetenv("SDL_VIDEODRIVER");
  }
  std::unique_ptr<plat::Backend> backend_;
};

TEST_F(ShellWindowTest, ASecondStartShowsNoWindowAndEndsWithZero) {
  plat::InstanceLockPreClaim(true);  // the running game holds the lock
  EXPECT_EQ(WinMainBody(nullptr), 0);
  EXPECT_EQ(CountSdlWindows().exist, 0);
  EXPECT_EQ(plat::WindowCount(), 0);

  // The window appears with the program's own visible window, and only then.
  plat::WndClass cls;
  cls.class_name = "Granary";
  cls.proc = plat::DefWindowProc;
  plat::RegisterClass(cls);
  ASSERT_NE(plat::CreateWindow("Granary", u"hidden", 0, 0, 0, 1, 1), nullptr);
  EXPECT_EQ(CountSdlWindows().exist, 0);
  ASSERT_NE(plat::CreateWindow("Granary", u"Dunmar 'Iron Meadow'", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 10, 10),
            nullptr);
  EXPECT_EQ(CountSdlWindows().exist, 1);
  EXPECT_EQ(CountSdlWindows().shown, 1);
}

// A desktop that refuses the window: the start says why and ends with 1.
class NoWindowBackend : public plat::HeadlessBackend {
 public:
  NoWindowBackend() : plat::HeadlessBackend(0) {}
  bool OpenWindow(std::string* error) override {
    *error = "no room on the desktop";
    return false;
  }
};

TEST(ShellWindowDeathTest, AWindowThatCannotOpenEndsTheStartWithOne) {
  EXPECT_EXIT(
      {
        plat::ResetWindowsForTests();
        Shell_ResetForTests();
        Shell_SetServices(ShellServices{});
        NoWindowBackend backend;
        plat::SetBackend(&backend);
        WinMainBody(nullptr);
      },
      ::testing::ExitedWithCode(1), "The game window could not be opened:\n  no room on the desktop");
}

}  // namespace

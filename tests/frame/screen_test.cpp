// Screens, states, managers and the orientation file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/filesystem.h"
#include "frame/display.h"
#include "frame/screen.h"
#include "frame/shell.h"
#include "platform/files.h"
#include "platform/headless/headless.h"

namespace {

// Shared call log; each test compares the exact order of enters and leaves as one string, and
// SetUp empties it.
std::string g_log;

// Writes "+tag arg" on Enter and "-tag" on Leave, so tag "w" entered with 1 and then left gives
// "+w1-w".
class LogState : public ScreenState {
 public:
  explicit LogState(const char* tag) : tag_(tag) {}
  void Enter(intptr_t arg) override { g_log += "+" + tag_ + std::to_string(arg); }
  void Leave() override { g_log += "-" + tag_; }
  std::string tag_;
};

// Writes "E name arg" on Enter and "L name" on Leave, and has no display.
class LogScreen : public Screen {
 public:
  explicit LogScreen(const char* name) : Screen(nullptr, name) {}
  void Enter(intptr_t arg) override { g_log += "E" + name + std::to_string(arg); }
  void Leave() override { g_log += "L" + name; }
};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The headless clock reads 1000 until advanced, so clocks stamped at the start read 1000 and,
    // after Advance(50), 1050.
    backend_ = std::make_unique<plat::HeadlessBackend>(1000);
    plat::SetBackend(backend_.get());
    g_log.clear();
    // Screens here live on the stack, so the global current screen is cleared at both ends.
    g_currentScreen = nullptr;
  }
  void TearDown() override {
    g_currentScreen = nullptr;
    plat::SetBackend(nullptr);
  }
  std::unique_ptr<plat::HeadlessBackend> backend_;
};

// "walk" differs only in case and "Sleep" does not exist, so neither leaves, enters or restamps
// anything; "Menu" at 1050 leaves Walk, enters Menu and stamps 1050.
TEST_F(ScreenTest, StatesSwitchByExactNameAndAnUnknownNameLeavesTheCurrentState) {
  LogScreen s("game");
  g_currentScreen = &s;
  Screen_AddState(&s, "Walk", new LogState("w"));
  Screen_AddState(&s, "Menu", new LogState("m"));
  Screen_SwitchState(&s, "Walk", 1);
  EXPECT_EQ(g_log, "+w1");
  EXPECT_EQ(s.next_update, 1000u);
  backend_->Advance(50);
  Screen_SwitchState(&s, "walk", 2);  // names are case-sensitive
  Screen_SwitchState(&s, "Sleep", 3);
  EXPECT_EQ(g_log, "+w1");
  EXPECT_EQ(s.current_state->name, "Walk");
  EXPECT_EQ(s.next_update, 1000u);
  Screen_SwitchState(&s, "Menu", 4);
  EXPECT_EQ(g_log, "+w1-w+m4");
  EXPECT_EQ(s.next_update, 1050u);
  backend_->Advance(50);
  Screen_SwitchState(&s, nullptr, 0);  // ends the state, leaves the clocks alone
  EXPECT_EQ(g_log, "+w1-w+m4-m");
  EXPECT_EQ(s.current_state, nullptr);
  EXPECT_EQ(s.next_update, 1050u);
}

TEST_F(ScreenTest, ScreensSwitchIgnoringCaseLeaveBeforeEnter) {
  ScreenManager m;
  ScreenManager_AddScreen(&m, new LogScreen("Title"));
  ScreenManager_AddScreen(&m, new LogScreen("Game"));
  EXPECT_EQ(ScreenManager_SwitchScreen(&m, "TITLE", 5), 1);
  EXPECT_EQ(ScreenManager_SwitchScreen(&m, "nothing", 0), 0);
  EXPECT_EQ(ScreenManager_SwitchScreen(&m, "game", 6), 1);
  EXPECT_EQ(ScreenManager_SwitchScreen(&m, "Game", 7), 1);  // the current one again: leave, enter
  EXPECT_EQ(g_log, "ETitle5LTitleEGame6LGameEGame7");
  EXPECT_EQ(g_currentScreen, m.current);
  EXPECT_EQ(g_currentScreen->next_anim, 1000u);
  Screen_AddState(g_currentScreen, "S", new LogState("s"));
  Screen_SwitchState(g_currentScreen, "S", 0);
  g_log.clear();
  // Leaves the current state, then the screen, then drops the global and every listed screen.
  ScreenManager_ClearScreens(&m);
  EXPECT_EQ(g_log, "-sLGame");
  EXPECT_EQ(g_currentScreen, nullptr);
  EXPECT_EQ(m.screens.count, 0);
}

// Kind 1 sets a key's bit and kind 2 clears it; codes 16 and 40 lie outside the 16-bit mask and
// change nothing, so 0x8008 ends as 0x8000.
TEST_F(ScreenTest, HeldKeysFollowDownAndUpWithinSixteenKeys) {
  LogScreen s("x");
  Screen_SetKeyBit(&s, 1, 3, 0);
  Screen_SetKeyBit(&s, 1, 15, 0);
  EXPECT_EQ(s.held_keys, (1u << 3) | (1u << 15));
  Screen_SetKeyBit(&s, 2, 3, 0);
  Screen_SetKeyBit(&s, 2, 16, 0);
  Screen_SetKeyBit(&s, 1, 40, 0);
  EXPECT_EQ(s.held_keys, 1u << 15);
}

// A fresh program folder per test makes orient.dat there the only orientation file GameManager can
// find.
class OrientationTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    dir_ = std::filesystem::path(::testing::TempDir()) / "orient_test";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    plat::SetProgramFolder(dir_.string());
    plat::ForgetPathCache();
    g_fileSystem = FileSystem_Init(new FileSystem);
  }
  void TearDown() override {
    FileSystem_Destroy(g_fileSystem);
    delete g_fileSystem;
    g_fileSystem = nullptr;
    // 4 is the code an empty or short file loads as, so the next test starts from that code.
    g_deviceOrientation = 4;
    ScreenTest::TearDown();
  }
  // Binary mode keeps the bytes exact, and forgetting the path cache makes the next lookup see the
  // new file.
  void Write(const std::string& bytes) {
    std::ofstream(dir_ / "orient.dat", std::ios::binary) << bytes;
    plat::ForgetPathCache();
  }
  std::string Read() {
    std::ifstream in(dir_ / "orient.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir_;
};

// A whole 4-byte code is kept as read; 2 and 4 toggle into each other, while 1 stays 1 and its
// file still holds 1; a 3-byte or empty file loads as 4 and is rewritten as four bytes.
TEST_F(OrientationTest, StoredCodesAndToggling) {
  struct Case {
    std::string file;
    int32_t loaded;
    std::string after_load;
    int32_t after_toggle;
    std::string after_toggle_file;
  } cases[] = {
      {std::string("\x02\0\0\0", 4), 2, std::string("\x02\0\0\0", 4), 4, std::string("\x04\0\0\0", 4)},
      {std::string("\x04\0\0\0", 4), 4, std::string("\x04\0\0\0", 4), 2, std::string("\x02\0\0\0", 4)},
      {std::string("\x01\0\0\0", 4), 1, std::string("\x01\0\0\0", 4), 1, std::string("\x01\0\0\0", 4)},
      {std::string("\x02\0\0", 3), 4, std::string("\x04\0\0\0", 4), 2, std::string("\x02\0\0\0", 4)},
      {"", 4, std::string("\x04\0\0\0", 4), 2, std::string("\x02\0\0\0", 4)},
  };
  for (const Case& c : cases) {
    Write(c.file);
    // Construction reads the file and sets both gm.orientation and g_deviceOrientation.
    GameManager gm;
    EXPECT_EQ(gm.orientation, c.loaded);
    EXPECT_EQ(g_deviceOrientation, c.loaded);
    EXPECT_EQ(Read(), c.after_load);
    GameManager_ToggleOrientation(&gm, nullptr);
    EXPECT_EQ(gm.orientation, c.after_toggle);
    EXPECT_EQ(Read(), c.after_toggle_file);
  }
}

}  // namespace

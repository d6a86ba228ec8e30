// The shell: the fixed-step clocks, focus, PC commands, single instance, restart, close.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/filesystem.h"
#include "frame/screen.h"
#include "frame/shell.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/symbols.h"
#include "platform/window.h"

namespace {

// Counts update, animation and render calls; the default 100000 ms animation period keeps
// animation from coming due in short runs unless a test passes another period.
class CountingScreen : public Screen {
 public:
  explicit CountingScreen(const char* name, uint32_t update = 100, uint32_t anim = 100000) : Screen(nullptr, name) {
    update_period = update;
    anim_period = anim;
  }
  void Update() override {
    ++updates;
    if (on_update) on_update(this);
  }
  void Animate() override { ++animations; }
  void PreDraw() override { ++renders; }
  int updates = 0, animations = 0, renders = 0;
  void (*on_update)(CountingScreen*) = nullptr;
};

// Counts pause and resume notices so focus tests can check how often each was sent.
class CountingManager : public ScreenManager {
 public:
  void OnPause() override { ++pauses; }
  void OnResume() override { ++resumes; }
  int pauses = 0, resumes = 0;
};

// Parameterised by the headless start tick; each parameter gets its own program folder and starts
// with cleared window, registry, message box and shell state.
class ShellTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    plat::ResetWindowsForTests();
    plat::RegistryClear();
    plat::ClearRecordedMessageBoxes();
    backend_ = std::make_unique<plat::HeadlessBackend>(GetParam());
    plat::SetBackend(backend_.get());
    Shell_ResetForTests();
    Shell_SetServices(ShellServices{});
    dir_ = std::filesystem::path(::testing::TempDir()) / ("shell_test_" + std::to_string(GetParam()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    plat::SetProgramFolder(dir_.string());
  }
  // ShutdownGame runs while the backend is still set; the instance lock is released and its
  // pre-claim cleared so the next test starts unlocked.
  void TearDown() override {
    ShutdownGame();
    plat::ResetWindowsForTests();
    plat::SetBackend(nullptr);
    plat::InstanceLockRelease();
    plat::InstanceLockPreClaim(false);
    Shell_ResetForTests();
  }
  uint32_t Now() { return plat::GetTickCount(); }
  std::unique_ptr<plat::HeadlessBackend> backend_;
  std::filesystem::path dir_;
};

// With a 12 ms period and the last step at `last`, steps are due at +12, +24 and +36 by +40, so
// three run and next_update lands on +48; one render covers the whole tick.
TEST_P(ShellTest, FortyMillisecondsAtTwelveRunThreeStepsAndOneRender) {
  CountingScreen s("a", 12);
  g_currentScreen = &s;
  const uint32_t last = Now();
  s.next_update = last + 12;  // the step at `last` moved the clock on by one period
  s.next_anim = last + 100000;
  s.update_set = s.anim_set = true;
  FrameTick(last + 40);
  EXPECT_EQ(s.updates, 3);
  EXPECT_EQ(s.next_update, last + 48);
  EXPECT_EQ(s.animations, 0);
  EXPECT_EQ(s.renders, 1);
  g_currentScreen = nullptr;
}

// Both clocks are many periods overdue, yet each runs a single step and the tick renders once, so
// a long stall is not caught up step by step.
TEST_P(ShellTest, AStallOfTwoSecondsRunsOneStepOfEachClock) {
  CountingScreen s("a", 12, 20);
  g_currentScreen = &s;
  const uint32_t last = Now();
  s.next_update = last + 12;
  s.next_anim = last + 20;
  s.update_set = s.anim_set = true;
  FrameTick(last + 2000);
  EXPECT_EQ(s.updates, 1);
  EXPECT_EQ(s.animations, 1);
  EXPECT_EQ(s.renders, 1);
  g_currentScreen = nullptr;
}

// A step is due only when its time is before the tick: +5 is after it and the animation time
// equals it, so nothing runs and nothing is drawn.
TEST_P(ShellTest, NoStepDueRendersNothing) {
  CountingScreen s("a", 12, 20);
  g_currentScreen = &s;
  const uint32_t now = Now() + 1000;
  s.next_update = now + 5;
  s.next_anim = now;  // due at now, not before it
  s.update_set = s.anim_set = true;
  FrameTick(now);
  EXPECT_EQ(s.updates + s.animations + s.renders, 0);
  g_currentScreen = nullptr;
}

// With update_set and anim_set false, the first tick places each clock one period behind it, so
// each runs one step at once.
TEST_P(ShellTest, UnsetClocksStartOnePeriodBehindNow) {
  CountingScreen s("a", 12, 20);
  g_currentScreen = &s;
  FrameTick(Now());
  EXPECT_EQ(s.updates, 1);
  EXPECT_EQ(s.animations, 1);
  g_currentScreen = nullptr;
}

// Switches through the screen's own manager from inside A's first step.
void SwitchToB(CountingScreen* s) {
  if (s->updates == 1) ScreenManager_SwitchScreen(s->manager, "B", 0);
}

// After 35 ms, A's step switches to B; B's clock is stamped with the tick itself, which is not
// before that tick, so B does not step but is the screen rendered.
TEST_P(ShellTest, ASwitchDuringAStepContinuesOnTheNewScreen) {
  ScreenManager m;
  auto* a = new CountingScreen("A", 10, 10);
  auto* b = new CountingScreen("B", 10, 10);
  ScreenManager_AddScreen(&m, a);
  ScreenManager_AddScreen(&m, b);
  ASSERT_EQ(ScreenManager_SwitchScreen(&m, "a", 0), 1);
  a->on_update = SwitchToB;
  backend_->Advance(35);
  const uint32_t now = Now();  // the window procedure's tick
  FrameTick(now);
  EXPECT_EQ(g_currentScreen, b);
  EXPECT_EQ(a->updates, 1);  // the loop went on with B after the switch
  EXPECT_EQ(b->next_update, now);    // the switch time
  EXPECT_EQ(b->updates, 0);          // B's first step comes one period after the switch
  EXPECT_EQ(b->renders, 1);
  EXPECT_EQ(a->renders, 0);
  ScreenManager_ClearScreens(&m);
}

// A gain with no loss before it opens game input again without a resume. Each loss closes input,
// but only the first pauses and sets g_suspended; the frame timer then does nothing until the next
// gain resumes once.
TEST_P(ShellTest, FocusLostTwicePausesOnceAndGainWithoutLossOnlyReopensInput) {
  CountingManager m;
  auto* s = new CountingScreen("A");
  ScreenManager_AddScreen(&m, s);
  ScreenManager_SwitchScreen(&m, "A", 0);
  const int opened = plat::GameInputOpenCount();
  MainWndProc(nullptr, plat::WM_SETFOCUS, 0, 0);
  EXPECT_EQ(m.resumes, 0);
  EXPECT_EQ(plat::GameInputOpenCount(), opened + 1);
  MainWndProc(nullptr, plat::WM_KILLFOCUS, 0, 0);
  MainWndProc(nullptr, plat::WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(m.pauses, 1);
  EXPECT_EQ(g_suspended, 1);
  EXPECT_EQ(plat::GameInputCloseCount(), 2);
  // No frame ticks while suspended.
  MainWndProc(nullptr, plat::WM_TIMER, TIMER_FRAME, 0);
  EXPECT_EQ(s->updates, 0);
  MainWndProc(nullptr, plat::WM_SETFOCUS, 0, 0);
  EXPECT_EQ(m.resumes, 1);
  EXPECT_EQ(g_suspended, 0);
  ScreenManager_ClearScreens(&m);
}

// A real window is made so a close can be posted to it. Commands 1, 2 and 4 restart and close, 3
// only closes, 5 does nothing and 6 shows the unsupported box.
TEST_P(ShellTest, PcCommands) {
  plat::WndClass cls;
  cls.class_name = "Granary";
  cls.proc = plat::DefWindowProc;
  plat::RegisterClass(cls);
  plat::Hwnd hwnd = plat::CreateWindow("Granary", u"x", 0, 0, 0, 1, 1);
  struct Case {
    uint32_t command;
    int32_t restart;
    bool close;
    bool box;
  } cases[] = {{1, 1, true, false}, {2, 1, true, false}, {3, 0, true, false},
               {4, 1, true, false}, {5, 0, false, false}, {6, 0, false, true}};
  for (const Case& c : cases) {
    g_restart = 0;
    plat::ClearRecordedMessageBoxes();
    MainWndProc(hwnd, MSG_PC_COMMAND, 0x70000 | c.command, 0);  // only the low 16 bits count
    EXPECT_EQ(g_restart, c.restart) << c.command;
    plat::Msg m;
    // A close counts only when the first queued message is WM_CLOSE.
    bool posted = plat::PeekMessage(&m, true) && m.message == plat::WM_CLOSE;
    EXPECT_EQ(posted, c.close) << c.command;
    ASSERT_EQ(plat::RecordedMessageBoxes().size(), c.box ? 1u : 0u) << c.command;
    if (c.box) {
      EXPECT_EQ(plat::RecordedMessageBoxes()[0].text, u"Unsupported PC command!");
      EXPECT_EQ(plat::RecordedMessageBoxes()[0].caption, u"Dunmar 'Iron Meadow'");
    }
  }
}

// The registry place where these tests seed the shell's settings and read them back.
constexpr plat::RegRoot kHklm = plat::RegRoot::LocalMachine;
constexpr const char* kKey = "Software\\OEM\\TFLOSettings";

// The pre-claimed lock and the open window stand for a running instance: the start hands focus to
// that window, opens none of its own, returns 0 and leaves the seeded values as they were.
TEST_P(ShellTest, ASecondInstanceHandsOverAndEndsWithZero) {
  // The first instance: its window exists and it holds the lock.
  plat::WndClass cls;
  cls.class_name = "Granary";
  cls.proc = plat::DefWindowProc;
  plat::RegisterClass(cls);
  plat::Hwnd first = plat::CreateWindow("Granary", u"Dunmar 'Iron Meadow'", 0, 0, 0, 1, 1);
  plat::InstanceLockPreClaim(true);
  plat::RegistrySeedDword(kHklm, kKey, "EnableCube", 0);
  plat::RegistrySeedDword(kHklm, kKey, "EnableScroll", 0);
  EXPECT_EQ(WinMainBody(nullptr), 0);
  EXPECT_EQ(plat::GetFocus(), first);
  EXPECT_EQ(plat::WindowCount(), 1);
  // Preset to 9 so the check shows that the read wrote 0.
  uint32_t v = 9;
  EXPECT_TRUE(plat::RegistryPeekDword(kHklm, kKey, "EnableCube", &v));
  EXPECT_EQ(v, 0u);
}

TEST_P(ShellTest, TooLittleMemoryShowsTheBoxAndEnds) {
  // 6291455 bytes is one byte short of 6 MiB; the start shows one exclamation box, opens no window
  // and leaves EnableCube at its seeded 3.
  plat::SetAvailablePhysicalMemory(6291455);
  plat::RegistrySeedDword(kHklm, kKey, "EnableCube", 3);
  EXPECT_EQ(WinMainBody(nullptr), 0);
  plat::ClearAvailablePhysicalMemory();
  ASSERT_EQ(plat::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(plat::RecordedMessageBoxes()[0].flags, plat::MB_ICONEXCLAMATION_);
  EXPECT_EQ(plat::WindowCount(), 0);
  uint32_t v = 0;
  EXPECT_TRUE(plat::RegistryPeekDword(kHklm, kKey, "EnableCube", &v));
  EXPECT_EQ(v, 3u);
}

int g_titles = 0;
Screen* MakeTitle(Display*) {
  ++g_titles;
  return new CountingScreen("gameframe", 20, 20);
}
// Checks the configuration handed over, deletes it, then switches to the title so that frame ticks
// reach it.
void StartTitle(Screen* title, FrameConfig* config, void (*)(void*, void*), Display*) {
  EXPECT_STREQ(config->next_screen, "Game");
  EXPECT_EQ(std::u16string(config->version_font), u"gf_version");
  EXPECT_EQ(config->screen_manager, g_gameManager);
  delete config;
  ScreenManager_SwitchScreen(title->manager, "gameframe", 0);
}
uint32_t g_cubeDuringRun = 99;
void ProbeRegistry(GameManager*) { plat::RegistryPeekDword(kHklm, kKey, "EnableCube", &g_cubeDuringRun); }

// The seeded values and the DMDO_90 display orientation are what the run must put back at its end.
// The restart at 500 ms builds a second title, and after the close at 1500 ms every global is
// empty and the lock is free.
TEST_P(ShellTest, RestartCreatesEverythingOnceAgainAndTheEndRestoresTheFirstValues) {
  plat::RegistrySeedDword(kHklm, kKey, "EnableCube", 1);
  plat::RegistrySeedDword(kHklm, kKey, "EnableScroll", 5);
  plat::RegisterHeadlessDisplaySettings();
  plat::SetHeadlessDisplayOrientation(plat::DMDO_90);
  ShellServices svc;
  svc.create_title_screen = MakeTitle;
  svc.start_title = StartTitle;
  svc.load_story = ProbeRegistry;
  Shell_SetServices(svc);
  g_titles = 0;
  std::string error;
  ASSERT_TRUE(backend_->LoadScript("at 500 post 11025 1 0\n"     // restart
                                   "at 1500 post 11025 3 0\n"    // close
                                   "until 5000\n",
                                   &error))
      << error;
  EXPECT_EQ(WinMainBody(nullptr), 0);
  EXPECT_EQ(g_titles, 2);
  EXPECT_EQ(plat::WindowCount(), 0);
  EXPECT_EQ(g_gameManager, nullptr);
  EXPECT_EQ(g_currentScreen, nullptr);
  EXPECT_EQ(g_fileSystem, nullptr);
  uint32_t cube = 0, scroll = 0;
  ASSERT_TRUE(plat::RegistryPeekDword(kHklm, kKey, "EnableCube", &cube));
  ASSERT_TRUE(plat::RegistryPeekDword(kHklm, kKey, "EnableScroll", &scroll));
  EXPECT_EQ(cube, 1u);
  EXPECT_EQ(scroll, 5u);
  EXPECT_EQ(plat::HeadlessDisplayOrientation(), static_cast<uint32_t>(plat::DMDO_90));
  EXPECT_FALSE(plat::InstanceLockHeld());
}

// The closes arrive at 50 and 60 ms, before the start-up timer; the start still returns 0 and
// leaves no window or game manager behind.
TEST_P(ShellTest, ACloseBeforeStartUpAndASecondCloseAreHarmless) {
  std::string error;
  ASSERT_TRUE(backend_->LoadScript("at 50 close\nat 50 close\nat 60 close\n", &error)) << error;
  EXPECT_EQ(WinMainBody(nullptr), 0);
  EXPECT_EQ(plat::WindowCount(), 0);
  EXPECT_EQ(g_gameManager, nullptr);
}

// A title that reports what it went through when the close deletes it.
struct TitleCounts {
  // -1 marks counts that were never written, which means a title that was never deleted.
  int updates = -1, animations = -1, renders = -1;
} g_titleCounts;
// The shell deletes the title at close, so its destructor saves the counts where the test can
// still read them.
class RecordingTitle : public CountingScreen {
 public:
  RecordingTitle() : CountingScreen("gameframe", 20, 20) {}
  ~RecordingTitle() override { g_titleCounts = TitleCounts{updates, animations, renders}; }
};
Screen* MakeRecordingTitle(Display*) { return new RecordingTitle(); }

TEST_P(ShellTest, RunsTheStartUpAndTicksUntilClosed) {
  ShellServices svc;
  svc.create_title_screen = MakeRecordingTitle;
  svc.start_title = StartTitle;
  Shell_SetServices(svc);
  g_titleCounts = TitleCounts{};
  std::string error;
  ASSERT_TRUE(backend_->LoadScript("at 1000 capture hash\nat 1000 close\n", &error)) << error;
  EXPECT_EQ(WinMainBody(nullptr), 0);
  ASSERT_EQ(backend_->Captures().size(), 1u);
  // The start-up timer fires at 100 ms and starts the clocks; steps of 20 ms are due
  // at 100, 120, ... 980 before the close: 45 of each clock, each tick with a step
  // rendered once.
  EXPECT_EQ(g_titleCounts.updates, 45);
  EXPECT_EQ(g_titleCounts.animations, 45);
  // The ticks that carried a step bound the renders, but a tick can carry more than one step, so
  // there may be fewer renders than 45.
  EXPECT_GE(g_titleCounts.renders, 1);
  EXPECT_LE(g_titleCounts.renders, 45);
}

TEST_P(ShellTest, SystemKeyRepeatsReachTheScreenPlainRepeatsDoNot) {
  // OnKey records kind * 1000 + key, so a key-down of 65 reads 1065 and a key-up reads 2065.
  struct KeyScreen : public Screen {
    KeyScreen() : Screen(nullptr, "k") {}
    int32_t OnKey(int32_t kind, int32_t, int32_t vk) override {
      keys.push_back(kind * 1000 + vk);
      return 0;
    }
    std::vector<int32_t> keys;
  } s;
  g_currentScreen = &s;
  // A repeat count of 1 with bit 30 set, the flag for a key that was already down.
  const plat::LParam repeat = 1 | (1 << 30);
  MainWndProc(nullptr, plat::WM_KEYDOWN, 65, repeat);      // an auto-repeat: dropped
  MainWndProc(nullptr, plat::WM_SYSKEYDOWN, 65, repeat);   // kept
  MainWndProc(nullptr, plat::WM_SYSKEYDOWN, 66, 1);
  // With bits 30 and 31 set, this is a release, and it arrives as kind 2.
  MainWndProc(nullptr, plat::WM_KEYUP, 65, 1 | (3u << 30));
  g_currentScreen = nullptr;
  EXPECT_EQ(s.keys, (std::vector<int32_t>{1065, 1066, 2065}));
}

TEST_P(ShellTest, NotificationParametersAreNeverReadThrough) {
  plat::ClearDebugLog();
  // Not a pointer to anything: a script or another program can send any value.
  MainWndProc(nullptr, plat::WM_NOTIFY, 7, 4096);
  EXPECT_NE(plat::DebugLog().find("WM_NOTIFY (ctl: 00000007), code: 00000000, from: 00001000"), std::string::npos)
      << plat::DebugLog();
}

// 0xFFFFFE00 is 512 ms below the 32-bit wrap, so any run longer than that, such as the 1000 and
// 5000 ms scripts, carries the tick counter past zero.
INSTANTIATE_TEST_SUITE_P(Starts, ShellTest, ::testing::Values(0u, 0xFFFFFE00u));

}  // namespace

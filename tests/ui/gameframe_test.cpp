// The title sequence: splash order and timing, the loading task, the version text, the
// outro's music fade, escape, and the device edition check.
#include <gtest/gtest.h>

#include "frame/shell.h"
#include "gfx/scene.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "platform/device.h"
#include "platform/services.h"
#include "platform/headless/headless.h"
#include "platform/window.h"
#include "sound/sound_manager.h"
#include "ui/gameframe.h"
#include "ui_fixtures.h"

namespace {

// Returns 0 on WM_CLOSE, so a close request leaves the window in place; CloseRequested looks for
// that message in the queue. Other messages go to the default procedure.
plat::LResult NullProc(plat::Hwnd h, uint32_t m, plat::WParam w, plat::LParam l) {
  if (m == plat::WM_CLOSE) return 0;
  return plat::DefWindowProc(h, m, w, l);
}

// CountingTask records how often it ran and the two arguments of its latest call. SetUp resets the
// count for each test.
int g_taskRuns = 0;
void* g_taskArgs[2] = {};

void CountingTask(void* a, void* b) {
  ++g_taskRuns;
  g_taskArgs[0] = a;
  g_taskArgs[1] = b;
}

// Stands in for the "Game" screen the title hands over to, counting Enter calls and keeping the
// argument of the latest one.
class StubScreen : public Screen {
 public:
  StubScreen() : Screen(nullptr, "Game") {}
  void Enter(intptr_t arg) override { ++enters; argument = arg; }
  int enters = 0;
  intptr_t argument = 0;
};

// Installs the headless back-end and the scene's frame operations, creates a 10x10 main window of
// a class using NullProc, and adds the two 320x240 splash bitmaps with their sprite files.
class TitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetBackend(&backend);
    Scene_InstallFrameOps();
    plat::WndClass cls;
    cls.class_name = "TitleTest";
    cls.proc = NullProc;
    plat::RegisterClass(cls);
    g_mainWindow = plat::CreateWindow("TitleTest", u"t", 0, 0, 0, 10, 10);
    data.files.Add(u"title/loading1.bmp", uitest::SolidBmp(320, 240, 0x203040));
    data.files.Add(u"title/loading1.spr", "bmp = \"title/loading1.bmp\"\n");
    data.files.Add(u"splashscreen/splashscreen.bmp", uitest::SolidBmp(320, 240, 0x806040));
    data.files.Add(u"splashscreen/splashscreen.spr", "bmp = \"splashscreen/splashscreen.bmp\"\n");
    g_taskRuns = 0;
  }
  // Deletes the manager, then destroys the window and drains the message queue, so no message
  // reaches the next test, before removing the back-end.
  void TearDown() override {
    delete manager;
    manager = nullptr;
    plat::DestroyWindow(g_mainWindow);
    g_mainWindow = nullptr;
    while (plat::PeekMessage(&msg, true)) {}
    plat::SetBackend(nullptr);
  }
  // Registers a "gameframe" title and the stub with a new manager, giving the title a config that
  // carries the manager, the fixture's sound manager and the mode. Only the manager pointer is
  // deleted by the fixture.
  GameFrameScreen* MakeTitle(uint32_t mode) {
    manager = new ScreenManager();
    auto* title = new GameFrameScreen(nullptr, "gameframe");
    auto* config = new FrameConfig();
    config->screen_manager = manager;
    config->sound_manager = &sound;
    config->mode = mode;
    GameFrameScreen_SetConfig(title, config);
    ScreenManager_AddScreen(manager, title);
    stub = new StubScreen();
    ScreenManager_AddScreen(manager, stub);
    return title;
  }
  // Reads the whole queue even after a WM_CLOSE is found, so a later call sees only messages
  // posted since this one.
  bool CloseRequested() {
    bool found = false;
    while (plat::PeekMessage(&msg, true)) found = found || msg.message == plat::WM_CLOSE;
    return found;
  }

  plat::HeadlessBackend backend;
  uitest::UiData data;
  SoundManager sound;
  ScreenManager* manager = nullptr;
  StubScreen* stub = nullptr;
  plat::Msg msg;
};

// The first splash fades from alpha 0 to 32 in 32 updates, reaching state 5, while the version
// text gains one level every second tick (16). After 40 standing updates, the title passes states
// 7 and 8, and the next update runs the task with &sound and the front layer. The second splash
// fades in over the first, which is removed once the second is opaque. After its stand the stub is
// entered with the config pointer, and the canvas is released.
TEST_F(TitleTest, SplashesFadeInStandAndHandOverToTheGame) {
  GameFrameScreen* title = MakeTitle(0);
  GameFrameScreen_AddLoadTask(title, CountingTask, &sound, nullptr, 0, LoadArg::Value, LoadArg::FrontLayer);
  GameFrameScreen_StartIntro(title);
  ASSERT_EQ(manager->current, title);
  EXPECT_EQ(title->update_period, 20u);
  EXPECT_EQ(title->state, 1);

  title->Update();  // the first splash loads at alpha 0
  Sprite* first = title->current_splash;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->alpha, 0);
  EXPECT_TRUE(first->flags & ALPHA_LAYER);
  ASSERT_NE(title->version_text, nullptr);  // shown on the first tick
  EXPECT_EQ(title->version_text->x, 17);
  EXPECT_EQ(title->version_text->y, 10);
  EXPECT_EQ(title->version_text->z, 1000);
  for (int i = 1; i <= 32; ++i) {
    title->Update();
    EXPECT_EQ(first->alpha, i);
  }
  EXPECT_EQ(title->state, 5);  // opaque after 32 fade steps
  EXPECT_EQ(title->version_text->alpha, 16);  // one level every second tick
  for (int i = 0; i < 40; ++i) title->Update();
  EXPECT_EQ(g_taskRuns, 0);
  EXPECT_EQ(title->state, 7);
  title->Update();
  EXPECT_EQ(title->state, 8);
  title->Update();  // the task runs while the first splash stands
  EXPECT_EQ(g_taskRuns, 1);
  EXPECT_EQ(g_taskArgs[0], &sound);
  EXPECT_EQ(g_taskArgs[1], title->front_layer);
  EXPECT_EQ(title->loading_text, nullptr);

  title->Update();  // the second splash over the first
  Sprite* second = title->current_splash;
  ASSERT_NE(second, first);
  EXPECT_EQ(title->previous_splash, first);
  for (int i = 0; i < 31; ++i) title->Update();
  EXPECT_EQ(title->front_layer->sprites.count(), 3);  // both splashes and the version
  title->Update();
  EXPECT_EQ(second->alpha, 32);
  EXPECT_EQ(title->front_layer->sprites.count(), 2);  // the first is gone once the second is opaque
  for (int i = 0; i < 80; ++i) title->Update();
  EXPECT_EQ(stub->enters, 0);
  for (int i = 0; i < 3 && stub->enters == 0; ++i) title->Update();
  EXPECT_EQ(stub->enters, 1);
  EXPECT_EQ(manager->current, stub);
  EXPECT_EQ(stub->argument, reinterpret_cast<intptr_t>(title->config));
  EXPECT_EQ(g_taskRuns, 1);
  EXPECT_EQ(title->canvas, nullptr);  // left: the canvas is gone
}

// This splash appears at full alpha 32 at once in state 5. After 3 updates it is in state 3, and
// 32 more updates fade it to 0 and reach state 1.
TEST_F(TitleTest, SplashesWithoutFadeInAndWithFadeOut) {
  GameFrameScreen* title = MakeTitle(0);
  GameFrameScreen_AddSplash(title, u"title/loading1.spr", 3, 0, kSplashFadeOut);
  ScreenManager_SwitchScreen(manager, "gameframe", 0);
  title->Update();
  ASSERT_NE(title->current_splash, nullptr);
  EXPECT_EQ(title->current_splash->alpha, 32);
  EXPECT_EQ(title->state, 5);
  for (int i = 0; i < 3; ++i) title->Update();
  EXPECT_EQ(title->state, 3);
  for (int i = 0; i < 32; ++i) title->Update();
  EXPECT_EQ(title->current_splash->alpha, 0);
  EXPECT_EQ(title->state, 1);
}

// Statics are used because the lambda must convert to a plain function pointer, which a capturing
// lambda cannot. The fifth argument 1 makes the title show the loading text while the task runs: 5
// px from the right edge of the 320-px screen and 5 from the top. It is gone again afterwards.
TEST_F(TitleTest, LoadingTextIsShownWhileATaskThatAsksForItRuns) {
  GameFrameScreen* title = MakeTitle(0);
  static GameFrameScreen* seen;
  static bool shown;
  seen = title;
  shown = false;
  GameFrameScreen_AddLoadTask(title, [](void*, void*) { shown = seen->loading_text != nullptr; }, nullptr, nullptr, 1);
  GameFrameScreen_AddSplash(title, u"title/loading1.spr", 1, 0, 0);
  ScreenManager_SwitchScreen(manager, "gameframe", 0);
  title->Update();  // splash shown at once
  title->Update();  // its single frame: state 6
  EXPECT_EQ(title->state, 6);
  title->Update();
  ASSERT_NE(title->loading_text, nullptr);
  EXPECT_EQ(title->loading_text->x, 320 - title->loading_text->frameWidth - 5);
  EXPECT_EQ(title->loading_text->y, 5);
  title->Update();
  EXPECT_TRUE(shown);
  EXPECT_EQ(title->loading_text, nullptr);
}

// Mode 1 with StartOutro fades the music by 4 every second update. The samples read 128, 124, ...,
// 0, which is 33 values, and the loop stops once a close is queued.
TEST_F(TitleTest, OutroFadesTheMusicInThirtyThreeStepsThenCloses) {
  GameFrameScreen* title = MakeTitle(1);
  SoundManager_SetMusicVolume(&sound, 128);
  GameFrameScreen_StartOutro(title);
  std::vector<int32_t> volumes;
  int32_t last = SoundManager_GetMusicVolume(&sound);
  for (int i = 0; i < 80 && !CloseRequested(); ++i) {
    title->Update();
    int32_t v = SoundManager_GetMusicVolume(&sound);
    // Only the volumes after even updates past the first are kept, matching the fade's two-update
    // stride.
    if (i > 0 && i % 2 == 0) volumes.push_back(v);
    last = v;
  }
  (void)last;
  ASSERT_EQ(volumes.size(), 33u);
  for (size_t i = 0; i < volumes.size(); ++i) EXPECT_EQ(volumes[i], 128 - 4 * static_cast<int32_t>(i)) << i;
  EXPECT_EQ(title->state, GF_CLOSING);
  title->Update();
  EXPECT_EQ(SoundManager_GetMusicVolume(&sound), 0);
  EXPECT_FALSE(CloseRequested());  // closing is asked once
}

// With the music already at 0 there is nothing to fade, so the first update queues the close.
TEST_F(TitleTest, OutroWithSilentMusicClosesAtOnce) {
  GameFrameScreen* title = MakeTitle(1);
  SoundManager_SetMusicVolume(&sound, 0);
  GameFrameScreen_StartOutro(title);
  title->Update();
  EXPECT_TRUE(CloseRequested());
}

// A pointer event is taken (returns 1) without closing. Key code 27 is taken in both calls, but
// only the call with first argument 1 queues a close.
TEST_F(TitleTest, EscapeClosesTheIntroAndTheStylusIsIgnored) {
  GameFrameScreen* title = MakeTitle(0);
  GameFrameScreen_StartIntro(title);
  EXPECT_EQ(title->OnPointer(4, 10, 10), 1);
  EXPECT_EQ(title->OnKey(2, 5, 27), 1);
  EXPECT_FALSE(CloseRequested());
  EXPECT_EQ(title->OnKey(1, 5, 27), 1);
  EXPECT_TRUE(CloseRequested());
}

// With a backdrop configured, StartIntro creates it in the canvas and the first splash goes on the
// back layer. When the splash reaches state 5, frames is 39. The hand-over to the stub must still
// follow within 400 updates.
TEST_F(TitleTest, BackdropLensOpensBehindTheFirstSplash) {
  GameFrameScreen* title = MakeTitle(0);
  title->config->backdrop = 1;
  std::u16string name = u"title/loading1.bmp";
  std::copy(name.begin(), name.end(), title->config->intro_backdrop);
  GameFrameScreen_StartIntro(title);
  ASSERT_NE(title->backdrop, nullptr);
  EXPECT_TRUE(title->backdrop_in_canvas);
  title->Update();
  ASSERT_NE(title->current_splash, nullptr);
  EXPECT_EQ(title->current_splash->layer, title->back_layer);
  int ticks = 1;
  while (title->state != 5 && ticks < 400) {
    title->Update();
    ++ticks;
  }
  EXPECT_EQ(title->state, 5);
  EXPECT_EQ(title->frames, 39);  // the lens is open: the splash stands for its last frame
  for (int i = 0; i < 400 && manager->current != stub; ++i) title->Update();
  EXPECT_EQ(manager->current, stub);
}

// A set cut flag makes the switch enter state 12. The first update loads the script, and three
// updates later the state is 13. The event at tick 3 moves it to 14, and two more updates reach
// the stub.
TEST_F(TitleTest, CutScriptModeWaitsForChangeScreen) {
  data.files.Add(u"cut/t.cut", "[MAIN]\n3 = SET, EVENT, \"CHANGESCREEN\"\n");
  GameFrameScreen* title = MakeTitle(0);
  title->cut_flag[0] = 1;
  title->cut_name[0] = u"cut/t.cut";
  ScreenManager_SwitchScreen(manager, "gameframe", 0);
  EXPECT_EQ(title->state, 12);
  title->Update();  // loads the script
  for (int i = 0; i < 3; ++i) title->Update();
  EXPECT_EQ(title->state, 13);
  title->Update();  // tick 3 raises the event
  EXPECT_EQ(title->state, 14);
  title->Update();
  title->Update();
  EXPECT_EQ(manager->current, stub);
  // A splash added afterwards clears the mode's flag.
  GameFrameScreen_AddSplash(title, u"title/loading1.spr", 1, 0, 0);
  EXPECT_EQ(title->cut_flag[0], 0);
}

// content is the text of title/devtype.ini, or null for no file. touch is the device preset's
// touch flag. ends tells whether CheckDeviceEdition ends the process. message is the pattern
// expected on stderr.
struct EditionCase {
  const char* content;
  bool touch;
  bool ends;
  const char* message;
};

// On the way out, the message boxes shown go to stderr, where the death test reads them.
void PrintBoxes() {
  // Each char16_t of caption and text is narrowed to one char by the std::string range
  // constructor.
  for (const auto& b : plat::RecordedMessageBoxes())
    std::fprintf(stderr, "[%s] %s\n", std::string(b.caption.begin(), b.caption.end()).c_str(),
                 std::string(b.text.begin(), b.text.end()).c_str());
}

// Only exact "SP" on a touch device and exact "PPC" on a non-touch device end the program with
// code 0. A trailing line feed, other text or a missing file lets the check return. The threadsafe
// style re-runs the test program in the child, which repeats the loop up to the same case.
TEST(DeviceEdition, WrongEditionShowsItsMessageAndEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const EditionCase cases[] = {
      {"SP", true, true, "granary ERROR.*This SmartPhone application was designed for non-touchscreen devices"},
      {"SP", false, false, ""},
      {"PPC", false, true, "granary ERROR.*This PPC application was designed for touchscreen devices"},
      {"PPC", true, false, ""},     {"SP\n", true, false, ""}, {"PPC\r\n", false, false, ""},
      {"other", true, false, ""},   {nullptr, false, false, ""},
  };
  // The preset is restored after the loop so later tests see the device they started with.
  const plat::DevicePreset original = plat::CurrentDevice();
  for (const EditionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.content ? c.content : "(none)") << " touch " << c.touch);
    uitest::UiData data;
    if (c.content) data.files.Add(u"title/devtype.ini", c.content);
    plat::DevicePreset preset = original;
    preset.touch = c.touch;
    plat::SetCurrentDevice(preset);
    // The exit hook is added inside the death statement, so only the child process prints its
    // boxes.
    if (c.ends)
      EXPECT_EXIT((plat::AddExitHook(PrintBoxes), CheckDeviceEdition()), testing::ExitedWithCode(0), c.message);
    else
      CheckDeviceEdition();  // returns
  }
  plat::SetCurrentDevice(original);
}

}  // namespace

// A frame through the program's own path: a screen with a real scene renders into the
// display's back buffer, the present copies the screen grid's regions to the device's
// frame memory, and the grid starts clean for the next frame.
#include <gtest/gtest.h>

#include <vector>

#include "frame/display.h"
#include "frame/screen.h"
#include "frame/shell.h"
#include "gfx/layer.h"
#include "gfx/scene.h"
#include "platform/device.h"
#include "platform/headless/headless.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

plat::LResult PlainProc(plat::Hwnd h, uint32_t m, plat::WParam w, plat::LParam l) {
  return plat::DefWindowProc(h, m, w, l);
}

constexpr uint16_t kSentinel = 0x1234;
constexpr uint16_t kBackground = 0x07E0;

class PresentPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetWindowsForTests();
    plat::SetBackend(&backend);
    plat::SetCurrentDevice(plat::DevicePresets().front());
    plat::InitScreen(plat::CurrentDevice());
    Scene_InstallFrameOps();
    plat::WndClass cls;
    cls.class_name = "PresentPath";
    cls.proc = PlainProc;
    plat::RegisterClass(cls);
    g_mainWindow = plat::CreateWindow("PresentPath", u"p", 0, 0, 0, 10, 10);
    plat::SetForegroundWindow(g_mainWindow);
    display = CreateDisplay(4);
    display->window = g_mainWindow;
    g_display = display;
    screen = new Screen(display, "p");
    Scene* scene = Screen_CreateScene(screen);
    back = new FillLayer();
    FillLayer_SetColour(back, kBackground);
    Scene_AddLayer(scene, back, 1000);
    spot = new FillLayer();
    FillLayer_SetColour(spot, 0x001F);
    Scene_AddLayerAt(scene, spot, 100, 100, 10, 10, -1);
    g_currentScreen = screen;
  }
  void TearDown() override {
    g_currentScreen = nullptr;
    delete screen;
    g_display = nullptr;
    delete display;
    plat::DestroyWindow(g_mainWindow);
    g_mainWindow = nullptr;
    plat::ResetWindowsForTests();
    plat::SetBackend(nullptr);
  }
  // Device pixels written since the frame memory was filled with the sentinel, and
  // their bounding box.
  struct Written {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  };
  Written Changed() {
    std::vector<uint16_t> shown;
    plat::ReadScreenPicture(&shown);
    Written w;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        if (shown[size_t(y) * 320 + size_t(x)] != kSentinel) {
          ++w.count;
          w.left = std::min(w.left, x);
          w.top = std::min(w.top, y);
          w.right = std::max(w.right, x + 1);
          w.bottom = std::max(w.bottom, y + 1);
        }
    return w;
  }

  plat::HeadlessBackend backend;
  Display* display = nullptr;
  Screen* screen = nullptr;
  FillLayer* back = nullptr;
  FillLayer* spot = nullptr;
};

TEST_F(PresentPathTest, AFrameWithOneSmallChangeCopiesOnlyThatArea) {
  RenderFrame();  // the first frame: the new grid is wholly dirty
  plat::FillScreen(kSentinel);
  EXPECT_EQ(Changed().count, 0);

  FillLayer_SetColour(spot, 0xF800);
  RenderFrame();
  const Written w = Changed();
  // (100, 100, 110, 110) marks cell columns 10 and 11 and rows 12 and 13 of 10 x 8 cells.
  EXPECT_EQ(w.count, 20 * 16);
  EXPECT_EQ(w.left, 100);
  EXPECT_EQ(w.top, 96);
  EXPECT_EQ(w.right, 120);
  EXPECT_EQ(w.bottom, 112);
  std::vector<uint16_t> shown;
  plat::ReadScreenPicture(&shown);
  EXPECT_EQ(shown[size_t(105) * 320 + 105], 0xF800);
  EXPECT_EQ(shown[size_t(97) * 320 + 115], kBackground);

  // Nothing changed since: the next frame copies nothing.
  plat::FillScreen(kSentinel);
  RenderFrame();
  EXPECT_EQ(Changed().count, 0);
}

TEST_F(PresentPathTest, RectangleRuleAppliesToTheScreenGrid) {
  struct Case {
    std::vector<Rect> marks;
    int written;  // device pixels copied
  };
  // One and two rectangles copy as they are; six small ones stay under three quarters
  // of the picture; a change over more than three quarters of the picture copies it all.
  const std::vector<Case> cases = {
      {{{0, 0, 9, 7}}, 10 * 8},
      {{{0, 0, 9, 7}, {300, 200, 309, 207}}, 2 * 10 * 8},
      {{{0, 0, 9, 7}, {40, 40, 49, 47}, {80, 80, 89, 87}, {120, 120, 129, 127}, {160, 160, 169, 167},
        {200, 200, 209, 207}},
       6 * 10 * 8},
      {{{0, 0, 319, 191}, {0, 200, 9, 207}, {100, 216, 109, 223}}, 320 * 240},
  };
  RenderFrame();
  for (size_t i = 0; i < cases.size(); ++i) {
    plat::FillScreen(kSentinel);
    for (const Rect& r : cases[i].marks) Scene_AddDirty(Screen_FirstScene(screen), r);
    RenderFrame();
    EXPECT_EQ(Changed().count, cases[i].written) << "case " << i;
  }
}

TEST_F(PresentPathTest, AFrameThatCouldNotBeShownIsCopiedWithTheNextOne) {
  RenderFrame();
  backend.SetForeground(false);  // another program in front: nothing reaches the device
  FillLayer_SetColour(spot, 0xF800);
  RenderFrame();
  backend.SetForeground(true);
  plat::FillScreen(kSentinel);
  RenderFrame();  // nothing new changed, but the region that was not shown is copied now
  EXPECT_EQ(Changed().count, 20 * 16);
}

}  // namespace

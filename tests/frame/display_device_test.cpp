// The display against the virtual screens of every device preset: access methods, the
// corner probe, the mode, and a present read back from frame memory.
#include <gtest/gtest.h>

#include <vector>

#include "frame/display.h"
#include "frame/input.h"
#include "platform/device.h"
#include "platform/gx.h"
#include "platform/screen.h"
#include "platform/symbols.h"

namespace {

// Fixture that rebuilds the display for one device preset at a time; Start may run many times in
// one test, and each call deletes the display the previous call made.
class DisplayDeviceTest : public ::testing::Test {
 protected:
  // Deletes the last display and puts back orientation code 4, the first preset's device and
  // screen, and an empty symbol table, so the next test starts from the defaults whatever preset
  // this one ended on.
  void TearDown() override {
    delete display;
    g_deviceOrientation = 4;
    plat::SetCurrentDevice(plat::DevicePresets().front());
    plat::InitScreen(plat::CurrentDevice());
    plat::ClearLibrarySymbols();
  }
  // The order matters: device, screen and gx symbols are set up, and the gx counters zeroed,
  // before Display_Init, so init sees this preset and counts start from it. The back buffer is 320
  // x 240, as the tests' y * 320 + x indexing assumes.
  void Start(const plat::DevicePreset& preset, int32_t code) {
    delete display;
    plat::SetCurrentDevice(preset);
    plat::InitScreen(preset);
    plat::ClearLibrarySymbols();
    plat::RegisterGxSymbols();
    plat::ResetGxCounters();
    display = Display_Init(new Display, code, 320, 240);
  }
  Display* display = nullptr;
};

// For each preset and both codes, fills the back buffer with a picture that encodes x (pass 0) or
// y (pass 1), presents it and reads frame memory back. Each device pixel inside the picture must
// decode to the coordinate MapPointToScreen gives it, and each pixel outside must stay 0.
TEST_F(DisplayDeviceTest, EveryPresetShowsThePictureWhereTheStylusMapsIt) {
  for (const plat::DevicePreset& preset : plat::DevicePresets()) {
    for (int32_t code : {4, 2}) {
      Start(preset, code);
      // Only the preset named "probe-transposed" has its probe result checked: an x pitch of -640
      // bytes, a y pitch of 2, and the mirrored flag set.
      if (preset.name == "probe-transposed") {
        ASSERT_TRUE(display->probe.valid);
        EXPECT_EQ(display->probe.x_pitch, -640);
        EXPECT_EQ(display->probe.y_pitch, 2);
        EXPECT_TRUE(display->probe.mirrored);
      }
      EXPECT_EQ(display->device_width, preset.width) << preset.name;
      EXPECT_EQ(display->device_height, preset.height) << preset.name;
      for (int pass = 0; pass < 2; ++pass) {
        // The offsets 3 and 5 keep every value non-zero, so a 0 read back means the pixel was
        // never written; the largest value, 319 * 64 + 3 = 20419, fits in 16 bits.
        for (int32_t y = 0; y < 240; ++y)
          for (int32_t x = 0; x < 320; ++x) display->back[y * 320 + x] = uint16_t(pass == 0 ? x * 64 + 3 : y * 64 + 5);
        MemFree(display->cache);  // a fresh doubling cache: every pixel is written
        display->cache = nullptr;
        // With no dirty grid the whole picture is presented, as the coverage check below requires.
        Display_Present(display, nullptr);
        std::vector<uint16_t> shown;
        plat::ReadScreenPicture(&shown);
        // One value per device pixel, row by row at the preset's width, which the index Y * width
        // + X below relies on.
        ASSERT_EQ(shown.size(), size_t(preset.width) * size_t(preset.height));
        // The square modes blend along one axis; the other maps 1:1 (the blends are tested on their own).
        const bool square = g_squareMode != 0;
        // Skips the pass whose axis is blended: square mode 1 blends along x, so the x-coded pass
        // 0 is skipped; mode 2 blends along y, so pass 1 is skipped.
        if ((g_squareMode == 1 && pass == 0) || (g_squareMode == 2 && pass == 1)) continue;
        // Where the picture lies on the device: inside it every pixel was written (the
        // test pictures hold no 0), outside it none was.
        const bool portrait = g_effectiveRotation == 90 || g_effectiveRotation == 270;
        // At 90 or 270 the 320 x 240 picture covers 240 x 320 device pixels.
        int32_t pw = portrait ? 240 : 320, ph = portrait ? 320 : 240;
        if (g_squareMode == 1) pw = ph = 240;
        if (g_squareMode == 2) pw = ph = 320;
        // Doubling covers twice the size on each side, e.g. 640 x 480. Square modes are left
        // undoubled here.
        if (g_displayDoubled != 0 && !square) {
          pw *= 2;
          ph *= 2;
        }
        int bad = 0;
        // Non-square presets are sampled every third pixel in each direction to keep the run
        // short; square ones are checked at every pixel.
        for (int32_t Y = 0; Y < preset.height; Y += (square ? 1 : 3))
          for (int32_t X = 0; X < preset.width; X += (square ? 1 : 3)) {
            int32_t x = X, y = Y;
            // Turns the device point into the picture point in place, the mapping the stylus uses.
            MapPointToScreen(&x, &y);
            const uint16_t v = shown[size_t(Y) * size_t(preset.width) + size_t(X)];
            const bool inside = X >= g_displayOffsetX && X < g_displayOffsetX + pw && Y >= g_displayOffsetY &&
                                Y < g_displayOffsetY + ph;
            if (!inside) {
              // bad++ < 3 limits the messages to the first three mismatches of a pass.
              if (v != 0 && bad++ < 3)
                ADD_FAILURE() << preset.name << " device (" << X << "," << Y << ") outside the picture was written";
              continue;
            }
            if (v == 0) {
              if (bad++ < 3) ADD_FAILURE() << preset.name << " code " << code << " device (" << X << "," << Y << ") not written";
              continue;
            }
            // Decodes the value: in pass 0, 323 gives (323 - 3) / 64 = 5.
            const int32_t got = (v - (pass == 0 ? 3 : 5)) / 64;
            const int32_t want = pass == 0 ? x : y;
            if (got != want && bad++ < 3)
              ADD_FAILURE() << preset.name << " code " << code << " pass " << pass << " device (" << X << ","
                            << Y << "): shows " << got << ", mapping " << want;
          }
      }
    }
  }
}

// Switches off one access method at a time. With the raw escape off and the gx info escape on,
// direct access is used. With both escapes off, the game API is used. With the gx library also
// gone, neither is used and a present writes nothing.
TEST_F(DisplayDeviceTest, AccessMethodsFallBackInOrder) {
  plat::DevicePreset p = plat::DevicePresets().front();
  p.raw_escape = false;
  p.gx_info_escape = true;
  Start(p, 4);
  EXPECT_TRUE(display->direct);
  EXPECT_TRUE(display->probe.valid);
  EXPECT_FALSE(display->gapi);

  p.gx_info_escape = false;
  Start(p, 4);
  EXPECT_FALSE(display->direct);
  EXPECT_TRUE(display->gapi);
  EXPECT_TRUE(display->probe.valid);
  EXPECT_EQ(plat::GetGxCounters().begins, 2);  // test cycle and probe
  display->back[0] = 0x1234;
  // Each present begins one more gx cycle, taking the count from 2 to 3.
  Display_Present(display, nullptr);
  EXPECT_EQ(plat::GetGxCounters().begins, 3);
  std::vector<uint16_t> shown;
  plat::ReadScreenPicture(&shown);
  // Back pixel 0 shows up at device pixel 0 on the first preset.
  EXPECT_EQ(shown[0], 0x1234);

  p.gx_library = false;
  Start(p, 4);
  EXPECT_FALSE(display->direct);
  EXPECT_FALSE(display->gapi);
  // The screen is filled first, so that an untouched screen can be told apart from a written one.
  plat::FillScreen(0x5555);
  Display_Present(display, nullptr);  // no way to the frame memory: nothing presented
  plat::ReadScreenPicture(&shown);
  EXPECT_EQ(shown[0], 0x5555);
}

// The "small" preset with both escapes off forces the game API. Every back pixel gets the same
// value, so even the last device pixel must show it.
TEST_F(DisplayDeviceTest, GameApiOnASmallScreenNeverWritesPastItsMemory) {
  plat::DevicePreset p = *plat::FindDevicePreset("small");
  p.raw_escape = false;
  p.gx_info_escape = false;
  Start(p, 4);
  ASSERT_TRUE(display->gapi);
  for (int i = 0; i < 320 * 240; ++i) display->back[i] = 0x0F0F;
  Display_Present(display, nullptr);  // under the address sanitizer an overrun would stop here
  std::vector<uint16_t> shown;
  plat::ReadScreenPicture(&shown);
  EXPECT_EQ(shown.back(), 0x0F0F);
}

// The qvga-portrait preset with code 2 gives an effective rotation of 270, under which
// RotateArrowKey turns 37 into 40. After the orientation is reset to 4, the next present
// recomputes 90, so each present reads the orientation afresh.
TEST_F(DisplayDeviceTest, TurnedPortraitScreenTurnsTheArrowsToo) {
  Start(*plat::FindDevicePreset("qvga-portrait"), 2);
  Display_Present(display, nullptr);
  EXPECT_EQ(g_effectiveRotation, 270);
  EXPECT_EQ(RotateArrowKey(37), 40);
  g_deviceOrientation = 4;
  Display_Present(display, nullptr);
  EXPECT_EQ(g_effectiveRotation, 90);
}

}  // namespace

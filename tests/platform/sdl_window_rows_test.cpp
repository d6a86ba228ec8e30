// The SDL back-end's window on SDL's offscreen video driver: after a change to the frame
// memory, the window's own pixels show the whole new picture, scaled. The window is
// handed only the rows that changed, so the changes here lie where a partial comparison
// would miss them: the far end of a row, and the last row.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/device.h"
#include "platform/screen.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/window.h"

namespace {

// The one SDL window there is.
SDL_Window* TheWindow() {
  for (Uint32 id = 1; id < 1000; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

class SdlWindowRows : public ::testing::TestWithParam<const char*> {
 protected:
  static constexpr int32_t kScale = 2;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const plat::DevicePreset* preset = plat::FindDevicePreset(GetParam());
    ASSERT_NE(preset, nullptr);
    saved_ = plat::CurrentDevice();
    plat::SetCurrentDevice(*preset);
    plat::InitScreen(*preset);  // black
    const plat::ScreenMemory& m = plat::GetScreenMemory();
    ASSERT_EQ(m.format, 565);
    w_ = m.width;
    h_ = m.height;
    want_.assign(static_cast<size_t>(w_) * static_cast<size_t>(h_), 0);
    std::string error;
    plat::SdlOptions options;
    options.scale = kScale;
    backend_ = plat::CreateSdlBackend(options, &error);
    ASSERT_NE(backend_, nullptr) << error;
    plat::SetBackend(backend_.get());
    ASSERT_TRUE(backend_->OpenWindow(&error)) << error;
    window_ = TheWindow();
    ASSERT_NE(window_, nullptr);
    // Whatever the window system says about the new window (shown, exposed, focus) is
    // taken before the changes, so each change is drawn as a change.
    for (int i = 0; i < 3; ++i) {
      backend_->Poll();
      backend_->Wait(true, backend_->Now() + 20);
    }
  }

  void TearDown() override {
    plat::ResetWindowsForTests();  // the window's focus news taken in by the polls
    plat::SetBackend(nullptr);
    backend_.reset();
    plat::SetCurrentDevice(saved_);
    plat::InitScreen(saved_);
    unsetenv("SDL_VIDEODRIVER");
  }

  // Pixel (x, y) of the device screen, written into the frame memory as the device lays
  // it out.
  void Put(int32_t x, int32_t y, uint16_t colour) {
    const plat::ScreenMemory& m = plat::GetScreenMemory();
    std::memcpy(m.frame + static_cast<ptrdiff_t>(x) * m.x_pitch + static_cast<ptrdiff_t>(y) * m.y_pitch, &colour, 2);
    want_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)] = colour;
  }

  // The message loop's waits until the window shows the device picture, enough of them
  // for the window's turn to come more than once (it shows a new picture at most once per
  // display refresh). As FirstDifference.
  std::string Present() {
    std::string difference;
    for (int i = 0; i < 10; ++i) {
      backend_->Wait(true, backend_->Now() + 20);
      difference = FirstDifference();
      if (difference.empty()) break;
    }
    return difference;
  }

  // The first window pixel that differs from the device picture scaled, at the device's
  // precision, as "x,y"; empty when the window shows the picture.
  std::string FirstDifference() {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr) return "no window pixels";
    if (s->w != w_ * kScale || s->h != h_ * kScale) return "window size " + std::to_string(s->w) + "x" + std::to_string(s->h);
    const int bpp = s->format->BytesPerPixel;
    for (int32_t y = 0; y < s->h; ++y)
      for (int32_t x = 0; x < s->w; ++x) {
        Uint32 p = 0;
        std::memcpy(&p, static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * static_cast<size_t>(s->pitch) +
                            static_cast<size_t>(x) * static_cast<size_t>(bpp),
                    static_cast<size_t>(bpp));
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(p, s->format, &r, &g, &b);
        const uint16_t c = want_[static_cast<size_t>(y / kScale) * static_cast<size_t>(w_) + static_cast<size_t>(x / kScale)];
        const uint8_t wr = static_cast<uint8_t>((c >> 11) << 3), wg = static_cast<uint8_t>(((c >> 5) & 0x3F) << 2),
                      wb = static_cast<uint8_t>((c & 0x1F) << 3);
        if ((r & 0xF8) != wr || (g & 0xFC) != wg || (b & 0xF8) != wb)
          return std::to_string(x) + "," + std::to_string(y);
      }
    return "";
  }

  plat::DevicePreset saved_;
  std::unique_ptr<plat::Backend> backend_;
  SDL_Window* window_ = nullptr;
  int32_t w_ = 0, h_ = 0;
  std::vector<uint16_t> want_;  // the device picture, row by row
};

TEST_P(SdlWindowRows, ChangesAtTheEndOfARowAndInTheLastRowReachTheWindow) {
  ASSERT_EQ(FirstDifference(), "");  // black
  struct Pixel {
    int32_t x, y;
  };
  struct Change {
    const char* what;
    std::vector<Pixel> pixels;
    uint16_t colour;
  };
  const int32_t right = w_ - 1, bottom = h_ - 1;
  const Change changes[] = {
      {"the last pixel of a row", {{right, 17}}, 0xF81F},
      {"the last two pixels of two rows", {{right - 1, 40}, {right, 40}, {right - 1, 41}, {right, 41}}, 0x07E0},
      {"the first pixel of the last row", {{0, bottom}}, 0xFFFF},
      {"the last pixel of the last row", {{right, bottom}}, 0x001F},
      {"the same pixel again", {{right, bottom}}, 0xFFE0},
      {"the last pixel of a row back to black", {{right, 17}}, 0x0000},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    for (const Pixel& p : c.pixels) Put(p.x, p.y, c.colour);
    plat::ScreenTouched();
    EXPECT_EQ(Present(), "");
  }
}

// The memory in rows as the picture has them, and turned (a picture row is a column of
// the memory).
INSTANTIATE_TEST_SUITE_P(Presets, SdlWindowRows, ::testing::Values("desktop", "probe-transposed"));

}  // namespace

// A screen standing in for the title sequence: colour bands that scroll and a box that
// bounces, so a window shows life. Escape ends the program.
#include "app/app.h"
#include "frame/display.h"
#include "frame/input.h"
#include "frame/screen.h"
#include "frame/shell.h"

namespace {

// Writes every pixel of the display's back buffer on each draw, moving two pixels a frame, then
// marks the whole grid for redraw. An Escape key event of kind 1 requests the close.
class StandInTitle : public Screen {
 public:
  explicit StandInTitle(Display* display) : Screen(display, "gameframe") {
    update_period = 40;
    anim_period = 40;
  }
  void Update() override { ++frame_; }
  void PreDraw() override {
    if (display == nullptr) return;
    uint16_t* back = nullptr;
    Display_GetBackBuffer(display, &back);
    if (back == nullptr) return;
    const int32_t w = display->width, h = display->height;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        // Bands are 16 pixels wide along x+y and shift by 2 each frame. Red and green come from
        // the band (green also from y/8), blue from x/10, and the three are packed as 5-6-5 bits.
        const uint32_t band = static_cast<uint32_t>(x + y + frame_ * 2) >> 4;
        const uint16_t r = static_cast<uint16_t>((band * 5) & 31), g = static_cast<uint16_t>((band * 3 + y / 8) & 63);
        back[y * w + x] = static_cast<uint16_t>(r << 11 | g << 5 | ((x / 10) & 31));
      }
    }
    // A white box bouncing between the edges.
    const int32_t bw = 32, bh = 24;
    const int32_t px = Bounce(frame_ * 3, w - bw), py = Bounce(frame_ * 2, h - bh);
    for (int32_t y = py; y < py + bh; ++y)
      for (int32_t x = px; x < px + bw; ++x) back[y * w + x] = 0xFFFF;
    // The whole buffer was rewritten, so the whole grid is marked, when the graphics ops provide
    // that call.
    if (grid != nullptr && Screen_GfxOps().grid_mark_all != nullptr) Screen_GfxOps().grid_mark_all(grid);
  }
  int32_t OnKey(int32_t kind, int32_t game_key, int32_t) override {
    // Returns 0 for every key, Escape included.
    if (kind == 1 && game_key == GAMEKEY_ESCAPE) RequestClose();
    return 0;
  }

 private:
  // A triangle wave over 0 to span. With span 100, t = 150 gives m = 150 and the result 50, and t
  // = 250 gives m = 50 and the result 50.
  static int32_t Bounce(int32_t t, int32_t span) {
    if (span <= 0) return 0;
    const int32_t m = t % (2 * span);
    return m < span ? m : 2 * span - m;
  }
  int32_t frame_ = 0;
};

}  // namespace

Screen* App_CreateStandInTitle(Display* display) { return new StandInTitle(display); }

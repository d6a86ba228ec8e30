/*
 * Draws rectangles and single pixels straight into the virtual screen's frame memory. GetDC
 * allocates a context that holds its window and its current pen and brush colours, and ReleaseDC
 * deletes it. Each draw call encodes those colours to the screen's 16-bit format, writes them
 * through one bounds-checked store and then calls ScreenTouched.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>

#include "platform/screen.h"

namespace plat {

struct Dc {
  Hwnd hwnd = nullptr;
  ColorRef pen = 0;
  ColorRef brush = 0xFFFFFF;
};

namespace {

// Pure red 0x0000FF becomes 0xF800 in 565 and 0x7C00 in 555; any format other than 555 is treated
// as 565.
uint16_t Encode(ColorRef c, int32_t format) {
  const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  if (format == 555) return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
  return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

void Put(const ScreenMemory& s, int32_t x, int32_t y, uint16_t v) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  // memcpy needs no alignment of the computed address.
  std::memcpy(s.frame + int64_t(x) * s.x_pitch + int64_t(y) * s.y_pitch, &v, 2);
}

}  // namespace

Hdc GetDC(Hwnd hwnd) {
  Hdc dc = new Dc;
  dc->hwnd = hwnd;
  return dc;
}

void ReleaseDC(Hwnd, Hdc dc) { delete dc; }
void SelectPen(Hdc dc, ColorRef colour) {
  if (dc) dc->pen = colour;
}
void SelectBrush(Hdc dc, ColorRef colour) {
  if (dc) dc->brush = colour;
}

bool Rectangle(Hdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!dc) return false;
  const ScreenMemory& s = GetScreenMemory();
  const uint16_t pen = Encode(dc->pen, s.format), brush = Encode(dc->brush, s.format);
  const int32_t l = std::max(left, 0), t = std::max(top, 0);
  const int32_t r = std::min(right, s.width), b = std::min(bottom, s.height);
  for (int32_t y = t; y < b; ++y)
    for (int32_t x = l; x < r; ++x) {
      // Edges are tested against the unclipped bounds, so with left = -5 column 0 is filled with
      // the brush, not the pen.
      const bool edge = x == left || y == top || x == right - 1 || y == bottom - 1;
      Put(s, x, y, edge ? pen : brush);
    }
  ScreenTouched();
  return true;
}

ColorRef SetPixel(Hdc dc, int32_t x, int32_t y, ColorRef colour) {
  const ScreenMemory& s = GetScreenMemory();
  if (!dc || x < 0 || y < 0 || x >= s.width || y >= s.height) return 0xFFFFFFFF;
  Put(s, x, y, Encode(colour, s.format));
  ScreenTouched();
  return colour;
}

uint16_t ScreenPixel(int32_t x, int32_t y) {
  const ScreenMemory& s = GetScreenMemory();
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
  uint16_t v;
  std::memcpy(&v, s.frame + int64_t(x) * s.x_pitch + int64_t(y) * s.y_pitch, 2);
  return v;
}

}  // namespace plat

// The corner probe: finds the true layout of frame memory painted with four marker
// pixels, whatever mirroring or exchange of rows and columns the reported layout hides.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "frame/display.h"

namespace {

uint16_t Encode(uint32_t colorref, bool rgb555) {
  const uint32_t r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
  if (rgb555) return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
  return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

}  // namespace

bool Display_ProbeLayout(uint8_t* frame, int32_t width, int32_t height, int32_t x_pitch, int32_t y_pitch,
                         int32_t bpp, uint32_t format, bool raw_format, ProbeResult* out) {
  if (!frame || bpp != 16 || width <= 0 || height <= 0) return false;
  const int64_t bytes = 2;
  const bool rgb555 = raw_format ? format == 2 : (format & 0x40) != 0;
  static const uint32_t kMarkers[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};  // red, green, blue, white
  uint16_t enc[4];
  for (int i = 0; i < 4; ++i) enc[i] = Encode(kMarkers[i], rgb555);
  enum { kRed, kGreen, kBlue, kWhite, kNone };

  auto fits = [&](int32_t xp, int32_t yp) {
    return int64_t(height - 1) * std::llabs(yp) + int64_t(width - 1) * std::llabs(xp) + bytes ==
           int64_t(width) * height * bytes;
  };
  if (!fits(x_pitch, y_pitch)) {
    std::swap(x_pitch, y_pitch);
    if (!fits(x_pitch, y_pitch)) return false;
  }
  auto at = [&](int32_t x, int32_t y) {
    uint16_t v;
    std::memcpy(&v, frame + int64_t(x) * x_pitch + int64_t(y) * y_pitch, 2);
    for (int i = 0; i < 4; ++i)
      if (v == enc[i]) return i;
    return int(kNone);
  };
  static const int kOpposite[4] = {kWhite, kBlue, kGreen, kRed};
  bool mirrored = false;
  // Each pass fixes one thing (a mirror, then an exchange); more passes mean odd memory.
  for (int pass = 0; pass < 4; ++pass) {
    const int first = at(0, 0);
    if (first == kNone) return false;
    if (at(width - 1, height - 1) != kOpposite[first]) return false;
    if (first != kRed) {
      if (at(width - 1, 0) == kRed) {
        frame += int64_t(width - 1) * x_pitch;
        x_pitch = -x_pitch;
      } else if (at(0, height - 1) == kRed) {
        frame += int64_t(height - 1) * y_pitch;
        y_pitch = -y_pitch;
      } else if (at(width - 1, height - 1) == kRed) {
        frame += int64_t(width - 1) * x_pitch + int64_t(height - 1) * y_pitch;
        x_pitch = -x_pitch;
        y_pitch = -y_pitch;
      } else {
        return false;
      }
      mirrored = true;
      continue;
    }
    const int row_end = at(width - 1, 0);
    if (row_end == kBlue) {
      // Rows and columns are exchanged: so are the sizes.
      std::swap(x_pitch, y_pitch);
      std::swap(width, height);
      continue;
    }
    if (row_end != kGreen) return false;
    out->valid = true;
    out->frame = frame;
    out->width = width;
    out->height = height;
    out->x_pitch = x_pitch;
    out->y_pitch = y_pitch;
    out->bpp = bpp;
    out->format = format;
    out->mirrored = mirrored;
    return true;
  }
  return false;
}

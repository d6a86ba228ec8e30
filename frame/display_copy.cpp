// The present's copy methods and the picture mapping, as pure functions over buffers.
#include <algorithm>
#include <cstring>

#include "frame/display.h"

namespace {

// The source picture is always 320 x 240 RGB565, stored row by row with a stride of kW pixels;
// every index below relies on this.
constexpr int32_t kW = 320;
constexpr int32_t kH = 240;

// Writes through memcpy, so the destination needs no 2-byte alignment and the pitches may be any
// byte counts, negative ones included.
inline void Put(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// RGB565: red in bits 11-15, green in 5-10, blue in 0-4. Pack does not clamp, but the weighted
// averages built from in-range channels stay in range.
inline uint16_t Pack(int32_t r, int32_t g, int32_t b) { return uint16_t(r << 11 | g << 5 | b); }
inline int32_t R(uint16_t p) { return p >> 11; }
inline int32_t G(uint16_t p) { return (p >> 5) & 63; }
inline int32_t B(uint16_t p) { return p & 31; }

// Clips to the picture and rejects empty results; for example {-5, 10, 400, 20} becomes {0, 10,
// 320, 20}.
bool Normalise(const Rect& in, Rect* out) {
  Rect r{std::max(in.left, 0), std::max(in.top, 0), std::min(in.right, kW), std::min(in.bottom, kH)};
  if (r.right <= r.left || r.bottom <= r.top) return false;  // empty or inverted: nothing to copy
  *out = r;
  return true;
}

// The picture rectangle in device coordinates of the turned picture.
Rect TurnRect(const Rect& r, int32_t rot) {
  switch (rot) {
    case 90: return {r.top, kW - r.right, r.bottom, kW - r.left};
    case 180: return {kW - r.right, kH - r.bottom, kW - r.left, kH - r.top};
    case 270: return {kH - r.bottom, r.left, kH - r.top, r.right};
    default: return r;
  }
}

// Source index of device pixel (x, y) of the turned picture, and the index steps per device column / row.
void SourceWalk(int32_t x, int32_t y, int32_t rot, int64_t* idx, int64_t* sx, int64_t* sy) {
  switch (rot) {
    case 90: *idx = int64_t(x) * kW + (kW - 1 - y); *sx = kW; *sy = -1; break;
    case 180: *idx = int64_t(kH - 1 - y) * kW + (kW - 1 - x); *sx = -1; *sy = -kW; break;
    case 270: *idx = int64_t(kH - 1 - x) * kW + y; *sx = -kW; *sy = 1; break;
    default: *idx = int64_t(y) * kW + x; *sx = 1; *sy = kW; break;
  }
}

}  // namespace

void Present_GeneralCopy(const uint16_t* src, const PresentTarget& dst, const Rect& rect, int32_t rotation,
                         bool full) {
  Rect pr;
  // Works in device coordinates: the turned rectangle is clipped to the target, then its top-left
  // corner is mapped back to a source index with a step for each axis.
  if (!dst.frame || !Normalise(rect, &pr)) return;
  Rect d = TurnRect(pr, rotation);
  // Never write past the device's memory, whatever its size.
  d.left = std::max(d.left, 0);
  d.top = std::max(d.top, 0);
  d.right = std::min(d.right, dst.width);
  d.bottom = std::min(d.bottom, dst.height);
  if (d.right <= d.left || d.bottom <= d.top) return;
  int64_t idx, sx, sy;
  SourceWalk(d.left, d.top, rotation, &idx, &sx, &sy);
  const int32_t w = d.right - d.left, h = d.bottom - d.top;
  uint8_t* out = dst.frame + int64_t(d.left) * dst.x_pitch + int64_t(d.top) * dst.y_pitch;
  const uint16_t* in = src + idx;
  // Fast paths apply only when a device row is a contiguous source run (rotation 0) and the
  // destination pixels are packed 16-bit.
  if (sx == 1 && dst.x_pitch == 2) {
    if (full && dst.y_pitch == kW * 2 && w == kW && h == kH) {
      std::memcpy(out, in, size_t(kW) * kH * 2);  // matching layouts: one block
      return;
    }
    // A width of kW means whole source rows, so when the destination stride also equals kW pixels,
    // both sides are one contiguous block.
    if (sy == kW && dst.y_pitch == kW * 2 && w == kW) {
      std::memcpy(out, in, size_t(w) * h * 2);  // full rows: one run
      return;
    }
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(out + int64_t(y) * dst.y_pitch, in + int64_t(y) * sy, size_t(w) * 2);
    return;
  }
  // Pixel by pixel through the signed steps of both sides, in 64 x 64 tiles, column by column.
  for (int32_t ty = 0; ty < h; ty += 64) {
    const int32_t th = std::min(64, h - ty);
    for (int32_t tx = 0; tx < w; tx += 64) {
      const int32_t tw = std::min(64, w - tx);
      // The inner loop walks down a device column; for 90 and 270 this steps the source by one
      // pixel (sy is -1 or 1), so reads stay sequential and only the writes stride.
      for (int32_t x = tx; x < tx + tw; ++x) {
        const uint16_t* s = in + int64_t(x) * sx + int64_t(ty) * sy;
        uint8_t* o = out + int64_t(x) * dst.x_pitch + int64_t(ty) * dst.y_pitch;
        for (int32_t y = 0; y < th; ++y) {
          Put(o, *s);
          s += sy;
          o += dst.y_pitch;
        }
      }
    }
  }
}

// Each picture pixel becomes a 2 x 2 block whose top-left is at (off + 2 * column, off + 2 * row)
// of the turned picture, so the clipping below is done in half-resolution units.
void Present_DoubledCopy(const uint16_t* src, const uint16_t* cache, const PresentTarget& dst, const Rect& rect,
                         int32_t rotation, int32_t off_x, int32_t off_y) {
  Rect pr;
  if (!dst.frame || !Normalise(rect, &pr)) return;
  Rect d = TurnRect(pr, rotation);
  // Only whole 2 x 2 blocks inside the device are written.
  auto lo = [](int32_t off) { return off >= 0 ? 0 : (-off + 1) / 2; };
  auto hi = [](int32_t off, int32_t size) { return (size - off) >= 2 ? (size - off) / 2 : 0; };
  d.left = std::max(d.left, lo(off_x));
  d.top = std::max(d.top, lo(off_y));
  d.right = std::min(d.right, hi(off_x, dst.width));
  d.bottom = std::min(d.bottom, hi(off_y, dst.height));
  if (d.right <= d.left || d.bottom <= d.top) return;
  for (int32_t y = d.top; y < d.bottom; ++y) {
    int64_t idx, sx, sy;
    SourceWalk(d.left, y, rotation, &idx, &sx, &sy);
    uint8_t* o = dst.frame + int64_t(off_x + 2 * d.left) * dst.x_pitch + int64_t(off_y + 2 * y) * dst.y_pitch;
    for (int32_t x = d.left; x < d.right; ++x, idx += sx, o += 2 * int64_t(dst.x_pitch)) {
      const uint16_t v = src[idx];
      // The cache is indexed like src; with a null cache every pixel is written.
      if (cache && cache[idx] == v) continue;  // unchanged since the last present
      Put(o, v);
      Put(o + dst.x_pitch, v);
      Put(o + dst.y_pitch, v);
      Put(o + dst.x_pitch + dst.y_pitch, v);
    }
  }
}

// Each group of 4 picture columns becomes 3 device columns, weighted 3:1, 1:1 and 1:3; rows map
// one to one, so 320 x 240 becomes 240 x 240.
void Present_Reduce43(const uint16_t* src, const PresentTarget& dst, const Rect& rect, int32_t rotation) {
  Rect pr;
  if (!dst.frame || !Normalise(rect, &pr)) return;
  // The rectangle widens to whole groups: columns 5..6 become 4..8, group k = 1, device columns
  // 3..5.
  const int32_t left = pr.left & ~3;
  const int32_t right = std::min(kW, (pr.right + 3) & ~3);
  const bool turned = rotation == 180;
  for (int32_t y = pr.top; y < pr.bottom; ++y) {
    const uint16_t* row = src + int64_t(y) * kW;
    for (int32_t k = left / 4; k < right / 4; ++k) {
      const uint16_t* p = row + 4 * k;
      uint16_t out[3] = {
          Pack((3 * R(p[0]) + R(p[1])) / 4, (3 * G(p[0]) + G(p[1])) / 4, (3 * B(p[0]) + B(p[1])) / 4),
          Pack((R(p[1]) + R(p[2])) / 2, (G(p[1]) + G(p[2])) / 2, (B(p[1]) + B(p[2])) / 2),
          Pack((R(p[2]) + 3 * R(p[3])) / 4, (G(p[2]) + 3 * G(p[3])) / 4, (B(p[2]) + 3 * B(p[3])) / 4)};
      for (int32_t j = 0; j < 3; ++j) {
        int32_t X = 3 * k + j, Y = y;
        // Rotation 180 mirrors both axes of the 240 square; any other rotation is treated as 0.
        if (turned) X = 239 - X, Y = 239 - Y;
        if (X < 0 || Y < 0 || X >= dst.width || Y >= dst.height) continue;
        Put(dst.frame + int64_t(X) * dst.x_pitch + int64_t(Y) * dst.y_pitch, out[j]);
      }
    }
  }
}

// Each group of 3 picture rows becomes 4 device rows: a, (a + 2b) / 3, (2b + c) / 3, c; columns
// map one to one, so 240 rows fill 320.
void Present_Stretch34(const uint16_t* src, const PresentTarget& dst, const Rect& rect, int32_t rotation) {
  Rect pr;
  if (!dst.frame || !Normalise(rect, &pr)) return;
  // Rows 4..5 widen to 3..6, group k = 1, device rows 4..7.
  const int32_t top = pr.top / 3 * 3;
  const int32_t bottom = std::min(kH, (pr.bottom + 2) / 3 * 3);
  const bool turned = rotation == 180;
  for (int32_t k = top / 3; k < bottom / 3; ++k) {
    const uint16_t* r0 = src + int64_t(3 * k) * kW;
    const uint16_t* r1 = r0 + kW;
    const uint16_t* r2 = r1 + kW;
    for (int32_t x = pr.left; x < pr.right; ++x) {
      const uint16_t a = r0[x], b = r1[x], c = r2[x];
      uint16_t out[4] = {a,
                         Pack((R(a) + 2 * R(b)) / 3, (G(a) + 2 * G(b)) / 3, (B(a) + 2 * B(b)) / 3),
                         Pack((2 * R(b) + R(c)) / 3, (2 * G(b) + G(c)) / 3, (2 * B(b) + B(c)) / 3), c};
      for (int32_t j = 0; j < 4; ++j) {
        int32_t X = x, Y = 4 * k + j;
        if (turned) X = 319 - X, Y = 319 - Y;
        if (X < 0 || Y < 0 || X >= dst.width || Y >= dst.height) continue;
        Put(dst.frame + int64_t(X) * dst.x_pitch + int64_t(Y) * dst.y_pitch, out[j]);
      }
    }
  }
}

// Only exact sizes are matched, except portrait widths 240 to 319 with a height of at least 320,
// which are turned 90; every other size gets the plain unturned copy, clipped to the device.
DisplayMode Display_ChooseMode(int32_t w, int32_t h) {
  if (w == 320 && h == 240) return {0, false, 0};
  if (w == 240 && h == 320) return {90, false, 0};
  if (w == 640 && h == 480) return {0, true, 0};
  if (w == 480 && h == 640) return {90, true, 0};
  if (w == 240 && h == 240) return {0, false, 1};
  if (w == 320 && h == 320) return {0, false, 2};
  if (w >= 240 && w < 320 && h >= 320) return {90, false, 0};
  return {0, false, 0};
}

// Only code 2 changes the result. Portrait bases give 90 (or 270 for code 2), so a base of 270
// also gives 90 for any other code.
int32_t Display_EffectiveRotation(int32_t base_rotation, int32_t orientation_code) {
  if (base_rotation == 90 || base_rotation == 270) return orientation_code == 2 ? 270 : 90;
  return orientation_code == 2 ? 180 : 0;
}

// Reads the state written by Display_ApplyMode and Display_PresentTo, so it matches the most
// recent present.
void Display_DeviceToPicture(int32_t* px, int32_t* py) {
  int32_t x = *px, y = *py;
  const int32_t rot = g_effectiveRotation;
  if (g_squareMode != 0) {
    const int32_t side = g_squareMode == 1 ? 240 : 320;
    if (rot == 180) x = side - 1 - x, y = side - 1 - y;
    if (g_squareMode == 1)
      x = (4 * x + 2) / 3;  // device column 3k + j shows mostly picture column 4k + {0, 1..2, 3}
    else
      y = (3 * y + 1) / 4;  // device row 4k + j shows mostly picture row 3k + {0, 1, 1, 2}
  } else {
    if (g_displayDoubled) {
      x = x - g_displayOffsetX;
      y = y - g_displayOffsetY;
      // A point before the offset becomes -1, one pixel outside the picture, so after turning it
      // clamps to the nearest edge instead of becoming pixel 0 as -1 / 2 would.
      x = x >= 0 ? x / 2 : -1;
      y = y >= 0 ? y / 2 : -1;
    }
    int32_t lx = x, ly = y;
    // Inverse of SourceWalk: at 90, device (x, y) shows picture (319 - y, x).
    switch (rot) {
      case 90: lx = kW - 1 - y; ly = x; break;
      case 180: lx = kW - 1 - x; ly = kH - 1 - y; break;
      case 270: lx = y; ly = kH - 1 - x; break;
      default: break;
    }
    x = lx;
    y = ly;
  }
  *px = std::clamp(x, 0, kW - 1);
  *py = std::clamp(y, 0, kH - 1);
}

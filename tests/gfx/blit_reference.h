// Slow per-channel reference blitters written straight from the pixel rules, for
// checking the fast loops. Test code only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/fixed.h"
#include "gfx/blit.h"
#include "gfx/image.h"
#include "gfx/sprite.h"
#include "gfx/spritedef.h"

namespace ref {

// The key colour: under key bit 0x10, source pixels equal to K are skipped.
constexpr uint16_t K = 0xF81F;

// Channel accessors for 5-6-5 pixels: red 0..31 in the top 5 bits, green 0..63 in the middle 6,
// blue 0..31 in the low 5.
inline int R(uint16_t p) { return p >> 11; }
inline int G(uint16_t p) { return (p >> 5) & 63; }
inline int B(uint16_t p) { return p & 31; }
inline uint16_t RGB(int r, int g, int b) { return static_cast<uint16_t>(r << 11 | g << 5 | b); }

// Per-channel mix s*w + d*(32 - w) over 32, rounded down, for w in 0..32. A weight of 32 or equal
// pixels give s exactly, and w 0 gives d. Example: Blend(0, 0xFFFF, 16) gives red 31*16/32 = 15,
// green 31, blue 15, which packs to 0x7BEF.
inline uint16_t Blend(uint16_t d, uint16_t s, int w) {
  if (w == 32 || s == d) return s;
  if (w == 0) return d;
  return RGB((R(s) * w + R(d) * (32 - w)) / 32, (G(s) * w + G(d) * (32 - w)) / 32, (B(s) * w + B(d) * (32 - w)) / 32);
}
// Scales s by w/32 per channel. nullopt means nothing to apply (s or w is 0), while a scaled
// result can still be 0: Weigh(0x0821, 16) halves each channel value 1 to 0.
inline std::optional<uint16_t> Weigh(uint16_t s, int w) {
  if (w == 32) return s;
  if (s == 0 || w == 0) return std::nullopt;
  return RGB(R(s) * w / 32, G(s) * w / 32, B(s) * w / 32);
}
// Saturating add on the top 4, 5 and 4 bits of the channels. 0xF7DE drops each channel's low bit,
// so bits 5, 11 and 16 catch the carries out of blue, green and red, and a carry fills that
// channel. Add(0x8410, 0x8410) carries in all three channels and gives 0xF7DE; the low channel
// bits of any result are 0.
inline uint16_t Add(uint16_t d, uint16_t s) {
  uint32_t u = (d & 0xF7DEu) + (s & 0xF7DEu);
  if (u >= 0x10000u) u |= 0xF000u;
  if (u & 0x800u) u |= 0x7C0u;
  if (u & 0x20u) u |= 0x1Eu;
  return static_cast<uint16_t>(u & 0xF7DEu);
}
// Floors at 0 the same way: guard bits 5, 11 and 16 set in d let each channel borrow from its own
// guard, and a used guard clears that channel. Sub(0xFFFF, 0xF81F) is 0x10FE1 before masking, with
// no guard used, and 0x07C0 after.
inline uint16_t Sub(uint16_t d, uint16_t s) {
  uint32_t u = (d | 0x10820u) - (s & 0xF7DEu);
  if (!(u & 0x10000u)) u &= ~0xF000u;
  if (!(u & 0x800u)) u &= ~0x7C0u;
  if (!(u & 0x20u)) u &= ~0x1Eu;
  return static_cast<uint16_t>(u & 0xF7DEu);
}
// Adds the halves of each channel of s and d, each rounded down. 0x7BEF and 0xF7DF stop bits
// crossing channel borders. Semi(0xF800, 0x001F) is 0x000F + 0x7800 = 0x780F.
inline uint16_t Semi(uint16_t d, uint16_t s) { return static_cast<uint16_t>(((s >> 1) & 0x7BEF) + ((d & 0xF7DF) >> 1)); }

// One target pixel under case key c.
inline void Apply(uint32_t c, uint16_t* d, uint16_t s, int m, int a) {
  // Bits 16 and 17 are masked off with the key bit, so keys 0x10010, 0x20010 and 0x30010 all draw
  // as the keyed copy.
  const bool key = c & 0x10;
  if (key && s == K) return;
  const uint32_t base = c & ~0x30010u;
  // t combines map level and layer alpha: m 20 with a 16 gives 320 >> 5 = 10.
  int t = (m == 0 || a == 0) ? 0 : (m * a) >> 5;
  switch (base) {
    case 0: *d = s; return;
    case 1: *d = Blend(*d, s, a); return;
    case 2: *d = Blend(*d, s, m); return;
    case 3: *d = Blend(*d, s, t); return;
    case 4: *d = Semi(*d, s); return;
    // Plain add and take-away leave the target alone where the source is 0.
    case 0x1000: if (s != 0) *d = Add(*d, s); return;
    case 0x2000: if (s != 0) *d = Sub(*d, s); return;
    // The low two bits choose the weight: 1 takes layer alpha a, 2 the map level m, 3 their
    // product t. A weight that leaves nothing, or a pixel weighed down to 0, skips the pixel.
    case 0x1001: case 0x1002: case 0x1003: case 0x2001: case 0x2002: case 0x2003: {
      int w = (base & 3) == 1 ? a : (base & 3) == 2 ? m : t;
      auto sp = Weigh(s, w);
      if (!sp || *sp == 0) return;
      *d = (base & 0x1000) ? Add(*d, *sp) : Sub(*d, *sp);
      return;
    }
    // Any other base leaves the pixel, so unlisted cases draw nothing here either.
    default: return;
  }
}

inline bool InList(uint32_t key, const std::vector<uint32_t>& list) {
  return std::find(list.begin(), list.end(), key) != list.end();
}
// The keys each reference blitter draws; a key missing from its list draws nothing at all.
inline const std::vector<uint32_t> kPlain = {0, 1, 2, 3, 16, 17, 18, 19, 20, 4096, 4097, 4098, 4099, 4112, 4113,
                                            8192, 8193, 8194, 8195, 8208, 8209, 0x10010, 0x20010, 0x30010};
inline const std::vector<uint32_t> kZoomed = {0, 1, 2, 3, 16, 17, 4096, 4097, 4112, 4113, 8195};
inline const std::vector<uint32_t> kHQ = {0, 1, 2, 16, 17, 18, 19};
inline const std::vector<uint32_t> kRoto = {0, 1, 2, 3, 16, 17, 18, 19, 4096, 4097, 4112, 8192, 8208};

struct Target {
  std::vector<uint16_t> px;
  int w, h;
  // Row-major; callers keep x and y inside w by h.
  uint16_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};

// The picture a blit reads: the frame's pixels and alpha levels.
struct Src {
  std::vector<uint16_t> px;
  std::vector<uint8_t> am;  // empty: none
  int w, h;                 // frame size
  uint16_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  // Without a map every level reads as 0, which also makes the product weight t 0 in Apply.
  int alpha(int x, int y) const { return am.empty() ? 0 : am[static_cast<size_t>(y) * w + x]; }
};

// Within 0x6000000, only 0x2000000 subtracts the full width (sx becomes the right edge) and only
// 0x4000000 half of it; both bits or neither leave x0. 0x9000000 does the same for height with
// 0x1000000 and 0x8000000.
inline void Anchor(uint32_t flags, int64_t w, int64_t h, int64_t* x0, int64_t* y0) {
  if ((flags & 0x6000000) == 0x2000000) *x0 -= w;
  else if ((flags & 0x6000000) == 0x4000000) *x0 -= w / 2;
  if ((flags & 0x9000000) == 0x1000000) *y0 -= h;
  else if ((flags & 0x9000000) == 0x8000000) *y0 -= h / 2;
}

// Takes the mean of each pixel's channels widened to 8 bits (red and blue shifted up 3, green up
// 2) over the rectangle. Below 128 it sets 0x1000 (add), otherwise 0x2000 (take away), and it
// removes 0x4000. Plain calls it only after its empty test, so n is never 0.
inline uint32_t Dynamic(Target& t, int l, int tp, int r, int b, uint32_t flags) {
  uint64_t sum = 0, n = 0;
  for (int y = tp; y < b; ++y)
    for (int x = l; x < r; ++x) {
      uint32_t p = t.at(x, y);
      sum += ((p >> 8) & 0xF8) + ((p >> 3) & 0xFC) + ((p << 3) & 0xF8);
      ++n;
    }
  return (flags & ~0x4000u) | (sum / (3 * n) < 128 ? 0x1000u : 0x2000u);
}

// flags: the sprite's flag word with ALPHA_PIXEL already removed when there is no map.
inline void Plain(Target& t, const Src& s, int64_t sx, int64_t sy, uint32_t flags, int alpha, const BlitClip& c) {
  // Clip offsets move the sprite position into target space before anchoring.
  int64_t x0 = sx - c.offX, y0 = sy - c.offY;
  Anchor(flags, s.w, s.h, &x0, &y0);
  int l = static_cast<int>(std::max<int64_t>(x0, c.left)), tp = static_cast<int>(std::max<int64_t>(y0, c.top));
  int r = static_cast<int>(std::min<int64_t>(x0 + s.w, c.right)), b = static_cast<int>(std::min<int64_t>(y0 + s.h, c.bottom));
  if (r <= l || b <= tp) return;
  // Levels above 32 weigh as 32.
  alpha = std::min(alpha, 32);
  // Bit 0 selects the layer-alpha blend (base 1 in Apply). At alpha 0 nothing is drawn; at 32 the
  // bit is dropped, which gives the same pixels as a weight of 32.
  if (flags & 1) {
    if (alpha == 0) return;
    if (alpha == 32) flags &= ~1u;
  }
  if (flags & 0x4000) flags = Dynamic(t, l, tp, r, b, flags);
  // 0xFFF0F7 clears bit 3, bits 8..11 and the anchor bits above 23, so anchoring never changes
  // which case is drawn.
  uint32_t key = flags & 0xFFF0F7;
  if (!InList(key, kPlain)) return;
  for (int y = tp; y < b; ++y)
    for (int x = l; x < r; ++x)
      Apply(key, &t.at(x, y), s.at(static_cast<int>(x - x0), static_cast<int>(y - y0)),
            s.alpha(static_cast<int>(x - x0), static_cast<int>(y - y0)), alpha);
}

// The drawn rectangle of a zoomed source, clipped; false when nothing is drawn.
struct ZoomArea {
  // x0, y0 hold the anchored origin in target space; step holds source 1024ths per target pixel;
  // l, tp, r, b hold the clipped rectangle, with right and bottom exclusive.
  int64_t x0, y0, step;
  int l, tp, r, b;
  uint32_t key;
};
inline bool ZoomedArea(const Src& s, int64_t sx, int64_t sy, uint32_t flags, int zoom, const BlitClip& c,
                       const std::vector<uint32_t>& keys, ZoomArea* a) {
  if (zoom <= 0) return false;
  // Zoom counts 1024ths, and the drawn size rounds to nearest: 24 columns at 1536 give (36864 +
  // 512) >> 10 = 36.
  int64_t zw = (static_cast<int64_t>(zoom) * s.w + 512) >> 10, zh = (static_cast<int64_t>(zoom) * s.h + 512) >> 10;
  a->x0 = sx - c.offX;
  a->y0 = sy - c.offY;
  Anchor(flags, zw, zh, &a->x0, &a->y0);
  a->l = static_cast<int>(std::max<int64_t>(a->x0, c.left));
  a->tp = static_cast<int>(std::max<int64_t>(a->y0, c.top));
  a->r = static_cast<int>(std::min<int64_t>(a->x0 + zw, c.right));
  a->b = static_cast<int>(std::min<int64_t>(a->y0 + zh, c.bottom));
  if (a->r <= a->l || a->b <= a->tp) return false;
  a->key = flags & 0xFFF0F7;
  if (!InList(a->key, keys)) return false;
  // step = 2^20 / zoom: at zoom 2048 step is 512, so target column dx reads source column dx / 2.
  a->step = 0x100000 / zoom;
  return true;
}

inline void Zoomed(Target& t, const Src& s, int64_t sx, int64_t sy, uint32_t flags, int alpha, int zoom,
                   const BlitClip& c) {
  ZoomArea a;
  if (!ZoomedArea(s, sx, sy, flags, zoom, c, kZoomed, &a)) return;
  const int64_t x0 = a.x0, y0 = a.y0, step = a.step;
  const int l = a.l, tp = a.tp, r = a.r, b = a.b;
  const uint32_t key = a.key;
  alpha = std::min(alpha, 32);
  for (int y = tp; y < b; ++y)
    for (int x = l; x < r; ++x) {
      // Each target pixel finds its source pixel from its distance to x0, y0, never from the clip,
      // so a draw cut into pieces shows no seam.
      int col = static_cast<int>((x - x0) * step / 1024), row = static_cast<int>((y - y0) * step / 1024);
      Apply(key, &t.at(x, y), s.at(col, row), s.alpha(col, row), alpha);
    }
}

inline void ZoomedHQ(Target& t, const Src& s, int64_t sx, int64_t sy, uint32_t flags, int alpha, int zoom,
                     const BlitClip& c) {
  ZoomArea a;
  if (!ZoomedArea(s, sx, sy, flags, zoom, c, kHQ, &a)) return;
  const int64_t x0 = a.x0, y0 = a.y0, step = a.step;
  const int l = a.l, tp = a.tp, r = a.r, b = a.b;
  const uint32_t key = a.key;
  alpha = std::min(alpha, 32);
  for (int y = tp; y < b; ++y)
    for (int x = l; x < r; ++x) {
      // Samples four source pixels: (a, rr), a column about half a step right (bb) and a row step
      // >> 11 down (r2), both held to the last column and row. The map level is the rounded mean
      // of the four.
      int64_t k = x - x0;
      int rr = static_cast<int>((y - y0) * step / 1024);
      int r2 = std::min<int>(rr + static_cast<int>(step >> 11), s.h - 1);
      int a = static_cast<int>(k * step / 1024);
      int bb = std::min<int>(static_cast<int>((k * step + step / 2) / 1024), s.w - 1);
      uint16_t p[4] = {s.at(a, rr), s.at(bb, r2), s.at(bb, rr), s.at(a, r2)};
      int m = (s.alpha(a, rr) + s.alpha(bb, r2) + s.alpha(bb, rr) + s.alpha(a, r2) + 2) >> 2;
      // Keying tests only the first sample. When any other sample is K the first is drawn unmixed;
      // otherwise the four are averaged per channel in place. From {0xFFFF, 0, 0, 0} this gives
      // 0x3800 | 0x1E0 | 8 = 0x39E8.
      if ((key & 0x10) && p[0] == K) continue;
      uint16_t colour = p[0];
      if (p[1] != K && p[2] != K && p[3] != K) {
        int sb = 0, sr = 0, sg = 0;
        for (uint16_t q : p) {
          sb += q & 0x1F;
          sr += q & 0xF800;
          sg += q & 0x7E0;
        }
        colour = static_cast<uint16_t>((((sr + 2) >> 2) & 0xF800) | (((sg + 3) >> 2) & 0x7E0) | ((sb + 2) >> 2));
      }
      // The key bit is cleared because keying was already settled on p[0], so a mixed colour that
      // equals K is still drawn.
      Apply(key & ~0x10u, &t.at(x, y), colour, m, alpha);
    }
}

// Naive rotozoom: every pixel of the clip is tested.
inline void Roto(Target& t, const Src& s, int64_t sx, int64_t sy, uint32_t flags, int alpha, int zoom, int32_t rot,
                 const BlitClip& c) {
  // Every clip pixel is mapped back into the frame. The sprite position is the frame centre, and
  // no anchor bits apply here.
  if (zoom == 0) return;
  uint32_t key = flags & 0xFFF0F7;
  if (!InList(key, kRoto)) return;
  int64_t x0 = sx - c.offX, y0 = sy - c.offY;
  int64_t hw = s.w / 2, hh = s.h / 2;
  // kz is the inverse zoom scaled by 65536: zoom 1024 gives 65536 and 2048 gives 32768.
  int64_t kz = 0x4000000 / zoom;
  uint32_t th = static_cast<uint32_t>(rot);
  // The added angles 0x5A0000 and 0xB40000 are 90 and 180 times 65536, in the unit the tests use
  // for rotation; by reuses ax.
  int64_t ax = static_cast<int64_t>(FixSin(static_cast<int32_t>(th + 0x5A0000u))) * kz / 65536;
  int64_t ay = static_cast<int64_t>(FixSin(static_cast<int32_t>(th + 0xB40000u))) * kz / 65536;
  int64_t bx = static_cast<int64_t>(FixSin(static_cast<int32_t>(th))) * kz / 65536;
  int64_t by = ax;
  alpha = std::min(alpha, 32);
  for (int y = c.top; y < c.bottom; ++y)
    for (int x = c.left; x < c.right; ++x) {
      int64_t u = (x - x0) * ax + (y - y0) * ay, v = (x - x0) * bx + (y - y0) * by;
      // Bounds are strict and u / 65536 truncates toward zero. When u moves exactly 65536 per
      // pixel, a 4-wide frame (hw 2) centred at x0 = 4 draws only x 3..5, source columns 1..3,
      // because column 0 would need u = -2*65536.
      if (!(-hw * 65536 < u && u < hw * 65536 && -hh * 65536 < v && v < hh * 65536)) continue;
      int col = static_cast<int>(hw + u / 65536), row = static_cast<int>(hh + v / 65536);
      Apply(key, &t.at(x, y), s.at(col, row), s.alpha(col, row), alpha);
    }
}

}  // namespace ref

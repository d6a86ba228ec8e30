// The rotozoom blitter: a sprite turned by its rotation and scaled by its zoom about
// its position. Four 16.16 constants per call; each row's run of inside pixels is
// found exactly in 64-bit arithmetic, so no pixel before or after it is tested.
#include <algorithm>

#include "core/fixed.h"
#include "gfx/blit.h"
#include "gfx/blit_internal.h"

using namespace blit;

namespace {

constexpr uint32_t kRotoCases[] = {0, 1, 2, 3, 16, 17, 18, 19, 4096, 4097, 4112, 8192, 8208};

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if ((a % b) != 0 && a < 0) --q;
  return q;
}

// Offsets i (0 <= i < n) with -h < f0 + i * step < h, as [*lo, *hi); false when none.
bool OpenRange(int64_t f0, int64_t step, int64_t h, int64_t n, int64_t* lo, int64_t* hi) {
  if (step == 0) {
    if (f0 <= -h || f0 >= h) return false;
    *lo = 0;
    *hi = n;
    return true;
  }
  if (step < 0) {
    f0 = -f0;
    step = -step;
  }
  // f0 + i * step > -h  <=>  i > (-h - f0) / step;  f0 + i * step < h  <=>  i < (h - f0) / step
  int64_t first = FloorDiv(-h - f0, step) + 1;
  int64_t last = -FloorDiv(-(h - f0), step) - 1;  // ceil((h - f0) / step) - 1
  *lo = std::max<int64_t>(first, 0);
  *hi = std::min<int64_t>(last + 1, n);
  return *lo < *hi;
}

struct RotoArgs {
  const BlitTarget* t;
  Frame f;
  int64_t x0, y0;
  int64_t ax, ay, bx, by;
  int32_t top, left, right, bottom;
  uint32_t a;
};

template <uint32_t C>
void RotoLoop(const RotoArgs& p) {
  const int64_t hw = p.f.w / 2, hh = p.f.h / 2;
  const int64_t limU = hw * 65536, limV = hh * 65536;
  const int64_t n = p.right - p.left;
  const uint16_t* centre = p.f.px + static_cast<size_t>(hh) * p.f.pitch + hw;
  const uint8_t* centreA = (C & 2u) ? p.f.am + static_cast<size_t>(hh) * p.f.pitch + hw : nullptr;
  const int64_t dx0 = p.left - p.x0;
  for (int32_t y = p.top; y < p.bottom; ++y) {
    const int64_t dy = y - p.y0;
    const int64_t u0 = dx0 * p.ax + dy * p.ay;
    const int64_t v0 = dx0 * p.bx + dy * p.by;
    int64_t lo1, hi1, lo2, hi2;
    if (!OpenRange(u0, p.ax, limU, n, &lo1, &hi1) || !OpenRange(v0, p.bx, limV, n, &lo2, &hi2)) continue;
    const int64_t lo = std::max(lo1, lo2), hi = std::min(hi1, hi2);
    if (lo >= hi) continue;
    uint16_t* d = Row(p.t, y) + p.left;
    int64_t u = u0 + lo * p.ax, v = v0 + lo * p.bx;
    for (int64_t i = lo; i < hi; ++i, u += p.ax, v += p.bx) {
      const ptrdiff_t off = static_cast<ptrdiff_t>(v / 65536) * p.f.pitch + static_cast<ptrdiff_t>(u / 65536);
      Op<C>(d + i, centre[off], (C & 2u) ? centreA[off] : 0u, p.a);
    }
  }
}

}  // namespace

void BlitRotoZoomed(SpriteLayer*, BlitTarget* target, Sprite* sprite, const BlitClip* clip) {
  RotoArgs p;
  uint32_t key = 0;
  if (!ZoomSource(sprite, kRotoCases, 13, &p.f, &key)) return;
  if (sprite->zoom == 0) return;
  p.t = target;
  p.x0 = static_cast<int64_t>(sprite->x) - clip->offX;
  p.y0 = static_cast<int64_t>(sprite->y) - clip->offY;
  const int64_t kz = 0x4000000 / static_cast<int64_t>(sprite->zoom);
  const uint32_t th = static_cast<uint32_t>(sprite->rotation);
  const int64_t cosv = FixSin(static_cast<int32_t>(th + 0x5A0000u));
  const int64_t msin = FixSin(static_cast<int32_t>(th + 0xB40000u));
  const int64_t sinv = FixSin(static_cast<int32_t>(th));
  p.ax = cosv * kz / 65536;
  p.ay = msin * kz / 65536;
  p.bx = sinv * kz / 65536;
  p.by = p.ax;
  // Rows: the frame's half-diagonal grown by the zoom, with room to spare; the exact
  // test per row decides which pixels are inside.
  const int64_t hw = p.f.w / 2, hh = p.f.h / 2;
  const int64_t zoom = sprite->zoom < 0 ? -static_cast<int64_t>(sprite->zoom) : sprite->zoom;
  int64_t top = clip->top, bottom = clip->bottom, left = clip->left, right = clip->right;
  if (zoom <= (1 << 20)) {
    const int64_t reach = ((hw + hh + 2) * zoom * 2 >> 10) + 4;
    top = std::max(top, p.y0 - reach);
    bottom = std::min(bottom, p.y0 + reach + 1);
    left = std::max(left, p.x0 - reach);
    right = std::min(right, p.x0 + reach + 1);
  }
  if (right <= left || bottom <= top) return;
  p.top = static_cast<int32_t>(top);
  p.bottom = static_cast<int32_t>(bottom);
  p.left = static_cast<int32_t>(left);
  p.right = static_cast<int32_t>(right);
  p.a = SpriteWeight(sprite);
  switch (key) {
#define ROTO_CASE(c) \
  case c: RotoLoop<c>(p); break;
    ROTO_CASE(0) ROTO_CASE(1) ROTO_CASE(2) ROTO_CASE(3) ROTO_CASE(16) ROTO_CASE(17) ROTO_CASE(18)
    ROTO_CASE(19) ROTO_CASE(4096) ROTO_CASE(4097) ROTO_CASE(4112) ROTO_CASE(8192) ROTO_CASE(8208)
#undef ROTO_CASE
    default: break;
  }
}

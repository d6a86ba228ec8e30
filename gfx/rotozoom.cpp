// The rotozoom blitter: a sprite turned by its rotation and scaled by its zoom about
// its position. Four 16.16 constants per call; each row's run of inside pixels is
// found exactly in 64-bit arithmetic, so no pixel before or after it is tested.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>


#include "core/fixed.h"
#include "gfx/blit.h"
#include "gfx/blit_internal.h"
#include "gfx/blit_rows.h"

using namespace blit;

namespace {

constexpr uint32_t kRotoCases[] = {0, 1, 2, 3, 16, 17, 18, 19, 4096, 4097, 4112, 8192, 8208};

// The real interval of i where -h < f0 + i * step < h, as (*a, *b); false when empty.
bool OpenInterval(int64_t f0, int64_t step, double inv, int64_t h, double* a, double* b) {
  if (step == 0) {
    if (f0 <= -h || f0 >= h) return false;
    *a = -1e300;
    *b = 1e300;
    return true;
  }
  double lo = static_cast<double>(-h - f0) * inv, hi = static_cast<double>(h - f0) * inv;
  if (step < 0) std::swap(lo, hi);
  *a = lo;
  *b = hi;
  return true;
}

struct RotoArgs {
  const BlitTarget* t;
  Frame f;
  int64_t x0, y0;
  int64_t ax, ay, bx, by;
  int32_t top, left, right, bottom;
  uint32_t a;
};

// Each row's run of inside pixels is gathered into a line (with its alpha levels),
// which the case's row loop then draws.
void RotoDraw(const RotoArgs& p, RowsFn rows, bool alpha) {
  thread_local std::vector<uint16_t> line;
  thread_local std::vector<uint8_t> lineAlpha;
  const int64_t hw = p.f.w / 2, hh = p.f.h / 2;
  const int64_t limU = hw * 65536, limV = hh * 65536;
  const int64_t n = p.right - p.left;
  if (line.size() < static_cast<size_t>(n)) line.resize(static_cast<size_t>(n));
  if (alpha && lineAlpha.size() < static_cast<size_t>(n)) lineAlpha.resize(static_cast<size_t>(n));
  RowJob j;
  j.dStride = p.t->stride;
  j.s = line.data();
  j.m = alpha ? lineAlpha.data() : nullptr;
  j.h = 1;
  j.a = p.a;
  const GatherFn gather = Gather_For();
  const uint16_t* centre = p.f.px + static_cast<size_t>(hh) * p.f.pitch + hw;
  const uint8_t* centreA = alpha ? p.f.am + static_cast<size_t>(hh) * p.f.pitch + hw : nullptr;
  const int64_t dx0 = p.left - p.x0;
  const double invAx = p.ax ? 1.0 / static_cast<double>(p.ax) : 0.0;
  const double invBx = p.bx ? 1.0 / static_cast<double>(p.bx) : 0.0;
  const int32_t pitch = p.f.pitch;
  const int32_t ax = static_cast<int32_t>(p.ax), bx = static_cast<int32_t>(p.bx);
  for (int32_t y = p.top; y < p.bottom; ++y) {
    const int64_t dy = y - p.y0;
    const int64_t u0 = dx0 * p.ax + dy * p.ay;
    const int64_t v0 = dx0 * p.bx + dy * p.by;
    // The row's run of inside pixels: estimated in floating point with a pixel to spare
    // at each end, then trimmed with the exact test (the run is contiguous).
    double a1, b1, a2, b2;
    if (!OpenInterval(u0, p.ax, invAx, limU, &a1, &b1) || !OpenInterval(v0, p.bx, invBx, limV, &a2, &b2)) continue;
    const double a = std::max(a1, a2), b = std::min(b1, b2);
    if (!(a < b + 2.0) || a >= static_cast<double>(n) || b < -1.0) continue;
    int64_t lo = a < -1.0 ? 0 : std::min<int64_t>(static_cast<int64_t>(a), n);
    int64_t hi = b >= static_cast<double>(n) ? n : std::max<int64_t>(static_cast<int64_t>(b) + 2, 0);
    hi = std::min(hi, n);
    auto inside = [&](int64_t i) {
      const int64_t u = u0 + i * p.ax, v = v0 + i * p.bx;
      return -limU < u && u < limU && -limV < v && v < limV;
    };
    while (lo < hi && !inside(lo)) ++lo;
    while (hi > lo && !inside(hi - 1)) --hi;
    if (lo >= hi) continue;
    // Inside the run |u| < hw * 65536 and |v| < hh * 65536: 32 bits suffice.
    gather(line.data(), alpha ? lineAlpha.data() : nullptr, centre, centreA, pitch, static_cast<int32_t>(u0 + lo * p.ax),
           static_cast<int32_t>(v0 + lo * p.bx), ax, bx, static_cast<int32_t>(hi - lo));
    j.d = reinterpret_cast<uint8_t*>(Row(p.t, y) + p.left + lo);
    j.w = static_cast<int32_t>(hi - lo);
    rows(j);
  }
}

}  // namespace

bool blit::RotoGeometryOf(const Sprite* sprite, int32_t offX, int32_t offY, int32_t fw, int32_t fh, RotoGeometry* g) {
  if (sprite->zoom == 0) return false;
  g->x0 = static_cast<int64_t>(sprite->x) - offX;
  g->y0 = static_cast<int64_t>(sprite->y) - offY;
  const int64_t kz = 0x4000000 / static_cast<int64_t>(sprite->zoom);
  const uint32_t th = static_cast<uint32_t>(sprite->rotation);
  const int64_t cosv = FixSin(static_cast<int32_t>(th + 0x5A0000u));
  const int64_t msin = FixSin(static_cast<int32_t>(th + 0xB40000u));
  const int64_t sinv = FixSin(static_cast<int32_t>(th));
  g->ax = cosv * kz / 65536;
  g->ay = msin * kz / 65536;
  g->bx = sinv * kz / 65536;
  g->by = g->ax;
  // The inside region is a parallelogram; its extent in target pixels from the inverse
  // of the step matrix, with room to spare (the exact test per row decides).
  const int64_t hw = fw / 2, hh = fh / 2;
  g->bounded = false;
  const double det =
      static_cast<double>(g->ax) * static_cast<double>(g->by) - static_cast<double>(g->ay) * static_cast<double>(g->bx);
  if (det != 0.0) {
    const double H = static_cast<double>(hw) * 65536.0, V = static_cast<double>(hh) * 65536.0;
    const double ey = (std::fabs(static_cast<double>(g->bx)) * H + std::fabs(static_cast<double>(g->ax)) * V) / std::fabs(det);
    const double ex = (std::fabs(static_cast<double>(g->by)) * H + std::fabs(static_cast<double>(g->ay)) * V) / std::fabs(det);
    if (ey < 1e12 && ex < 1e12) {
      const int64_t ry = static_cast<int64_t>(ey) + 2, rx = static_cast<int64_t>(ex) + 2;
      g->bounded = true;
      g->top = g->y0 - ry;
      g->bottom = g->y0 + ry + 1;
      g->left = g->x0 - rx;
      g->right = g->x0 + rx + 1;
    }
  }
  return true;
}

void BlitRotoZoomed(SpriteLayer*, BlitTarget* target, Sprite* sprite, const BlitClip* clip) {
  RotoArgs p;
  uint32_t key = 0;
  if (!ZoomSource(sprite, kRotoCases, static_cast<int>(std::size(kRotoCases)), &p.f, &key)) return;
  RotoGeometry g;
  if (!RotoGeometryOf(sprite, clip->offX, clip->offY, p.f.w, p.f.h, &g)) return;
  p.t = target;
  p.x0 = g.x0;
  p.y0 = g.y0;
  p.ax = g.ax;
  p.ay = g.ay;
  p.bx = g.bx;
  p.by = g.by;
  int64_t top = clip->top, bottom = clip->bottom, left = clip->left, right = clip->right;
  if (g.bounded) {
    top = std::max(top, g.top);
    bottom = std::min(bottom, g.bottom);
    left = std::max(left, g.left);
    right = std::min(right, g.right);
  }
  if (right <= left || bottom <= top) return;
  p.top = static_cast<int32_t>(top);
  p.bottom = static_cast<int32_t>(bottom);
  p.left = static_cast<int32_t>(left);
  p.right = static_cast<int32_t>(right);
  p.a = SpriteWeight(sprite);
  bool listed = false;
  for (uint32_t c : kRotoCases) listed |= c == key;
  if (!listed) return;
  const RowsFn rows = Rows_For(key);
  if (rows) RotoDraw(p, rows, (key & ALPHA_PIXEL) != 0);
}

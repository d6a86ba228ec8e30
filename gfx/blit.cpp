// The plain and zoom blitters. Every flag combination a blitter knows has its own
// loop (a template instance); the case is chosen once per call.
#include "gfx/blit.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/mem.h"
#include "gfx/blit_internal.h"
#include "gfx/blit_rows.h"

using namespace blit;

namespace blit {

// Widens each visible target pixel's channels to 8 bits and averages them. BLT_DYNAMIC becomes
// BLT_LIGHTEN below a mean of 128, else BLT_DARKEN, and other bits pass through. Example: pure
// white 0xFFFF sums to 748 per pixel, mean 249, so darken; black gives mean 0, so lighten.
uint32_t ResolveDynamic(const BlitTarget* t, Visible v, uint32_t flags) {
  uint64_t sum = 0;
  for (int32_t y = v.top; y < v.bottom; ++y) {
    const uint16_t* row = Row(t, y);
    uint32_t rowSum = 0;  // at most 744 per pixel: a row of 5 million pixels fits
    for (int32_t x = v.left; x < v.right; ++x) {
      uint32_t p = row[x];
      rowSum += ((p >> 8) & 0xF8u) + ((p >> 3) & 0xFCu) + ((p << 3) & 0xF8u);
    }
    sum += rowSum;
  }
  uint64_t n = static_cast<uint64_t>(v.right - v.left) * static_cast<uint64_t>(v.bottom - v.top);
  // BlitPlain calls this only after VisibleRect succeeded, so n is at least 1.
  uint64_t mean = sum / (3 * n);
  return (flags & ~BLT_DYNAMIC) | (mean < 128 ? BLT_LIGHTEN : BLT_DARKEN);
}

}  // namespace blit

// ---------------------------------------------------------------------------------
// Decoded run-length pixels.

static void DecodeRunLength(Image* image) {
  const int32_t w = image->width, h = image->height;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  const uint16_t* palette = RunLengthImage_Palette(image);
  const uint8_t* alphaTable = RunLengthImage_AlphaTable(image);
  // At least one element is allocated, so even a 0 × 0 image gets a non-null buffer and decoded
  // can mark the decode as done in Blit_DecodedPixels.
  uint16_t* px = static_cast<uint16_t*>(MemAlloc(std::max<size_t>(n, 1) * sizeof(uint16_t)));
  uint8_t* am = alphaTable ? static_cast<uint8_t*>(MemAlloc(std::max<size_t>(n, 1))) : nullptr;
  // Every pixel starts as the key colour with alpha level 0, so pixels no run reaches, such as the
  // rest of a row whose runs end early, stay transparent.
  for (size_t i = 0; i < n; ++i) px[i] = K;
  if (am) std::memset(am, 0, n);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t len = 0;
    const uint8_t* codes = RunLengthImage_Row(image, y, &len);
    uint16_t* out = px + static_cast<size_t>(y) * w;
    uint8_t* aout = am ? am + static_cast<size_t>(y) * w : nullptr;
    int32_t x = 0;
    uint32_t i = 0;
    while (i < len && x < w) {
      const RunLengthRun run = RunLengthImage_NextRun(codes, &i);
      // Runs are cut at the row's width; a run with a negative index only advances x and leaves
      // its pixels transparent.
      int32_t end = std::min(w, x + run.count);
      if (run.index >= 0) {
        for (int32_t k = x; k < end; ++k) {
          out[k] = palette[run.index];
          if (aout) aout[k] = alphaTable[run.index];
        }
      }
      x = end;
    }
  }
  image->decoded = px;
  image->decodedAlpha = am;
}

const uint16_t* Blit_DecodedPixels(Image* image) {
  if (!Image_IsRunLength(image)) return image->pixels;
  // Decodes on first use only, and only when both the packed pixels and the row offsets exist;
  // otherwise the result is null.
  if (!image->decoded && image->pixels && image->rowOffsets) DecodeRunLength(image);
  return image->decoded;
}

const uint8_t* Blit_DecodedAlpha(Image* image) {
  if (!Image_IsRunLength(image)) return image->alphaMap;
  // Called for its side effect, because the same decode produces the alpha levels.
  Blit_DecodedPixels(image);
  return image->decodedAlpha;
}

// The source of a zoom or rotation blit: plain pixels (decoded for run-length images),
// with ALPHA_PIXEL dropped for good when a plain image has no alpha map. Returns the
// case key; false when there is nothing to draw from.
bool blit::ZoomSource(Sprite* sprite, const uint32_t* cases, int ncases, Frame* f, uint32_t* key) {
  Image* image = Sprite_Image(sprite);
  if (!image) return false;
  const bool rle = Image_IsRunLength(image);
  const uint16_t* px = rle ? Blit_DecodedPixels(image) : image->pixels;
  const uint8_t* am = rle ? Blit_DecodedAlpha(image) : image->alphaMap;
  uint32_t flags = sprite->flags;
  // A plain image without an alpha map loses ALPHA_PIXEL on the sprite itself; a run-length image
  // loses it for this call only.
  if (!rle && !am) sprite->flags = flags = flags & ~ALPHA_PIXEL;
  if (rle && !am) flags &= ~ALPHA_PIXEL;
  if (!FrameOf(sprite, px, am, image->width, image->height, f)) return false;
  uint32_t k = flags & kBlitCaseMask;
  *key = rle ? KeyedFormFor(k, cases, ncases) : k;
  return true;
}

// ---------------------------------------------------------------------------------
// What a blitter reaches, and its lasting flag changes.

Rect Blit_Reach(BlitKind kind, const Sprite* sprite, int32_t offX, int32_t offY) {
  constexpr Rect kNone{0, 0, 0, 0};
  constexpr Rect kAll{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  const int32_t fw = sprite->frameWidth, fh = sprite->frameHeight;
  if (fw <= 0 || fh <= 0) return kNone;  // every blitter draws nothing
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  int64_t w = fw, h = fh;
  switch (kind) {
    case BlitKind::Plain: break;
    case BlitKind::Zoomed:
    case BlitKind::ZoomedHQ: {
      const int64_t zoom = sprite->zoom;
      if (zoom <= 0) return kNone;
      // zoom is a factor over 1024, rounded to the nearest pixel: zoom 512 on a 33-pixel frame
      // gives (16896 + 512) >> 10 = 17.
      w = (zoom * fw + 512) >> 10;
      h = (zoom * fh + 512) >> 10;
      break;
    }
    case BlitKind::RotoZoomed: {
      RotoGeometry g;
      if (!RotoGeometryOf(sprite, offX, offY, fw, fh, &g)) return kNone;
      // A rotation without a useful bound may touch any target pixel.
      if (!g.bounded) return kAll;
      return Rect{clamp(g.left), clamp(g.top), clamp(g.right), clamp(g.bottom)};
    }
  }
  int64_t x0, y0;
  AnchorOf(sprite, offX, offY, w, h, &x0, &y0);
  // The box is computed in 64 bits and clamped to int32_t, so a far-off sprite gives edge values,
  // not wrapped ones.
  return Rect{clamp(x0), clamp(y0), clamp(x0 + w), clamp(y0 + h)};
}

void Blit_SettleFlags(BlitKind kind, Sprite* sprite) {
  const Image* image = Sprite_Image(sprite);
  if (!image) return;
  if (Image_IsRunLength(image)) {
    // Only the plain blitter hands run-length images to the run-length blitter.
    if (kind == BlitKind::Plain && image->pixels && image->rowOffsets && RunLengthImage_AlphaTable(image))
      sprite->flags |= ALPHA_PIXEL;
    return;
  }
  // Every kind drops ALPHA_PIXEL for a plain image without an alpha map, as BlitPlain and
  // ZoomSource do when drawing.
  if (!image->alphaMap) sprite->flags &= ~ALPHA_PIXEL;
}

// ---------------------------------------------------------------------------------
// BlitPlain.

void BlitPlain(SpriteLayer* layer, BlitTarget* target, Sprite* sprite, const BlitClip* clip) {
  Image* image = Sprite_Image(sprite);
  if (!image) return;
  if (Image_IsRunLength(image)) {
    BlitRunLength(layer, target, sprite, clip);
    return;
  }
  if (!image->alphaMap) sprite->flags &= ~ALPHA_PIXEL;
  Frame f;
  if (!FrameOf(sprite, image->pixels, image->alphaMap, image->width, image->height, &f)) return;
  Visible v;
  if (!VisibleRect(sprite, clip, f.w, f.h, &v)) return;
  uint32_t flags = sprite->flags;
  const uint32_t a = SpriteWeight(sprite);
  if (flags & ALPHA_LAYER) {
    if (a == 0) return;
    // A weight of 0 draws nothing. A weight of 32 drops ALPHA_LAYER, which picks a case without
    // the blend but gives the same pixels, since a blend at weight 32 returns the source.
    if (a == 32) flags &= ~ALPHA_LAYER;
  }
  // Resolved on each call from what lies under the visible rectangle now, so one sprite can
  // lighten in one frame and darken in the next.
  if (flags & BLT_DYNAMIC) flags = ResolveDynamic(target, v, flags);
  // The flag changes above live in the local word only: the sprite keeps its own.
  const RowsFn rows = Rows_For(flags & kBlitCaseMask);
  if (!rows) return;
  // Offset of the first visible pixel in the frame: rows and columns clipped off at the top and
  // left are skipped in both pixels and alpha levels.
  const size_t off = static_cast<size_t>(v.top - v.y0) * f.pitch + static_cast<size_t>(v.left - v.x0);
  RowJob j;
  // Rows step by stride in bytes, so the destination is handed over as a byte pointer.
  j.d = reinterpret_cast<uint8_t*>(Row(target, v.top) + v.left);
  j.dStride = target->stride;
  j.s = f.px + off;
  j.sPitch = f.pitch;
  j.m = f.am ? f.am + off : nullptr;
  j.w = v.right - v.left;
  j.h = v.bottom - v.top;
  j.a = a;
  rows(j);
}

// ---------------------------------------------------------------------------------
// BlitZoomed and BlitZoomedHQ.

namespace {

struct ZoomArgs {
  const BlitTarget* t;
  Visible v;
  Frame f;
  int64_t step;  // source pixels per target pixel x 1024
  uint32_t a;
};

// Source columns follow the sprite's own left edge (x - x0), so a sprite redrawn in
// pieces shows no seam where the pieces meet. Each source row is gathered once into a
// zoomed row (with its alpha levels), which the case's row loop then draws into every
// target row that shows it.
void ZoomDraw(const ZoomArgs& p, RowsFn rows, bool alpha) {
  thread_local std::vector<int32_t> cols;
  thread_local std::vector<uint16_t> line;
  thread_local std::vector<uint8_t> lineAlpha;
  const int32_t w = p.v.right - p.v.left;
  const size_t n = static_cast<size_t>(w);
  // The thread-local buffers only grow, are reused between calls, and give each thread its own.
  if (cols.size() < n) cols.resize(n);
  if (line.size() < n) line.resize(n);
  if (alpha && lineAlpha.size() < n) lineAlpha.resize(n);
  int64_t acc = (p.v.left - p.v.x0) * p.step;
  // Source columns are computed once and reused for every row; acc starts at the clipped-off width
  // times the step.
  for (size_t x = 0; x < n; ++x, acc += p.step) cols[x] = static_cast<int32_t>(acc >> 10);
  RowJob j;
  j.dStride = p.t->stride;
  j.s = line.data();
  j.sPitch = 0;
  j.m = alpha ? lineAlpha.data() : nullptr;
  j.w = w;
  j.a = p.a;
  int64_t rowAcc = (p.v.top - p.v.y0) * p.step;
  for (int32_t y = p.v.top; y < p.v.bottom;) {
    const int64_t r = rowAcc >> 10;
    int32_t y2 = y + 1;
    rowAcc += p.step;
    // Consecutive target rows that map to one source row share a single row job of height y2 - y,
    // and with sPitch 0 the row loop redraws the same gathered line. Example: step 512 maps rows
    // to source rows 0, 0, 1, 1, …, two target rows per job.
    while (y2 < p.v.bottom && (rowAcc >> 10) == r) {
      ++y2;
      rowAcc += p.step;
    }
    const uint16_t* src = p.f.px + static_cast<size_t>(r) * p.f.pitch;
    const int32_t* c = cols.data();
    uint16_t* out = line.data();
    for (size_t x = 0; x < n; ++x) out[x] = src[c[x]];
    if (alpha) {
      const uint8_t* am = p.f.am + static_cast<size_t>(r) * p.f.pitch;
      uint8_t* aout = lineAlpha.data();
      for (size_t x = 0; x < n; ++x) aout[x] = am[c[x]];
    }
    j.d = reinterpret_cast<uint8_t*>(Row(p.t, y) + p.v.left);
    j.h = y2 - y;
    rows(j);
    y = y2;
  }
}

// The 2 x 2 mean of four RGB565 samples: blue rounded to nearest, red and green down.
inline uint16_t Mean4(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) {
  // Example: blues 1, 2, 2, 2 give (7 + 2) >> 2 = 2.
  uint32_t b = ((p0 & 0x1F) + (p1 & 0x1F) + (p2 & 0x1F) + (p3 & 0x1F) + 2) >> 2;
  uint32_t r = (((p0 & 0xF800) + (p1 & 0xF800) + (p2 & 0xF800) + (p3 & 0xF800) + 2) >> 2) & 0xF800;
  uint32_t g = (((p0 & 0x7E0) + (p1 & 0x7E0) + (p2 & 0x7E0) + (p3 & 0x7E0) + 3) >> 2) & 0x7E0;
  return static_cast<uint16_t>(r | g | b);
}

// The second row and column never leave the frame: they stop at its last row and column.
template <uint32_t C>
void ZoomHQLoop(const ZoomArgs& p) {
  constexpr bool key = (C & 0x10u) != 0;
  // The key bit is split off and tested here on the first sample, so Op<R> takes the mean without
  // testing the key colour again.
  constexpr uint32_t R = C & ~0x10u;
  const int32_t w = p.v.right - p.v.left;
  const int64_t colStart = (p.v.left - p.v.x0) * p.step;
  const int64_t half = p.step / 2;
  // At zoom 512 (step 2048) both rowSkip and half reach one source pixel further. At zoom 1024 or
  // more rowSkip is 0, so both rows are the same row.
  const int64_t rowSkip = p.step >> 11;
  const int64_t lastCol = p.f.w - 1;
  int64_t rowAcc = (p.v.top - p.v.y0) * p.step;
  for (int32_t y = p.v.top; y < p.v.bottom; ++y, rowAcc += p.step) {
    const int64_t r = rowAcc >> 10;
    const int64_t r2 = std::min<int64_t>(r + rowSkip, p.f.h - 1);
    const uint16_t* s0 = p.f.px + static_cast<size_t>(r) * p.f.pitch;
    const uint16_t* s1 = p.f.px + static_cast<size_t>(r2) * p.f.pitch;
    const uint8_t* m0 = (C & 2u) ? p.f.am + static_cast<size_t>(r) * p.f.pitch : nullptr;
    const uint8_t* m1 = (C & 2u) ? p.f.am + static_cast<size_t>(r2) * p.f.pitch : nullptr;
    uint16_t* d = Row(p.t, y) + p.v.left;
    int64_t acc = colStart;
    for (int32_t x = 0; x < w; ++x, acc += p.step) {
      const int64_t a = acc >> 10;
      const int64_t b = std::min<int64_t>((acc + half) >> 10, lastCol);
      const uint16_t p0 = s0[a], p1 = s1[b], p2 = s0[b], p3 = s1[a];
      if constexpr (key) {
        if (p0 == K) continue;
      }
      // If any of the other three samples is the key colour, the first is drawn unmixed, so the
      // key colour never mixes into an edge pixel.
      uint16_t colour = (p1 == K || p2 == K || p3 == K) ? p0 : Mean4(p0, p1, p2, p3);
      uint32_t m = 0;
      // The alpha levels of the same four samples are averaged, rounded to nearest.
      if constexpr ((C & 2u) != 0) m = (static_cast<uint32_t>(m0[a]) + m1[b] + m0[b] + m1[a] + 2) >> 2;
      Op<R>(d + x, colour, m, p.a);
    }
  }
}

bool ZoomSetup(Sprite* sprite, const BlitClip* clip, const uint32_t* cases, int ncases, ZoomArgs* p,
               uint32_t* key) {
  if (!ZoomSource(sprite, cases, ncases, &p->f, key)) return false;
  const int64_t zoom = sprite->zoom;
  if (zoom <= 0) return false;  // a zero zoom has no size
  const int64_t zw = (zoom * p->f.w + 512) >> 10;
  const int64_t zh = (zoom * p->f.h + 512) >> 10;
  if (!VisibleRect(sprite, clip, zw, zh, &p->v)) return false;
  // zoom is positive here, so the division is defined: zoom 1024 gives step 1024, one source pixel
  // per target pixel, and zoom 2048 gives 512.
  p->step = 0x100000 / zoom;
  p->a = SpriteWeight(sprite);
  return true;
}

// The case keys each zoom blitter draws. They also limit KeyedFormFor to TRANS_COLOR forms listed
// here.
constexpr uint32_t kZoomedCases[] = {0, 1, 2, 3, 16, 17, 4096, 4097, 4112, 4113, 8195};
constexpr uint32_t kZoomedHQCases[] = {0, 1, 2, 16, 17, 18, 19};

}  // namespace

void BlitZoomed(SpriteLayer*, BlitTarget* target, Sprite* sprite, const BlitClip* clip) {
  ZoomArgs p;
  uint32_t key = 0;
  if (!ZoomSetup(sprite, clip, kZoomedCases, static_cast<int>(std::size(kZoomedCases)), &p, &key)) return;
  p.t = target;
  bool listed = false;
  for (uint32_t c : kZoomedCases) listed |= c == key;
  // Keys not in the list draw nothing, whatever Rows_For offers for them.
  if (!listed) return;
  const RowsFn rows = Rows_For(key);
  // The alpha line is gathered only for keys that carry ALPHA_PIXEL.
  if (rows) ZoomDraw(p, rows, (key & ALPHA_PIXEL) != 0);
}

void BlitZoomedHQ(SpriteLayer*, BlitTarget* target, Sprite* sprite, const BlitClip* clip) {
  ZoomArgs p;
  uint32_t key = 0;
  if (!ZoomSetup(sprite, clip, kZoomedHQCases, static_cast<int>(std::size(kZoomedHQCases)), &p, &key)) return;
  p.t = target;
  // Each listed key has its own ZoomHQLoop instance; any other key falls to default and draws
  // nothing.
  switch (key) {
#define HQ_CASE(c) \
  case c: ZoomHQLoop<c>(p); break;
    HQ_CASE(0) HQ_CASE(1) HQ_CASE(2) HQ_CASE(16) HQ_CASE(17) HQ_CASE(18) HQ_CASE(19)
#undef HQ_CASE
    default: break;
  }
}

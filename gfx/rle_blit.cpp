// The run-length blitter: draws run-length palette images straight from their packed
// codes (colour runs by a tight loop, transparent runs by moving the target pointer).
#include <algorithm>

#include "gfx/blit.h"
#include "gfx/blit_internal.h"
#include "gfx/blit_rows.h"

using namespace blit;

namespace {

struct RleArgs {
  const BlitTarget* t;
  const Image* image;
  Visible v;
  int32_t firstRow;  // stored row of the frame's top row
  uint32_t a;
};

// One pixel of palette entry `index` onto d.
template <uint32_t C>
inline void RlePixel(uint16_t* d, uint16_t s, uint32_t pa, uint32_t a) {
  if constexpr (C == 0) {
    *d = s;
  } else if constexpr (C == 1 || C == 2 || C == 3) {
    uint32_t t = C == 1 ? a : C == 2 ? pa : (pa * a) >> 5;
    *d = t == 32 ? s : Px_Blend(*d, s, t);
  } else if constexpr (C == 4096) {
    if (s != 0) *d = Px_Add(*d, s);
  } else {
    if (s != 0) *d = Px_Sub(*d, s);
  }
}

// Runs at least this long go to the span loops; shorter ones are drawn here.
constexpr int64_t kSpanRun = 8;

template <uint32_t C>
void RleLoop(const RleArgs& p) {
  constexpr bool blend = C == 1 || C == 2 || C == 3;
  const SpanFn fill = Spans_For(kSpanFill);
  const SpanFn span = Spans_For(C == 0 ? kSpanFill : blend ? kSpanBlend : C == 4096 ? kSpanAdd : kSpanSub);
  const uint16_t* palette = RunLengthImage_Palette(p.image);
  const uint8_t* alphaTable = RunLengthImage_AlphaTable(p.image);
  const int64_t left = p.v.left, right = p.v.right;
  for (int32_t y = p.v.top; y < p.v.bottom; ++y) {
    const int32_t stored = p.firstRow + (y - static_cast<int32_t>(p.v.y0));
    uint32_t len = 0;
    const uint8_t* codes = RunLengthImage_Row(p.image, stored, &len);
    uint16_t* row = Row(p.t, y);
    int64_t col = p.v.x0;  // target column of the next code's first pixel
    uint32_t i = 0;
    while (i < len && col < right) {
      const RunLengthRun run = RunLengthImage_NextRun(codes, &i);
      if (run.index >= 0) {
        const int64_t from = std::max(col, left), to = std::min<int64_t>(col + run.count, right);
        if (from < to) {
          const uint16_t s = palette[run.index];
          const uint32_t pa = alphaTable ? alphaTable[run.index] : 32u;
          uint16_t* d = row + from;
          const int64_t n = to - from;
          if (n < kSpanRun) {
            for (int64_t k = 0; k < n; ++k) RlePixel<C>(d + k, s, pa, p.a);
          } else if constexpr (blend) {
            const uint32_t t = C == 1 ? p.a : C == 2 ? pa : (pa * p.a) >> 5;
            if (t == 32) fill(d, s, static_cast<int32_t>(n), 32);
            else span(d, s, static_cast<int32_t>(n), t);
          } else if (C == 0 || s != 0) {
            span(d, s, static_cast<int32_t>(n), 32);
          }
        }
      }
      col += run.count;
    }
  }
}

}  // namespace

void BlitRunLength(SpriteLayer*, BlitTarget* target, Sprite* sprite, const BlitClip* clip) {
  Image* image = Sprite_Image(sprite);
  if (!image || !Image_IsRunLength(image) || !image->pixels || !image->rowOffsets) return;
  uint32_t flags = sprite->flags;
  if (RunLengthImage_AlphaTable(image)) {
    sprite->flags |= ALPHA_PIXEL;  // stays set
    flags |= ALPHA_PIXEL;
  } else {
    flags &= ~ALPHA_PIXEL;  // for this call only
  }
  const int32_t iw = image->width;
  if (iw <= 0 || sprite->frameWidth <= 0 || sprite->frameHeight <= 0 || sprite->frameOffset < 0) return;
  const int32_t firstRow = sprite->frameOffset / iw;
  if (static_cast<int64_t>(firstRow) + sprite->frameHeight > image->height) return;
  RleArgs p;
  // The anchors look at the sprite's own flag word; only the drawing case is local.
  if (!VisibleRect(sprite, clip, sprite->frameWidth, sprite->frameHeight, &p.v)) return;
  if (flags & BLT_DYNAMIC) flags = ResolveDynamic(target, p.v, flags);
  p.t = target;
  p.image = image;
  p.firstRow = firstRow;
  p.a = SpriteWeight(sprite);
  // A row never draws past the frame's width (the visible rectangle ends there).
  switch (flags & kBlitCaseMask) {
    case 0:
    case 16: RleLoop<0>(p); break;
    case 1:
    case 17: RleLoop<1>(p); break;
    case 2:
    case 18: RleLoop<2>(p); break;
    case 3: RleLoop<3>(p); break;
    case 4096: RleLoop<4096>(p); break;
    case 8192: RleLoop<8192>(p); break;
    default: break;
  }
}

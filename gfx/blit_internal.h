// Pieces the blitters share: the source frame, the visible rectangle, the per-case
// pixel rule and the dynamic lighten/darken choice.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gfx/blit.h"
#include "gfx/image.h"
#include "gfx/sprite.h"

namespace blit {

constexpr uint16_t K = 0xF81F;

// The current frame of a sprite in plain pixels.
struct Frame {
  const uint16_t* px = nullptr;  // first pixel of the frame
  const uint8_t* am = nullptr;   // alpha levels, same layout, or null
  int32_t pitch = 0;             // pixels from one row to the next
  int32_t w = 0, h = 0;
};

// The sprite's frame over `pixels`/`alpha` (an image of iw x ih); false when the frame
// does not lie inside the image.
inline bool FrameOf(const Sprite* s, const uint16_t* pixels, const uint8_t* alpha, int32_t iw, int32_t ih,
                    Frame* f) {
  if (!pixels || s->frameWidth <= 0 || s->frameHeight <= 0 || iw <= 0 || ih <= 0) return false;
  if (s->frameWidth > iw || s->frameOffset < 0) return false;
  int64_t end = static_cast<int64_t>(s->frameOffset) + static_cast<int64_t>(s->frameHeight - 1) * iw + s->frameWidth;
  if (end > static_cast<int64_t>(iw) * ih) return false;
  f->px = pixels + s->frameOffset;
  f->am = alpha ? alpha + s->frameOffset : nullptr;
  f->pitch = iw;
  f->w = s->frameWidth;
  f->h = s->frameHeight;
  return true;
}

// The visible rectangle of a w x h picture anchored at the sprite's position by its
// GRAB bits; x0, y0 receive the picture's top-left corner. False when it is empty.
struct Visible {
  int64_t x0, y0;
  int32_t left, top, right, bottom;
};
// The top-left corner of a w x h picture anchored at the sprite's position by its GRAB
// bits, in target coordinates.
inline void AnchorOf(const Sprite* s, int32_t offX, int32_t offY, int64_t w, int64_t h, int64_t* px0, int64_t* py0) {
  int64_t x0 = static_cast<int64_t>(s->x) - offX;
  int64_t y0 = static_cast<int64_t>(s->y) - offY;
  switch (s->flags & 0x6000000u) {
    case 0x2000000u: x0 -= w; break;
    case 0x4000000u: x0 -= w / 2; break;
    default: break;
  }
  switch (s->flags & 0x9000000u) {
    case 0x1000000u: y0 -= h; break;
    case 0x8000000u: y0 -= h / 2; break;
    default: break;
  }
  *px0 = x0;
  *py0 = y0;
}

inline bool VisibleRect(const Sprite* s, const BlitClip* c, int64_t w, int64_t h, Visible* v) {
  int64_t x0, y0;
  AnchorOf(s, c->offX, c->offY, w, h, &x0, &y0);
  int64_t left = std::max<int64_t>(x0, c->left), top = std::max<int64_t>(y0, c->top);
  int64_t right = std::min<int64_t>(x0 + w, c->right), bottom = std::min<int64_t>(y0 + h, c->bottom);
  if (right <= left || bottom <= top) return false;
  v->x0 = x0;
  v->y0 = y0;
  v->left = static_cast<int32_t>(left);
  v->top = static_cast<int32_t>(top);
  v->right = static_cast<int32_t>(right);
  v->bottom = static_cast<int32_t>(bottom);
  return true;
}

inline uint16_t* Row(const BlitTarget* t, int32_t y) {
  return reinterpret_cast<uint16_t*>(t->pixels + static_cast<intptr_t>(y) * t->stride);
}

// The sprite's alpha as a weight (values above 32 weigh as 32).
inline uint32_t SpriteWeight(const Sprite* s) { return std::min<uint32_t>(s->alpha, 32u); }

// BLT_DYNAMIC becomes BLT_LIGHTEN over a dark area (mean channel below 128), else
// BLT_DARKEN; the result is the flag word to draw with.
uint32_t ResolveDynamic(const BlitTarget* t, Visible v, uint32_t flags);

// The pixel rule of one case: s the source pixel, m its alpha level (0..32; more
// weighs as 32), a the sprite's alpha (0..32).
template <uint32_t C>
inline void Op(uint16_t* d, uint16_t s, uint32_t m, uint32_t a) {
  constexpr bool key = (C & 0x10u) != 0;
  constexpr bool semi = (C & 0x4u) != 0;
  constexpr bool al = (C & 0x1u) != 0;
  constexpr bool ap = (C & 0x2u) != 0;
  constexpr bool lighten = (C & 0x1000u) != 0;
  constexpr bool darken = (C & 0x2000u) != 0;
  if constexpr (key && !semi && !al && !ap && !lighten && !darken) {
    // A mask, not a branch: key runs cost no mispredictions.
    const uint16_t keep = static_cast<uint16_t>(-static_cast<int32_t>(s == K));
    *d = static_cast<uint16_t>((*d & keep) | (s & ~keep));
    return;
  } else if constexpr (key) {
    if (s == K) return;
  }
  if constexpr (semi) {
    *d = Px_Semi(*d, s);
    return;
  } else {
    if constexpr (ap) m = std::min(m, 32u);  // levels above 32 weigh as 32
    uint32_t w = 32;
    if constexpr (al && ap) w = (m * a) >> 5;
    else if constexpr (al) w = a;
    else if constexpr (ap) w = m;
    if constexpr (lighten || darken) {
      uint16_t sp = s;
      if constexpr (al || ap) sp = Px_Weigh(s, w);
      if (sp == 0) return;
      if constexpr (lighten) *d = Px_Add(*d, sp);
      else *d = Px_Sub(*d, sp);
    } else if constexpr (al || ap) {
      *d = Px_Blend(*d, s, w);
    } else {
      *d = s;
    }
  }
}

// Run-length images seen by the zoom and rotation blitters: their decoded pixels hold
// the key colour where transparent, so a case gains its TRANS_COLOR form when the
// blitter has one (the alpha cases already leave transparent pixels alone: level 0).
inline uint32_t KeyedFormFor(uint32_t key, const uint32_t* cases, int n) {
  uint32_t k2 = key | 0x10u;
  for (int i = 0; i < n; ++i)
    if (cases[i] == k2) return k2;
  return key;
}

// The box of target pixels a turned sprite can reach (before the clip), from the
// rotozoom blitter's own constants; false when it reaches none.
struct RotoGeometry {
  int64_t x0, y0;          // centre in target coordinates
  int64_t ax, ay, bx, by;  // 16.16 source steps per target column and row
  bool bounded;            // the box below holds (false: no useful bound)
  int64_t top, left, right, bottom;
};
bool RotoGeometryOf(const Sprite* sprite, int32_t offX, int32_t offY, int32_t fw, int32_t fh, RotoGeometry* g);

// The source of a zoom or rotation blit: plain pixels (decoded for run-length images),
// with ALPHA_PIXEL dropped for good when a plain image has no alpha map; *key is the
// case to draw. False when there is nothing to draw from.
bool ZoomSource(Sprite* sprite, const uint32_t* cases, int ncases, Frame* f, uint32_t* key);

}  // namespace blit

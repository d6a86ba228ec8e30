// A sprite layer drawn into many rectangles at once: one pass over its sprites.
#include "gfx/spritelayer_draw.h"

#include <algorithm>
#include <vector>

#include "gfx/blit.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"

namespace {

void BlitWith(BlitKind kind, SpriteLayer* layer, BlitTarget* target, Sprite* sprite, const BlitClip* clip) {
  switch (kind) {
    case BlitKind::Plain: BlitPlain(layer, target, sprite, clip); break;
    case BlitKind::Zoomed: BlitZoomed(layer, target, sprite, clip); break;
    case BlitKind::ZoomedHQ: BlitZoomedHQ(layer, target, sprite, clip); break;
    case BlitKind::RotoZoomed: BlitRotoZoomed(layer, target, sprite, clip); break;
  }
}

}  // namespace

// Rectangles that do not overlap see the sprites in the same order whether the loop
// runs over rectangles or over sprites, and a blitter touches nothing outside its clip:
// so each sprite is drawn into the rectangles it reaches, found by their rows.
void SpriteLayer_DrawRects(SpriteLayer* layer, BlitTarget* target, const Rect* rects, int32_t count) {
  // The rectangles cut to the layer, and their bands: runs of rectangles with one top
  // and bottom, left to right. Bands come top to bottom.
  struct Band {
    int32_t top, bottom;
    size_t begin, end;
  };
  thread_local std::vector<BlitClip> clips;
  thread_local std::vector<Band> bands;
  clips.clear();
  bands.clear();
  const int32_t offX = layer->scrollX - layer->x, offY = layer->scrollY - layer->y;
  bool banded = true;  // false: rectangles out of that order, each one tried in turn
  for (int32_t i = 0; i < count; ++i) {
    BlitClip c;
    c.offX = offX;
    c.offY = offY;
    c.top = std::max(layer->y, rects[i].top);
    c.left = std::max(layer->x, rects[i].left);
    c.right = std::min(layer->x + layer->w, rects[i].right);
    c.bottom = std::min(layer->y + layer->h, rects[i].bottom);
    if (c.right <= c.left || c.bottom <= c.top) continue;
    if (!bands.empty() && bands.back().top == c.top && bands.back().bottom == c.bottom) {
      if (c.left < clips.back().right) banded = false;
      ++bands.back().end;
    } else {
      if (!bands.empty() && c.top < bands.back().bottom) banded = false;
      bands.push_back(Band{c.top, c.bottom, clips.size(), clips.size() + 1});
    }
    clips.push_back(c);
  }
  if (clips.empty()) return;
  constexpr uint32_t kGrabBits = 0xF000000;
  constexpr size_t kDirect = 2;
  const int32_t n = layer->sprites.count();
  for (int32_t i = 0; i < n; ++i) {
    Sprite* s = layer->sprites[i];
    const uint32_t f = s->flags;
    if (f & INVISIBLE) continue;
    if ((f & ALPHA_LAYER) && s->alpha == 0) continue;
    // The blitter Draw picks.
    BlitKind kind = BlitKind::Plain;
    bool centre = false;
    if ((f & (RZ_ZOOMED | RZ_HQZOOMED)) && s->zoom == 1024) {
      kind = BlitKind::Plain;
    } else if ((f & RZ_ROTOZOOMED) && s->zoom == 1024 && s->rotation == 0) {
      kind = BlitKind::Plain;
      centre = true;
    } else {
      switch (f & RZ_MASK) {
        case 0: kind = BlitKind::Plain; break;
        case RZ_ZOOMED: kind = BlitKind::Zoomed; break;
        case RZ_ROTOZOOMED: kind = BlitKind::RotoZoomed; break;
        case RZ_HQZOOMED: kind = BlitKind::ZoomedHQ; break;
        default: continue;
      }
    }
    if (centre) s->flags = (f & ~kGrabBits) | GRAB_CENTER;
    if (clips.size() <= kDirect) {
      // Few rectangles: the blitter's own first test is as quick as finding them.
      for (const BlitClip& c : clips) BlitWith(kind, layer, target, s, &c);
      if (centre) s->flags = (s->flags & ~kGrabBits) | (f & kGrabBits);
      continue;
    }
    const Rect reach = Blit_Reach(kind, s, offX, offY);
    bool drawn = false;
    auto meets = [&](const BlitClip& c) {
      return c.left < reach.right && reach.left < c.right && c.top < reach.bottom && reach.top < c.bottom;
    };
    if (reach.right > reach.left && reach.bottom > reach.top) {
      if (banded) {
        auto band = std::partition_point(bands.begin(), bands.end(), [&](const Band& b) { return b.bottom <= reach.top; });
        for (; band != bands.end() && band->top < reach.bottom; ++band) {
          auto c = std::partition_point(clips.begin() + static_cast<ptrdiff_t>(band->begin),
                                        clips.begin() + static_cast<ptrdiff_t>(band->end),
                                        [&](const BlitClip& k) { return k.right <= reach.left; });
          for (; c != clips.begin() + static_cast<ptrdiff_t>(band->end) && c->left < reach.right; ++c) {
            BlitWith(kind, layer, target, s, &*c);
            drawn = true;
          }
        }
      } else {
        for (const BlitClip& c : clips) {
          if (!meets(c)) continue;
          BlitWith(kind, layer, target, s, &c);
          drawn = true;
        }
      }
    }
    // Every call makes the blitter's lasting flag changes, drawn or not.
    if (!drawn) Blit_SettleFlags(kind, s);
    if (centre) s->flags = (s->flags & ~kGrabBits) | (f & kGrabBits);
  }
}


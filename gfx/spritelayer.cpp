// Sprite layers and sprite groups.
#include "gfx/spritelayer.h"

#include <algorithm>
#include <cstdlib>

#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "platform/services.h"

namespace {

// The sprite's rectangle on the scene.
Rect SpriteRect(const SpriteLayer* layer, const Sprite* sprite) {
  Rect r;
  // The origin is the scroll minus the layer position. Example: a sprite at x 100 with scrollX 30
  // and layer x 10 has origin 20, so its left edge is 80 in scene coordinates.
  Sprite_GetBounds(sprite, &r, layer->scrollX - layer->x, layer->scrollY - layer->y);
  return r;
}

void MarkSprite(SpriteLayer* layer, Sprite* sprite) {
  // Skipped without a scene, or while the whole layer is already invalid, since that redraws
  // everything.
  if (layer->scene && !layer->wholeInvalid) Scene_AddDirty(layer->scene, SpriteRect(layer, sprite));
}

void Place(SpriteLayer* layer, Sprite* sprite, int32_t x, int32_t y, int32_t z, int32_t frame, uint32_t setFlags,
           uint32_t clearFlags) {
  sprite->x = x;
  sprite->y = y;
  sprite->z = z;
  // Frame 0 means keep the current frame, so frame 0 cannot be selected through here.
  if (frame != 0) Sprite_SetFrame(sprite, frame);
  sprite->layer = layer;
  // Set bits are applied before clear bits, so a bit present in both masks ends up cleared.
  sprite->flags = (sprite->flags | setFlags) & ~clearFlags;
  ZList_Insert(&layer->sprites, sprite, static_cast<uint32_t>(z));
}

bool Owns(const SpriteLayer* layer, const Sprite* sprite) { return sprite && sprite->layer == layer; }

// Draws one sprite with the blitter of its RZ kind (no zoom-1024 substitutions).
void BlitByKind(SpriteLayer* layer, BlitTarget* target, Sprite* sprite, const BlitClip* clip) {
  switch (sprite->flags & RZ_MASK) {
    case 0: BlitPlain(layer, target, sprite, clip); break;
    case RZ_ZOOMED: BlitZoomed(layer, target, sprite, clip); break;
    case RZ_ROTOZOOMED: BlitRotoZoomed(layer, target, sprite, clip); break;
    default: break;
  }
}

// A target over the top of a sprite's image, clipped to the image and to `want`.
bool ImageTarget(Sprite* dest, Rect want, BlitTarget* t, BlitClip* clip) {
  Image* image = dest ? Sprite_Image(dest) : nullptr;
  // Only an uncompressed picture with pixels and a positive size can be drawn into.
  if (!image || Image_IsRunLength(image) || !image->pixels || image->width <= 0 || image->height <= 0) return false;
  *t = BlitTarget_ForBuffer(image->pixels, image->width, image->height);
  // A zero offset means sprite positions are used directly as pixel coordinates of the destination
  // image.
  clip->offX = 0;
  clip->offY = 0;
  clip->left = std::max(want.left, 0);
  clip->top = std::max(want.top, 0);
  clip->right = std::min(want.right, image->width);
  clip->bottom = std::min(want.bottom, image->height);
  // Example: want {-5, 0, 40, 30} on a 32x16 image clips to {0, 0, 32, 16}. An empty intersection
  // returns false and nothing is drawn.
  return clip->right > clip->left && clip->bottom > clip->top;
}

}  // namespace

// ---------------------------------------------------------------------------------

SpriteLayer::SpriteLayer() { SpriteLayer_Init(this); }

SpriteLayer::~SpriteLayer() {
  ZList_DeleteAll(&sprites);
  sprites.pairs.Free();
}

void SpriteLayer_Init(SpriteLayer* layer) {
  // Default behaviour: scrolling invalidates the layer, and the layer follows the scene's size and
  // scroll.
  layer->flags = LAYER_SCROLL_INVALIDATES | LAYER_SCENE_SIZE | LAYER_SCENE_SCROLL;
  layer->visibility |= 1;
  layer->sprites.owned = 1;
  layer->alpha = 32;
}

Sprite* SpriteLayer_AddSprite(SpriteLayer* layer, const char16_t* sprName, int32_t x, int32_t y, int32_t z,
                              int32_t frame, uint32_t setFlags, uint32_t clearFlags) {
  Sprite* sprite = new Sprite();
  Sprite_Load(sprite, sprName, true);
  // Marking is deferred to the next CollectDirty rather than done here, because the rectangle is
  // only final once Place has positioned the sprite.
  sprite->dirty = 1;
  Place(layer, sprite, x, y, z, frame, setFlags, clearFlags);
  return sprite;
}

Sprite* SpriteLayer_AddBitmap(SpriteLayer* layer, const char16_t* imageName, int32_t x, int32_t y, int32_t z) {
  Sprite* sprite = new Sprite();
  Sprite_LoadBitmapAt(sprite, imageName, x, y, z, 0, true);
  sprite->dirty = 1;
  Image* image = Sprite_Image(sprite);
  // A picture with an alpha map gets per-pixel alpha on both the sprite and its definition.
  if (image && image->alphaMap) {
    sprite->flags |= ALPHA_PIXEL;
    sprite->def->defFlags |= ALPHA_PIXEL;
  }
  Place(layer, sprite, x, y, z, 0, 0, 0);
  return sprite;
}

Sprite* SpriteLayer_AddCopy(SpriteLayer* layer, const Sprite* src, int32_t x, int32_t y, int32_t z, int32_t frame,
                            uint32_t setFlags, uint32_t clearFlags) {
  Sprite* sprite = new Sprite();
  Sprite_CopyFrom(sprite, src);
  sprite->dirty = 1;
  Place(layer, sprite, x, y, z, frame, setFlags, clearFlags);
  return sprite;
}

void SpriteLayer_Attach(SpriteLayer* layer, Sprite* sprite, int32_t x, int32_t y, int32_t z, int32_t frame,
                        uint32_t setFlags, uint32_t clearFlags) {
  if (!sprite) return;
  // Taken out of its previous layer first, because a sprite may be in only one layer's list at a
  // time.
  if (sprite->layer) SpriteLayer_Detach(sprite->layer, sprite);  // one list holds a sprite at a time
  Place(layer, sprite, x, y, z, 0, setFlags, clearFlags);
  if (frame != 0) Sprite_SetFrame(sprite, frame);
  // Unlike the Add functions, the rectangle is marked at once rather than deferred through the
  // dirty flag.
  MarkSprite(layer, sprite);
}

int SpriteLayer_Remove(SpriteLayer* layer, Sprite* sprite) {
  if (!Owns(layer, sprite)) return 0;
  // Marked while still in the list so its old area gets redrawn.
  MarkSprite(layer, sprite);
  ZList_Remove(&layer->sprites, sprite);
  // Clearing the layer before deletion stops the Sprite destructor from unlinking it a second
  // time.
  sprite->layer = nullptr;
  delete sprite;
  return 1;
}

int SpriteLayer_Detach(SpriteLayer* layer, Sprite* sprite) {
  if (!Owns(layer, sprite)) return 0;
  MarkSprite(layer, sprite);
  ZList_Remove(&layer->sprites, sprite);
  // The sprite survives and becomes the caller's to delete or attach elsewhere.
  sprite->layer = nullptr;
  return 1;
}

void SpriteLayer_Clear(SpriteLayer* layer) {
  const int32_t n = layer->sprites.count();
  // Up to 19 sprites, each rectangle is marked. At 20 or more, the whole layer is invalidated at
  // once.
  if (n < 20) {
    for (int32_t i = 0; i < n; ++i) MarkSprite(layer, layer->sprites[i]);
  } else {
    layer->Invalidate();
  }
  ZList_DeleteAll(&layer->sprites);
}

void SpriteLayer_RemoveGroup(SpriteLayer* layer, SpriteGroup* group) {
  if (!group) return;
  // Walks from the end so removing record i leaves the indices still to visit unchanged.
  for (int32_t i = group->records.count - 1; i >= 0; --i) {
    Sprite* sprite = group->records.items[i].sprite;
    // Only sprites this layer holds are deleted; others belong elsewhere.
    if (sprite && !SpriteLayer_Remove(layer, sprite)) plat::DebugOutput("SpriteLayer_RemoveGroup: member not in layer\n");
    // The group drops the record without deleting the sprite, which Remove has already deleted
    // when the layer held it.
    group->records.RemoveAtNoDelete(i);
  }
  group->records.Free();
  // The group itself is freed here, so the caller must not use it afterwards.
  delete group;
}

void SpriteLayer_InvalidateSprite(SpriteLayer* layer, Sprite* sprite) { MarkSprite(layer, sprite); }

void SpriteLayer_ResortSprite(SpriteLayer* layer, Sprite* sprite, int32_t newZ) {
  // Reinserted only if it was found, so a sprite outside this list is never added to it.
  if (ZList_Remove(&layer->sprites, sprite)) ZList_Insert(&layer->sprites, sprite, static_cast<uint32_t>(newZ));
}

void SpriteLayer_Unlink(SpriteLayer* layer, Sprite* sprite) { ZList_Remove(&layer->sprites, sprite); }

void SpriteLayer_SetSpriteFrame(SpriteLayer* layer, Sprite* sprite, int32_t frame) {
  // An unchanged frame costs no redraw.
  if (frame == sprite->frame) return;
  Sprite_SetFrame(sprite, frame);
  MarkSprite(layer, sprite);
}

void SpriteLayer::CollectDirty() {
  const int32_t n = sprites.count();
  // A wholly invalid layer is redrawn in full, so pending sprite rectangles are discarded and the
  // flag is reset for the next frame.
  if (wholeInvalid) {
    wholeInvalid = 0;
    for (int32_t i = 0; i < n; ++i) sprites[i]->dirty = 0;
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    Sprite* s = sprites[i];
    if (!s->dirty) continue;
    // Each sprite still flagged dirty contributes its current rectangle once, and the flag is then
    // cleared.
    if (scene) Scene_AddDirty(scene, SpriteRect(this, s));
    s->dirty = 0;
  }
}

void SpriteLayer::Draw(BlitTarget* target) {
  BlitClip clip;
  clip.offX = scrollX - x;
  clip.offY = scrollY - y;
  // The layer's own rectangle is intersected with the target's clip. When nothing is left, no
  // sprite is drawn.
  clip.top = std::max(y, target->clip.top);
  clip.left = std::max(x, target->clip.left);
  clip.right = std::min(x + w, target->clip.right);
  clip.bottom = std::min(y + h, target->clip.bottom);
  if (clip.right <= clip.left || clip.bottom <= clip.top) return;
  const int32_t n = sprites.count();
  for (int32_t i = 0; i < n; ++i) {
    Sprite* s = sprites[i];
    const uint32_t f = s->flags;
    if (f & INVISIBLE) continue;
    // A layer-alpha sprite with alpha 0 is skipped entirely.
    if ((f & ALPHA_LAYER) && s->alpha == 0) continue;
    // A zoomed sprite at zoom 1024 (1:1) is drawn with the plain blitter instead of the zoom
    // blitters.
    if ((f & (RZ_ZOOMED | RZ_HQZOOMED)) && s->zoom == 1024) {
      BlitPlain(this, target, s, &clip);
    } else if ((f & RZ_ROTOZOOMED) && s->zoom == 1024 && s->rotation == 0) {
      // An unrotated 1:1 rotozoomed sprite is drawn plainly with GRAB_CENTER forced for that one
      // blit. Its own grab bits are then put back, so the flag word is unchanged afterwards.
      constexpr uint32_t kGrabBits = 0xF000000;
      s->flags = (f & ~kGrabBits) | GRAB_CENTER;
      BlitPlain(this, target, s, &clip);
      s->flags = (s->flags & ~kGrabBits) | (f & kGrabBits);
    } else {
      switch (f & RZ_MASK) {
        case 0: BlitPlain(this, target, s, &clip); break;
        case RZ_ZOOMED: BlitZoomed(this, target, s, &clip); break;
        case RZ_ROTOZOOMED: BlitRotoZoomed(this, target, s, &clip); break;
        case RZ_HQZOOMED: BlitZoomedHQ(this, target, s, &clip); break;
        default: break;
      }
    }
  }
}

void SpriteLayer_RenderSpriteTo(SpriteLayer* layer, Sprite* dest, Sprite* sprite) {
  BlitTarget t;
  BlitClip clip;
  // The destination's frame width and height limit the drawing to the top frame of its picture.
  if (!sprite || !ImageTarget(dest, Rect{0, 0, dest->frameWidth, dest->frameHeight}, &t, &clip)) return;
  BlitByKind(layer, &t, sprite, &clip);
}

void SpriteLayer_RenderTo(SpriteLayer* layer, Sprite* dest, int32_t x, int32_t y, int32_t w, int32_t h) {
  BlitTarget t;
  BlitClip clip;
  // The right and bottom edges are summed in 64 bits and clamped. Example: x = INT32_MAX - 1 with
  // w 10 gives a right edge of INT32_MAX.
  const int64_t r = static_cast<int64_t>(x) + w, b = static_cast<int64_t>(y) + h;
  Rect want{x, y, static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX)),
            static_cast<int32_t>(std::clamp<int64_t>(b, INT32_MIN, INT32_MAX))};
  if (!ImageTarget(dest, want, &t, &clip)) return;
  const int32_t n = layer->sprites.count();
  for (int32_t i = 0; i < n; ++i) {
    Sprite* s = layer->sprites[i];
    if (s->flags & INVISIBLE) continue;
    BlitByKind(layer, &t, s, &clip);
  }
}

void SpriteLayer_AddFlagsAll(SpriteLayer* layer, uint32_t mask) {
  for (int32_t i = 0; i < layer->sprites.count(); ++i) Sprite_AddFlags(layer->sprites[i], mask);
}

int32_t SpriteLayer_SetAlpha(SpriteLayer* layer, int32_t alpha) {
  for (int32_t i = 0; i < layer->sprites.count(); ++i) {
    Sprite* s = layer->sprites[i];
    // Only ALPHA_AUTO sprites follow the layer's alpha.
    if (s->flags & ALPHA_AUTO) Sprite_SetAlpha(s, alpha);
  }
  // The stored layer alpha keeps the low 8 bits. For example, 300 becomes 44.
  layer->alpha = alpha & 255;
  return layer->alpha;
}

int SpriteLayer_Fade(SpriteLayer* layer, int32_t delta) {
  // Clamped to 0..32. Example: 30 + 5 gives 32. The return value reports only the sprites' fade
  // results, not this change.
  layer->alpha = std::clamp(layer->alpha + delta, 0, 32);
  int changed = 0;
  for (int32_t i = 0; i < layer->sprites.count(); ++i) {
    Sprite* s = layer->sprites[i];
    if (s->flags & ALPHA_AUTO) changed |= Sprite_FadeAlpha(s, delta);
  }
  return changed;
}

void SpriteLayer_PreloadSprite(SpriteLayer*, const char16_t* sprName) {
  // Runs a non-required load so the definition goes through the loading path, and then drops the
  // temporary sprite.
  Sprite* s = new Sprite();
  Sprite_Load(s, sprName, false);
  delete s;
}

void SpriteLayer_PreloadImage(SpriteLayer*, const char16_t* imageName) {
  // Does nothing when no image cache exists.
  if (g_imageCache) ImageCache_Preload(g_imageCache, imageName, 0);
}

// ---------------------------------------------------------------------------------
// Sprite groups.

void SpriteGroup_Init(SpriteGroup* group) {
  group->records.Free();
  group->words[0] = group->words[1] = group->words[2] = 0;
  group->alpha = 32;
  group->zoom = 1024;
}

// Only the records are freed; the sprites they point to are left alone.
void SpriteGroup_Clear(SpriteGroup* group) { group->records.Free(); }

int32_t SpriteGroup_Add(SpriteGroup* group, Sprite* sprite, int32_t a, int32_t b, int32_t c, int32_t zoom) {
  return group->records.Append(SpriteGroupRecord{sprite, a, b, c, zoom});
}

void SpriteGroup_AddFlags(SpriteGroup* group, uint32_t mask) {
  for (int32_t i = 0; i < group->records.count; ++i) Sprite_AddFlags(group->records.items[i].sprite, mask);
}

void SpriteGroup_RemoveFlags(SpriteGroup* group, uint32_t mask) {
  for (int32_t i = 0; i < group->records.count; ++i) Sprite_RemoveFlags(group->records.items[i].sprite, mask);
}

void SpriteGroup_SetAlpha(SpriteGroup* group, int32_t alpha) {
  for (int32_t i = 0; i < group->records.count; ++i) Sprite_SetAlpha(group->records.items[i].sprite, alpha);
}

int SpriteGroup_Fade(SpriteGroup* group, int32_t delta) {
  int changed = 0;
  // Returns nonzero when any sprite's fade reported a change.
  for (int32_t i = 0; i < group->records.count; ++i) changed |= Sprite_FadeAlpha(group->records.items[i].sprite, delta);
  return changed;
}

namespace {

// A sprite needs SPRITE_OBSTACLE or SPRITE_HITDIAMOND to be tested at all. SPRITE_HITPIXEL alone
// does not qualify.
constexpr uint32_t kHitBits = SPRITE_OBSTACLE | SPRITE_HITDIAMOND;

// The point in the layer content coordinates of exceptSprite's layer.
void LayerPoint(const Sprite* exceptSprite, int32_t* x, int32_t* y) {
  // Without an excluded sprite, or when it has no layer, the point stays unchanged.
  if (exceptSprite && exceptSprite->layer) {
    *x -= exceptSprite->layer->x;
    *y -= exceptSprite->layer->y;
  }
}

}  // namespace

Sprite* SpriteGroup_HitTestBox(SpriteGroup* group, int32_t x, int32_t y, const Sprite* exceptSprite) {
  int32_t lx = x, ly = y;
  LayerPoint(exceptSprite, &lx, &ly);
  // Searched from the last record backwards, so later-added sprites win when several overlap the
  // point.
  for (int32_t i = group->records.count - 1; i >= 0; --i) {
    Sprite* s = group->records.items[i].sprite;
    if (!s || s == exceptSprite || !(s->flags & kHitBits)) continue;
    if (Sprite_HitTestBox(s, lx, ly, 0, 0)) return s;
  }
  return nullptr;
}

Sprite* SpriteGroup_HitTest(SpriteGroup* group, int32_t x, int32_t y, const Sprite* exceptSprite) {
  int32_t lx = x, ly = y;
  LayerPoint(exceptSprite, &lx, &ly);
  for (int32_t i = group->records.count - 1; i >= 0; --i) {
    Sprite* s = group->records.items[i].sprite;
    if (!s || s == exceptSprite || !(s->flags & kHitBits)) continue;
    // A coarse reject in 64 bits, using the point as given rather than the layer-adjusted one.
    // Example: s->x 100, frameWidth 32, x 160 gives a distance of 60, which is at least 52, so the
    // sprite is skipped.
    if (std::llabs(static_cast<int64_t>(s->x) - x) >= static_cast<int64_t>(s->frameWidth) + 20 ||
        std::llabs(static_cast<int64_t>(s->y) - y) >= static_cast<int64_t>(s->frameHeight) + 20)
      continue;
    if (s->flags & SPRITE_HITDIAMOND) {
      const int64_t hw = s->frameWidth / 2, hh = s->frameHeight / 2;
      const int64_t dx = static_cast<int64_t>(s->x) + hw - x, dy = static_cast<int64_t>(s->y) + hh - y;
      // A diamond around the frame's centre, using the Manhattan distance against half the width.
      // Example: width 40 gives hw 20, and dx 12 with dy 5 sums to 17, which hits.
      if (std::llabs(dx) + std::llabs(dy) < hw) return s;
    } else if (s->flags & SPRITE_HITPIXEL) {
      // The pixel and box tests use the layer-adjusted point, unlike the distance checks above.
      if (Sprite_HitTestPixel(s, lx, ly, 0, 0)) return s;
    } else if (Sprite_HitTestBox(s, lx, ly, 0, 0)) {
      return s;
    }
  }
  return nullptr;
}

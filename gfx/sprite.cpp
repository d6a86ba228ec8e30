// Sprites: frames, animation, geometry, bounds and hit tests.
#include "gfx/sprite.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "core/fatal.h"
#include "core/fixed.h"
#include "core/text.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"

namespace {

// Part 0 is the intro, 1 the loop and 2 the outro; any other part has no letters.
const char* PartLetters(const SpriteAnimation& a, int part) {
  switch (part) {
    case 0: return a.intro;
    case 1: return a.loop;
    case 2: return a.outro;
    default: return nullptr;
  }
}

// Frame height of a definition, never taller than its picture.
int32_t StripeHeight(const SpriteDef* def) {
  const Image* image = def->image;
  int32_t h = image ? image->height : 0;
  return std::min(def->stripes, h);
}

// Drops this sprite's reference to its definition. The pointer is cleared, so a second call
// releases nothing.
void ReleaseDef(Sprite* sprite) {
  if (sprite->def) SpriteDefCache_Release(g_spriteDefCache, sprite->def);
  sprite->def = nullptr;
}

// Frame size, frame and frame offset from the definition.
void TakeFramesFromDef(Sprite* sprite) {
  SpriteDef* def = sprite->def;
  Image* image = def->image;
  sprite->frameOffset = 0;
  sprite->frameWidth = image ? image->width : 0;
  // A definition without stripes is a single frame the size of its picture.
  if (def->stripes == 0) {
    sprite->frame = 0;
    sprite->frameHeight = image ? image->height : 0;
  } else {
    sprite->frameHeight = StripeHeight(def);
    // frame is set to -1 first so that Sprite_SetFrame does not skip defFrame as unchanged; a
    // defFrame of -1 picks a random frame.
    sprite->frame = -1;
    Sprite_SetFrame(sprite, def->defFrame);
  }
}

// Starts whatever is queued. A queue of -1 stops the animation; -2 sets animation to -2, which the
// next tick turns into -1.
void SwitchToQueued(Sprite* s) {
  s->animation = s->queued;
  s->countdown = s->queuedDelay;
  s->letter = 0;
  s->part = 0;
  s->queued = -1;
}

}  // namespace

Sprite::Sprite() { Sprite_Init(this); }

Sprite::~Sprite() {
  // Unlinks the sprite from its layer before the definition reference is released.
  if (layer) SpriteLayer_Unlink(layer, this);
  layer = nullptr;
  ReleaseDef(this);
}

Image* Sprite_Image(const Sprite* sprite) { return sprite->def ? sprite->def->image : nullptr; }

void Sprite_Init(Sprite* sprite) {
  // def is cleared first, so the reset below takes its no-definition defaults.
  sprite->def = nullptr;
  sprite->layer = nullptr;
  sprite->dirty = 0;
  Sprite_ResetFromDefinition(sprite);
}

void Sprite_ResetFromDefinition(Sprite* sprite) {
  sprite->frameOffset = 0;
  SpriteDef* def = sprite->def;
  // Without a definition, frameWidth and frameHeight keep their current values.
  if (!def) {
    sprite->flags = 0;
    sprite->alpha = 32;
    sprite->zoom = 1024;
    sprite->rotation = 0;
    sprite->frame = 0;
  } else {
    sprite->alpha = def->defAlpha;
    sprite->rotation = def->defRotation;
    sprite->flags = def->defFlags;
    sprite->zoom = def->defZoom;
    TakeFramesFromDef(sprite);
  }
  // Position, animation and queue are reset in both cases.
  sprite->x = sprite->y = sprite->z = 0;
  sprite->animation = -1;
  sprite->queued = -1;
  sprite->countdown = 0;
}

int Sprite_Load(Sprite* sprite, const char16_t* sprName, bool required) {
  // The old reference is released before the lookup. The new definition's defaults replace the
  // visual state, while the position stays.
  ReleaseDef(sprite);
  sprite->def = SpriteDefCache_Get(g_spriteDefCache, sprName, 0, required);
  if (!sprite->def) return 0;
  SpriteDef* def = sprite->def;
  sprite->alpha = def->defAlpha;
  sprite->rotation = def->defRotation;
  sprite->flags = def->defFlags;
  sprite->zoom = def->defZoom;
  // A running animation of the old definition does not carry over to one that lacks it.
  if (sprite->animation >= def->animations.count) sprite->animation = -1;
  if (sprite->queued >= def->animations.count) sprite->queued = -1;
  TakeFramesFromDef(sprite);
  return 1;
}

int Sprite_LoadA(Sprite* sprite, const char* sprName, bool required) {
  // A null name is looked up as the empty name.
  return Sprite_Load(sprite, NarrowToWide(sprName ? sprName : "").c_str(), required);
}

int Sprite_LoadBitmap(Sprite* sprite, const char16_t* imageName, bool required) {
  ReleaseDef(sprite);
  SpriteDef* def = new SpriteDef();
  def->image = ImageCache_Get(g_imageCache, imageName, 0, required);
  if (!def->image) {
    delete def;
    // A required picture that exists but cannot be read ends the program like a missing one.
    if (required) FatalFileError(imageName);
    return 0;
  }
  // The cache takes over the new definition, and the sprite holds it through def.
  SpriteDefCache_Adopt(g_spriteDefCache, def);
  sprite->def = def;
  // The definition keeps its defaults: one frame, no flags, alpha 32, zoom 1024.
  sprite->flags = def->defFlags;
  sprite->alpha = def->defAlpha;
  sprite->rotation = def->defRotation;
  sprite->zoom = def->defZoom;
  sprite->frame = 0;
  sprite->frameWidth = def->image->width;
  sprite->frameHeight = def->image->height;
  sprite->frameOffset = 0;
  return 1;
}

int Sprite_LoadBitmapAt(Sprite* sprite, const char16_t* imageName, int32_t x, int32_t y, int32_t z,
                        uint32_t flags, bool required) {
  if (!Sprite_LoadBitmap(sprite, imageName, required)) return 0;
  // Nonzero flags also become the definition's default, so later resets from that definition keep
  // them; 0 keeps the defaults.
  if (flags != 0) sprite->flags = sprite->def->defFlags = flags;
  sprite->x = x;
  sprite->y = y;
  sprite->z = z;
  return 1;
}

void Sprite_SetImage(Sprite* sprite, Image* image) {
  // The new reference is taken before the old definition goes: the image may be the
  // one that definition holds, perhaps its only reference. A picture the cache does not
  // hold yet is adopted with this definition's reference, so copies and clones of the
  // definition count their holders of it.
  if (image && g_imageCache && !ImageCache_EntryOf(g_imageCache, image)) ImageCache_Adopt(g_imageCache, image);
  else ImageCache_AddRef(g_imageCache, image);
  SpriteDef* def = new SpriteDef();  // the definition defaults: alpha 32, zoom 1024, no flags
  def->image = image;
  // Setting stripes to the picture height makes the whole picture one frame.
  def->stripes = image ? image->height : 0;
  SpriteDefCache_Adopt(g_spriteDefCache, def);
  ReleaseDef(sprite);
  sprite->def = def;
  // Unlike Sprite_Load, this also resets the position.
  sprite->alpha = 32;
  sprite->rotation = 0;
  sprite->zoom = 1024;
  sprite->frameOffset = 0;
  sprite->frame = 0;
  sprite->flags = 0;
  sprite->x = sprite->y = sprite->z = 0;
  sprite->frameWidth = image ? image->width : 0;
  sprite->frameHeight = image ? image->height : 0;
}

void Sprite_CreateBlank(Sprite* sprite, int32_t w, int32_t h) {
  // The canvas's reference count is 1 after adoption, 2 after Sprite_SetImage adds the
  // definition's reference, and 1 again after the release, so the definition is its only holder.
  Image* image = Image_CreatePlain(w, h);  // cleared: a canvas never shows stale memory
  ImageCache_Adopt(g_imageCache, image);
  Sprite_SetImage(sprite, image);
  ImageCache_Release(g_imageCache, image);
}

Sprite* Sprite_CreateFromBitmap(const char16_t* imageName, uint32_t flags, int32_t frameHeight) {
  Sprite* sprite = new Sprite();
  // On failure the sprite is still returned, with no definition.
  if (!Sprite_LoadBitmap(sprite, imageName, true)) return sprite;
  sprite->x = sprite->y = sprite->z = 0;
  sprite->flags = sprite->def->defFlags = flags;
  // frameHeight 0 keeps the picture as one frame; otherwise frames are frameHeight tall, cut to
  // the picture height.
  sprite->def->stripes = frameHeight;
  if (frameHeight != 0) {
    sprite->frameHeight = StripeHeight(sprite->def);
    sprite->frame = 0;
  }
  return sprite;
}

void Sprite_CopyFrom(Sprite* sprite, const Sprite* src) {
  ReleaseDef(sprite);
  sprite->def = src->def;
  // Both sprites now share the definition, each holding its own reference.
  if (sprite->def) SpriteDefCache_AddRef(g_spriteDefCache, sprite->def);
  // The copy starts unlinked from any layer and unmarked.
  sprite->layer = nullptr;
  sprite->dirty = 0;
  Sprite_ResetFromDefinition(sprite);  // no animation, none queued
  // The visual state is copied, while the position stays 0 from the reset.
  sprite->flags = src->flags;
  sprite->alpha = src->alpha;
  sprite->zoom = src->zoom;
  sprite->rotation = src->rotation;
  sprite->frame = src->frame;
  sprite->frameOffset = src->frameOffset;
  sprite->frameWidth = src->frameWidth;
  sprite->frameHeight = src->frameHeight;
}

int32_t Sprite_FrameCount(const Sprite* sprite) { return sprite->def ? SpriteDef_FrameCount(sprite->def) : 0; }

void Sprite_SetFrame(Sprite* sprite, int32_t n) {
  SpriteDef* def = sprite->def;
  if (!def || def->stripes <= 0 || !def->image) return;
  // For example, a picture height of 96 with stripes 32 gives 3 frames, and frame 2 starts width *
  // 32 * 2 pixels in.
  const int32_t count = def->image->height / def->stripes;
  if (count <= 0) return;  // frame height larger than the picture: no frame to pick
  if (n == -1) n = plat::Rand() % count;
  // Unchanged or out-of-range frames are ignored without marking the sprite.
  if (n == sprite->frame || n < 0 || n >= count) return;
  sprite->frame = n;
  sprite->frameOffset = def->image->width * def->stripes * n;
  Sprite_Invalidate(sprite);
}

// While another animation runs, the new one is queued and its delay is returned. Otherwise it
// starts at once from its first non-empty part, and -1 is returned. An unknown name clears the
// queue.
int32_t Sprite_PlayAnimation(Sprite* sprite, const char* name) {
  int32_t index = sprite->def ? SpriteDef_FindAnimation(sprite->def, name) : -1;
  if (index < 0) {
    sprite->queued = -1;
    return -1;
  }
  const SpriteAnimation& a = sprite->def->animations[index];
  if (sprite->animation != -1 && sprite->animation != -2) {
    sprite->queued = static_cast<int16_t>(index);
    sprite->queuedDelay = static_cast<int16_t>(a.delay);
    return a.delay;
  }
  sprite->animation = static_cast<int16_t>(index);
  sprite->letter = 0;
  sprite->countdown = 0;
  sprite->part = a.intro ? 0 : (a.loop ? 1 : 2);
  sprite->queued = -1;
  return -1;
}

// A queue value of -2 makes the end of the current cycle stop the animation by way of
// SwitchToQueued.
void Sprite_StopAnimationAfterCycle(Sprite* sprite) { sprite->queued = -2; }

void Sprite_AnimationTick(Sprite* s) {
  if (s->animation == -1) return;
  if (s->animation == -2) {
    s->animation = -1;
    return;
  }
  if (!s->def || s->animation < 0 || s->animation >= s->def->animations.count) {
    s->animation = -1;
    return;
  }
  // countdown counts ticks between frames, so a delay of 3 shows each frame for 4 ticks.
  if (s->countdown > 0) {
    --s->countdown;
    return;
  }
  const SpriteAnimation& a = s->def->animations[s->animation];
  // Missing parts are skipped in order; once past the outro, the queue takes over.
  if (s->part == 0 && !a.intro) s->part = 1;
  if (s->part == 1 && !a.loop) s->part = 2;
  if (s->part == 2 && !a.outro) s->part = 3;
  if (s->part >= 3) {
    SwitchToQueued(s);
    return;
  }
  {
    const char* letters = PartLetters(a, s->part);
    // Each letter of the part's string names a frame counted from 'A', so "ABA" shows frames 0, 1
    // and 0.
    const size_t len = std::strlen(letters);
    // letter is stored signed but read as 8 unsigned bits, giving positions up to 255.
    size_t pos = static_cast<uint8_t>(s->letter);
    if (pos < len) Sprite_SetFrame(s, letters[pos] - 'A');
    ++pos;
    s->letter = static_cast<int8_t>(pos);
    if (pos >= len || pos > 255) {
      // At the end of the intro or loop, the loop repeats when nothing is queued. When something
      // is queued, the outro plays if there is one; otherwise the queue starts now. At the end of
      // the outro, the queue starts or the animation stops.
      if (s->part == 0 || s->part == 1) {
        if (s->queued == -1) {
          s->part = 1;  // from the intro into the loop, or the loop again
          s->letter = 0;
        } else if (a.outro) {
          s->part = 2;
          s->letter = 0;
        } else {
          SwitchToQueued(s);
        }
      } else {
        if (s->queued != -1) SwitchToQueued(s);
        else s->animation = -1;
      }
    }
    if (s->animation < 0) return;
  }
  // Each frame step reloads the countdown from the delay of the current animation, which may have
  // just been switched.
  if (s->animation >= 0 && s->animation < s->def->animations.count)
    s->countdown = static_cast<int16_t>(s->def->animations[s->animation].delay);
  else if (s->animation >= 0)
    s->animation = -1;
}

void Sprite_SetPos(Sprite* sprite, int32_t x, int32_t y, int32_t z) {
  // kKeepPos keeps that coordinate as it is.
  if (x == kKeepPos) x = sprite->x;
  if (y == kKeepPos) y = sprite->y;
  if (z == kKeepPos) z = sprite->z;
  if (x == sprite->x && y == sprite->y && z == sprite->z) return;
  // Marked before the move so that the rectangle being left is redrawn.
  Sprite_Invalidate(sprite);
  sprite->x = x;
  sprite->y = y;
  // The layer re-sorts the sprite only when z really changes.
  if (z != sprite->z && sprite->layer) SpriteLayer_ResortSprite(sprite->layer, sprite, z);
  sprite->z = z;
}

// A low nibble of 2 centres on the layer width and 3 aligns to its right edge; a high nibble of
// 0x20 centres vertically and 0x40 aligns to the bottom. x and y then act as offsets. For example,
// layer width 320, frame width 40, align 2 and x 0 give 140. The sprite is marked even when
// nothing changes.
void Sprite_SetPosAligned(Sprite* sprite, uint32_t align, int32_t x, int32_t y) {
  Sprite_Invalidate(sprite);
  int32_t lw = 0, lh = 0;
  // Centring and right or bottom alignment use the layer's size; without a layer the
  // values are taken as they are.
  bool haveLayer = false;
  if (const Layer* layer = sprite->layer) {
    haveLayer = true;
    lw = layer->w;
    lh = layer->h;
  }
  if (x != kKeepPos && haveLayer) {
    if ((align & 0xF) == 2) x = (lw - sprite->frameWidth) / 2 + x;
    else if ((align & 0xF) == 3) x = lw - sprite->frameWidth + x;
  }
  if (y != kKeepPos && haveLayer) {
    if ((align & 0xF0) == 0x20) y = (lh - sprite->frameHeight) / 2 + y;
    else if ((align & 0xF0) == 0x40) y = lh - sprite->frameHeight + y;
  }
  Sprite_SetPos(sprite, x, y, sprite->z);
}

// z and the layer order stay unchanged.
void Sprite_Move(Sprite* sprite, int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  Sprite_Invalidate(sprite);
  sprite->x += dx;
  sprite->y += dy;
}

void Sprite_SetRotation(Sprite* sprite, int32_t angle) {
  if (angle == sprite->rotation) return;
  Sprite_Invalidate(sprite);
  sprite->rotation = angle;
}

void Sprite_SetZoom(Sprite* sprite, int32_t zoom) {
  if (zoom == sprite->zoom) return;
  // Sprite_Invalidate reaches the layer only when dirty is 0, so clearing it first makes the layer
  // receive the pre-zoom bounds even when the sprite is already marked.
  sprite->dirty = 0;  // the current rectangle is always marked
  Sprite_Invalidate(sprite);
  sprite->zoom = zoom;
}

void Sprite_Show(Sprite* sprite, int visible) {
  if (visible) Sprite_RemoveFlags(sprite, INVISIBLE);
  else Sprite_AddFlags(sprite, INVISIBLE);
}

void Sprite_AddFlags(Sprite* sprite, uint32_t mask) {
  if ((sprite->flags & mask) == mask) return;
  Sprite_Invalidate(sprite);
  sprite->flags |= mask;
}

void Sprite_RemoveFlags(Sprite* sprite, uint32_t mask) {
  if ((sprite->flags & mask) == 0) return;
  Sprite_Invalidate(sprite);
  sprite->flags &= ~mask;
}

// Sets flags without marking the sprite dirty.
void Sprite_SetFlagsRaw(Sprite* sprite, uint32_t flags) { sprite->flags = flags; }

void Sprite_SetAlpha(Sprite* sprite, int32_t alpha) {
  // Only the low 8 bits are kept: 256 stores 0 and 257 stores 1.
  const uint8_t a = static_cast<uint8_t>(alpha & 255);
  if (a == sprite->alpha) return;
  Sprite_Invalidate(sprite);
  sprite->alpha = a;
}

int Sprite_FadeAlpha(Sprite* sprite, int32_t delta) {
  // Clamped to 0..32; returns 1 only when alpha changed.
  const int32_t a = std::clamp(static_cast<int32_t>(sprite->alpha) + delta, 0, 32);
  if (a == sprite->alpha) return 0;
  Sprite_Invalidate(sprite);
  sprite->alpha = static_cast<uint8_t>(a);
  return 1;
}

void Sprite_Invalidate(Sprite* sprite) {
  // Only the first call while dirty is 0 reaches the layer; later calls just keep the mark.
  if (sprite->layer && !sprite->dirty) SpriteLayer_InvalidateSprite(sprite->layer, sprite);
  sprite->dirty = 1;
}

namespace {

// Half extent (in whole pixels from the centre) of what the rotozoom blitter draws
// along one axis: pixels with |offset| < e are drawn, e = 65536 (h1 |m1| + h2 |m2|) / |det|.
int64_t HullHalf(int64_t h1, int64_t m1, int64_t h2, int64_t m2, int64_t det) {
  const __int128 num = (static_cast<__int128>(h1) * (m1 < 0 ? -m1 : m1) +
                        static_cast<__int128>(h2) * (m2 < 0 ? -m2 : m2)) * 65536;
  const __int128 d = det < 0 ? -static_cast<__int128>(det) : det;
  // Ceiling minus one gives the largest whole offset below e. For example, num 10 and d 4 give e =
  // 3 and return 2; num 8 and d 4 give e = 2 and return 1.
  const __int128 e = (num + d - 1) / d;  // ceiling
  return static_cast<int64_t>(e > 0 ? e - 1 : 0);
}

}  // namespace

// Bounds are in target coordinates after subtracting (ox, oy). Unrotated sprites get their frame
// size, scaled by zoom / 1024 with 2 to spare when zoomed. Rotated ones get a box around (x, y),
// widened to the rotozoom blitter's reach.
void Sprite_GetBounds(const Sprite* sprite, Rect* out, int32_t ox, int32_t oy) {
  const int64_t x0 = static_cast<int64_t>(sprite->x) - ox;
  const int64_t y0 = static_cast<int64_t>(sprite->y) - oy;
  const int64_t fw = sprite->frameWidth, fh = sprite->frameHeight;
  const int64_t zoom = sprite->zoom;
  const uint32_t rz = sprite->flags & RZ_MASK;
  int64_t left, top, right, bottom;
  if (rz == 0 || rz == RZ_ZOOMED || rz == RZ_HQZOOMED) {
    int64_t w = fw, h = fh;
    if (rz != 0) {
      // For example, zoom 2048 and width 10 give (20480 + 512) >> 10 = 20, plus 2, which is 22.
      w = ((zoom * fw + 512) >> 10) + 2;
      h = ((zoom * fh + 512) >> 10) + 2;
    }
    const uint32_t hx = sprite->flags & 0x6000000u, vy = sprite->flags & 0x9000000u;
    // Centring widens by 1 before halving, so w 22 becomes 23 and left is x0 - 11.
    if (hx == GRAB_RIGHT) left = x0 - w;
    else if (hx == GRAB_HCENTER) { w += 1; left = x0 - w / 2; }
    else left = x0;
    if (vy == GRAB_BOTTOM) top = y0 - h;
    else if (vy == GRAB_VCENTER) { h += 1; top = y0 - h / 2; }
    else top = y0;
    right = left + w;
    bottom = top + h;
  } else {
    int64_t zw = (zoom * fw + 512) >> 10, zh = (zoom * fh + 512) >> 10;
    const int64_t a = sprite->rotation;
    // m is rotation modulo 0xB40000 with the sign of rotation, and d is its distance from
    // 0x5A0000. The box grows by 4/3 when d exceeds 0x500000 and by 3/2 otherwise.
    const int64_t m = a - (a / 0xB40000) * 0xB40000;
    const int64_t d = m - 0x5A0000 < 0 ? 0x5A0000 - m : m - 0x5A0000;
    int64_t W, H;
    if (d > 0x500000) {
      W = 4 * zw / 3 + 3;
      H = 4 * zh / 3 + 3;
    } else {
      if (d <= 0x460000 && zw <= zh) zw = zh;
      W = 3 * zw / 2 + 3;
      H = 3 * zh / 2 + 3;
    }
    left = x0 - W / 2;
    top = y0 - H / 2;
    right = left + W;
    bottom = top + H;
    // The box above misses parts of long, thin sprites at some angles; widen it to
    // everything the rotozoom blitter can draw, so no trail is left behind.
    if (zoom > 0) {
      // These are the same step constants RotoGeometryOf computes, so ex and ey are the blitter's
      // own half extents.
      const int64_t kz = 0x4000000 / zoom;
      const int64_t ax = static_cast<int64_t>(FixSin(static_cast<int32_t>(a + 0x5A0000))) * kz / 65536;
      const int64_t ay = static_cast<int64_t>(FixSin(static_cast<int32_t>(a + 0xB40000))) * kz / 65536;
      const int64_t bx = static_cast<int64_t>(FixSin(static_cast<int32_t>(a))) * kz / 65536;
      const int64_t by = ax;
      const int64_t det = ax * by - ay * bx;
      if (det != 0) {
        const int64_t hw = fw / 2, hh = fh / 2;
        const int64_t ex = HullHalf(hw, by, hh, ay, det);
        const int64_t ey = HullHalf(hw, bx, hh, ax, det);
        left = std::min(left, x0 - ex);
        right = std::max(right, x0 + ex + 1);
        top = std::min(top, y0 - ey);
        bottom = std::max(bottom, y0 + ey + 1);
      }
    }
  }
  auto clamp32 = [](int64_t v) {
    // Edges are held to half the int32 range, so the difference of any two of them fits an int32.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
  };
  out->left = clamp32(left);
  out->top = clamp32(top);
  out->right = clamp32(right);
  out->bottom = clamp32(bottom);
}

bool Sprite_HitTestBox(const Sprite* sprite, int32_t x, int32_t y, int32_t ox, int32_t oy) {
  Rect r;
  Sprite_GetBounds(sprite, &r, ox, oy);
  // The box is half-open: right and bottom lie outside it.
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

bool Sprite_HitTestPixel(const Sprite* sprite, int32_t x, int32_t y, int32_t ox, int32_t oy) {
  Rect r;
  Sprite_GetBounds(sprite, &r, ox, oy);
  if (!(r.left <= x && x < r.right && r.top <= y && y < r.bottom)) return false;
  // With any rotation or zoom flag set, the box alone decides.
  if (sprite->flags & RZ_MASK) return true;
  const Image* image = Sprite_Image(sprite);
  if (!image || image->width <= 0) return false;
  // Offsets into the frame are taken from the bounds' corner, which already includes any grab
  // alignment.
  const int32_t col = x - r.left, row = y - r.top;
  if (col < 0 || row < 0 || col >= sprite->frameWidth || row >= sprite->frameHeight || col >= image->width)
    return false;
  // The frame's first row comes from its pixel offset (also right for frame -1).
  const int64_t frameRow = sprite->frameOffset / image->width;
  const int64_t imageRow = frameRow + row;
  if (imageRow >= image->height) return false;
  // Run-length pictures are tested through their pixel lookup, and the alpha map is not consulted
  // for them.
  if (Image_IsRunLength(image))
    return RunLengthImage_GetPixel(image, col, static_cast<int32_t>(imageRow)) != kKeyColour;
  const size_t index = static_cast<size_t>(imageRow) * image->width + col;
  if (image->pixels[index] == kKeyColour) return false;
  // With ALPHA_PIXEL set, an alpha of 0 counts as a miss.
  if ((sprite->flags & ALPHA_PIXEL) && image->alphaMap && image->alphaMap[index] == 0) return false;
  return true;
}

// Sprites: drawable instances of a sprite definition with their own position, depth,
// frame, animation state, zoom, rotation, alpha and flag word.
#pragma once

#include <cstdint>

#include "frame/display.h"  // Rect
#include "gfx/spritedef.h"

struct SpriteLayer;
struct Image;

// Position value meaning "keep this coordinate".
constexpr int32_t kKeepPos = 87654321;

struct Sprite {
  uint32_t flags = 0;
  int32_t x = 0, y = 0, z = 0;
  int32_t frameWidth = 0, frameHeight = 0;
  SpriteDef* def = nullptr;      // one SpriteDefCache reference is held for it
  SpriteLayer* layer = nullptr;  // the owning layer, or none
  int32_t frame = 0;             // -1 none
  int32_t rotation = 0;          // 16.16 degrees
  int32_t zoom = 1024;           // 1024 = 1:1
  int32_t frameOffset = 0;       // first pixel of the current frame: width * stripes * frame
  int16_t animation = -1;        // running animation; -1 none; -2 stop at the next tick
  int16_t queued = -1;           // follower; -1 none; -2 stop after the current cycle
  int16_t countdown = 0;
  int16_t queuedDelay = 0;
  int8_t part = 0;               // 0 intro, 1 loop, 2 outro, 3 finished
  int8_t letter = 0;
  uint8_t alpha = 32;
  uint8_t dirty = 0;             // new rectangle still to be marked at the next render

  Sprite();  // Sprite_Init
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;
  // Releases the definition. A sprite still in a layer is first unlinked from it
  // (SpriteLayer_Unlink), so the layer never holds a deleted sprite.
  virtual ~Sprite();
};

// Construction and loading.
void Sprite_Init(Sprite* sprite);
void Sprite_ResetFromDefinition(Sprite* sprite);
int Sprite_Load(Sprite* sprite, const char16_t* sprName, bool required);
int Sprite_LoadA(Sprite* sprite, const char* sprName, bool required);
int Sprite_LoadBitmap(Sprite* sprite, const char16_t* imageName, bool required);
int Sprite_LoadBitmapAt(Sprite* sprite, const char16_t* imageName, int32_t x, int32_t y, int32_t z,
                        uint32_t flags, bool required);
// A single-frame definition around `image`, holding one reference to it (an image the
// cache does not hold yet is adopted; the definition then owns it).
void Sprite_SetImage(Sprite* sprite, Image* image);
// A canvas of w x h pixels (cleared to black, no alpha map) held only by this sprite.
void Sprite_CreateBlank(Sprite* sprite, int32_t w, int32_t h);
Sprite* Sprite_CreateFromBitmap(const char16_t* imageName, uint32_t flags, int32_t frameHeight);
void Sprite_CopyFrom(Sprite* sprite, const Sprite* src);

// Frames and animation.
void Sprite_SetFrame(Sprite* sprite, int32_t n);  // -1 picks a random frame
int32_t Sprite_FrameCount(const Sprite* sprite);
int32_t Sprite_PlayAnimation(Sprite* sprite, const char* name);
void Sprite_StopAnimationAfterCycle(Sprite* sprite);
void Sprite_AnimationTick(Sprite* sprite);

// Geometry and appearance.
void Sprite_SetPos(Sprite* sprite, int32_t x, int32_t y, int32_t z);
void Sprite_SetPosAligned(Sprite* sprite, uint32_t align, int32_t x, int32_t y);
void Sprite_Move(Sprite* sprite, int32_t dx, int32_t dy);
void Sprite_SetRotation(Sprite* sprite, int32_t angle);
void Sprite_SetZoom(Sprite* sprite, int32_t zoom);
void Sprite_Show(Sprite* sprite, int visible);
void Sprite_AddFlags(Sprite* sprite, uint32_t mask);
void Sprite_RemoveFlags(Sprite* sprite, uint32_t mask);
void Sprite_SetFlagsRaw(Sprite* sprite, uint32_t flags);
void Sprite_SetAlpha(Sprite* sprite, int32_t alpha);
int Sprite_FadeAlpha(Sprite* sprite, int32_t delta);
void Sprite_Invalidate(Sprite* sprite);

// Bounds and hit tests (origin (ox, oy) is subtracted from the position).
void Sprite_GetBounds(const Sprite* sprite, Rect* out, int32_t ox, int32_t oy);
bool Sprite_HitTestBox(const Sprite* sprite, int32_t x, int32_t y, int32_t ox, int32_t oy);
bool Sprite_HitTestPixel(const Sprite* sprite, int32_t x, int32_t y, int32_t ox, int32_t oy);

// The image of the sprite's definition, or null.
Image* Sprite_Image(const Sprite* sprite);

// Provided by the sprite layer (gfx/spritelayer): marks the sprite's current
// rectangle in the layer's scene unless the layer is wholly invalid; re-sorts a sprite
// whose z changed; takes a sprite that is being deleted out of the layer's list
// (without marking and without deleting it).
void SpriteLayer_InvalidateSprite(SpriteLayer* layer, Sprite* sprite);
void SpriteLayer_ResortSprite(SpriteLayer* layer, Sprite* sprite, int32_t newZ);
void SpriteLayer_Unlink(SpriteLayer* layer, Sprite* sprite);

// Sprite layers: a layer owning a z-sorted list of sprites that it draws through the
// blitters, and sprite groups (non-owning member lists with hit tests).
#pragma once

#include <cstdint>

#include "gfx/blit.h"
#include "gfx/layer.h"
#include "gfx/sprite.h"

struct SpriteLayer : public Layer {
  ZList<Sprite> sprites;  // owning, drawn in list order
  int32_t alpha = 32;     // fade level 0..32, changed with the ALPHA_AUTO sprites

  SpriteLayer();            // SpriteLayer_Init
  ~SpriteLayer() override;  // deletes every sprite, then leaves the scene
  void Draw(BlitTarget* target) override;
  void CollectDirty() override;
};

void SpriteLayer_Init(SpriteLayer* layer);

// Adding and removing. A frame of 0 leaves the frame as loaded; flags become
// (flags | setFlags) & ~clearFlags.
Sprite* SpriteLayer_AddSprite(SpriteLayer* layer, const char16_t* sprName, int32_t x, int32_t y, int32_t z,
                              int32_t frame, uint32_t setFlags, uint32_t clearFlags);
Sprite* SpriteLayer_AddBitmap(SpriteLayer* layer, const char16_t* imageName, int32_t x, int32_t y, int32_t z);
Sprite* SpriteLayer_AddCopy(SpriteLayer* layer, const Sprite* src, int32_t x, int32_t y, int32_t z, int32_t frame,
                            uint32_t setFlags, uint32_t clearFlags);
// Takes a sprite without an owner (a null sprite is ignored; a sprite owned by another
// layer is detached from it first).
void SpriteLayer_Attach(SpriteLayer* layer, Sprite* sprite, int32_t x, int32_t y, int32_t z, int32_t frame,
                        uint32_t setFlags, uint32_t clearFlags);
// Marks, unlinks and deletes. A sprite that is not in this layer is left alone (0).
int SpriteLayer_Remove(SpriteLayer* layer, Sprite* sprite);
// Marks, unlinks and clears the owner without deleting (0 when not in this layer).
int SpriteLayer_Detach(SpriteLayer* layer, Sprite* sprite);
void SpriteLayer_Clear(SpriteLayer* layer);
inline void SpriteLayer_RemoveAll(SpriteLayer* layer) { SpriteLayer_Clear(layer); }
struct SpriteGroup;
// Removes and deletes every member sprite of this layer (last record first), then
// frees the records and deletes the group.
void SpriteLayer_RemoveGroup(SpriteLayer* layer, SpriteGroup* group);

// Marking.
void SpriteLayer_SetSpriteFrame(SpriteLayer* layer, Sprite* sprite, int32_t frame);

// Drawing into a sprite's image (its top frame): one sprite, or every visible sprite
// of the layer inside (x, y, w, h). Both are clipped to the destination image.
void SpriteLayer_RenderSpriteTo(SpriteLayer* layer, Sprite* dest, Sprite* sprite);
void SpriteLayer_RenderTo(SpriteLayer* layer, Sprite* dest, int32_t x, int32_t y, int32_t w, int32_t h);

// Operations on every sprite.
void SpriteLayer_AddFlagsAll(SpriteLayer* layer, uint32_t mask);
int32_t SpriteLayer_SetAlpha(SpriteLayer* layer, int32_t alpha);
int SpriteLayer_Fade(SpriteLayer* layer, int32_t delta);
void SpriteLayer_PreloadSprite(SpriteLayer* layer, const char16_t* sprName);
void SpriteLayer_PreloadImage(SpriteLayer* layer, const char16_t* imageName);

// Sprite groups.
struct SpriteGroupRecord {
  Sprite* sprite;  // not owned
  int32_t a, b, c;
  int32_t zoom;
};

struct SpriteGroup {
  DynArray<SpriteGroupRecord> records;
  int32_t words[3] = {0, 0, 0};
  uint8_t alpha = 32;
  int32_t zoom = 1024;

  SpriteGroup() = default;  // SpriteGroup_Init
  ~SpriteGroup() { records.Free(); }
  SpriteGroup(const SpriteGroup&) = delete;
  SpriteGroup& operator=(const SpriteGroup&) = delete;
};

void SpriteGroup_Init(SpriteGroup* group);
void SpriteGroup_Clear(SpriteGroup* group);
int32_t SpriteGroup_Add(SpriteGroup* group, Sprite* sprite, int32_t a, int32_t b, int32_t c, int32_t zoom);
void SpriteGroup_AddFlags(SpriteGroup* group, uint32_t mask);
void SpriteGroup_RemoveFlags(SpriteGroup* group, uint32_t mask);
void SpriteGroup_SetAlpha(SpriteGroup* group, int32_t alpha);
int SpriteGroup_Fade(SpriteGroup* group, int32_t delta);
// The last member hit at (x, y), skipping exceptSprite; the box and pixel tests take
// the point in the layer of exceptSprite (no offset when it has none).
Sprite* SpriteGroup_HitTestBox(SpriteGroup* group, int32_t x, int32_t y, const Sprite* exceptSprite);
Sprite* SpriteGroup_HitTest(SpriteGroup* group, int32_t x, int32_t y, const Sprite* exceptSprite);

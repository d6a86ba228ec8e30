/*
 * Wraps the engine's file system, image cache, sprites, sprite layers and fonts for the menu code.
 * While a module flag is set, the background and sprite loaders return null and fonts are created
 * but not loaded, so layouts can be built without graphics data. Most wrappers do nothing or
 * return a fixed value when given a null layer, sprite or font.
 */
#include "ui/ui_gfx.h"

#include "core/fatal.h"
#include "core/filesystem.h"
#include "frame/shell.h"
#include "gfx/font.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"

namespace {
bool g_withoutData = false;
}

void UiGfx_SetWithoutData(bool on) { g_withoutData = on; }

bool UiGfx_ReadFile(std::u16string_view name, std::string* out) {
  // Failure is reported, not raised: false when there is no file system or the read fails, and the
  // buffer is freed on both paths.
  if (!g_fileSystem) return false;
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  if (FileSystem_ReadWholeFile(g_fileSystem, name, &buffer, &size) != FS_OK || !buffer) {
    MemFree(buffer);
    return false;
  }
  out->assign(reinterpret_cast<const char*>(buffer), size);
  MemFree(buffer);
  return true;
}

void UiGfx_FatalFileError(std::u16string_view name) { FatalFileError(name); }

void UiGfx_ResetClocks() { ResetScreenClocks(); }

Image* UiGfx_LoadBackground(std::u16string_view name) {
  if (g_withoutData) return nullptr;
  std::u16string n(name);
  return ImageCache_Get(g_imageCache, n.c_str(), 0x200000, true);
}

void UiGfx_ReleaseImage(Image* image) {
  if (image && g_imageCache) ImageCache_Release(g_imageCache, image);
}

void UiGfx_AttachBackground(SpriteLayer* layer, Image* image) {
  auto* s = new Sprite();
  Sprite_SetImage(s, image);
  SpriteLayer_Attach(layer, s, 0, 0, 0, 0, 0, 0);
}

Sprite* UiGfx_LoadSprite(std::u16string_view spr_name, bool required) {
  if (g_withoutData) return nullptr;
  std::u16string n(spr_name);
  auto* s = new Sprite();
  if (!Sprite_Load(s, n.c_str(), required)) {
    delete s;
    return nullptr;
  }
  return s;
}

Sprite* UiGfx_LoadBitmapSprite(std::u16string_view image_name, bool required) {
  if (g_withoutData) return nullptr;
  std::u16string n(image_name);
  auto* s = new Sprite();
  if (!Sprite_LoadBitmap(s, n.c_str(), required)) {
    delete s;
    return nullptr;
  }
  return s;
}

void UiGfx_DeleteSprite(Sprite* sprite) {
  if (!sprite) return;
  // An attached sprite is removed through its layer instead of being deleted directly.
  if (sprite->layer)
    SpriteLayer_Remove(sprite->layer, sprite);
  else
    delete sprite;
}

int32_t UiGfx_SpriteWidth(const Sprite* sprite) { return sprite ? sprite->frameWidth : 0; }
int32_t UiGfx_SpriteHeight(const Sprite* sprite) { return sprite ? sprite->frameHeight : 0; }

int32_t UiGfx_SpriteFrames(const Sprite* sprite) {
  // Frames stack vertically: an image 96 high with frames 32 high gives 3. A missing image, a
  // missing frame height, or an image shorter than one frame counts as 1.
  if (!sprite || !sprite->def || !sprite->def->image || sprite->frameHeight <= 0) return 1;
  int32_t n = sprite->def->image->height / sprite->frameHeight;
  return n > 0 ? n : 1;
}

void UiGfx_SetFrame(Sprite* sprite, int32_t frame) {
  if (sprite) Sprite_SetFrame(sprite, frame);
}

void UiGfx_Attach(SpriteLayer* layer, Sprite* sprite, int32_t x, int32_t y, int32_t z) {
  if (layer && sprite) SpriteLayer_Attach(layer, sprite, x, y, z, 0, 0, 0);
}

Sprite* UiGfx_AttachCopy(SpriteLayer* layer, const Sprite* src, int32_t x, int32_t y, int32_t z, int32_t frame) {
  if (!layer || !src) return nullptr;
  auto* s = new Sprite();
  Sprite_CopyFrom(s, src);
  Sprite_SetFrame(s, frame);
  SpriteLayer_Attach(layer, s, x, y, z, 0, 0, 0);
  return s;
}

void UiGfx_ClearLayer(SpriteLayer* layer) {
  if (layer) SpriteLayer_Clear(layer);
}

// With no layer or a nonpositive size, 320 by 240 is used.
int32_t UiGfx_LayerWidth(const SpriteLayer* layer) { return layer && layer->w > 0 ? layer->w : 320; }
int32_t UiGfx_LayerHeight(const SpriteLayer* layer) { return layer && layer->h > 0 ? layer->h : 240; }

Font* UiGfx_LoadFont(std::u16string_view name) {
  auto* f = new Font();
  Font_Init(f);
  // Without data the font is still created and initialised, so callers get a font they can later
  // delete.
  if (g_withoutData) return f;
  std::u16string n(name);
  Font_Load(f, n.c_str(), 0);
  return f;
}

void UiGfx_DeleteFont(Font* font) {
  if (!font) return;
  Font_Destroy(font);
  delete font;
}

Sprite* UiGfx_RenderText(Font* font, std::u16string_view text, int32_t max_width, int32_t font_align,
                         int32_t glyph_frame) {
  if (!font || !font->sprite) return nullptr;
  // The glyph frame is set on the font's sprite before rendering, and the text goes in as a
  // writable copy.
  Sprite_SetFrame(font->sprite, glyph_frame);
  std::u16string copy(text);
  return Font_RenderText(font, copy.data(), max_width, 0, 0, 0, font_align, -1, 0);
}

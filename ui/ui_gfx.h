// The few drawing, file and clock services the menu pages and cut scenes use, in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Font;
struct Image;
struct Sprite;
struct SpriteLayer;

// Files (through the global file system). ReadFile: false when no source has the file.
bool UiGfx_ReadFile(std::u16string_view name, std::string* out);
[[noreturn]] void UiGfx_FatalFileError(std::u16string_view name);
void UiGfx_ResetClocks();

// Images and sprites.
Image* UiGfx_LoadBackground(std::u16string_view name);  // required
void UiGfx_ReleaseImage(Image* image);
void UiGfx_AttachBackground(SpriteLayer* layer, Image* image);
Sprite* UiGfx_LoadSprite(std::u16string_view spr_name, bool required);     // null when missing
Sprite* UiGfx_LoadBitmapSprite(std::u16string_view image_name, bool required);
void UiGfx_DeleteSprite(Sprite* sprite);  // a sprite that no layer owns; null is ignored
int32_t UiGfx_SpriteWidth(const Sprite* sprite);
int32_t UiGfx_SpriteHeight(const Sprite* sprite);
int32_t UiGfx_SpriteFrames(const Sprite* sprite);  // image height / frame height, at least 1
void UiGfx_SetFrame(Sprite* sprite, int32_t frame);
void UiGfx_Attach(SpriteLayer* layer, Sprite* sprite, int32_t x, int32_t y, int32_t z);
// A copy of `src` showing `frame`, attached at (x, y, z).
Sprite* UiGfx_AttachCopy(SpriteLayer* layer, const Sprite* src, int32_t x, int32_t y, int32_t z, int32_t frame);
void UiGfx_ClearLayer(SpriteLayer* layer);
int32_t UiGfx_LayerWidth(const SpriteLayer* layer);
int32_t UiGfx_LayerHeight(const SpriteLayer* layer);

// Without data (tools that only parse layouts): pictures load as none and fonts as empty
// fonts, nothing is fatal.
void UiGfx_SetWithoutData(bool on);

// Fonts.
Font* UiGfx_LoadFont(std::u16string_view name);  // missing is fatal
void UiGfx_DeleteFont(Font* font);
// Renders with the font's glyph sprite on `glyph_frame`; font_align: 1 centre, 2 justify, else left.
Sprite* UiGfx_RenderText(Font* font, std::u16string_view text, int32_t max_width, int32_t font_align,
                         int32_t glyph_frame);

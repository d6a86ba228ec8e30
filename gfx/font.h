// Proportional bitmap fonts: a glyph image, a characters file naming its glyphs and a
// description "fonts/%s.fnt". Texts are rendered into new sprites.
#pragma once

#include <cstdint>

struct Sprite;

constexpr int32_t FONT_NORMAL = 1;
constexpr int32_t FONT_LIGHTS = 2;
constexpr int32_t FONT_MAGENTA = 3;
constexpr int32_t FONT_ALPHA = 4;

constexpr int32_t FONT_ALIGN_CENTER = 1;
constexpr int32_t FONT_ALIGN_JUSTIFY = 2;

struct Font {
  uint32_t spans[256] = {};   // first column << 16 | end column; 0 = no glyph
  int32_t mode = 0;
  int32_t color = 0;
  uint16_t keyColour = 0;
  int32_t doColor = 0;
  Sprite* sprite = nullptr;   // the glyph sprite (owned)
  int32_t charDist = 0;

  Font() = default;  // Font_Init
  ~Font();           // Font_Destroy
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
};

void Font_Init(Font* font);
// 1 when every character received a glyph, 0 when the image ended first. A missing
// description, characters file or glyph definition is fatal.
int Font_Load(Font* font, const char16_t* name, int doubled);
int Font_ScanGlyphs(Font* font, const char16_t* sprName, const char* chars, int doubled);
// Glyph width of a character (0 without a glyph).
int32_t Font_GlyphWidth(const Font* font, char16_t ch);
// A new sprite holding the text laid out (caller owns it). colour is 0x00BBGGRR;
// outline 0 none, 1 black, 2 white, 3 contrast; align 1 centre, 2 justify, else left;
// lineSpacing -1 adds nothing. With keepText the text must be writable and afterwards
// holds the wrap breaks as CR characters.
Sprite* Font_RenderText(Font* font, char16_t* text, int32_t maxWidth, int32_t colourise, uint32_t colour,
                        int32_t outline, int32_t align, int32_t lineSpacing, int32_t keepText);
Sprite* Font_RenderTextA(Font* font, char* text, int32_t maxWidth, int32_t colourise, uint32_t colour,
                         int32_t outline, int32_t align, int32_t lineSpacing, int32_t keepText);
void Font_Unload(Font* font);
void Font_Destroy(Font* font);

// Bitmap fonts: loading, glyph scan, layout with word wrap, and rendering into sprites.
#include "gfx/font.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/filesystem.h"
#include "core/ini.h"
#include "core/mem.h"
#include "core/notice.h"
#include "core/text.h"
#include "gfx/blit.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/sprite.h"
#include "platform/services.h"

namespace {

constexpr char16_t kCR = 13, kLF = 10;

// A span packs a glyph's first image column in the high 16 bits and its exclusive end column in
// the low 16. For example, 0x0004000B is columns 4 to 10, width 7, and a span of 0 gives width 0.
inline int32_t SpanFirst(uint32_t span) { return static_cast<int32_t>(span >> 16); }
inline int32_t SpanEnd(uint32_t span) { return static_cast<int32_t>(span & 0xFFFF); }

// Plain pixels of the glyph image (run-length images decoded).
const uint16_t* GlyphPixels(Image* image) { return image ? Blit_DecodedPixels(image) : nullptr; }
const uint8_t* GlyphAlpha(Image* image) { return image ? Blit_DecodedAlpha(image) : nullptr; }

// One laid-out line: its width in pixels as the layout measured it, and the blanks it holds, which
// justification spreads the spare width over.
struct Line {
  int64_t width;
  int32_t blanks;
};

}  // namespace

Font::~Font() { Font_Destroy(this); }

void Font_Init(Font* font) {
  font->sprite = nullptr;
  std::memset(font->spans, 0, sizeof(font->spans));
}

void Font_Unload(Font* font) {
  delete font->sprite;
  font->sprite = nullptr;
}

void Font_Destroy(Font* font) { Font_Unload(font); }

int32_t Font_GlyphWidth(const Font* font, char16_t ch) {
  // Only the low byte of the character picks the span, so U+0141 draws with the glyph of 'A'
  // (0x41).
  const uint32_t span = font->spans[ch & 0xFF];
  return SpanEnd(span) - SpanFirst(span);
}

int Font_Load(Font* font, const char16_t* name, int doubled) {
  Font_Unload(font);
  const std::u16string fnt = u"fonts/" + std::u16string(name ? name : u"") + u".fnt";
  IniFile ini;
  IniFile_Init(&ini);
  IniFile_AddSymbol(&ini, "NORMAL", FONT_NORMAL);
  IniFile_AddSymbol(&ini, "LIGHTS", FONT_LIGHTS);
  IniFile_AddSymbol(&ini, "MAGENTA", FONT_MAGENTA);
  IniFile_AddSymbol(&ini, "ALPHA", FONT_ALPHA);
  if (!IniFile_Load(&ini, fnt)) FatalFileError(fnt);
  const char* chars = IniFile_GetString(&ini, "", "Chars", nullptr, 0, 0);
  if (!chars || !chars[0]) FatalFileError(fnt);
  const std::u16string charsName = NarrowToWide(chars);
  // A stop for the character list or the glyph sprite says which font file named it.
  const FatalFileOrigin origin(fnt);
  uint8_t* text = nullptr;
  uint32_t size = 0;
  // A missing file system, a failed read or a null buffer all stop with the characters file named;
  // a partly filled buffer is freed first.
  if (!g_fileSystem || FileSystem_ReadWholeFile(g_fileSystem, charsName, &text, &size) != FS_OK || !text) {
    MemFree(text);
    FatalFileError(charsName);
  }
  // An empty characters file gives the font no glyph at all: every text in it vanishes.
  // The font goes on like that, but the file is named.
  if (size == 0 || text[0] == 0)
    NoticeDataFileOnce(charsName, "characters file " + plat::Utf8(plat::QuoteName(charsName)) +
                                      " is empty: texts in its fonts show no characters");
  font->mode = IniFile_GetInt(&ini, 0, "Mode", nullptr, 0, 0);
  font->doColor = IniFile_GetInt(&ini, 0, "DoColor", nullptr, 0, 0);
  font->color = IniFile_GetInt(&ini, 0, "Color", nullptr, 0, 0);
  // A gap wider than the largest picture only pushes text off it: bounded there, so
  // extreme values from the file never overflow the layout's sums.
  font->charDist = std::clamp(IniFile_GetInt(&ini, 0, "CharDist", nullptr, 0, 0), -kMaxImageSide, kMaxImageSide);
  const char16_t* spr = IniFile_GetWString(&ini, u"", "Sprite", nullptr, 0, 0);
  const std::u16string sprName = spr ? spr : u"";
  // A font file without its glyph sprite is damaged: the stop names the font file, not
  // the empty sprite name read out of it.
  if (sprName.empty()) FatalFileError(fnt);
  // The whole-file read ends with two zero bytes: the text ends at its first NUL.
  const int result = Font_ScanGlyphs(font, sprName.c_str(), reinterpret_cast<const char*>(text), doubled);
  MemFree(text);
  IniFile_Destroy(&ini);
  return result;
}

// Frame 0 is scanned column by column from column 1. A column whose every row is the key colour
// (pixel 0, 0) is a separator, and the inked columns between two separators form the next
// character's glyph.
int Font_ScanGlyphs(Font* font, const char16_t* sprName, const char* chars, int /*doubled*/) {
  Font_Unload(font);
  font->sprite = new Sprite();
  Sprite_Load(font->sprite, sprName, true);
  std::memset(font->spans, 0, sizeof(font->spans));
  Image* image = Sprite_Image(font->sprite);
  const uint16_t* px = GlyphPixels(image);
  if (!px || image->width <= 0 || image->height <= 0) return 0;
  font->keyColour = px[0];
  const int32_t fw = std::min(font->sprite->frameWidth, image->width);
  const int32_t fh = std::min(font->sprite->frameHeight, image->height);  // frame 0
  if (fw < 2) return 0;
  const uint16_t key = font->keyColour;
  const uint8_t* next = reinterpret_cast<const uint8_t*>(chars ? chars : "");
  int32_t lastSep = -1;
  bool ink = false;
  for (int32_t c = 1; c < fw; ++c) {
    bool separator = true;
    for (int32_t y = 0; y < fh; ++y) {
      if (px[static_cast<size_t>(y) * image->width + c] != key) {
        separator = false;
        break;
      }
    }
    if (!separator) {
      ink = true;
      continue;
    }
    // Separators before the first inked column give no glyph, and neither do two adjacent
    // separators. For example, separators at columns 3 and 9 give span 4..9, width 5, for the next
    // character of the list.
    if (ink && c - 1 != lastSep && *next != 0) {
      const uint32_t span = static_cast<uint32_t>(lastSep + 1) << 16 | static_cast<uint32_t>(c);
      const uint8_t ch = *next++;
      // The space takes the span of 'e' or '1' whenever one comes, and of 'A' only while it has
      // none. A ' ' in the list sets its own span, which a later 'e' or '1' replaces.
      if (ch == 'e' || ch == '1' || (ch == 'A' && font->spans[' '] == 0)) font->spans[' '] = span;
      font->spans[ch] = span;
    }
    // This is checked at every separator, so an empty list returns 1 at the first one; running out
    // of columns with characters left returns 0.
    if (*next == 0) return 1;
    lastSep = c;
  }
  return 0;
}

Sprite* Font_RenderText(Font* font, char16_t* text, int32_t maxWidth, int32_t colourise, uint32_t colour,
                        int32_t outline, int32_t align, int32_t lineSpacing, int32_t keepText) {
  Sprite* glyphs = font->sprite;
  Image* glyphImage = glyphs ? Sprite_Image(glyphs) : nullptr;
  const uint16_t* gpx = GlyphPixels(glyphImage);
  const int32_t h = glyphs ? glyphs->frameHeight : 0;
  // Line height is the glyph frame height plus the extra spacing, which -1 turns into none.
  const int64_t lineStep = static_cast<int64_t>(h) + (lineSpacing == -1 ? 0 : lineSpacing);
  if (font->mode == FONT_MAGENTA && gpx) font->keyColour = gpx[0];
  // Without keepText the layout writes its wrap breaks into a private copy, freed at the end; with
  // it the caller's own text is changed.
  char16_t* work = keepText ? text : WcsDup(text ? text : u"");
  if (!work) return nullptr;

  const bool outlined = outline >= 1 && outline <= 3;
  const uint32_t R = colour & 0xFF, G = (colour >> 8) & 0xFF, B = (colour >> 16) & 0xFF;
  uint16_t outlineColour = 0;
  if (outline == 2) outlineColour = 0xFFFF;
  if (outline == 3 && colourise) {
    // Luminance weighs green double. At 52 or above the contrast outline is nearly black, below it
    // nearly white; white text gives lum 255 and outline 3 << 11 | 7 << 5 | 3.
    const uint32_t lum = (5 * R + 10 * G + 4 * B) / 19;
    if (lum >= 52)
      outlineColour = static_cast<uint16_t>((R >> 6) << 11 | (G >> 5) << 5 | (B >> 6));
    else
      outlineColour = static_cast<uint16_t>((28 + (R >> 6)) << 11 | (56 + (G >> 5)) << 5 | (28 + (B >> 6)));
  }
  uint16_t glyphColour = static_cast<uint16_t>((R >> 3) << 11 | (G >> 2) << 5 | (B >> 3));
  if (font->doColor) {
    colourise = 1;
    glyphColour = static_cast<uint16_t>(font->color & 0xFFFF);
  }

  // Layout. A line that overflows at a blank turns that blank into a CR and starts
  // again; one without a blank moves the overflowing character to the next line.
  auto advance = [font](char16_t c) {
    // A character advances by its glyph width plus the font gap, never backwards even with a
    // negative gap.
    return std::max<int64_t>(0, static_cast<int64_t>(Font_GlyphWidth(font, c)) + font->charDist);
  };
  // Lines start one gap to the left so only the gaps between glyphs count: glyphs 5 and 6 wide
  // with gap 1 end at -1 + 6 + 7 = 12. An outline shifts everything by 2.
  const int64_t start = (outlined ? 2 : 0) - static_cast<int64_t>(font->charDist);
  std::vector<Line> lines;
  std::vector<size_t> moved;  // characters that begin a line of their own
  int64_t total = 0;
  int64_t widest = 0;
  // Each pass lays out the whole text again. A pass ends early only after turning one more space
  // into CR, so there are at most as many passes as spaces.
  for (;;) {
    lines.clear();
    moved.clear();
    int64_t x = start;
    int32_t blanks = 0;
    int64_t lastBlank = -1;
    bool restart = false;
    widest = 0;
    total = lineStep;
    size_t i = 0;
    for (; work[i] != 0; ++i) {
      const char16_t c = work[i];
      if (c == kLF || c == kCR) {
        // A line ended by CR keeps its blank count for justification; one ended by LF records 0
        // and stays unjustified.
        lines.push_back(Line{x, c == kCR ? blanks : 0});
        total += lineStep;
        x = start;
        blanks = 0;
        lastBlank = -1;
      } else {
        if (c == u' ') {
          ++blanks;
          lastBlank = static_cast<int64_t>(i);
        }
        const int64_t adv = advance(c);
        x += adv;
        if (x >= maxWidth) {
          lines.push_back(Line{x - adv, blanks});
          if (lastBlank >= 0) {
            // Breaking at the line's last blank rewrites the text itself, so the next pass sees a
            // CR there.
            work[lastBlank] = kCR;
            restart = true;
            break;
          }
          // A line with no blank breaks before this character, which starts the next line at its
          // own advance; the drawing loop replays these breaks from moved.
          moved.push_back(i);
          x = adv;
          blanks = 0;
          total += lineStep;
        }
      }
      widest = std::max(widest, x);
    }
    if (restart) continue;
    lines.push_back(Line{x, 0});
    break;
  }

  // The picture.
  int64_t W = widest;
  // Justified text is as wide as maxWidth plus one, even when every line is shorter.
  if (align == FONT_ALIGN_JUSTIFY) W = std::max<int64_t>(widest, maxWidth) + 1;
  if (outlined) {
    W += 4;
    total += 4;
  }
  // Two spare columns are added and both sides are held to 1..kMaxImageSide; glyphs beyond the
  // picture are clipped while drawing.
  const int32_t imgW = static_cast<int32_t>(std::clamp<int64_t>(W + 2, 1, kMaxImageSide));
  const int32_t imgH = static_cast<int32_t>(std::clamp<int64_t>(total, 1, kMaxImageSide));
  Image* image = Image_CreatePlain(imgW, imgH);
  const size_t n = static_cast<size_t>(imgW) * imgH;
  uint16_t bg = 0;
  // NORMAL and ALPHA fonts fill with the glyph image's key colour, MAGENTA with 0xF81F, and every
  // other mode with 0.
  if (font->mode == FONT_NORMAL || font->mode == FONT_ALPHA) bg = font->keyColour;
  else if (font->mode == FONT_MAGENTA) bg = kKeyColour;
  std::fill(image->pixels, image->pixels + n, bg);
  if (font->mode == FONT_ALPHA) {
    image->alphaMap = static_cast<uint8_t*>(MemAlloc(n));
    std::memset(image->alphaMap, 0, n);
  }

  // Drawing.
  if (gpx && h > 0) {
    const uint8_t* gam = GlyphAlpha(glyphImage);
    const int32_t gw = glyphImage->width;
    // The sprite's frame offset becomes its first image row; glyph rows are clipped to what the
    // image holds below that row.
    const int64_t frameRow = glyphImage->width > 0 ? glyphs->frameOffset / glyphImage->width : 0;
    const int32_t rows = static_cast<int32_t>(std::clamp<int64_t>(glyphImage->height - frameRow, 0, h));
    const uint16_t* frame = gpx + static_cast<size_t>(frameRow) * gw;
    const uint8_t* frameA = gam ? gam + static_cast<size_t>(frameRow) * gw : nullptr;
    const uint16_t key = font->keyColour;
    const int64_t shift = outlined ? 2 : 0;
    size_t line = 0, nextMoved = 0;
    auto lineStart = [&](size_t l) -> int64_t {
      const int64_t lw = l < lines.size() ? lines[l].width : 0;
      return (align == FONT_ALIGN_CENTER ? (W - lw) / 2 : 0) + shift;
    };
    int64_t x = lineStart(0), y = shift;
    int64_t remainder = 0;
    for (size_t i = 0; work[i] != 0; ++i) {
      const char16_t c = work[i];
      if (c == kCR || c == kLF) {
        ++line;
        y += lineStep;
        x = lineStart(line);
        remainder = 0;
        continue;
      }
      // Replays a layout break made before this character, keeping lines in step with the widths
      // recorded for them.
      if (nextMoved < moved.size() && moved[nextMoved] == i) {
        ++nextMoved;
        ++line;
        y += lineStep;
        x = lineStart(line);
      }
      const uint32_t span = font->spans[c & 0xFF];
      const int32_t first = SpanFirst(span), end = std::min(SpanEnd(span), gw);
      // Spaces draw nothing; in justified text each one also adds its share of the line's spare
      // width.
      if (c != u' ') {
        for (int32_t gy = 0; gy < rows; ++gy) {
          const int64_t ty = y + gy;
          if (ty < 0 || ty >= imgH) continue;
          uint16_t* out = image->pixels + static_cast<size_t>(ty) * imgW;
          uint8_t* aout = image->alphaMap ? image->alphaMap + static_cast<size_t>(ty) * imgW : nullptr;
          const uint16_t* in = frame + static_cast<size_t>(gy) * gw;
          const uint8_t* ain = frameA ? frameA + static_cast<size_t>(gy) * gw : nullptr;
          for (int32_t gx = first; gx < end; ++gx) {
            const int64_t tx = x + (gx - first);
            if (tx < 0 || tx >= imgW) continue;
            const uint16_t p = in[gx];
            // Without an alpha map in the glyphs, ink is opaque and the key clear.
            if (aout) aout[tx] = ain ? ain[gx] : (p == key ? 0 : 32);
            if (p == key) continue;
            out[tx] = colourise ? glyphColour : p;
          }
        }
      } else if (align == FONT_ALIGN_JUSTIFY && line < lines.size() && lines[line].blanks != 0) {
        const int64_t spare = std::max<int64_t>(0, static_cast<int64_t>(maxWidth) - lines[line].width);
        // The share is kept in hundredths with the fraction carried. For example, spare 10 over 3
        // blanks adds 333 each, moving 3, 3 and 3 pixels with 99 hundredths left over.
        remainder += spare * 100 / lines[line].blanks;
        if (remainder > 0) {
          const int64_t p = remainder / 100;
          x += p;
          remainder -= p * 100;
        }
      }
      x += advance(c);
    }
  }

  if (outlined) {
    const uint16_t oc = outline == 1 ? 0 : outline == 2 ? 0xFFFF : outlineColour;
    // Two passes give a two-pixel border, which the 2-pixel shift and the 4 extra pixels of width
    // and height leave room for.
    OutlineImage(image, oc);
    OutlineImage(image, oc);
  }
  Sprite* sprite = new Sprite();
  ImageCache_Adopt(g_imageCache, image);
  Sprite_SetImage(sprite, image);
  ImageCache_Release(g_imageCache, image);
  sprite->flags = glyphs ? glyphs->flags : 0;
  if (!keepText) MemFree(work);
  return sprite;
}

Sprite* Font_RenderTextA(Font* font, char* text, int32_t maxWidth, int32_t colourise, uint32_t colour,
                         int32_t outline, int32_t align, int32_t lineSpacing, int32_t keepText) {
  const size_t len = text ? std::strlen(text) : 0;
  std::u16string wide = NarrowToWideSigned(std::string_view(text ? text : "", len));
  Sprite* sprite = Font_RenderText(font, wide.data(), maxWidth, colourise, colour, outline, align, lineSpacing, 1);
  if (keepText && text) {
    // The wide copy holds the wrap breaks; its low bytes, terminator included, go back into the
    // caller's text.
    for (size_t i = 0; i <= len; ++i) text[i] = static_cast<char>(wide[i] & 0xFF);
  }
  return sprite;
}

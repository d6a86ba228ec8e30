// Bitmap fonts: glyph scan, metrics, wrapping, justification, outline, modes and the
// narrow-text entry, over small fonts built in memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "blit_test_util.h"
#include "gfx/font.h"

namespace {

using Bytes = std::string;

// A 24-bit bitmap; colour(x, y) gives 0xRRGGBB.
Bytes Bmp24(int w, int h, const std::function<uint32_t(int, int)>& colour) { return BmpFile(w, h, 24, colour); }

constexpr uint32_t M = 0xFF00FF, W = 0xFFFFFF;
constexpr uint16_t K = 0xF81F, WH = 0xFFFF;

class FontTest : public CachesFixture {
 protected:
  // Glyph image from column strings ('#' ink, '.' key), one per column, all rows alike.
  // With `lower`, rows from 1 on follow it instead.
  void AddGlyphs(const std::u16string& base, const std::string& columns, int h = 2, const std::string& lower = "") {
    mfs.Add(u"fonts/" + base + u".bmp",
            Bmp24(static_cast<int>(columns.size()), h, [&](int x, int y) {
              const std::string& c = (y > 0 && !lower.empty()) ? lower : columns;
              return c[x] == '#' ? W : M;
            }));
    std::string spr = "bmp = \"fonts/" + std::string(base.begin(), base.end()) + ".bmp\"\nDefFlags = TRANS_COLOR\n";
    mfs.Add(u"fonts/" + base + u".spr", spr);
  }
  void AddFont(const std::u16string& name, const std::string& chars, const std::string& extra = "Mode = MAGENTA\nCharDist = 1\n") {
    std::string n(name.begin(), name.end());
    mfs.Add(u"fonts/" + name + u".txt", chars);
    mfs.Add(u"fonts/" + name + u".fnt",
            "Chars = \"fonts/" + n + ".txt\"\n" + extra + "Sprite = \"fonts/" + n + ".spr\"\n");
  }
  // A font "m": a dummy first glyph '~' (it includes column 0), then 'a', 'b', 'e' and
  // 'x', each 3 columns of ink and one separator; 5 rows high.
  void AddMono() {
    std::string cols = ".##.";  // '~' spans columns 0..2 (column 0 is never tested)
    for (int i = 0; i < 4; ++i) cols += "###.";
    AddGlyphs(u"m", cols, 5);
    AddFont(u"m", "~abex");
  }
  static std::vector<uint16_t> Pixels(const Sprite* s) {
    const Image* img = Sprite_Image(s);
    return std::vector<uint16_t>(img->pixels, img->pixels + static_cast<size_t>(img->width) * img->height);
  }
};

TEST_F(FontTest, FixtureFontScansAndRenders) {
  // 7 x 2: columns M W W M W M M.
  mfs.Add(u"fonts/t.bmp", Bmp24(7, 2, [](int x, int) { return (x == 1 || x == 2 || x == 4) ? W : M; }));
  mfs.Add(u"fonts/t.spr", "bmp = \"fonts/t.bmp\"\nDefFlags = TRANS_COLOR\n");
  mfs.Add(u"fonts/t.txt", "AB");
  mfs.Add(u"fonts/t.fnt", "Chars = \"fonts/t.txt\"\nMode = MAGENTA\nCharDist = 1\nSprite = \"fonts/t.spr\"\n");
  Font font;
  ASSERT_EQ(Font_Load(&font, u"t", 0), 1);
  EXPECT_EQ(font.spans['A'], (0u << 16) | 3u);
  EXPECT_EQ(font.spans['B'], (4u << 16) | 5u);
  EXPECT_EQ(font.spans[' '], font.spans['A']);
  std::u16string text = u"AB";
  Sprite* s = Font_RenderText(&font, text.data(), 100, 0, 0, 0, 0, -1, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frameWidth, 7);
  EXPECT_EQ(s->frameHeight, 2);
  std::vector<uint16_t> row = {K, WH, WH, K, WH, K, K};
  std::vector<uint16_t> both = row;
  both.insert(both.end(), row.begin(), row.end());
  EXPECT_EQ(Pixels(s), both);
  EXPECT_EQ(s->flags, TRANS_COLOR);
  delete s;
}

TEST_F(FontTest, GlyphScanTable) {
  struct Row {
    std::string columns, lower, chars;
    int result;
    std::vector<std::pair<char, uint32_t>> spans;
  };
  const std::vector<Row> rows = {
      // Ink only in column 0 before the first separator: no glyph for it.
      {"....", "#.#.", "a", 1, {{'a', 2u << 16 | 3u}}},
      // Two separators side by side give no empty glyph.
      {".#..#.", "", "ab", 1, {{'a', 0u << 16 | 2u}, {'b', 4u << 16 | 5u}}},
      // More characters than glyphs: 0, the reached ones are usable.
      {".#.#.", "", "abc", 0, {{'a', 0u << 16 | 2u}, {'b', 3u << 16 | 4u}, {'c', 0}}},
      // The blank takes the last 'e' or '1'.
      {".#.##.###.", "", "e1A", 1, {{' ', 3u << 16 | 5u}, {'A', 6u << 16 | 9u}}},
      // ... else the first 'A'.
      {".#.##.###.", "", "AxA", 1, {{' ', 0u << 16 | 2u}}},
      // ... and none of them: zero width.
      {".#.##.", "", "xy", 1, {{' ', 0}}},
      // A byte above 127 indexes by its own value.
      {".#.#.", "", "\xE9z", 1, {{'\xE9', 0u << 16 | 2u}}},
  };
  int i = 0;
  for (const Row& r : rows) {
    std::u16string name = u"g";
    name.push_back(static_cast<char16_t>(u'a' + i++));
    AddGlyphs(name, r.columns, 2, r.lower);
    AddFont(name, r.chars);
    Font font;
    EXPECT_EQ(Font_Load(&font, name.c_str(), 0), r.result) << r.columns;
    for (auto [ch, span] : r.spans) EXPECT_EQ(font.spans[static_cast<uint8_t>(ch)], span) << r.columns << " " << ch;
  }
}

TEST_F(FontTest, WrapsAtBlanksAndKeepsTheBreaks) {
  AddMono();
  Font font;
  ASSERT_EQ(Font_Load(&font, u"m", 0), 1);
  EXPECT_EQ(Font_GlyphWidth(&font, u' '), 3);  // the 'e'
  std::u16string text = u"ab ab ab";
  Sprite* s = Font_RenderText(&font, text.data(), 20, 0, 0, 0, 0, -1, 1);
  EXPECT_EQ(text, u"ab ab\rab");
  EXPECT_EQ(s->frameHeight, 10);
  EXPECT_EQ(s->frameWidth, 19 + 2);
  // Rendering the kept text again gives the same picture.
  Sprite* again = Font_RenderText(&font, text.data(), 20, 0, 0, 0, 0, -1, 1);
  EXPECT_EQ(text, u"ab ab\rab");
  EXPECT_EQ(Pixels(s), Pixels(again));
  delete s;
  delete again;
  // Without keepText the caller's text is untouched.
  std::u16string copy = u"ab ab ab";
  delete Font_RenderText(&font, copy.data(), 20, 0, 0, 0, 0, -1, 0);
  EXPECT_EQ(copy, u"ab ab ab");
}

TEST_F(FontTest, LongWordBreaksInsideTheWord) {
  AddMono();
  Font font;
  Font_Load(&font, u"m", 0);
  std::u16string text = u"abeabeabex";
  Sprite* s = Font_RenderText(&font, text.data(), 10, 0, 0, 0, 2, -1, 1);
  EXPECT_EQ(text, u"abeabeabex");  // no blank: no CR written
  // Lines: ab | ea | be | ab | ex, each 5 rows.
  EXPECT_EQ(s->frameHeight, 25);
  delete s;
}

TEST_F(FontTest, JustifySpreadsHundredths) {
  AddMono();
  Font font;
  Font_Load(&font, u"m", 0);
  // Line 0 is "aa aa aa aa" (3 blanks, width -1 + 11 * 4 = 43), ended by a CR.
  auto rightmostInk = [](const Sprite* s) {
    const Image* img = Sprite_Image(s);
    int best = -1;
    for (int x = 0; x < img->width; ++x)
      if (img->pixels[x] == WH) best = x;
    return best;
  };
  std::u16string a = u"aa aa aa aa\raa", b = a;
  Sprite* left = Font_RenderText(&font, a.data(), 83, 0, 0, 0, 0, -1, 0);
  Sprite* just = Font_RenderText(&font, b.data(), 83, 0, 0, 0, 2, -1, 0);
  EXPECT_EQ(rightmostInk(left), 42);
  EXPECT_EQ(rightmostInk(just), 42 + 39);  // 13 pixels at each blank
  EXPECT_EQ(just->frameWidth, 83 + 1 + 2);
  delete left;
  delete just;
}

TEST_F(FontTest, LineSpacingAndOutline) {
  AddMono();
  Font font;
  Font_Load(&font, u"m", 0);
  std::u16string t1 = u"a\na", t2 = t1, t3 = t1;
  Sprite* a = Font_RenderText(&font, t1.data(), 100, 0, 0, 0, 0, -1, 0);
  Sprite* b = Font_RenderText(&font, t2.data(), 100, 0, 0, 0, 0, 0, 0);
  Sprite* c = Font_RenderText(&font, t3.data(), 100, 0, 0, 0, 0, -2, 0);
  EXPECT_EQ(Pixels(a), Pixels(b));
  EXPECT_EQ(c->frameHeight, 2 * 3);  // lines overlap by 2 pixels
  delete a;
  delete b;
  delete c;
  // An outline adds 4 to the height and moves the ink 2 pixels right and down.
  std::u16string p = u"a", q = u"a";
  Sprite* plain = Font_RenderText(&font, p.data(), 100, 0, 0, 0, 0, -1, 0);
  Sprite* outl = Font_RenderText(&font, q.data(), 100, 0, 0, 1, 0, -1, 0);
  EXPECT_EQ(outl->frameHeight, plain->frameHeight + 4);
  const Image* pi = Sprite_Image(plain);
  const Image* oi = Sprite_Image(outl);
  EXPECT_EQ(pi->pixels[0], WH);
  EXPECT_EQ(oi->pixels[2 * oi->width + 2], WH);
  EXPECT_EQ(oi->pixels[1 * oi->width + 1], 0);  // black outline
  EXPECT_EQ(oi->pixels[0], 0);                   // two pixels wide
  delete plain;
  delete outl;
}

TEST_F(FontTest, ModesColoursAndAlpha) {
  AddGlyphs(u"c", ".##.###.", 2);
  AddFont(u"c", "ab", "Mode = ALPHA\nDoColor = 0\n");
  Font font;
  Font_Load(&font, u"c", 0);
  std::u16string t = u"a";
  Sprite* s = Font_RenderText(&font, t.data(), 100, 1, 0x0000FF, 0, 0, -1, 0);  // red
  const Image* img = Sprite_Image(s);
  ASSERT_NE(img->alphaMap, nullptr);
  EXPECT_EQ(img->pixels[0], K);  // key-coloured background of mode 4 (the glyph key)
  EXPECT_EQ(img->pixels[1], 0xF800);
  EXPECT_EQ(img->alphaMap[0], 0);   // key pixel of a glyph image without alpha
  EXPECT_EQ(img->alphaMap[1], 32);  // ink
  delete s;
  // With an outline the alpha map is gone.
  std::u16string t2 = u"a";
  s = Font_RenderText(&font, t2.data(), 100, 0, 0, 2, 0, -1, 0);
  EXPECT_EQ(Sprite_Image(s)->alphaMap, nullptr);
  delete s;
  // DoColor takes the font's colour unchanged.
  AddGlyphs(u"d", ".##.###.", 2);
  AddFont(u"d", "ab", "Mode = LIGHTS\nDoColor = 1\nColor = 0x07E0\n");
  Font green;
  Font_Load(&green, u"d", 0);
  std::u16string t3 = u"b";
  s = Font_RenderText(&green, t3.data(), 100, 0, 0x0000FF, 0, 0, -1, 0);
  img = Sprite_Image(s);
  EXPECT_EQ(img->pixels[0], 0x07E0);
  EXPECT_EQ(img->pixels[img->width - 1], 0);  // mode 2: black background
  delete s;
}

TEST_F(FontTest, NarrowTextSignExtendsAndWritesBack) {
  AddGlyphs(u"n", ".##.###.", 2);
  AddFont(u"n", "\xE9 ");
  Font font;
  Font_Load(&font, u"n", 0);
  char text[] = "\xE9 \xE9 \xE9";
  Sprite* s = Font_RenderTextA(&font, text, 12, 0, 0, 0, 0, -1, 1);
  EXPECT_STREQ(text, "\xE9 \xE9\r\xE9");
  EXPECT_EQ(s->frameHeight, 4);
  delete s;
}

TEST_F(FontTest, MissingFilesAreFatal) {
  Font font;
  EXPECT_EXIT(Font_Load(&font, u"nothing", 0), testing::ExitedWithCode(1), "");
  mfs.Add(u"fonts/nochars.fnt", "Mode = MAGENTA\n");
  EXPECT_EXIT(Font_Load(&font, u"nochars", 0), testing::ExitedWithCode(1), "");
}

}  // namespace

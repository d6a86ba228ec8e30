// Menu pages: parsing a layout file and one full refresh of a page (every control's text
// rendered again), and cut-script update steps.
#include <benchmark/benchmark.h>

#include <string>

#include "core/memsource.h"
#include "gfx/imagecache.h"
#include "gfx/spritelayer.h"
#include "ui/cutscript.h"
#include "ui/pageset.h"
#include "ui/ui_gfx.h"

namespace {

// Appends v as four bytes, low byte first.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 24-bit glyph row of 26 glyphs 5 pixels wide with one-pixel gaps, 8 rows per frame.
std::string GlyphBmp() {
  // w = 157: 26 glyphs of 5 pixels, each preceded by a one-pixel gap, plus a closing gap column.
  // Rows are padded to a multiple of four bytes, so 157 × 3 = 471 rounds up to row = 472.
  const int32_t w = 26 * 6 + 1, h = 16;
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  // Header: file size, reserved, pixel offset 54, then a 40-byte info header with width, height,
  // one plane and 24 bits per pixel, no compression, the image size and four zero fields. The file
  // is 54 + 472 × 16 = 7606 bytes in all.
  std::string s = "BM";
  Put32(s, 54 + row * h);
  Put32(s, 0);
  Put32(s, 54);
  Put32(s, 40);
  Put32(s, w);
  Put32(s, h);
  s += std::string("\x01\x00\x18\x00", 4);
  Put32(s, 0);
  Put32(s, row * h);
  for (int i = 0; i < 4; ++i) Put32(s, 0);
  for (int32_t y = 0; y < h; ++y) {
    size_t start = s.size();
    for (int32_t x = 0; x < w; ++x) {
      // Columns where x % 6 is 0 are the gaps, and inside a glyph the pixels where (x + y) % 3 is
      // 0 are left out too. Ink is white and the rest is magenta, the colour the font's Mode
      // names.
      bool ink = (x % 6) != 0 && ((x + y) % 3) != 0;
      s += ink ? std::string("\xff\xff\xff", 3) : std::string("\xff\x00\xff", 3);
    }
    while (s.size() - start < row) s.push_back(0);
  }
  return s;
}

// Each page holds a title text with an escaped line break, eight buttons, a check box and a
// selection with one option; pages are named P0, P1 and so on.
std::string Layout(int pages) {
  std::string t;
  for (int p = 0; p < pages; ++p) {
    t += "<PAGE NAME=\"P" + std::to_string(p) + "\" ALIGN=\"CENTER\">\n";
    t += "<TEXT TITLE=\"ABCDEF GHIJKL\\nMNOPQR\" Y=10>\n";
    for (int b = 0; b < 8; ++b) t += "<BUTTON TITLE=\"BUTTON NUMBER " + std::to_string(b) + "\" PAGE=\"*B\">\n";
    t += "<CHECK TITLE=\"MUSIC\" VAR=\"m\">\n<SELECTION TITLE=\"HERO\" VAR=\"h\">\n<OPTION TITLE=\"ADA\" VALUE=0>\n";
  }
  return t;
}

// A memory file system holding a font and the check and radio sprites, all drawing on the
// generated glyph bitmap. The caches are created on it first and destroyed in the destructor body,
// before the files member itself is destroyed.
struct Data {
  Data() {
    Caches_Create(&files.fs);
    files.Add(u"fonts/g.bmp", GlyphBmp());
    files.Add(u"fonts/g.spr", "bmp = \"fonts/g.bmp\"\nStripes = 8\nDefFlags = TRANS_COLOR\n");
    files.Add(u"fonts/g.txt", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    files.Add(u"fonts/font1.fnt", "Chars = \"fonts/g.txt\"\nMode = MAGENTA\nCharDist = 1\nSprite = \"fonts/g.spr\"\n");
    files.Add(u"ui/ui_check.spr", "bmp = \"fonts/g.bmp\"\nStripes = 8\n");
    files.Add(u"ui/ui_radio.spr", "bmp = \"fonts/g.bmp\"\nStripes = 8\n");
  }
  ~Data() { Caches_Destroy(); }
  MemoryFileSystem files;
};

void BM_ParseLayout(benchmark::State& state) {
  // Parsing runs without graphics data, so only the layout text is measured; the flag is restored
  // after the loop.
  UiGfx_SetWithoutData(true);
  const std::string text = Layout(20);
  for (auto _ : state) {
    // A new set each iteration, so every parse starts empty.
    UiPageSet set;
    UiPageSet_ParseDef(&set, text);
    benchmark::DoNotOptimize(set.pages.count);
  }
  UiGfx_SetWithoutData(false);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseLayout);

void BM_RefreshPage(benchmark::State& state) {
  Data data;
  // One page, added before the set loads it.
  data.files.Add(u"menus/b.def", Layout(1));
  SpriteLayer layer;
  layer.w = 320;
  layer.h = 240;
  UiPageSet set;
  UiPageSet_Init(&set, &layer, u"menus/b.def");
  for (auto _ : state) UiPageSet_Refresh(&set);
  UiPageSet_Destroy(&set);
}
BENCHMARK(BM_RefreshPage);

void BM_CutSteps(benchmark::State& state) {
  Data data;
  // MAIN starts 32 scripts, A0 to A31, and each of these uses the glyph sprite with its own timed
  // SET, BLEND and GOTO lines.
  std::string script = "[MAIN]\n";
  for (int a = 0; a < 32; ++a) script += "0 = START, SCRIPT, \"A" + std::to_string(a) + "\"\n";
  for (int a = 0; a < 32; ++a) {
    script += "[A" + std::to_string(a) + "]\n0 = SET, SPRITE, \"fonts/g.spr\"\n";
    script += "0 = BLEND, POS, 0, 0, 0\n100 = SET, POS, 300, 200, 5\n100 = GOTO, 0, 0\n";
  }
  SpriteLayer layer;
  CutScriptScreen screen(nullptr, "bench");
  screen.actor_layer = &layer;
  CutScriptScreen_LoadScriptText(&screen, u"bench.cut", script);
  for (auto _ : state) CutScriptScreen_Update(&screen);
  screen.Leave();
}
BENCHMARK(BM_CutSteps);

}  // namespace

// In-memory data for the menu and cut-scene tests: bitmaps, sprite definitions and a font,
// written byte by byte from the file layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memsource.h"
#include "gfx/imagecache.h"

namespace uitest {

inline void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A 24-bit Windows bitmap; pixel(x, y) gives 0xRRGGBB with y counted from the top.
template <class F>
std::string Bmp24(int32_t w, int32_t h, F pixel) {
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  std::string s = "BM";
  Put32(s, 54 + row * static_cast<uint32_t>(h));
  Put32(s, 0);
  Put32(s, 54);
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(w));
  Put32(s, static_cast<uint32_t>(h));
  Put16(s, 1);
  Put16(s, 24);
  Put32(s, 0);
  Put32(s, row * static_cast<uint32_t>(h));
  Put32(s, 0); Put32(s, 0); Put32(s, 0); Put32(s, 0);
  for (int32_t y = h - 1; y >= 0; --y) {
    size_t start = s.size();
    for (int32_t x = 0; x < w; ++x) {
      uint32_t c = pixel(x, y);
      s.push_back(static_cast<char>(c & 0xFF));
      s.push_back(static_cast<char>((c >> 8) & 0xFF));
      s.push_back(static_cast<char>((c >> 16) & 0xFF));
    }
    while (s.size() - start < row) s.push_back(0);
  }
  return s;
}

inline std::string SolidBmp(int32_t w, int32_t h, uint32_t rgb) {
  return Bmp24(w, h, [rgb](int32_t, int32_t) { return rgb; });
}

// Mounts an in-memory file system with the caches over it for one test.
class UiData {
 public:
  UiData() {
    Caches_Create(&files.fs);
    // The glyph row of the test font: columns [M W W M W M M], two rows per frame,
    // two frames (focused and unfocused looks): 'A' = [0,3), 'B' = [4,5).
    files.Add(u"fonts/t.bmp", Bmp24(7, 4, [](int32_t x, int32_t) {
                const bool ink = x == 1 || x == 2 || x == 4;
                return ink ? 0xFFFFFFu : 0xFF00FFu;
              }));
    files.Add(u"fonts/t.spr", "bmp = \"fonts/t.bmp\"\nStripes = 2\nDefFlags = TRANS_COLOR\n");
    files.Add(u"fonts/t.txt", "AB");
    const char* fnt = "Chars = \"fonts/t.txt\"\nMode = MAGENTA\nCharDist = 1\nSprite = \"fonts/t.spr\"\n";
    for (const char16_t* name : {u"fonts/font1.fnt", u"fonts/font2.fnt", u"fonts/gf_version.fnt"})
      files.Add(name, fnt);
    // Check and radio pictures: 16 x 16 frames, two frames.
    files.Add(u"ui/check.bmp", SolidBmp(16, 32, 0x00FF00));
    files.Add(u"ui/ui_check.spr", "bmp = \"ui/check.bmp\"\nStripes = 16\n");
    files.Add(u"ui/ui_radio.spr", "bmp = \"ui/check.bmp\"\nStripes = 16\n");
    // A slider of 5 frames, 100 x 10.
    files.Add(u"ui/slider.bmp", SolidBmp(100, 50, 0x0000FF));
    files.Add(u"ui/slider.spr", "bmp = \"ui/slider.bmp\"\nStripes = 10\n");
    files.Add(u"ui/pic.bmp", SolidBmp(20, 30, 0xFF0000));  // three 20 x 10 frames
    files.Add(u"ui/pic.spr", "bmp = \"ui/pic.bmp\"\nStripes = 10\n");
    files.Add(u"ui/big.bmp", SolidBmp(30, 12, 0x808080));
  }
  ~UiData() { Caches_Destroy(); }
  MemoryFileSystem files;
};

}  // namespace uitest

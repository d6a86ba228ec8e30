// Bitmap headers as image editors write them: the longer information headers and a
// pixel-data offset with a gap before the rows; compressed bitmaps are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mem.h"
#include "gfx/image.h"

namespace {

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

struct Layout {
  uint32_t info_size;    // 40, 108 (version 4) or 124 (version 5)
  uint32_t bpp;          // 8 or 24
  uint32_t compression;  // 0 uncompressed, 1 RLE8, 3 bit fields
  uint32_t gap;          // bytes between the palette and the rows
  bool zero_offset;      // the file header's pixel-data offset left 0
};

// A 3 x 2 bitmap: top row red, green, blue; bottom row white, black, grey. The 8-bit
// variant carries a palette of those six colours.
std::string Bitmap(const Layout& l) {
  const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
  const uint32_t palette_bytes = l.bpp == 8 ? 6 * 4 : 0;
  const uint32_t row = ((3 * l.bpp + 31) / 32) * 4;
  const uint32_t offset = 14 + l.info_size + palette_bytes + l.gap;
  std::string s = "BM";
  Put32(s, offset + row * 2);
  Put32(s, 0);
  Put32(s, l.zero_offset ? 0 : offset);
  Put32(s, l.info_size);
  Put32(s, 3);
  Put32(s, 2);
  Put16(s, 1);
  Put16(s, l.bpp);
  Put32(s, l.compression);
  Put32(s, row * 2);
  Put32(s, 2835);
  Put32(s, 2835);
  Put32(s, l.bpp == 8 ? 6 : 0);
  Put32(s, 0);
  // The rest of a longer header: colour masks, colour space, end points, gamma, ...
  // filled with a pattern that must not be read as palette or pixels.
  while (s.size() < 14 + l.info_size) s.push_back(static_cast<char>(0xA5));
  if (l.bpp == 8)
    for (uint32_t c : colours) Put32(s, c);
  s.append(l.gap, static_cast<char>(0x5A));
  for (int y = 1; y >= 0; --y) {  // bottom row first
    const size_t start = s.size();
    for (int x = 0; x < 3; ++x) {
      const uint32_t index = static_cast<uint32_t>(y * 3 + x);
      if (l.bpp == 8) {
        s.push_back(static_cast<char>(index));
      } else {
        const uint32_t c = colours[index];
        s.push_back(static_cast<char>(c & 0xFF));
        s.push_back(static_cast<char>((c >> 8) & 0xFF));
        s.push_back(static_cast<char>((c >> 16) & 0xFF));
      }
    }
    while (s.size() - start < row) s.push_back(0);
  }
  return s;
}

const std::vector<uint16_t> kExpected = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};

std::vector<uint16_t> Decode(const std::string& file) {
  Image* image = LoadBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), 0x800);
  std::vector<uint16_t> px;
  if (image == nullptr) return px;
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  px.assign(image->pixels, image->pixels + 6);
  delete image;
  return px;
}

TEST(BmpHeaders, LongerInformationHeadersAndGapsBeforeThePixelsReadRight) {
  const std::vector<Layout> layouts = {
      {40, 24, 0, 0, false},  {40, 8, 0, 0, false},   // the plain layout
      {40, 24, 0, 0, true},   {40, 8, 0, 0, true},    // offset left 0: pixels follow the palette
      {108, 24, 0, 0, false}, {124, 24, 0, 0, false}, {124, 8, 0, 0, false},
      {40, 24, 0, 6, false},  {124, 8, 0, 10, false},  // a gap before the rows
  };
  for (const Layout& l : layouts)
    EXPECT_EQ(Decode(Bitmap(l)), kExpected) << "header " << l.info_size << ", " << l.bpp << " bits, gap " << l.gap;
}

TEST(BmpHeaders, CompressedAndShortHeadersAreRefused) {
  for (const Layout& l : {Layout{40, 8, 1, 0, false}, Layout{124, 24, 3, 0, false}}) {
    const std::string file = Bitmap(l);
    EXPECT_EQ(LoadBmp(reinterpret_cast<const uint8_t*>(file.data()), file.size(), 0x800), nullptr) << l.compression;
  }
  std::string core = Bitmap(Layout{40, 24, 0, 0, false});
  core[14] = 12;  // the 12-byte header of the oldest bitmaps
  EXPECT_EQ(LoadBmp(reinterpret_cast<const uint8_t*>(core.data()), core.size(), 0x800), nullptr);
  std::string huge = Bitmap(Layout{40, 24, 0, 0, false});
  huge[17] = 0x7F;  // an information header larger than the file
  EXPECT_EQ(LoadBmp(reinterpret_cast<const uint8_t*>(huge.data()), huge.size(), 0x800), nullptr);
}

}  // namespace

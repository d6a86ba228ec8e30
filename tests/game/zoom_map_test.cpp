// The overview map's scale, file names, picture files, sampling and speck pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/zoom_map.h"

namespace {

TEST(ZoomMap, ScaleAndSizeFitThreeHundredByOneHundredNinety) {
  const struct {
    uint32_t sx, sy;
    int32_t scale, w, h;
  } cases[] = {{100, 60, 11, 290, 174}, {10, 7, 2, 160, 112}, {8, 4, 1, 256, 128}, {0, 0, 1, 0, 0},
               {20, 15, 3, 213, 160}, {250, 250, 43, 186, 186}, {0xFFFFFFFFu, 1, 458129845, 299, 0}};
  for (const auto& c : cases) {
    const ZoomSize z = Zoom_Size(c.sx, c.sy);
    EXPECT_EQ(z.scale, c.scale) << c.sx << " x " << c.sy;
    EXPECT_EQ(z.width, c.w) << c.sx << " x " << c.sy;
    EXPECT_EQ(z.height, c.h) << c.sx << " x " << c.sy;
    EXPECT_LE(z.width, 300);
    EXPECT_LE(z.height, 190);
  }
}

TEST(ZoomMap, FileNamesShareFivePicturesAndPrintTheUidSigned) {
  const struct {
    uint32_t uid;
    const char* name;
  } cases[] = {{1697429784u, "zoom/586871863.zom"}, {154700444u, "zoom/585893857.zom"},
               {1459293422u, "zoom/586605126.zom"}, {1726193718u, "zoom/592268732.zom"},
               {1727386511u, "zoom/401597236.zom"}, {273u, "zoom/273.zom"},
               {586871863u, "zoom/586871863.zom"},  {0xFFFFFFFEu, "zoom/-2.zom"}};
  for (const auto& c : cases) EXPECT_EQ(Zoom_FileName(c.uid), c.name);
}

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

TEST(ZoomMap, PictureFilesAreCheckedBeforeTheirPixelsAreRead) {
  int32_t w = -1, h = -1;
  std::vector<uint16_t> px;
  std::string error;
  // 2 x 2: red, green / blue, white; surplus bytes are ignored.
  ASSERT_TRUE(Zoom_ParsePicture(Bytes({2, 0, 0, 0, 2, 0, 0, 0, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF, 9}), &w,
                                &h, &px, &error));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(px, (std::vector<uint16_t>{0xF800, 0x07E0, 0x001F, 0xFFFF}));
  ASSERT_TRUE(Zoom_ParsePicture(Bytes({0, 0, 0, 0, 0, 0, 0, 0}), &w, &h, &px, &error));
  EXPECT_EQ(w, 0);
  EXPECT_TRUE(px.empty());
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"empty", {}},
      {"short header", Bytes({2, 0, 0, 0, 2, 0, 0})},
      {"pixels cut short", Bytes({2, 0, 0, 0, 2, 0, 0, 0, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF})},
      {"sides whose product overflows", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2})},
      {"a side too large", Bytes({0x01, 0x04, 0, 0, 1, 0, 0, 0})},
  };
  for (const auto& c : bad) {
    error.clear();
    EXPECT_FALSE(Zoom_ParsePicture(c.bytes, &w, &h, &px, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(ZoomMap, ColourDistance) {
  EXPECT_EQ(Rgb565Distance(0x0000, 0x0000), 0);
  EXPECT_EQ(Rgb565Distance(0x0000, 0xFFFF), 248 + 252 + 248);
  EXPECT_EQ(Rgb565Distance(0xF800, 0x07E0), 248 + 252);
  EXPECT_EQ(Rgb565Distance(0x001F, 0x0000), 248);
  EXPECT_EQ(Rgb565Distance(0x0001, 0x0000), 8);
}

TEST(ZoomMap, ALoneSpeckTakesItsSurroundings) {
  // 5 x 5 grey with a white speck at (2, 2) and a white pair at (1, 3)-(2, 3) on the edge
  // of a second colour: only the lone speck changes.
  const uint16_t G = 0x8410, W = 0xFFFF;
  std::vector<uint16_t> p = {G, G, G, G, G,  //
                             G, G, G, G, G,  //
                             G, G, W, G, G,  //
                             G, G, G, G, G,  //
                             G, G, G, G, G};
  Zoom_CleanSpecks(p.data(), 5, 5);
  for (uint16_t v : p) EXPECT_EQ(v, G);
  std::vector<uint16_t> q = {G, W, G, G, W, G, G, W, G};  // a line is no speck
  const std::vector<uint16_t> before = q;
  Zoom_CleanSpecks(q.data(), 3, 3);
  EXPECT_EQ(q, before);
  Zoom_CleanSpecks(q.data(), 0, 0);
  Zoom_CleanSpecks(q.data(), 2, 2);  // no interior
  EXPECT_EQ(q, before);
}

TEST(ZoomMap, SamplingAveragesTwoPixelsOfEachStepInsideTheBlock) {
  // A 320 x 240 work picture: column x holds colour (x & 31) in blue; the block fills its
  // 160 x 160 corner, the rest stays black.
  std::vector<uint16_t> work(320 * 240, 0);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) work[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)] = static_cast<uint16_t>(x & 31);
  auto mix = [](int a, int b) { return ((a & 0xF7DF) >> 1) + ((b & 0xF7DF) >> 1); };
  // Scale 2, overview 100 x 100, block at (160, 0): columns 80.. of the overview.
  std::vector<uint16_t> out(100 * 100, 0xFFFF);
  Zoom_SampleBlock(work.data(), 320, 160, 160, 160, 0, 2, out.data(), 100, 100);
  EXPECT_EQ(out[80], mix(0, 1));
  EXPECT_EQ(out[81], mix(2, 3));
  EXPECT_EQ(out[99], mix(38 & 31, 39 & 31));
  EXPECT_EQ(out[79], 0xFFFF);             // left of the block: untouched
  EXPECT_EQ(out[80 * 100 + 80], 0xFFFF);  // below the block's 160 rows
  EXPECT_EQ(out[79 * 100 + 80], out[80]);
  // Scale 3: the last step of a block (159) pairs with the block's own last column, not
  // with the black beside it.
  std::vector<uint16_t> third(213 * 160, 0xFFFF);
  Zoom_SampleBlock(work.data(), 320, 160, 160, 320, 0, 3, third.data(), 213, 160);
  EXPECT_EQ(third[159], mix(159 & 31, 159 & 31));
  EXPECT_EQ(third[106], mix(0, 1));
  // A narrow last block (96 pixels) and a scale wider than the block.
  std::vector<uint16_t> one(1, 0);
  Zoom_SampleBlock(work.data(), 320, 96, 160, 0, 0, 700, one.data(), 1, 1);
  EXPECT_EQ(one[0], mix(0, 95 & 31));
  Zoom_SampleBlock(work.data(), 320, 0, 160, 0, 0, 2, one.data(), 1, 1);  // an empty block samples nothing
  EXPECT_EQ(one[0], mix(0, 95 & 31));
}

}  // namespace

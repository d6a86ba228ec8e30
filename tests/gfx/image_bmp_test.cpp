// Bitmap and run-length image readers, colour packing and the per-pixel helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memsource.h"
#include "core/notice.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/sprite.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 255);
  b.push_back((v >> 8) & 255);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// The 14-byte file header and the 40-byte information header, field by field.
Bytes BmpHeader(int32_t w, int32_t h, uint16_t bpp, uint32_t compression = 0, uint32_t coloursUsed = 0) {
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, 0);       // file size (not read)
  Put32(b, 0);       // reserved
  Put32(b, 54);      // pixel offset (not read)
  Put32(b, 40);      // information header size
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);       // planes
  Put16(b, bpp);
  Put32(b, compression);
  Put32(b, 0);       // image size
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, coloursUsed);
  Put32(b, 0);       // important colours
  EXPECT_EQ(b.size(), 54u);
  return b;
}
void PutBgrx(Bytes& b, uint8_t r, uint8_t g, uint8_t bl) {
  b.push_back(bl);
  b.push_back(g);
  b.push_back(r);
  b.push_back(0);
}

struct ImageDeleter {
  void operator()(Image* i) const { delete i; }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;
ImagePtr Load(const Bytes& b, uint32_t flags = 0) { return ImagePtr(LoadImageFromMemory(b.data(), b.size(), flags)); }

constexpr uint16_t RGB(int r, int g, int b) { return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3); }

TEST(ImageBmp, TwentyFourBitThreeWideSkipsThreePaddingBytes) {
  Bytes b = BmpHeader(3, 2, 24);
  // Stored bottom row first: the bottom row is red, green, blue.
  const uint8_t bottom[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0xAA, 0xAA, 0xAA};
  const uint8_t top[] = {255, 255, 255, 0, 0, 0, 255, 0, 255, 0xBB, 0xBB, 0xBB};
  b.insert(b.end(), bottom, bottom + 12);
  b.insert(b.end(), top, top + 12);
  ASSERT_EQ(b.size(), 78u);
  ImagePtr img = Load(b);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 3);
  EXPECT_EQ(img->height, 2);
  EXPECT_EQ(img->format, 0u);
  EXPECT_EQ(img->alphaMap, nullptr);
  const uint16_t want[6] = {0xFFFF, 0x0000, kKeyColour, 0xF800, 0x07E0, 0x001F};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(img->pixels[i], want[i]) << i;
}

TEST(ImageBmp, FourBitTenWideReadsFiveBytesAndSkipsThree) {
  Bytes b = BmpHeader(10, 1, 4, 0, 2);
  PutBgrx(b, 0, 0, 0);
  PutBgrx(b, 255, 255, 255);
  const uint8_t row[8] = {0x01, 0x10, 0x11, 0x00, 0x01, 0xFF, 0xFF, 0xFF};
  b.insert(b.end(), row, row + 8);
  ImagePtr img = Load(b);
  ASSERT_TRUE(img);
  const int want[10] = {0, 1, 1, 0, 1, 1, 0, 0, 0, 1};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(img->pixels[x], want[x] ? 0xFFFF : 0) << x;
}

TEST(ImageBmp, EightBitPaletteSizes) {
  // Colours used 0 means 256 entries: the pixels start after all of them.
  Bytes b = BmpHeader(4, 1, 8);
  for (int i = 0; i < 256; ++i) PutBgrx(b, static_cast<uint8_t>(i), 0, 0);
  const uint8_t row[4] = {0, 8, 255, 128};
  b.insert(b.end(), row, row + 4);
  ImagePtr img = Load(b);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels[1], RGB(8, 0, 0));
  EXPECT_EQ(img->pixels[2], RGB(255, 0, 0));

  // Two entries; an index beyond them reads as black, never past the palette.
  Bytes c = BmpHeader(3, 1, 8, 0, 2);
  PutBgrx(c, 255, 0, 0);
  PutBgrx(c, 0, 255, 0);
  const uint8_t row2[4] = {1, 0, 200, 0};
  c.insert(c.end(), row2, row2 + 4);
  img = Load(c);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels[0], 0x07E0);
  EXPECT_EQ(img->pixels[1], 0xF800);
  EXPECT_EQ(img->pixels[2], 0x0000);
}

TEST(ImageBmp, SixteenBitOddWidthSkipsTwoBytes) {
  Bytes b = BmpHeader(1, 2, 16);
  Put16(b, 0x7C00);  // bottom: red 31
  Put16(b, 0xDEAD);  // padding
  Put16(b, 0x001F);  // top: blue 31
  Put16(b, 0xBEEF);
  ImagePtr img = Load(b);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels[0], RGB(0, 0, 248));
  EXPECT_EQ(img->pixels[1], RGB(248, 0, 0));
}

TEST(ImageBmp, ThirtyTwoBitAlphaLevels) {
  Bytes b = BmpHeader(4, 1, 32);
  const uint8_t alphas[4] = {250, 251, 7, 0};
  for (uint8_t a : alphas) {
    b.push_back(0);
    b.push_back(0);
    b.push_back(255);
    b.push_back(a);
  }
  ImagePtr img = Load(b);
  ASSERT_TRUE(img);
  ASSERT_NE(img->alphaMap, nullptr);
  EXPECT_EQ(img->alphaMap[0], 31);
  EXPECT_EQ(img->alphaMap[1], 32);
  EXPECT_EQ(img->alphaMap[2], 0);
  EXPECT_EQ(img->alphaMap[3], 0);
  EXPECT_EQ(img->pixels[0], 0xF800);
}

TEST(ImageBmp, LoadFlagFormats) {
  Bytes b = BmpHeader(1, 1, 24);
  b.insert(b.end(), {0x40, 0x80, 0xC0, 0});  // blue 64, green 128, red 192
  struct Case {
    uint32_t flags;
    uint16_t want;
  } cases[] = {
      {0, RGB(192, 128, 64)},                         // 0 loads as RGB565
      {LOAD_RGB565, RGB(192, 128, 64)},
      {LOAD_RGB555, (192 >> 3) << 10 | (128 >> 3) << 5 | 64 >> 3},
      {LOAD_RGB444, (192 >> 4) << 8 | (128 >> 4) << 4 | 64 >> 4},
      {LOAD_FORMAT_OTHER, 0},                         // no pack format: black
      {LOAD_COLORCORRECT, RGB(192, 128, 64)},          // neutral
      {LOAD_INVERT, RGB(63, 127, 191)},
      {LOAD_NO_RED | LOAD_NO_BLUE, RGB(0, 128, 0)},
      {LOAD_GREY, RGB(128, 128, 128)},                 // (192 + 256 + 64) / 4
      {LOAD_GREY | LOAD_INVERT, RGB(127, 127, 127)},   // invert first: (63 + 254 + 191) / 4
  };
  for (const Case& c : cases) {
    ImagePtr img = Load(b, c.flags);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels[0], c.want) << std::hex << c.flags;
  }
}

TEST(ImageBmp, NegativeHeightIsTopDown) {
  Bytes b = BmpHeader(1, -2, 24);
  b.insert(b.end(), {0, 0, 255, 0});  // first stored row = top = red
  b.insert(b.end(), {255, 0, 0, 0});
  ImagePtr img = Load(b);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->height, 2);
  EXPECT_EQ(img->pixels[0], 0xF800);
  EXPECT_EQ(img->pixels[1], 0x001F);
}

TEST(ImageBmp, MalformedFilesGiveNoImage) {
  Bytes good = BmpHeader(2, 2, 24);
  good.resize(good.size() + 16, 0);
  ASSERT_TRUE(Load(good));

  Bytes compressed = BmpHeader(2, 2, 8, 1);
  compressed.resize(compressed.size() + 1024 + 8, 0);
  EXPECT_FALSE(Load(compressed));

  Bytes zeroWidth = BmpHeader(0, 2, 24);
  EXPECT_FALSE(Load(zeroWidth));
  Bytes zeroHeight = BmpHeader(2, 0, 24);
  EXPECT_FALSE(Load(zeroHeight));
  Bytes huge = BmpHeader(100000, 100000, 24);
  EXPECT_FALSE(Load(huge));
  // A palette that claims more entries than the file holds.
  Bytes bigPalette = BmpHeader(2, 2, 8, 0, 0x40000000);
  bigPalette.resize(bigPalette.size() + 64, 0);
  EXPECT_FALSE(Load(bigPalette));
  // Too short for the headers; unknown magic.
  Bytes shortFile(good.begin(), good.begin() + 40);
  EXPECT_FALSE(Load(shortFile));
  Bytes magic = good;
  magic[0] = 'X';
  EXPECT_FALSE(Load(magic));
}

TEST(ImageBmp, FileEndingEarlyDecodesMissingBytesAsZero) {
  Bytes b = BmpHeader(2, 2, 24);
  b.insert(b.end(), {255, 255, 255, 255, 255, 255, 0, 0});  // bottom row complete
  b.insert(b.end(), {255, 255});                            // top row cut short
  ImagePtr img = Load(b);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels[2], 0xFFFF);
  EXPECT_EQ(img->pixels[0], 0x07FF);  // blue 255, green 255, red missing
  EXPECT_EQ(img->pixels[1], 0x0000);
}

// A depth other than 4, 8, 16, 24 or 32 (two-colour pictures are often written with 1 bit)
// is not decoded: the cache gives a transparent picture of the header's size, and names
// the file with its depth once, however often the picture is read again.
TEST(ImageBmp, UndecodedDepthIsATransparentStandInNamedOnce) {
  MemoryFileSystem mfs;
  ImageCache* savedImages = g_imageCache;
  SpriteDefCache* savedDefs = g_spriteDefCache;
  Caches_Create(&mfs.fs);
  g_imageCache->keep = 1;
  ForgetDataFileNotices();
  for (uint16_t bpp : {1, 2, 7, 64}) {
    SCOPED_TRACE(bpp);
    Bytes b = BmpHeader(3, 2, bpp, 0, 2);
    PutBgrx(b, 0, 0, 0);
    PutBgrx(b, 255, 255, 255);
    b.resize(b.size() + 8 * 8, 0xFF);
    const std::string name = "menus\\d" + std::to_string(bpp) + ".bmp";
    const std::u16string wide(name.begin(), name.end());
    mfs.Add(wide, b.data(), b.size());
    EXPECT_EQ(BmpUnsupportedReason(b.data(), b.size()), "");  // not refused
    ::testing::internal::CaptureStderr();
    for (int round = 0; round < 2; ++round) {
      Image* img = ImageCache_Get(g_imageCache, wide.c_str(), 0, true);
      ASSERT_NE(img, nullptr);
      EXPECT_EQ(img->width, 3);
      EXPECT_EQ(img->height, 2);
      EXPECT_EQ(img->alphaMap, nullptr);
      for (int i = 0; i < 6; ++i) EXPECT_EQ(img->pixels[i], kKeyColour) << i;
      ImageCache_Release(g_imageCache, img);
      ImageCache_PurgeUnused(g_imageCache);  // the next round reads the file again
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line = "dunmar: picture " + name + " is not decoded: " + std::to_string(bpp) +
                             " bits per pixel (only 4, 8, 16, 24 and 32 are read); an empty picture of its size "
                             "stands in\n";
    EXPECT_EQ(err, line);
  }
  Caches_Destroy();
  g_imageCache = savedImages;
  g_spriteDefCache = savedDefs;
}

// ---- run-length images ----

// 4 x 2, three palette entries, no alpha: row 0 = red, green, green, transparent;
// row 1 = four transparent pixels.
const Bytes kRl = {0x52, 0x4C, 0x00, 0x00, 0x04, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00,  // header
                   0x00, 0x00, 0x00, 0xF8, 0xE0, 0x07,                                        // colours
                   0x05, 0x02,                                                                // row lengths
                   0x01, 0xFE, 0x02, 0x02, 0x00,                                              // row 0
                   0xFF, 0x04};                                                               // row 1

TEST(ImageRle, ReadsTablesAndRows) {
  ImagePtr img = Load(kRl, LOAD_GREY | LOAD_INVERT);  // load flags are ignored
  ASSERT_TRUE(img);
  EXPECT_TRUE(Image_IsRunLength(img.get()));
  EXPECT_EQ(img->format, IMAGE_RLE);
  EXPECT_EQ(img->width, 4);
  EXPECT_EQ(img->height, 2);
  EXPECT_EQ(img->paletteCount, 3);
  EXPECT_EQ(img->rowOffsets[0], 8u);
  EXPECT_EQ(img->rowOffsets[1], 13u);
  EXPECT_EQ(img->packedSize, kRl.size() - 12);
  EXPECT_EQ(RunLengthImage_AlphaTable(img.get()), nullptr);
  const uint16_t row0[4] = {0xF800, 0x07E0, 0x07E0, kKeyColour};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(RunLengthImage_GetPixel(img.get(), x, 0), row0[x]) << x;
  for (int x = 0; x < 4; ++x) EXPECT_EQ(RunLengthImage_GetPixel(img.get(), x, 1), kKeyColour) << x;
  // Beyond the row's codes: 0.
  EXPECT_EQ(RunLengthImage_GetPixel(img.get(), 4, 1), 0);
  EXPECT_EQ(RunLengthImage_GetPixel(img.get(), 9, 0), 0);
}

TEST(ImageRle, LongRowLengthAndAlphaTable) {
  // 300 pixels in one row: 254 index count codes; the row is 255+ bytes long, so its
  // length is written 255, high byte, low byte.
  Bytes b = {'R', 'L', 0x01, 0x00};
  Put16(b, 300);
  Put16(b, 1);
  Put16(b, 2);
  Put16(b, 0);
  Put16(b, 0x1234);
  Put16(b, 0x4321);
  b.push_back(40);  // alpha of entry 0 (clamped to 32)
  b.push_back(16);
  Bytes codes;
  for (int i = 0; i < 100; ++i) codes.insert(codes.end(), {0xFE, 0x01, 0x03});  // 300 bytes
  ASSERT_EQ(codes.size(), 300u);
  b.insert(b.end(), {0xFF, 0x01, 0x2C});
  b.insert(b.end(), codes.begin(), codes.end());
  ImagePtr img = Load(b);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->format, IMAGE_RLE | IMAGE_RLE_ALPHA);
  EXPECT_EQ(img->rowOffsets[0], 4u + 2u + 3u);
  EXPECT_EQ(img->rowOffsets[1] - img->rowOffsets[0], 300u);
  const uint8_t* alpha = RunLengthImage_AlphaTable(img.get());
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha[0], 32);
  EXPECT_EQ(alpha[1], 16);
  EXPECT_EQ(RunLengthImage_GetPixel(img.get(), 299, 0), 0x4321);
}

TEST(ImageRle, PixelLookupAtRunEdges) {
  // Row: 2 of colour 1, 3 transparent, one pixel of colour 2, 2 of colour 1.
  Bytes b = {'R', 'L', 0, 0};
  Put16(b, 8);
  Put16(b, 1);
  Put16(b, 3);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, 0xAAAA);
  Put16(b, 0xBBBB);
  const uint8_t codes[] = {0xFE, 1, 2, 0xFF, 3, 2, 0xFE, 1, 2};
  b.push_back(sizeof(codes));
  b.insert(b.end(), codes, codes + sizeof(codes));
  ImagePtr img = Load(b);
  ASSERT_TRUE(img);
  const uint16_t want[8] = {0xAAAA, 0xAAAA, kKeyColour, kKeyColour, kKeyColour, 0xBBBB, 0xAAAA, 0xAAAA};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(RunLengthImage_GetPixel(img.get(), x, 0), want[x]) << x;
}

TEST(ImageRle, MalformedFilesGiveNoImage) {
  auto variant = [](size_t at, uint8_t value) {
    Bytes b = kRl;
    b[at] = value;
    return b;
  };
  EXPECT_FALSE(Load(variant(18, 0x09)));  // row 0 longer than the data
  EXPECT_FALSE(Load(variant(20, 0x05)));  // palette index 5 of 3
  EXPECT_FALSE(Load(variant(22, 0x07)));  // run of index 7
  EXPECT_FALSE(Load(variant(8, 0x40)));   // palette beyond the file
  EXPECT_FALSE(Load(variant(4, 0x00)));   // zero width
  // A 254 cut by the end of its row.
  Bytes cut = kRl;
  cut[18] = 2;
  cut[19] = 5;
  EXPECT_FALSE(Load(cut));
  // Every truncation of the file is refused or read safely.
  for (size_t n = 0; n < kRl.size(); ++n) {
    Bytes t(kRl.begin(), kRl.begin() + n);
    EXPECT_FALSE(Load(t)) << n;
  }
}

TEST(ImageHelpers, CloneCopiesBothKinds) {
  ImagePtr rl = Load(kRl);
  ImagePtr copy(Image_Clone(rl.get()));
  EXPECT_NE(copy->pixels, rl->pixels);
  EXPECT_EQ(copy->packedSize, rl->packedSize);
  EXPECT_EQ(0, std::memcmp(copy->pixels, rl->pixels, rl->packedSize));
  EXPECT_EQ(RunLengthImage_GetPixel(copy.get(), 1, 0), 0x07E0);

  ImagePtr plain(Image_CreatePlain(2, 2));
  plain->pixels[3] = 0x1234;
  plain->alphaMap = static_cast<uint8_t*>(MemAlloc(4));
  std::memset(plain->alphaMap, 7, 4);
  ImagePtr pc(Image_Clone(plain.get()));
  EXPECT_EQ(pc->pixels[3], 0x1234);
  ASSERT_NE(pc->alphaMap, nullptr);
  EXPECT_EQ(pc->alphaMap[2], 7);
}

TEST(ImageHelpers, OutlineRingsOpaquePixels) {
  ImagePtr one(Image_CreatePlain(1, 1));
  one->pixels[0] = kKeyColour;
  OutlineImage(one.get(), 0x1111);
  EXPECT_EQ(one->pixels[0], kKeyColour);

  ImagePtr img(Image_CreatePlain(5, 5));
  for (int i = 0; i < 25; ++i) img->pixels[i] = kKeyColour;
  img->pixels[12] = 0xFFFF;
  img->alphaMap = static_cast<uint8_t*>(MemAlloc(25));
  OutlineImage(img.get(), 0x1111);
  EXPECT_EQ(img->alphaMap, nullptr);
  int ring = 0;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      uint16_t p = img->pixels[y * 5 + x];
      bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3 && !(x == 2 && y == 2);
      if (near) {
        EXPECT_EQ(p, 0x1111);
        ++ring;
      } else if (x == 2 && y == 2) {
        EXPECT_EQ(p, 0xFFFF);
      } else {
        EXPECT_EQ(p, kKeyColour);
      }
    }
  EXPECT_EQ(ring, 8);
}

TEST(ImageHelpers, BlendFrameIntoImageRules) {
  struct Case {
    uint16_t s, d;
    uint8_t sa, da;
    uint16_t want;
    uint8_t wantA;
  } cases[] = {
      {0xF800, 0x001F, 0, 20, 0x001F, 20},    // sa 0: unchanged
      {0xF800, 0x001F, 32, 5, 0xF800, 32},    // sa 32: copied, opaque
      {0xF800, 0x001F, 12, 0, 0xF800, 12},    // da 0: copied with sa
      // 16 over 32: the mean, rounded down per channel.
      {RGB(200, 100, 50), RGB(100, 50, 21), 16, 32, 0, 32},
  };
  cases[3].want = static_cast<uint16_t>((((200 + 96) / 2) & 0xF8) << 8 | (((100 + 48) / 2) & 0xFC) << 3 |
                                        ((48 + 16) / 2) >> 3);
  for (const Case& c : cases) {
    Sprite dst, src;
    Image* di = Image_CreatePlain(1, 1);
    Image* si = Image_CreatePlain(1, 1);
    di->pixels[0] = c.d;
    si->pixels[0] = c.s;
    di->alphaMap = static_cast<uint8_t*>(MemAlloc(1));
    si->alphaMap = static_cast<uint8_t*>(MemAlloc(1));
    di->alphaMap[0] = c.da;
    si->alphaMap[0] = c.sa;
    Sprite_SetImage(&dst, di);
    Sprite_SetImage(&src, si);
    BlendFrameIntoImage(&dst, &src);
    EXPECT_EQ(di->pixels[0], c.want) << c.sa << " over " << int(c.da);
    EXPECT_EQ(di->alphaMap[0], c.wantA);
  }
}

TEST(ImageHelpers, BlendWithoutAlphaMapsTakesKeyAsTransparent) {
  Sprite dst, src;
  Image* di = Image_CreatePlain(2, 1);
  Image* si = Image_CreatePlain(2, 1);
  di->pixels[0] = di->pixels[1] = 0x1111;
  si->pixels[0] = kKeyColour;
  si->pixels[1] = 0x2222;
  Sprite_SetImage(&dst, di);
  Sprite_SetImage(&src, si);
  BlendFrameIntoImage(&dst, &src);
  EXPECT_EQ(di->pixels[0], 0x1111);
  EXPECT_EQ(di->pixels[1], 0x2222);
  ASSERT_NE(di->alphaMap, nullptr);
  EXPECT_EQ(di->alphaMap[1], 32);
}

}  // namespace

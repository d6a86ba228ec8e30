// Shade layers (darkening, colour, tints, stepping) and the lens layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "blit_reference.h"
#include "blit_test_util.h"
#include "core/fixed.h"
#include "gfx/lens.h"
#include "gfx/scene.h"
#include "gfx/shade.h"

namespace {

// Shades a single pixel: a one-pixel buffer with a two-byte row stride and the rectangle (0,
// 0)-(1, 1).
uint16_t ShadeOne(ShadeLayer& layer, uint16_t p) {
  Shade_Apply(&layer, reinterpret_cast<uint8_t*>(&p), 2, 0, 0, 1, 1);
  return p;
}

// Darkness k out of 32 moves each channel k/32 of the way toward colour and rounds down; with the
// default colour, 16 halves white's channels and 32 gives black.
TEST(ShadeLayerTest, DarknessAndColourVectors) {
  ShadeLayer l;
  l.darkness = 16;
  EXPECT_EQ(ShadeOne(l, 0xFFFF), 0x7BEF);
  l.darkness = 1;
  EXPECT_EQ(ShadeOne(l, 0xFFFF), 0xF7BE);
  l.darkness = 32;
  EXPECT_EQ(ShadeOne(l, 0xFFFF), 0);
  l.darkness = 8;
  EXPECT_EQ(ShadeOne(l, 0x1234), 0x098F);
  l.colour = 0xF800;
  l.darkness = 16;
  EXPECT_EQ(ShadeOne(l, 0x0000), 0x7800);
  l.colour = 0x001F;
  l.darkness = 8;
  EXPECT_EQ(ShadeOne(l, 0xFFFF), 0xBDFF);
  l.darkness = 0;
  EXPECT_EQ(ShadeOne(l, 0x1234), 0x1234);
  // Darkness outside 0..32 leaves the pixel unchanged, both before and after colour is set back to
  // 0.
  for (int bad : {-1, 33, 1000}) {  // outside 0..32: nothing, with or without colour
    l.darkness = bad;
    EXPECT_EQ(ShadeOne(l, 0x1234), 0x1234) << bad;
    l.colour = 0;
    EXPECT_EQ(ShadeOne(l, 0x1234), 0x1234) << bad;
  }
}

TEST(ShadeLayerTest, TintVectors) {
  struct Row {
    int r, g, b;
    uint16_t out;
  };
  // Each row sets a tint on a fresh layer with darkness 20 and gives the expected result for
  // white; the tint alone changes the result, and (1, 1, 1) leaves white unchanged.
  const Row rows[] = {{2, 2, 2, 0x73CF}, {2, 2, 1, 0x73DF}, {1, 2, 2, 0xFBCF},
                      {3, 1, 1, 0x57DF}, {1, 4, 2, 0xF1CF}, {1, 1, 1, 0xFFFF}, {0, 1, 1, 0xF7DF}};
  for (const Row& row : rows) {
    ShadeLayer l;
    l.darkness = 20;
    ShadeLayer_SetTint(&l, row.r, row.g, row.b);
    EXPECT_EQ(ShadeOne(l, 0xFFFF), row.out) << row.r << row.g << row.b;
  }
  // Tint (1, 1, 1) with darkness 20 draws nothing; a darkness set afterwards turns tint off.
  ShadeLayer l;
  ShadeLayer_SetTint(&l, 1, 1, 1);
  l.darkness = 20;
  EXPECT_EQ(ShadeOne(l, 0xFFFF), 0xFFFF);
  ShadeLayer_SetDarkness(&l, 16);
  EXPECT_EQ(l.tintOn, 0);
  EXPECT_EQ(ShadeOne(l, 0xFFFF), 0x7BEF);
}

// Whole rows (vector and tail paths) against the per-channel formula.
TEST(ShadeLayerTest, RowsMatchPerChannelFormula) {
  // Fixed seed, so the random pixels, and any failure, are the same on every run.
  std::mt19937 rng(3);
  std::vector<uint16_t> px(37 * 3);
  for (auto& p : px) p = static_cast<uint16_t>(rng());
  for (uint16_t colour : {uint16_t{0}, uint16_t{0xF800}, uint16_t{0x1234}, uint16_t{0xFFFF}}) {
    for (int k = 1; k <= 32; ++k) {
      ShadeLayer l;
      l.colour = colour;
      l.darkness = k;
      std::vector<uint16_t> got = px;
      // Stride 74 bytes (37 pixels); the rectangle runs over x 1..36 and y 0..3 with exclusive
      // right and bottom edges, so columns 0 and 36 must stay untouched.
      Shade_Apply(&l, reinterpret_cast<uint8_t*>(got.data()), 37 * 2, 1, 0, 36, 3);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 37; ++x) {
          uint16_t p = px[y * 37 + x], want = p;
          if (x >= 1 && x < 36) {
            // Per channel, (colour x k + pixel x (32 - k)) / 32 with integer division; for example
            // k = 8, colour 0 and a channel of 31 give 24 x 31 / 32 = 23.
            auto ch = [&](int c, int q) { return (c * k + q * (32 - k)) / 32; };
            want = ref::RGB(ch(ref::R(colour), ref::R(p)), ch(ref::G(colour), ref::G(p)), ch(ref::B(colour), ref::B(p)));
          }
          ASSERT_EQ(got[y * 37 + x], want) << k << " " << x;
        }
    }
  }
}

TEST(ShadeLayerTest, StepDarknessMarksTheSceneOnChangeOnly) {
  Scene scene;
  Scene_SetSize(&scene, 64, 64);
  ShadeLayer* l = new ShadeLayer();
  Scene_AddLayer(&scene, l, 10);
  l->darkness = 31;
  Scene_ClearDirty(&scene);
  // From 31, a step of 2 stops at 32, returns 1 and marks the scene; a further step changes
  // nothing, returns 0 and marks nothing.
  EXPECT_EQ(ShadeLayer_StepDarkness(l, 2), 1);
  EXPECT_EQ(l->darkness, 32);
  EXPECT_FALSE(DirtyGrid_IsClean(&scene.grid));
  Scene_ClearDirty(&scene);
  EXPECT_EQ(ShadeLayer_StepDarkness(l, 2), 0);
  EXPECT_TRUE(DirtyGrid_IsClean(&scene.grid));
  // Drawing covers the target clip inside the layer.
  std::vector<uint16_t> buf(64 * 64, 0xFFFF);
  BlitTarget t = TargetOver(buf, 64, 64);
  t.clip = Rect{4, 4, 8, 8};
  // The clip's right and bottom edges are exclusive: (4, 4) turns black under darkness 32, while
  // (4, 3) and (8, 8) stay white.
  l->Draw(&t);
  EXPECT_EQ(buf[4 * 64 + 4], 0);
  EXPECT_EQ(buf[3 * 64 + 4], 0xFFFF);
  EXPECT_EQ(buf[8 * 64 + 8], 0xFFFF);
}

class LensTest : public CachesFixture {};

TEST_F(LensTest, AmplitudeTable) {
  LensLayer l;
  // Spot values of the 512-entry table the layer builds: the first ten entries and entries
  // 260..269.
  const int first[] = {0, 2, 6, 8, 11, 15, 17, 20, 22, 24};
  const int mid[] = {8, 10, 12, 14, 16, 16, 18, 19, 20, 21};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(l.amplitude[i], first[i]) << i;
    EXPECT_EQ(l.amplitude[260 + i], mid[i]) << i;
  }
  // Entries from 441 on are zero: with the weight clamp((448 - k) / 8, 0, 32) in LensByFormula, k
  // = 441 gives 7 / 8 = 0, and k above 448 goes negative and clamps to 0.
  for (int i = 441; i < 512; ++i) EXPECT_EQ(l.amplitude[i], 0) << i;
}

TEST_F(LensTest, GrowShrinkLimits) {
  LensLayer l;
  l.radius = 159;
  // Grow returns 0 while it can still add 1, and 1 once the radius is at 160; Shrink does the same
  // at -32.
  EXPECT_EQ(LensLayer_Grow(&l), 0);
  EXPECT_EQ(l.radius, 160);
  EXPECT_EQ(LensLayer_Grow(&l), 1);
  EXPECT_EQ(l.radius, 160);
  l.radius = -31;
  EXPECT_EQ(LensLayer_Shrink(&l), 0);
  EXPECT_EQ(l.radius, -32);
  EXPECT_EQ(LensLayer_Shrink(&l), 1);
}

TEST_F(LensTest, SmallRadiusDrawsBlackInsideTheClipOnly) {
  std::vector<uint16_t> tex(256 * 256, 0xFFFF);
  Image* img = MakeImage(256, 256, tex);
  // A radius of 0 or below clamps to 0 in the formula, so the fade r - d/4 - 1 is negative at
  // every pixel and the lens draws black; pixels outside the clip keep 0x1234.
  for (int radius : {0, -5}) {
    LensLayer l;
    l.w = 64;
    l.h = 48;
    LensLayer_SetTexture(&l, img);
    l.radius = radius;
    std::vector<uint16_t> buf(64 * 48, 0x1234);
    BlitTarget t = TargetOver(buf, 64, 48);
    t.clip = Rect{0, 0, 32, 48};
    l.Draw(&t);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_EQ(buf[y * 64 + x], x < 32 ? 0 : 0x1234) << radius << " " << x << "," << y;
  }
  // At full radius the centre shows the texture.
  LensLayer l;
  l.w = 64;
  l.h = 48;
  LensLayer_SetTexture(&l, img);
  // At 160 the radius clamps to 128; the centre pixel has d = 0, so its fade of 127 is capped at
  // 32 and the white texel is shown unscaled.
  l.radius = 160;
  std::vector<uint16_t> buf(64 * 48, 0x1234);
  BlitTarget t = TargetOver(buf, 64, 48);
  l.Draw(&t);
  EXPECT_EQ(buf[24 * 64 + 32], 0xFFFF);
  delete img;
}

// The lens written out pixel by pixel from its formulas: the amplitude table, the
// distance and direction of each pixel from the centre, fade, ripple and texture step.
std::vector<uint16_t> LensByFormula(const std::vector<uint16_t>& tex, int32_t w, int32_t h, int32_t lx, int32_t ly,
                                    int32_t radius, int32_t tw, int32_t th, uint16_t fill) {
  // Amplitude table: a sine that completes a full turn every 64 entries, weighted by a factor that
  // falls from 32 at k = 192 to 0 at k = 441; FixSin is given the angle scaled by 65536, and its
  // result is scaled back.
  int32_t amp[512];
  for (int32_t k = 0; k < 512; ++k) {
    const int32_t theta = ((8 * k) % 512) * 360 / 512;
    const int32_t weight = std::clamp((448 - k) / 8, 0, 32);
    amp[k] = static_cast<int32_t>(int64_t{weight} * FixSin(theta * 65536) / 65536);
  }
  std::vector<uint16_t> out(static_cast<size_t>(tw) * th, fill);
  // At most 256 columns are drawn, centred in wider layers: for w = 300 the drawn columns are
  // 22..277.
  const int32_t cw = std::min(w, 256);
  const int32_t r = std::clamp(radius, 0, 128);
  // step is the texture advance per pixel in 1/256 units: 128 at radius 0, rising to 256 at full
  // radius.
  const int32_t step = r + 128;
  for (int32_t j = -(h / 2); j <= h / 2 - 1; ++j) {
    for (int32_t n = 0; n < cw; ++n) {
      const int32_t i = -(cw / 2) + n;
      // The layer pixel whose map entries this drawn pixel reads.
      const int32_t mx = (w - cw) / 2 + n, my = j + h / 2;
      int32_t d = 0, vx = 0, vy = 0;
      // The centre pixel keeps d, vx and vy at 0, so its zero distance is never divided by.
      if (mx != w / 2 || my != h / 2) {
        const int64_t D = FixDistance((w / 2) * 65536, (h / 2) * 65536, mx * 65536, my * 65536);
        // d is the distance from the centre scaled by 256/120; for example, 30 pixels gives 64.
        d = static_cast<int32_t>((D / 65536) * 256 / 120);
        auto unit = [&](int32_t offset) {
          // Offset divided by distance, times 128 (D / 4096 is the distance in 1/16 pixel),
          // clamped to -128..127.
          const int64_t v = (int64_t{offset} * (1 << 20) / (D / 4096)) * 128 / 65536;
          return static_cast<int32_t>(std::clamp<int64_t>(v, -128, 127));
        };
        vx = unit(mx - w / 2);
        vy = unit(my - h / 2);
      }
      uint16_t px = 0;
      // The fade falls with distance: a pixel with d/4 at least r - 1 stays black, and a fade of
      // 32 or more means full brightness.
      int32_t f = r - d / 4 - 1;
      if (f > 0) {
        f = std::min(f, 32);
        // The amplitude index grows with the radius and falls with the distance, and is capped at
        // the table's last entry, 511.
        const int32_t a = amp[std::min(255 - d + 4 * r, 511)];
        // The ripple displacement along the pixel's direction plus its scaled position, wrapped
        // into the 256 x 256 texture with & 255.
        const int32_t col = ((vx * a) / 128 + (i * step) / 256 - 128) & 255;
        const int32_t row = ((vy * a) / 128 + (j * step) / 256 - 128) & 255;
        const uint16_t t = tex[static_cast<size_t>(row) * 256 + col];
        // Black texels and a full fade are copied as they are; otherwise each channel is scaled by
        // f/32.
        px = (f == 32 || t == 0) ? t : ref::RGB(ref::R(t) * f / 32, ref::G(t) * f / 32, ref::B(t) * f / 32);
      }
      out[static_cast<size_t>(ly + my) * tw + lx + (w - cw) / 2 + n] = px;
    }
  }
  return out;
}

TEST_F(LensTest, DrawFollowsTheLensFormulas) {
  // A texture with no repeating rows or columns, and a few black texels.
  std::vector<uint16_t> tex(256 * 256);
  // Rows and columns that differ, so a wrong texture offset shows up; texels where 7x + 13y is a
  // multiple of 61 are black and exercise the black-texel branch.
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x)
      tex[y * 256 + x] = (x * 7 + y * 13) % 61 == 0 ? 0 : static_cast<uint16_t>(x * 251 + y * 977 + x * y * 3 + 1);
  Image* img = MakeImage(256, 256, tex);
  struct Size {
    int32_t w, h;
  } sizes[] = {{64, 48}, {33, 21}, {300, 40}, {256, 200}};
  for (const Size& size : sizes) {
    // The sizes include odd dimensions and a layer wider than 256; the radii include a negative
    // value, small and middle values, exactly 128, and a value above the clamp.
    for (int32_t radius : {-5, 1, 12, 40, 77, 100, 128, 160}) {
      LensLayer l;
      l.x = 7;
      l.y = 5;
      l.w = size.w;
      l.h = size.h;
      LensLayer_SetTexture(&l, img);
      l.radius = radius;
      // The target extends past the layer at (7, 5) on every side, so a write outside the layer
      // would be caught as a mismatch.
      const int32_t tw = size.w + 20, th = size.h + 12;
      std::vector<uint16_t> buf(static_cast<size_t>(tw) * th, 0x1234);
      BlitTarget t = TargetOver(buf, tw, th);
      l.Draw(&t);
      const std::vector<uint16_t> want = LensByFormula(tex, size.w, size.h, 7, 5, radius, tw, th, 0x1234);
      int mismatches = 0;
      for (int32_t y = 0; y < th; ++y)
        for (int32_t x = 0; x < tw; ++x)
          if (buf[y * tw + x] != want[y * tw + x] && ++mismatches <= 3)
            ADD_FAILURE() << size.w << "x" << size.h << " radius " << radius << " at " << x << "," << y << ": "
                          << std::hex << buf[y * tw + x] << " want " << want[y * tw + x];
      EXPECT_EQ(mismatches, 0) << size.w << "x" << size.h << " radius " << radius;
    }
  }
  delete img;
}

TEST_F(LensTest, TextureCropsAndPads) {
  // Every source pixel has bit 0 set, so none is 0 and any zero in the texture can only be
  // padding.
  std::vector<uint16_t> px(320 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) px[y * 320 + x] = static_cast<uint16_t>((x & 0xFF) | (y << 8) | 1);
  Image* img = MakeImage(320, 240, px);
  LensLayer l;
  LensLayer_SetTexture(&l, img);
  // The layer makes its own 256 x 256 texture: the 320-wide source is cropped to columns 32..287
  // ((320 - 256) / 2 = 32), and the 240 rows are centred with 8 black rows above and below.
  ASSERT_NE(l.texture, nullptr);
  EXPECT_EQ(l.textureOwned, 1);
  const uint16_t* t = l.texture->pixels;
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(t[0 * 256 + x], 0);
    EXPECT_EQ(t[7 * 256 + x], 0);
    EXPECT_EQ(t[8 * 256 + x], px[0 * 320 + x + 32]);
    EXPECT_EQ(t[247 * 256 + x], px[239 * 320 + x + 32]);
    EXPECT_EQ(t[248 * 256 + x], 0);
  }
  delete img;
}

}  // namespace

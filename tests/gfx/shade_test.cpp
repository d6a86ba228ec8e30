// Shade layers (darkening, colour, tints, stepping) and the lens layer.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "blit_reference.h"
#include "blit_test_util.h"
#include "gfx/lens.h"
#include "gfx/scene.h"
#include "gfx/shade.h"

namespace {

uint16_t ShadeOne(ShadeLayer& layer, uint16_t p) {
  Shade_Apply(&layer, reinterpret_cast<uint8_t*>(&p), 2, 0, 0, 1, 1);
  return p;
}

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
  std::mt19937 rng(3);
  std::vector<uint16_t> px(37 * 3);
  for (auto& p : px) p = static_cast<uint16_t>(rng());
  for (uint16_t colour : {uint16_t{0}, uint16_t{0xF800}, uint16_t{0x1234}, uint16_t{0xFFFF}}) {
    for (int k = 1; k <= 32; ++k) {
      ShadeLayer l;
      l.colour = colour;
      l.darkness = k;
      std::vector<uint16_t> got = px;
      Shade_Apply(&l, reinterpret_cast<uint8_t*>(got.data()), 37 * 2, 1, 0, 36, 3);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 37; ++x) {
          uint16_t p = px[y * 37 + x], want = p;
          if (x >= 1 && x < 36) {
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
  l->Draw(&t);
  EXPECT_EQ(buf[4 * 64 + 4], 0);
  EXPECT_EQ(buf[3 * 64 + 4], 0xFFFF);
  EXPECT_EQ(buf[8 * 64 + 8], 0xFFFF);
}

class LensTest : public CachesFixture {};

TEST_F(LensTest, AmplitudeTable) {
  LensLayer l;
  const int first[] = {0, 2, 6, 8, 11, 15, 17, 20, 22, 24};
  const int mid[] = {8, 10, 12, 14, 16, 16, 18, 19, 20, 21};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(l.amplitude[i], first[i]) << i;
    EXPECT_EQ(l.amplitude[260 + i], mid[i]) << i;
  }
  for (int i = 441; i < 512; ++i) EXPECT_EQ(l.amplitude[i], 0) << i;
}

TEST_F(LensTest, GrowShrinkLimits) {
  LensLayer l;
  l.radius = 159;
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
  l.radius = 160;
  std::vector<uint16_t> buf(64 * 48, 0x1234);
  BlitTarget t = TargetOver(buf, 64, 48);
  l.Draw(&t);
  EXPECT_EQ(buf[24 * 64 + 32], 0xFFFF);
  delete img;
}

TEST_F(LensTest, TextureCropsAndPads) {
  std::vector<uint16_t> px(320 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) px[y * 320 + x] = static_cast<uint16_t>((x & 0xFF) | (y << 8) | 1);
  Image* img = MakeImage(320, 240, px);
  LensLayer l;
  LensLayer_SetTexture(&l, img);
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

// Block ground images: size at the level edges, the background picks of the per-cell
// random stream, transitions and uncovered ground, tile, decor and shade passes, the light
// pattern and the cache key of the image.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tiles_fixture.h"

namespace {

struct BlockGround : TilesFixture {
  void SetUp() override {
    TilesFixture::SetUp();
    for (int32_t b = 0; b < 3; ++b) AddTileBitmap(TILE_BACKGROUND, b);
  }
  std::vector<uint16_t> Pixels(const Sprite* s) {
    const Image* img = Sprite_Image(s);
    return std::vector<uint16_t>(img->pixels, img->pixels + static_cast<size_t>(img->width) * img->height);
  }
};

TEST_F(BlockGround, SizeFollowsTheCellsOnTheLevel) {
  struct Case {
    uint32_t w, h;
    int32_t x0, y0;
    int32_t width, height;  // 0: no block
  } cases[] = {
      {23, 8, 0, 0, 160, 160}, {23, 8, 20, 0, 96, 160}, {23, 8, 20, 5, 96, 96},
      {5, 5, 0, 0, 160, 160},  {1, 1, 0, 0, 32, 32},    {23, 8, 25, 0, 0, 0},
      {23, 8, 0, 10, 0, 0},    {23, 8, -5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x0 * 1000 + c.y0);
    MakeLevel(c.w, c.h, 1);
    Sprite* s = RenderMapBlock(&world, &level, c.x0, c.y0);
    if (c.width == 0) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Sprite_Image(s)->width, c.width);
    EXPECT_EQ(Sprite_Image(s)->height, c.height);
    EXPECT_EQ(s->frameWidth, c.width);
    delete s;
  }
  level.cells.clear();  // cells not loaded
  EXPECT_EQ(RenderMapBlock(&world, &level, 0, 0), nullptr);
}

TEST_F(BlockGround, UniformFieldPicksFollowTheCellSeeds) {
  MakeLevel(10, 10, 2);  // background 2: bitmap 1, pictures 3..5
  for (auto [x0, y0] : {std::pair{0, 0}, {5, 5}}) {
    Sprite* s = RenderMapBlock(&world, &level, x0, y0);
    ASSERT_NE(s, nullptr);
    for (int32_t row = 0; row < 5; ++row) {
      for (int32_t col = 0; col < 5; ++col) {
        // The cell's centre shows the last of its five pictures: r / 4^4 picks it.
        const int32_t r = CrtDraw(CellSeed(x0 + col, y0 + row, 0), 1);
        EXPECT_EQ(PixelOf(s, 32 * col + 16, 32 * row + 16), PictureColour(TILE_BACKGROUND, 3 + (r >> 8) % 3))
            << col << "," << row;
      }
    }
    // Every pixel is covered.
    for (uint16_t p : Pixels(s)) ASSERT_NE(p, 0);
    delete s;
  }
}

TEST_F(BlockGround, SameBlockTwiceIsIdenticalWhateverWasDrawnBetween) {
  MakeLevel(12, 8, 1);
  for (uint32_t x = 6; x < 9; ++x) At(x, 3).background = 3;
  At(2, 2).background = 2;
  Sprite* a = RenderMapBlock(&world, &level, 5, 0);
  for (int i = 0; i < 7; ++i) plat::Rand();
  plat::Srand(99);
  Sprite* b = RenderMapBlock(&world, &level, 5, 0);
  EXPECT_EQ(Pixels(a), Pixels(b));
  delete a;
  delete b;
}

TEST_F(BlockGround, LoneBackgroundTakesNoPictureTowardEmptyNeighbours) {
  MakeLevel(3, 3, 0);
  At(1, 1).background = 1;
  Sprite* s = RenderMapBlock(&world, &level, 0, 0);
  ASSERT_NE(s, nullptr);
  // Eight neighbours differ: per neighbour column one draw, the middle column's second.
  const int32_t r = CrtDraw(CellSeed(1, 1, 0), 2) / 4;
  const uint16_t own = PictureColour(TILE_BACKGROUND, r % 3);
  for (int32_t y = 0; y < 96; ++y)
    for (int32_t x = 0; x < 96; ++x) {
      const bool inside = x >= 32 && x < 64 && y >= 32 && y < 64;
      ASSERT_EQ(PixelOf(s, x, y), inside ? own : 0) << x << "," << y;  // the rest stays black
    }
  delete s;
}

TEST_F(BlockGround, SurroundedBackgroundKeepsItsPictureOverTransitions) {
  MakeLevel(3, 3, 1);
  At(1, 1).background = 2;
  Sprite* s = RenderMapBlock(&world, &level, 0, 0);
  ASSERT_NE(s, nullptr);
  const int32_t r = CrtDraw(CellSeed(1, 1, 0), 2) / 4;
  // Its own picture (z 103) lies over the grass pictures (z 102) and the transitions (z 100).
  EXPECT_EQ(PixelOf(s, 48, 48), PictureColour(TILE_BACKGROUND, 3 + r % 3));
  EXPECT_EQ(PixelOf(s, 33, 33), PictureColour(TILE_BACKGROUND, 3 + r % 3));
  delete s;
}

TEST_F(BlockGround, TilesAndDecorsLieOverTheBackground) {
  AddTileBitmap(TILE_TILE, 0);
  AddTileBitmap(TILE_DECOR, 1, [](int32_t x, int32_t) { return x >= 16; });
  MakeLevel(5, 5, 1);
  At(1, 1).tile = 3;   // picture 2
  At(2, 1).tile = 1;
  At(2, 1).decor = 4;  // picture 3, right half opaque
  Sprite* s = RenderMapBlock(&world, &level, 0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(PixelOf(s, 32 + 5, 32 + 5), PictureColour(TILE_TILE, 2));
  EXPECT_EQ(PixelOf(s, 64 + 5, 32 + 5), PictureColour(TILE_TILE, 0));   // under the clear half
  EXPECT_EQ(PixelOf(s, 64 + 20, 32 + 5), PictureColour(TILE_DECOR, 3));
  delete s;
}

TEST_F(BlockGround, ShadeModesLightenOrDarkenByTheirStrength) {
  mfs.Add(u"tiles/shade_0.bmp", BmpFile(32, 32, 24, [](int32_t, int32_t) { return 0x808080u; }));
  mfs.Add(u"tiles/background_0.bmp",
          BmpFile(32, 96, 24, [](int32_t, int32_t) { return 0x808080u; }));
  MakeLevel(5, 1, 1);
  for (uint32_t m = 0; m < 4; ++m) At(m, 0).shade = static_cast<uint8_t>(m << 6 | 1);
  Sprite* s = RenderMapBlock(&world, &level, 0, 0);
  ASSERT_NE(s, nullptr);
  auto level8 = [&](int32_t col) {
    const uint16_t p = PixelOf(s, 32 * col + 16, 16);
    return ((p >> 11) << 3) + (((p >> 5) & 63) << 2) + ((p & 31) << 3);
  };
  const int plain = level8(4), l12 = level8(0), l6 = level8(1), d6 = level8(2), d12 = level8(3);
  EXPECT_GT(l6, plain);
  EXPECT_GT(l12, l6);
  EXPECT_LT(d6, plain);
  EXPECT_LT(d12, d6);
  delete s;
}

TEST_F(BlockGround, LightPatternOnlyWithGraphicsQuality) {
  MakeLevel(10, 10, 1);
  level.ShadingMode = 1;
  Sprite* off = RenderMapBlock(&world, &level, 5, 0);
  world.GfxQuality = 1;
  Sprite* on = RenderMapBlock(&world, &level, 5, 0);
  Sprite* again = RenderMapBlock(&world, &level, 5, 0);
  EXPECT_NE(Pixels(off), Pixels(on));
  EXPECT_EQ(Pixels(on), Pixels(again));
  level.UID = 0x4321;  // the pattern follows the level
  Sprite* other = RenderMapBlock(&world, &level, 5, 0);
  EXPECT_NE(Pixels(on), Pixels(other));
  level.ShadingMode = 6;  // no pattern is defined above mode 5
  Sprite* none = RenderMapBlock(&world, &level, 5, 0);
  EXPECT_EQ(Pixels(off), Pixels(none));
  for (Sprite* s : {off, on, again, other, none}) delete s;
}

TEST_F(BlockGround, LightPatternStartsFromTheLevelSeed) {
  // The first pixels of the top row of block (0, 0) in mode 0: four coefficients (value,
  // then sign) from the level's UID, the row's phase, then the first delta's draw. At the
  // level origin both angles are 0 and 90 degrees: v = (0 - 65536) / 2 * 250 - 150.
  Sprite s;
  Sprite_CreateBlank(&s, 32, 32);
  Image* img = Sprite_Image(&s);
  const uint16_t grey = 16 << 11 | 32 << 5 | 16;
  std::fill(img->pixels, img->pixels + 32 * 32, grey);
  MakeLevel(1, 1, 1);
  level.UID = 777;
  level.ShadingMode = 0;
  ApplyLightPattern(&level, &s, 0, 0);
  const int32_t v = (0 - 65536) / 2 * 250 - 150;
  const int32_t delta = v / 65536 + CrtDraw(777, 10) % 41 - 20;
  auto lit = [&](int32_t d) {
    const int32_t r = 128 + (d + 9) / 8, g = 128 + (d + 18) / 8, b = 128 + d / 8;
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
  };
  EXPECT_EQ(img->pixels[0], lit(delta));
  EXPECT_EQ(img->pixels[1], lit(32 + delta));  // odd pixels of the checkerboard
}

TEST_F(BlockGround, LightPatternClampsTheChannels) {
  // White ground stays near white and black stays near black in every mode: a channel
  // pushed past its range is held at the end, never wrapped round.
  for (uint32_t mode = 0; mode <= 5; ++mode) {
    for (uint16_t colour : {uint16_t{0xFFFF}, uint16_t{0x0000}}) {
      SCOPED_TRACE(mode * 10 + (colour ? 1 : 0));
      Sprite s;
      Sprite_CreateBlank(&s, 160, 160);
      Image* img = Sprite_Image(&s);
      std::fill(img->pixels, img->pixels + 160 * 160, colour);
      MakeLevel(10, 10, 1);
      level.ShadingMode = mode;
      ApplyLightPattern(&level, &s, 5, 5);
      int changed = 0;
      for (int i = 0; i < 160 * 160; ++i) {
        const int red = img->pixels[i] >> 11;
        changed += img->pixels[i] != colour;
        if (colour) {
          ASSERT_GE(red, mode == 5 ? 18 : 24) << i;
        } else if (mode <= 2) {
          ASSERT_LE(red, 5) << i;
        } else {
          ASSERT_EQ(img->pixels[i], 0) << i;  // scaling black gives black
        }
      }
      if (colour) {
        EXPECT_GT(changed, 0);
      }
    }
  }
}

TEST_F(BlockGround, ImageAndDefinitionCarryTheBlockKey) {
  MakeLevel(20, 20, 1);
  Sprite* s = RenderMapBlock(&world, &level, 5, 10);
  ASSERT_NE(s, nullptr);
  CacheEntry* image = ImageCache_EntryOf(g_imageCache, Sprite_Image(s));
  CacheEntry* def = SpriteDefCache_EntryOf(g_spriteDefCache, s->def);
  ASSERT_TRUE(image && image->name);
  ASSERT_TRUE(def && def->name);
  EXPECT_EQ(std::u16string(image->name), u"@block@5@10@");
  EXPECT_EQ(std::u16string(def->name), u"@block@5@10@");
  delete s;
}

}  // namespace

// Test helpers for tiles, map blocks and collision: tile bitmaps written as Windows bitmaps
// whose every picture has its own flat colour (so a pixel of a rendered block tells which
// picture landed there), small levels built in memory, and the run-time generator's
// formula for expected random picks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../gfx/blit_test_util.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "story/story_world.h"
#include "world/mapblock.h"
#include "world/region.h"
#include "world/tiles.h"

// The flat RGB565 colour of picture `index` of a tile kind: kind in the red bits, the
// picture number in green and blue. Never black and never the key colour.
inline uint16_t PictureColour(int32_t kind, int32_t index) {
  return static_cast<uint16_t>((kind & 31) << 11 | (((index + 1) >> 5) & 63) << 5 |
                               ((index + 1) & 31));
}

inline uint32_t ArgbOf(uint16_t c) {
  return static_cast<uint32_t>((c >> 11) << 3) << 16 | static_cast<uint32_t>(((c >> 5) & 63) << 2) << 8 |
         static_cast<uint32_t>((c & 31) << 3);
}

// Expected pick of the run-time generator: the n-th draw (from 1) after seeding.
inline int32_t CrtDraw(uint32_t seed, int n) {
  plat::CrtRandom r;
  r.Seed(seed);
  int32_t v = 0;
  for (int i = 0; i < n; ++i) v = r.Next();
  return v;
}
inline uint32_t CellSeed(int32_t col, int32_t row, int32_t pass) {
  return static_cast<uint32_t>(row * 73 + pass * 51 + col * 131);
}

struct TilesFixture : CachesFixture {
  StoryWorld world{0, nullptr};
  MS_MAPLEVEL level{nullptr};

  void SetUp() override {
    CachesFixture::SetUp();
    g_tileParams = TileParams{};
  }
  void TearDown() override {
    ClearTileCache(&world);
    g_tileParams = TileParams{};
    CachesFixture::TearDown();
  }

  // Bitmap `bitmap` of the kind: pictures stacked vertically, each flat in PictureColour,
  // except where `shape` (x, y inside the picture) says transparent.
  void AddTileBitmap(int32_t kind, int32_t bitmap,
                     std::function<bool(int32_t, int32_t)> shape = nullptr) {
    const int32_t frames = TileKind_Frames(kind), fh = TileKind_FrameHeight(kind);
    const int32_t w = kind == TILE_WALLS16 ? 16 : 32;
    const int32_t first = TileKind_OneBitmapPerPicture(kind) ? bitmap : bitmap * frames;
    mfs.Add(TileKind_BitmapName(kind, bitmap),
            BmpFile(w, frames * fh, 24, [&](int32_t x, int32_t y) -> uint32_t {
              if (shape && !shape(x, y % fh)) return 0xFF00FF;
              return ArgbOf(PictureColour(kind, first + y / fh));
            }));
  }

  void MakeLevel(uint32_t w, uint32_t h, uint8_t background = 0) {
    level.SizeX = w;
    level.SizeY = h;
    level.UID = 0x1234;
    level.cells.assign(static_cast<size_t>(w) * h, MapCell());
    for (MapCell& c : level.cells) c.background = background;
  }
  MapCell& At(uint32_t x, uint32_t y) { return *level.Cell(x, y); }
};

// Pixel (x, y) of a sprite's image.
inline uint16_t PixelOf(const Sprite* s, int32_t x, int32_t y) {
  const Image* img = Sprite_Image(s);
  return img->pixels[static_cast<size_t>(y) * img->width + x];
}

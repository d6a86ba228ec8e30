// Map blocks and the collision test: the ground of one full 160 x 160 block of the busiest
// kind of cells (backgrounds in transition, tiles, decors, shade, light pattern on), the
// objects of such a block (three trees a cell, walls, objects), and the collision test in
// both modes, each beside a memcpy of one 320 x 240 frame in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memsource.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/spritelayer.h"
#include "story/story_world.h"
#include "world/block_grid.h"
#include "world/collision.h"
#include "world/mapblock.h"
#include "world/region.h"
#include "world/tiles.h"

namespace {

// Little-endian header with the file size left 0, pixel offset 54 and 24 bits per pixel. Rows are
// written unpadded, which holds for the width 32 used here, since 32 × 3 = 96 is a multiple of
// four.
std::string Bitmap(int32_t w, int32_t h, uint32_t seed) {
  std::string b = "BM";
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 255));
  };
  put(0, 4); put(0, 4); put(54, 4); put(40, 4); put(static_cast<uint32_t>(w), 4);
  put(static_cast<uint32_t>(h), 4); put(1, 2); put(24, 2);
  for (int i = 0; i < 6; ++i) put(0, 4);
  uint32_t x = seed;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t c = 0; c < w; ++c) {
      x = x * 1103515245u + 12345u;
      const bool key = ((c + y) % 11) == 0;  // some transparent pixels
      // Pixels on every eleventh diagonal are magenta. The rest are masked to at most 0x7F per
      // channel, so no random pixel can match that key.
      put(key ? 0xFF00FFu : (x >> 8) & 0x7F7F7Fu, 3);
    }
  return b;
}

// Members are initialised before the constructor body runs, so the previous global caches are
// saved before Caches_Create replaces them, and the destructor puts them back.
struct World {
  MemoryFileSystem mfs;
  ImageCache* oldImages = g_imageCache;
  SpriteDefCache* oldDefs = g_spriteDefCache;
  StoryWorld world{0, nullptr};
  MS_MAPLEVEL level{nullptr};

  World() {
    Caches_Create(&mfs.fs);
    // One bitmap per tile kind the cells below use, with three backgrounds for the three
    // background values.
    for (int i = 0; i < 3; ++i) mfs.Add(TileKind_BitmapName(TILE_BACKGROUND, i), Bitmap(32, 96, 1 + i));
    mfs.Add(TileKind_BitmapName(TILE_TILE, 0), Bitmap(32, 128, 7));
    mfs.Add(TileKind_BitmapName(TILE_DECOR, 0), Bitmap(32, 64, 8));
    mfs.Add(TileKind_BitmapName(TILE_SHADE, 0), Bitmap(32, 32, 9));
    mfs.Add(TileKind_BitmapName(TILE_TREES, 0), Bitmap(32, 128, 10));
    mfs.Add(TileKind_BitmapName(TILE_WALLS, 0), Bitmap(32, 128, 11));
    mfs.Add(TileKind_BitmapName(TILE_OBJECTS, 0), Bitmap(32, 32, 12));
    mfs.Add(TileKind_BitmapName(TILE_ANIMOBJECTS, 0), Bitmap(32, 256, 13));
    world.GfxQuality = 1;
    // 15 × 15 cells; the collision benchmark below builds three by three blocks over them.
    level.SizeX = level.SizeY = 15;
    level.UID = 0x111;
    level.ShadingMode = 1;
    level.cells.resize(15 * 15);
    for (uint32_t y = 0; y < 15; ++y)
      for (uint32_t x = 0; x < 15; ++x) {
        MapCell& c = *level.Cell(x, y);
        // Background values run 1, 2, 3 along a row and shift by two per row, so no cell matches
        // its right or lower neighbour.
        c.background = static_cast<uint8_t>(1 + (x + 2 * y) % 3);  // transitions everywhere
        c.tile = (x + y) % 2 ? 1 : 0;
        c.decor = (x * y) % 3 == 0 ? 1 : 0;
        // The top two bits carry (x + y) % 4 and the low bit is set. For example, x = 1, y = 2
        // gives 3 << 6 | 1 = 193, the same value every cell's trees field gets.
        c.shade = static_cast<uint8_t>((x + y) % 4 << 6 | 1);
        c.trees = 3 << 6 | 1;
        // Walls, objects and animated objects fall on separate diagonals. Walls and objects never
        // share a cell, since (x + y) % 5 cannot be both 0 and 2.
        if ((x + y) % 5 == 0) c.wall = 1;
        if ((x + y) % 5 == 2) c.object = 1;
        if ((x + y) % 7 == 3) c.animObject = 1;
      }
    // Reset first, so only the entries set here differ from the defaults; the destructor resets it
    // again, so later benchmarks in the process start from defaults.
    g_tileParams = TileParams{};
    g_tileParams.Backgr[1] = g_tileParams.Backgr[2] = g_tileParams.Backgr[3] = 1;
    g_tileParams.Objs[1] = 1;
    g_tileParams.Trees[1] = 1;
  }
  ~World() {
    // The tile cache is cleared before the caches it drew from are destroyed.
    ClearTileCache(&world);
    Caches_Destroy();
    g_imageCache = oldImages;
    g_spriteDefCache = oldDefs;
    g_tileParams = TileParams{};
  }
};

void BM_WorldFrameMemcpy(benchmark::State& state) {
  std::vector<uint16_t> a(320 * 240, 0x1234), b(320 * 240);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 2);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WorldFrameMemcpy);

// Argument: graphics quality (the light pattern) off or on.
void BM_RenderMapBlockBusiest(benchmark::State& state) {
  World w;
  w.world.GfxQuality = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    // Each render returns a new sprite that is deleted at once, so sprites do not pile up across
    // iterations.
    Sprite* s = RenderMapBlock(&w.world, &w.level, 5, 5);
    benchmark::DoNotOptimize(s);
    delete s;
  }
}
BENCHMARK(BM_RenderMapBlockBusiest)->Arg(0)->Arg(1);

void BM_BuildBlockObjectsBusiest(benchmark::State& state) {
  World w;
  SpriteLayer layer;
  for (auto _ : state) {
    SpriteGroup* g = BuildBlockObjects(&w.world, &w.level, &layer, 5, 5);
    SpriteGroup* a = BuildBlockAnimObjects(&w.world, &w.level, &layer, 5, 5, 0);
    // Both groups are removed each time, so the layer never holds more than these two groups.
    SpriteLayer_RemoveGroup(&layer, g);
    SpriteLayer_RemoveGroup(&layer, a);
  }
}
BENCHMARK(BM_BuildBlockObjectsBusiest);

// Mode 0 (pixel-exact) and mode 1 (boxes) over a walk of points across the middle block.
void BM_IsPositionBlocked(benchmark::State& state) {
  World w;
  SpriteLayer ground, objects;
  BlockGrid grid;
  // All nine blocks are built, so the middle one has a neighbour on every side.
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) BlockGrid_BuildBlock(&grid, &w.world, &w.level, &ground, &objects, c, r, 0);
  const CollisionContext context{&grid, nullptr};
  const int32_t mode = static_cast<int32_t>(state.range(0));
  int32_t i = 0;
  for (auto _ : state) {
    // x steps by 7 and y by 13, both wrapped into 160 to 319. For example, i = 25 gives x = 160 +
    // 175 % 160 = 175 and y = 160 + 325 % 160 = 165.
    const int32_t x = 160 + (i * 7) % 160, y = 160 + (i * 13) % 160;
    benchmark::DoNotOptimize(IsPositionBlockedIn(context, x, y, nullptr, &w.level, mode));
    ++i;
  }
  // Takes the built blocks out of both layers before the layers and the grid go out of scope.
  BlockGrid_RemoveAll(&grid, &ground, &objects);
}
BENCHMARK(BM_IsPositionBlocked)->Arg(0)->Arg(1);

}  // namespace

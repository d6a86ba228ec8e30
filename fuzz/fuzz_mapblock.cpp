// Map blocks from arbitrary cell data: a level of up to 12 x 12 cells whose fields and tile
// parameters come from the input, every block rendered (ground, objects, animated objects)
// into a block grid, and the collision test at points taken from the input in both modes.
// Every tile bitmap the cells name exists: a small source makes one on demand.
//
// Input: width, height, options (bit 0 graphics quality, bits 1-3 shading mode), then per
// cell background, tile, decor, shade, trees, wall (4 bytes), object (2 bytes), animated
// object; then bytes for the tile parameter tables; then collision points (4 bytes each).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memsource.h"
#include "core/text.h"
#include "gfx/imagecache.h"
#include "gfx/spritelayer.h"
#include "story/story_world.h"
#include "world/block_grid.h"
#include "world/collision.h"
#include "world/mapblock.h"
#include "world/region.h"
#include "world/tiles.h"

namespace {

// A 32 x 256 picture in 24 bits (enough rows for every tile kind), key colour on the left.
std::string TileBitmap() {
  const int32_t w = 32, h = 256;
  std::string b = "BM";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 255));
  };
  auto put16 = [&](uint32_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 255));
  };
  put32(0); put32(0); put32(54); put32(40); put32(w); put32(h); put16(1); put16(24);
  for (int i = 0; i < 6; ++i) put32(0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool key = x < 4;
      b.push_back(static_cast<char>(key ? 255 : (x * 8) & 255));
      b.push_back(static_cast<char>(key ? 0 : y & 255));
      b.push_back(static_cast<char>(key ? 255 : 90));
    }
  return b;
}

class TileSource : public MemorySource {
 public:
  int LoadFile(std::u16string_view name, uint8_t** buffer, uint32_t* size) override {
    Provide(name);
    return MemorySource::LoadFile(name, buffer, size);
  }
  int OpenStream(std::u16string_view name, FileHandle** handle) override {
    Provide(name);
    return MemorySource::OpenStream(name, handle);
  }

 private:
  void Provide(std::u16string_view name) {
    if (name.substr(0, 6) == u"tiles/" && !Find(name)) Add(name, bitmap_);
  }
  std::string bitmap_ = TileBitmap();
};

struct Input {
  const uint8_t* p;
  size_t n;
  uint32_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  uint32_t Word() { return Byte() | Byte() << 8; }
  uint32_t Long() { return Word() | Word() << 16; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  FileSystem fs;
  TileSource* source = new TileSource;
  FileSystem_AddSource(&fs, source);
  FileSystem* oldFs = g_fileSystem;
  g_fileSystem = &fs;
  ImageCache* oldImages = g_imageCache;
  SpriteDefCache* oldDefs = g_spriteDefCache;
  Caches_Create(&fs);
  {
    StoryWorld world(0, nullptr);
    MS_MAPLEVEL level(nullptr);
    level.SizeX = in.Byte() % 12 + 1;
    level.SizeY = in.Byte() % 12 + 1;
    const uint32_t options = in.Byte();
    world.GfxQuality = options & 1;
    level.ShadingMode = (options >> 1) & 7;
    level.UID = options;
    level.cells.resize(static_cast<size_t>(level.SizeX) * level.SizeY);
    for (MapCell& c : level.cells) {
      c.background = static_cast<uint8_t>(in.Byte());
      c.tile = static_cast<uint8_t>(in.Byte());
      c.decor = static_cast<uint8_t>(in.Byte());
      c.shade = static_cast<uint8_t>(in.Byte());
      c.trees = static_cast<uint8_t>(in.Byte());
      c.wall = in.Long();
      // Whole-cell walls and objects name one bitmap per few pictures: keep their numbers
      // small enough that the pictures stay few, but let them run past the tables.
      if ((c.wall >> 30) == 0) c.wall &= 0x7FF;
      c.object = static_cast<uint16_t>(in.Word() & 0x7FF);
      c.animObject = static_cast<uint8_t>(in.Byte());
    }
    TileParams& t = g_tileParams;
    t = TileParams{};
    for (int8_t* table : {t.Backgr, t.Walls, t.Objs, t.Trees, t.AnimObjs})
      for (int i = 0; i < 32; ++i) table[i] = static_cast<int8_t>(in.Byte() % 6);

    SpriteLayer ground, objects;
    BlockGrid grid;
    const int32_t cols = static_cast<int32_t>((level.SizeX + 4) / 5);
    const int32_t rows = static_cast<int32_t>((level.SizeY + 4) / 5);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        BlockGrid_BuildBlock(&grid, &world, &level, &ground, &objects, c, r, static_cast<int32_t>(options & 7));
    if (SpriteGroup* g = grid.AnimObjects(0, 0)) SpriteGroup_SetFrame(g, static_cast<int32_t>(options % 9));
    const CollisionContext context{&grid, nullptr};
    for (int i = 0; i < 16 && in.n; ++i) {
      const int32_t x = static_cast<int32_t>(in.Word()) - 400, y = static_cast<int32_t>(in.Word()) - 400;
      IsPositionBlockedIn(context, x, y, nullptr, &level, 0);
      IsPositionBlockedIn(context, x, y, nullptr, &level, 1);
    }
    BlockGrid_RemoveAll(&grid, &ground, &objects);
    ClearTileCache(&world);
    g_tileParams = TileParams{};
  }
  Caches_Destroy();
  g_imageCache = oldImages;
  g_spriteDefCache = oldDefs;
  g_fileSystem = oldFs;
  FileSystem_Destroy(&fs);
  return 0;
}

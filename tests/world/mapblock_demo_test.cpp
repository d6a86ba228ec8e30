// The demo data's real levels: every block renders with its ground wholly covered and the
// same picture every time, and the collision test reads the demo's tile parameters (water,
// walls and the well block; the path is free).
//
// A few blocks are compared with golden pictures.
// With DUNMAR_LEVEL_PNG_DIR set, each demo level is also drawn whole (ground and objects,
// light pattern on) into "<dir>/level_<uid>.png", a way to look at the levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "core/filesystem.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/spritelayer.h"
#include "platform/files.h"
#include "platform/png.h"
#include "story/story_io.h"
#include "story/story_world.h"
#include "world/block_grid.h"
#include "world/collision.h"
#include "world/mapblock.h"
#include "world/region.h"
#include "world/tiles.h"

namespace {

struct DemoLevels : ::testing::Test {
  std::string oldFolder;
  FileSystem fs;
  FileSystem* oldFs = nullptr;
  // Set once the globals point at this fixture's file system and caches: clean-up then
  // restores them, whatever they were before (often none).
  bool switched = false;
  ImageCache* oldImages = g_imageCache;
  SpriteDefCache* oldDefs = g_spriteDefCache;
  std::unique_ptr<StoryWorld> world;

  void SetUp() override {
    const std::string pack = std::string(DEMO_DIR) + "/data.zip";
    if (!std::filesystem::exists(pack)) GTEST_SKIP() << "no demo data at " << pack;
    oldFolder = plat::ProgramFolder();
    plat::SetProgramFolder(DEMO_DIR);
    FileSystem_Init(&fs);
    oldFs = g_fileSystem;
    g_fileSystem = &fs;
    switched = true;
    Caches_Create(&fs);
    world = std::make_unique<StoryWorld>(0, RegionWorldModel());
    StoryLoadError err;
    ASSERT_EQ(StoryWorld_LoadStoryFiles(world.get(), "Story", &err), 1) << err.file << ": " << err.what;
    for (auto& r : world->regions) {
      std::string error;
      ASSERT_TRUE(MS_MAPREGION_LoadMapData(static_cast<MS_MAPREGION*>(r.get()), &error)) << error;
    }
  }
  void TearDown() override {
    if (!switched) return;
    world.reset();
    Caches_Destroy();
    g_imageCache = oldImages;
    g_spriteDefCache = oldDefs;
    g_fileSystem = oldFs;
    FileSystem_Destroy(&fs);
    plat::SetProgramFolder(oldFolder);
    g_tileParams = TileParams{};
  }
  std::vector<MS_MAPLEVEL*> Levels() {
    std::vector<MS_MAPLEVEL*> out;
    for (auto& r : world->regions)
      for (auto& m : static_cast<MS_MAPREGION*>(r.get())->lMaps)
        for (auto& l : m->lLevels) out.push_back(l.get());
    return out;
  }
  static int32_t Blocks(uint32_t cells) { return static_cast<int32_t>((cells + 4) / 5); }
};

TEST_F(DemoLevels, EveryBlockRendersCoveredAndRepeatable) {
  for (MS_MAPLEVEL* level : Levels()) {
    ASSERT_TRUE(level->CellsLoaded());
    for (int32_t row = 0; row < Blocks(level->SizeY); ++row) {
      for (int32_t col = 0; col < Blocks(level->SizeX); ++col) {
        SCOPED_TRACE(std::to_string(level->UID) + " block " + std::to_string(col) + "," +
                     std::to_string(row));
        Sprite* a = RenderMapBlock(world.get(), level, col * 5, row * 5);
        ASSERT_NE(a, nullptr);
        const Image* img = Sprite_Image(a);
        const size_t n = static_cast<size_t>(img->width) * img->height;
        size_t black = 0;
        for (size_t i = 0; i < n; ++i) black += img->pixels[i] == 0;
        EXPECT_EQ(black, 0u);  // every demo cell has a background
        Sprite* b = RenderMapBlock(world.get(), level, col * 5, row * 5);
        EXPECT_EQ(std::vector<uint16_t>(img->pixels, img->pixels + n),
                  std::vector<uint16_t>(Sprite_Image(b)->pixels, Sprite_Image(b)->pixels + n));
        delete a;
        delete b;
      }
    }
  }
}

TEST_F(DemoLevels, GreenBlocksWhereItsTilesSay) {
  auto* green = static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(world.get(), 0x111));
  ASSERT_NE(green, nullptr);
  SpriteLayer ground, objects;
  BlockGrid grid;
  for (int32_t row = 0; row < Blocks(green->SizeY); ++row)
    for (int32_t col = 0; col < Blocks(green->SizeX); ++col)
      ASSERT_TRUE(BlockGrid_BuildBlock(&grid, world.get(), green, &ground, &objects, col, row, 0));
  const CollisionContext context{&grid, nullptr};
  // Reference points are a character's position + (16, 16); its feet are 16 lower.
  auto cell = [](int32_t c) { return 32 * c + 16; };
  struct Case {
    const char* what;
    int32_t x, y;
    int blocked;
  } cases[] = {
      {"the pond", cell(4), cell(10) - 16, 1},
      {"the path", cell(8), cell(7) - 16, 0},
      {"grass by the smithy", cell(12), cell(5) - 16, 0},
      {"the smithy wall", cell(14), cell(2), 1},
      {"the well", cell(9), cell(9), 1},
      {"off the west edge", -3, cell(7), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPositionBlockedIn(context, c.x, c.y, nullptr, green, kCollisionPixel), c.blocked) << c.what;
    EXPECT_EQ(IsPositionBlockedIn(context, c.x, c.y, nullptr, green, kCollisionBox), c.blocked) << c.what;
  }
  BlockGrid_RemoveAll(&grid, &ground, &objects);
}

// The whole level drawn: every block's ground, then its objects and animated objects.
std::vector<uint16_t> DrawLevel(StoryWorld* world, MS_MAPLEVEL* level) {
  const int32_t w = static_cast<int32_t>(level->SizeX) * 32, h = static_cast<int32_t>(level->SizeY) * 32;
  SpriteLayer ground, objects;
  ground.SetSize(w, h);
  objects.SetSize(w, h);
  BlockGrid grid;
  for (int32_t row = 0; row < static_cast<int32_t>(level->SizeY + 4) / 5; ++row)
    for (int32_t col = 0; col < static_cast<int32_t>(level->SizeX + 4) / 5; ++col)
      EXPECT_TRUE(BlockGrid_BuildBlock(&grid, world, level, &ground, &objects, col, row, 0));
  std::vector<uint16_t> pixels(static_cast<size_t>(w) * h, 0);
  BlitTarget t = BlitTarget_ForBuffer(pixels.data(), w, h);
  ground.Draw(&t);
  objects.Draw(&t);
  BlockGrid_RemoveAll(&grid, &ground, &objects);
  return pixels;
}

// Golden pictures of a few demo blocks (light pattern on): the pond and the path on the
// green, the mill's sacks, wheel and quarter-piece wall, the far meadow's path and trees. Set
// GRANARY_REWRITE_GOLDEN=1 to rewrite them after a deliberate change to the drawing or the
// demo art (then look at the pictures before committing them).
TEST_F(DemoLevels, BlocksMatchTheirGoldenPictures) {
  world->GfxQuality = 1;
  struct Golden {
    uint32_t level;
    int32_t col, row;
    const char* file;
  } goldens[] = {
      {0x111, 0, 1, "green_0_1.png"},
      {0x111, 2, 0, "green_2_0.png"},
      {0x112, 0, 0, "mill_0_0.png"},
      {0x112, 0, 1, "mill_0_1.png"},
      {0x121, 1, 1, "far_1_1.png"},
      {0x121, 3, 0, "far_3_0.png"},  // the last column: one cell wide
  };
  const char* rewrite = std::getenv("GRANARY_REWRITE_GOLDEN");
  for (const Golden& g : goldens) {
    SCOPED_TRACE(g.file);
    auto* level = static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(world.get(), g.level));
    ASSERT_NE(level, nullptr);
    const std::vector<uint16_t> all = DrawLevel(world.get(), level);
    const int32_t lw = static_cast<int32_t>(level->SizeX) * 32, lh = static_cast<int32_t>(level->SizeY) * 32;
    const int32_t x0 = g.col * kBlockPixels, y0 = g.row * kBlockPixels;
    const int32_t w = std::min(kBlockPixels, lw - x0), h = std::min(kBlockPixels, lh - y0);
    std::vector<uint16_t> block;
    for (int32_t y = y0; y < y0 + h; ++y)
      block.insert(block.end(), all.begin() + static_cast<ptrdiff_t>(y) * lw + x0,
                   all.begin() + static_cast<ptrdiff_t>(y) * lw + x0 + w);
    const std::vector<uint8_t> now = plat::EncodePngRgb565(block.data(), w, h);
    const std::string path = std::string(SOURCE_DIR) + "/tests/world/golden/" + g.file;
    if (rewrite && rewrite[0] == '1') {
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(now.data()),
                                                  static_cast<std::streamsize>(now.size()));
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing golden picture " << path << " (GRANARY_REWRITE_GOLDEN=1 writes it)";
    const std::vector<uint8_t> was((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(was == now) << "block differs from " << path;
  }
}

TEST_F(DemoLevels, DrawsLevelsForALook) {
  const char* dir = std::getenv("DUNMAR_LEVEL_PNG_DIR");
  if (!dir || !*dir) GTEST_SKIP() << "DUNMAR_LEVEL_PNG_DIR not set";
  world->GfxQuality = 1;
  for (MS_MAPLEVEL* level : Levels()) {
    const int32_t w = static_cast<int32_t>(level->SizeX) * 32, h = static_cast<int32_t>(level->SizeY) * 32;
    const std::vector<uint16_t> pixels = DrawLevel(world.get(), level);
    const std::string path = std::string(dir) + "/level_" + std::to_string(level->UID) + ".png";
    EXPECT_TRUE(plat::WritePngRgb565(path, pixels.data(), w, h)) << path;
  }
}

}  // namespace

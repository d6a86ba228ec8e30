// The game screen's level life cycle where a wrong branch would go unseen: the animated
// objects stepping with the tile phase, the low-memory branches of level loading, and the
// map and region names that make the hero walk.
#include <memory>
#include <string>

#include "core/mem.h"
#include "core/memsource.h"
#include "game_screen_fixture.h"
#include "world/actors.h"
#include "world/block_grid.h"
#include "world/hero.h"
#include "world/tiles.h"

namespace gametest {
namespace {

// A file source that counts the reads of the names containing `watch`. Added behind the
// test's memory source, it is asked only for files that source lacks.
class CountingSource : public MemorySource {
 public:
  explicit CountingSource(std::u16string watch) : watch_(std::move(watch)) {}
  int LoadFile(std::u16string_view name, uint8_t** buffer, uint32_t* size) override {
    Count(name);
    return MemorySource::LoadFile(name, buffer, size);
  }
  int OpenStream(std::u16string_view name, FileHandle** handle) override {
    Count(name);
    return MemorySource::OpenStream(name, handle);
  }
  int reads = 0;

 private:
  void Count(std::u16string_view name) {
    if (name.find(watch_) != std::u16string_view::npos) ++reads;
  }
  std::u16string watch_;
};

// A BMP of `frames` stacked 32 x 32 pictures.
std::string TileBmp(int32_t frames) { return SolidBmp(32, 32 * frames, 0x4080C0); }

class LevelPinsTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    // Released pictures stay cached until a purge, as in the running game.
    g_imageCache->keep = 1;
    g_spriteDefCache->keep = 1;
    // "Green" gets a tile in its far corner, cell (19, 14); "Cellar" an animated object at
    // cell (1, 1). Each cell: a flag byte, then the values the flags name.
    Bytes green;
    green.zeros(299).u8(0x40).u8(1);
    Bytes cellar;
    cellar.zeros(6).u8(0x02).u8(1).zeros(18);
    Bytes b;
    b.u8(0x23).u8(1).u16(1).u8(1).u16(3);
    b.u8(1).str("green").u32(static_cast<uint32_t>(green.b.size())).raw(green.b);
    b.u8(1).str("cellar").u32(static_cast<uint32_t>(cellar.b.size())).raw(cellar.b);
    b.u8(1).str("underverworld").u32(45).zeros(45);
    mfs.Add(u"Story/00000100.rgn", b.text());
    mfs.Add(u"tiles/tiles_0.bmp", TileBmp(4));
    mfs.Add(u"tiles/animobjects_0.bmp", TileBmp(8));
  }
};

TEST_F(LevelPinsTest, AnimatedObjectsTakeEveryNewTilePhase) {
  Start();
  UseRecorder("Walking");  // blocks are streamed only outside the menu
  GameScreen_Teleport(game, kCellar, 96, 96, 30);
  game->PreDraw();
  SpriteGroup* anim = game->blocks.AnimObjects(0, 0);
  ASSERT_NE(anim, nullptr);
  ASSERT_EQ(anim->records.count, 1);
  const Sprite* torch = anim->records.items[0].sprite;
  EXPECT_EQ(torch->frame, 0);
  for (int32_t step = 1; step <= 10; ++step) {
    for (int i = 0; i < 9; ++i) game->Animate();
    EXPECT_EQ(torch->frame, (step - 1) % 8) << step;  // not before the tenth tick
    game->Animate();
    EXPECT_EQ(game->tile_phase, step % 8);
    EXPECT_EQ(torch->frame, step % 8) << step;
  }
}

// Below 4 MB free a level load clears the tile templates; above 3 MB it preloads the
// level's pictures, here the tile of a block too far from the hero to be built.
TEST_F(LevelPinsTest, LowMemoryClearsTheTileTemplatesAndSkipsThePreload) {
  Start();
  UseRecorder("Walking");
  const struct {
    uint32_t free_mb;
    bool templates_kept, preloaded;
  } rows[] = {{3, false, false}, {4, true, true}, {8, true, true}, {1, false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.free_mb);
    plat::SetAvailablePhysicalMemory(64ull << 20);
    GameScreen_Teleport(game, kCellar, 64, 64, 30);
    ImageCache_PurgeUnused(g_imageCache);
    ASSERT_LT(ImageCache_Find(g_imageCache, u"tiles/tiles_0.bmp", 0), 0);
    Sprite* witness = new Sprite();
    Sprite_CreateBlank(witness, 32, 32);
    TileCache_Add(world(), witness, TILE_OBJECTS, 7);
    plat::SetAvailablePhysicalMemory(static_cast<uint64_t>(r.free_mb) << 20);
    GameScreen_Teleport(game, kGreen, 64, 64, 30);
    EXPECT_EQ(TileCache_Find(world(), TILE_OBJECTS, 7) != nullptr, r.templates_kept);
    EXPECT_EQ(ImageCache_Find(g_imageCache, u"tiles/tiles_0.bmp", 0) >= 0, r.preloaded);
    EXPECT_EQ(game->blocks.Objects(3, 2), nullptr);  // the tile's own block was not built
    ClearTileCache(world());
  }
}

// Below 2 MB free the caches are purged after each character is put on the level: the
// second of two characters drawn from the same picture must read it again.
TEST_F(LevelPinsTest, BelowTwoMegabytesEachCharacterIsFollowedByAPurge) {
  auto* counter = new CountingSource(u"elder_full");
  counter->Add(u"npc/walk_full/elder_full.bmp", SolidBmp(32, 32 * 24, 0x808080));
  FileSystem_AddSource(&mfs.fs, counter);
  Start();
  world()->npcPremade = {"elder_full"};  // the elder's look: premade 0, no layers
  PlaceElder(0);
  PlaceElder(0);
  world()->placements.back().PosX = world()->placements.back().OrigPosX = 256;
  const struct {
    uint32_t free_mb;
    int reads;
  } rows[] = {{64, 1}, {2, 1}, {1, 2}, {0, 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.free_mb);
    plat::SetAvailablePhysicalMemory(64ull << 20);
    GameScreen_Teleport(game, kCellar, 64, 64, 30);
    ImageCache_PurgeUnused(g_imageCache);
    SpriteDefCache_PurgeUnused(g_spriteDefCache);
    counter->reads = 0;
    plat::SetAvailablePhysicalMemory(static_cast<uint64_t>(r.free_mb) << 20);
    GameScreen_Teleport(game, kGreen, 64, 64, 30);
    ASSERT_EQ(level(kGreen)->npcs.size(), 2u);
    EXPECT_EQ(counter->reads, r.reads);
  }
}

// The hero walks instead of running when the level's name, its map's name or its
// region's name holds "verworld".
TEST_F(GameScreenTest, AnUnderworldMapOrRegionMakesTheHeroWalk) {
  Start();
  MS_MAPLEVEL* cellar = level(kCellar);
  ASSERT_NE(cellar->map, nullptr);
  ASSERT_NE(cellar->map->region, nullptr);
  const struct {
    const char* what;
    const char* map;
    const char* region;
    uint8_t run;
  } rows[] = {
      {"plain names", "Village", "Meadow", 1},
      {"the map's name", "Netherverworld", "Meadow", 0},
      {"the region's name", "Village", "Underverworld Deep", 0},
      {"another case does not count", "NetherVerworld", "Meadow", 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    cellar->map->Name.reset(StrDup(r.map));
    cellar->map->region->Name.reset(StrDup(r.region));
    GameScreen_Teleport(game, kPeak, 64, 64, 30);  // a plain level between the rows
    ASSERT_EQ(hero()->run, 1);
    GameScreen_Teleport(game, kCellar, 64, 64, 30);
    EXPECT_EQ(hero()->run, r.run);
  }
}

}  // namespace
}  // namespace gametest

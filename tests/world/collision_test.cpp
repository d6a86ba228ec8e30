// The collision test over a small level whose blocks are built into a grid: characters,
// ground, box, pixel-exact and diamond obstacles, trees, unbuilt blocks and the level's
// edges, in both modes.
#include <gtest/gtest.h>

#include <vector>

#include "tiles_fixture.h"
#include "world/block_grid.h"
#include "world/collision.h"

namespace {

struct FakeActors : CollisionActors {
  bool hasHero = false;
  CollisionBody hero;
  std::vector<CollisionBody> others;  // characters, then monsters
  bool Hero(CollisionBody* out) const override {
    if (hasHero) *out = hero;
    return hasHero;
  }
  bool ForEachCharacter(const MS_MAPLEVEL*, Visit visit, void* context) const override {
    for (const CollisionBody& b : others)
      if (visit(b, context)) return true;
    return false;
  }
};

struct Collision : TilesFixture {
  SpriteLayer ground, objects;
  BlockGrid grid;
  FakeActors actors;
  CollisionContext context;

  void SetUp() override {
    TilesFixture::SetUp();
    AddTileBitmap(TILE_BACKGROUND, 0);
    AddTileBitmap(TILE_BACKGROUND, 1);
    AddTileBitmap(TILE_TILE, 0);
    AddTileBitmap(TILE_TREES, 0);
    AddTileBitmap(TILE_ANIMOBJECTS, 0);
    for (int32_t o = 0; o < 4; ++o) AddTileBitmap(TILE_OBJECTS, o);
    // Object 2 is opaque only in its four right-most columns.
    AddTileBitmap(TILE_OBJECTS, 1, [](int32_t x, int32_t) { return x >= 28; });
    g_tileParams.Backgr[1] = 1;  // grass
    g_tileParams.Backgr[2] = 0;  // water
    g_tileParams.Objs[1] = 0;    // box
    g_tileParams.Objs[2] = 1;    // pixel-exact
    g_tileParams.Objs[3] = 3;    // diamond
    g_tileParams.Objs[4] = 2;    // flat
    g_tileParams.AnimObjs[1] = 0;
    g_tileParams.Trees[1] = 0;
    MakeLevel(10, 10, 1);
    At(2, 7).background = 2;
    At(3, 7).background = 2;
    At(3, 7).tile = 1;
    At(7, 2).object = 1;
    At(7, 4).object = 2;
    At(7, 6).object = 3;
    At(2, 2).background = 2;
    At(2, 2).object = 4;
    At(4, 2).trees = 1 << 6 | 1;
    At(8, 8).animObject = 1;
    for (int32_t row = 0; row < 2; ++row)
      for (int32_t col = 0; col < 2; ++col)
        ASSERT_TRUE(BlockGrid_BuildBlock(&grid, &world, &level, &ground, &objects, col, row, 0));
    context.grid = &grid;
    context.actors = &actors;
  }
  void TearDown() override {
    BlockGrid_RemoveAll(&grid, &ground, &objects);
    Collision_SetContext(nullptr, nullptr);
    TilesFixture::TearDown();
  }
  int Blocked(int32_t x, int32_t y, int32_t mode, const Sprite* mover = nullptr) {
    return IsPositionBlockedIn(context, x, y, mover, &level, mode);
  }
  const Sprite* Tree() {
    const SpriteGroup* g = grid.Objects(0, 0);
    const Image* trees = Sprite_Image(TileCache_Find(&world, TILE_TREES, 0));
    for (int32_t i = 0; i < g->records.count; ++i)
      if (Sprite_Image(g->records.items[i].sprite) == trees) return g->records.items[i].sprite;
    return nullptr;
  }
};

struct PointCase {
  const char* what;
  int32_t x, y;
  int mode0, mode1;
};

TEST_F(Collision, GroundAndObstaclesInBothModes) {
  const PointCase cases[] = {
      {"open grass", 150, 40, 0, 0},
      {"water under the feet", 80, 220, 1, 1},
      {"a tile over water", 112, 220, 0, 0},
      {"flat object over water", 80, 60, 0, 0},
      {"box obstacle", 240, 80, 1, 1},
      {"pixel-exact object, clear part", 234, 140, 0, 1},
      {"pixel-exact object, opaque part", 246, 140, 1, 1},
      {"diamond centre", 240, 208, 1, 1},
      {"diamond box corner", 228, 196, 0, 1},
      {"animated obstacle", 272, 272, 1, 1},
      {"left of the level", -4, 40, 1, 1},
      {"right of the level", 325, 40, 1, 1},
      {"below the level", 40, 330, 1, 1},
  };
  for (const PointCase& c : cases) {
    EXPECT_EQ(Blocked(c.x, c.y, kCollisionPixel), c.mode0) << c.what;
    EXPECT_EQ(Blocked(c.x, c.y, kCollisionBox), c.mode1) << c.what;
    EXPECT_EQ(Blocked(c.x, c.y, 7), c.mode1) << c.what;  // any other mode tests boxes
  }
}

TEST_F(Collision, TreesBlockByTheirBoxInEveryMode) {
  const Sprite* tree = Tree();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->flags & (SPRITE_OBSTACLE | SPRITE_HITPIXEL), SPRITE_OBSTACLE);
  EXPECT_EQ(Blocked(tree->x + 16, tree->y + 16, kCollisionPixel), 1);
  EXPECT_EQ(Blocked(tree->x + 16, tree->y + 16, kCollisionBox), 1);
  g_tileParams.Trees[1] = 1;  // takes effect when the block is built again
  BlockGrid_RemoveBlock(&grid, &ground, &objects, 0, 0);
  ASSERT_TRUE(BlockGrid_BuildBlock(&grid, &world, &level, &ground, &objects, 0, 0, 0));
  tree = Tree();
  EXPECT_EQ(Blocked(tree->x + 16, tree->y + 16, kCollisionPixel), 0);
}

TEST_F(Collision, CharactersKeepEighteenPixelsApart) {
  // Bodies are stored by their top-left; the test measures from position + (16, 16).
  Sprite heroSprite, npcSprite, monsterSprite;
  actors.hasHero = true;
  actors.hero = {&heroSprite, 134, 14};         // reference point (150, 30)
  actors.others = {{&npcSprite, 44, 134},       // (60, 150)
                   {&monsterSprite, 184, 134}};  // (200, 150)
  struct Case {
    const char* what;
    int32_t x, y;
    const Sprite* mover;
    int blocked;
  } cases[] = {
      {"hero at 17", 167, 30, nullptr, 1},
      {"hero at 18", 159, 39, nullptr, 0},
      {"hero at 17 diagonally", 158, 39, nullptr, 1},
      {"the hero itself", 150, 30, &heroSprite, 0},
      {"character at 17", 60, 167, nullptr, 1},
      {"character at 18", 42, 150, nullptr, 0},
      {"the character itself", 60, 150, &npcSprite, 0},
      {"monster at 0", 200, 150, nullptr, 1},
      {"monster seen by the character", 200, 150, &npcSprite, 1},
      {"the monster itself", 200, 150, &monsterSprite, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Blocked(c.x, c.y, kCollisionPixel, c.mover), c.blocked) << c.what;
    EXPECT_EQ(Blocked(c.x, c.y, kCollisionBox, c.mover), c.blocked) << c.what;
  }
}

TEST_F(Collision, UnbuiltBlocksBlock) {
  BlockGrid_RemoveBlock(&grid, &ground, &objects, 1, 1);
  EXPECT_EQ(Blocked(200, 200, kCollisionPixel), 1);
  EXPECT_EQ(Blocked(200, 200, kCollisionBox), 1);
  // The pixel test needs only the block under x - 8.
  BlockGrid_RemoveBlock(&grid, &ground, &objects, 1, 0);
  EXPECT_EQ(Blocked(163, 40, kCollisionPixel), 0);
  EXPECT_EQ(Blocked(163, 40, kCollisionBox), 1);
  EXPECT_EQ(Blocked(170, 40, kCollisionPixel), 1);
}

TEST_F(Collision, NothingToTestMeansBlocked) {
  EXPECT_EQ(IsPositionBlockedIn(CollisionContext{}, 150, 40, nullptr, &level, 0), 1);
  EXPECT_EQ(IsPositionBlockedIn(context, 150, 40, nullptr, nullptr, 0), 1);
  // The process-wide context, as the game screen sets it.
  EXPECT_EQ(IsPositionBlocked(nullptr, 150, 40, nullptr, &level, 0), 1);
  Collision_SetContext(&grid, &actors);
  EXPECT_EQ(IsPositionBlocked(nullptr, 150, 40, nullptr, &level, 0), 0);
  EXPECT_EQ(IsPositionBlocked(nullptr, 240, 80, nullptr, &level, 1), 1);
  BlockGrid_RemoveAll(&grid, &ground, &objects);
  level.cells.clear();
  EXPECT_EQ(IsPositionBlocked(nullptr, 150, 40, nullptr, &level, 0), 1);
}

TEST_F(Collision, EveryBackgroundBlocksWithoutTileParameters) {
  g_tileParams = TileParams{};
  EXPECT_EQ(Blocked(150, 40, kCollisionPixel), 1);
  EXPECT_EQ(Blocked(112, 220, kCollisionBox), 0);  // a tile still carries
}

TEST_F(Collision, WidestLevelStaysInsideTheGrid) {
  BlockGrid_RemoveAll(&grid, &ground, &objects);
  MakeLevel(250, 5, 1);
  ASSERT_TRUE(BlockGrid_BuildBlock(&grid, &world, &level, &ground, &objects, 49, 0, 0));
  EXPECT_FALSE(BlockGrid_BuildBlock(&grid, &world, &level, &ground, &objects, 50, 0, 0));
  // x + 8 lies in column 50, which no grid holds: it counts as not built.
  EXPECT_EQ(Blocked(7995, 40, kCollisionPixel), 0);
  EXPECT_EQ(Blocked(7995, 40, kCollisionBox), 0);
  EXPECT_EQ(Blocked(8010, 40, kCollisionPixel), 1);
  EXPECT_EQ(Blocked(8010, 40, kCollisionBox), 1);
  EXPECT_EQ(Blocked(40000, 40000, kCollisionPixel), 1);
}

}  // namespace

namespace {

// The ground is tested under five points of the feet: (x, y + 16), eight pixels to either
// side of it, and y + 8 and y + 21. Each row below puts exactly one of them on the water
// cell (2, 7) (pixels 64..95, 224..255) and the others on grass or the tile beside it;
// the row after each moves that point one pixel off the water.
TEST_F(Collision, EveryFootprintPointTestsTheGround) {
  const PointCase cases[] = {
      {"only x - 8 on water", 100, 220, 1, 1},
      {"x - 8 just past the water", 104, 220, 0, 0},
      {"only x + 8 on water", 60, 220, 1, 1},
      {"x + 8 just short of the water", 55, 220, 0, 0},
      {"only y + 8 on water", 80, 244, 1, 1},
      {"y + 8 just below the water", 80, 248, 0, 0},
      {"only y + 21 on water", 80, 205, 1, 1},
      {"y + 21 just above the water", 80, 202, 0, 0},
  };
  for (const PointCase& c : cases) {
    EXPECT_EQ(Blocked(c.x, c.y, kCollisionPixel), c.mode0) << c.what;
    EXPECT_EQ(Blocked(c.x, c.y, kCollisionBox), c.mode1) << c.what;
  }
}

}  // namespace

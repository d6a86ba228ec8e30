// The block grid: bounded entries, and building and removing blocks on the ground and
// object layers.
#include <gtest/gtest.h>

#include <string>

#include "tiles_fixture.h"
#include "world/block_grid.h"

namespace {

using BlockGridTest = TilesFixture;

// Positions with column and row from 0 to 49 store the entry and read back as built. Column or row
// 50, negatives and the lowest int32 value are refused by Set, read as null and are not built.
TEST(BlockGridEntries, PositionsOutsideTheGridReadEmpty) {
  BlockGrid grid;
  Sprite ground;
  SpriteGroup objects, anims;
  const BlockGrid::Entry e{&ground, &objects, &anims};
  struct Case {
    int32_t col, row;
    bool inside;
  } cases[] = {{0, 0, true},   {49, 49, true},  {49, 0, true},       {50, 0, false},
               {0, 50, false}, {-1, 0, false},  {0, -1, false},      {1000000, 3, false},
               {-2147483647 - 1, 0, false}};
  // Each case writes the same entry and reads it straight back, so a position inside the grid must
  // hand back the very pointers stored.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    EXPECT_EQ(BlockGrid::Contains(c.col, c.row), c.inside);
    EXPECT_EQ(grid.Set(c.col, c.row, e), c.inside);
    EXPECT_EQ(grid.Ground(c.col, c.row), c.inside ? &ground : nullptr);
    EXPECT_EQ(grid.Objects(c.col, c.row), c.inside ? &objects : nullptr);
    EXPECT_EQ(grid.AnimObjects(c.col, c.row), c.inside ? &anims : nullptr);
    EXPECT_EQ(grid.IsBuilt(c.col, c.row), c.inside);
  }
  // (0, 0) was stored by the first case, so reading it as not built shows that Forget dropped that
  // entry.
  grid.Forget();
  EXPECT_FALSE(grid.IsBuilt(0, 0));
}

TEST_F(BlockGridTest, BuildPlacesTheBlockAndRemoveTakesItAway) {
  AddTileBitmap(TILE_BACKGROUND, 0);
  AddTileBitmap(TILE_OBJECTS, 0);
  AddTileBitmap(TILE_ANIMOBJECTS, 0);
  MakeLevel(12, 8, 1);
  At(6, 6).object = 1;
  At(7, 6).animObject = 1;
  SpriteLayer ground, objects;
  BlockGrid grid;
  // Block (1, 1) covers cells 5 to 9 each way, so the ground sits at 5 × 32 = 160 and is 160 wide.
  // The level's 8 rows leave only rows 5 to 7, so it is 3 × 32 = 96 high. The object at (6, 6) and
  // the animated object at (7, 6) fall inside it, and the latter takes frame 2, the phase passed.
  ASSERT_TRUE(BlockGrid_BuildBlock(&grid, &world, &level, &ground, &objects, 1, 1, 2));
  Sprite* g = grid.Ground(1, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->layer, &ground);
  EXPECT_EQ(g->x, 160);
  EXPECT_EQ(g->y, 160);
  EXPECT_EQ(Sprite_Image(g)->width, 160);
  EXPECT_EQ(Sprite_Image(g)->height, 96);
  EXPECT_EQ(grid.Objects(1, 1)->records.count, 1);
  ASSERT_EQ(grid.AnimObjects(1, 1)->records.count, 1);
  EXPECT_EQ(grid.AnimObjects(1, 1)->records.items[0].sprite->frame, 2);
  EXPECT_EQ(objects.sprites.count(), 2);
  // Building a built block changes nothing.
  EXPECT_TRUE(BlockGrid_BuildBlock(&grid, &world, &level, &ground, &objects, 1, 1, 0));
  EXPECT_EQ(grid.Ground(1, 1), g);
  EXPECT_EQ(objects.sprites.count(), 2);
  // Blocks off the level or the grid are not built.
  EXPECT_FALSE(BlockGrid_BuildBlock(&grid, &world, &level, &ground, &objects, 3, 0, 0));
  EXPECT_FALSE(BlockGrid_BuildBlock(&grid, &world, &level, &ground, &objects, 0, 2, 0));
  EXPECT_FALSE(BlockGrid_BuildBlock(&grid, &world, &level, &ground, &objects, -1, 0, 0));
  EXPECT_FALSE(grid.IsBuilt(3, 0));

  ASSERT_TRUE(BlockGrid_BuildBlock(&grid, &world, &level, &ground, &objects, 0, 0, 0));
  EXPECT_EQ(ground.sprites.count(), 2);
  // With block (0, 0) also built, removing (1, 1) takes only its own ground sprite and both of its
  // object sprites.
  BlockGrid_RemoveBlock(&grid, &ground, &objects, 1, 1);
  EXPECT_FALSE(grid.IsBuilt(1, 1));
  EXPECT_EQ(grid.Ground(1, 1), nullptr);
  EXPECT_EQ(ground.sprites.count(), 1);
  EXPECT_EQ(objects.sprites.count(), 0);
  BlockGrid_RemoveAll(&grid, &ground, &objects);
  EXPECT_EQ(ground.sprites.count(), 0);
  EXPECT_FALSE(grid.IsBuilt(0, 0));
}

}  // namespace

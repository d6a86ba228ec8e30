// Block objects: z order and obstacle flags of walls, objects and animated objects by their
// table values, tree placement from the per-cell random stream, composite wall quarters,
// animated frames, and the block's cut at the level edge.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "tiles_fixture.h"

namespace {

// Keeps every group it builds so that TearDown can take them all off the shared layer before the
// base fixture's own teardown runs.
struct BlockObjects : TilesFixture {
  SpriteLayer layer;
  std::vector<SpriteGroup*> groups;

  void TearDown() override {
    for (SpriteGroup* g : groups) SpriteLayer_RemoveGroup(&layer, g);
    TilesFixture::TearDown();
  }
  // A null result is returned to the test but not recorded for teardown.
  SpriteGroup* Objects(int32_t x0, int32_t y0) {
    SpriteGroup* g = BuildBlockObjects(&world, &level, &layer, x0, y0);
    if (g) groups.push_back(g);
    return g;
  }
  SpriteGroup* Anims(int32_t x0, int32_t y0, int32_t phase) {
    SpriteGroup* g = BuildBlockAnimObjects(&world, &level, &layer, x0, y0, phase);
    if (g) groups.push_back(g);
    return g;
  }
  // Gives the sprites in the group's record order; the tests below index into it, so they depend
  // on that order.
  static std::vector<Sprite*> Members(const SpriteGroup* g) {
    std::vector<Sprite*> out;
    for (int32_t i = 0; i < g->records.count; ++i) out.push_back(g->records.items[i].sprite);
    return out;
  }
  // The pixel at the sprite's frame offset, compared with a picture's colour to tell which picture
  // or frame is shown.
  static uint16_t Shown(const Sprite* s) { return Sprite_Image(s)->pixels[s->frameOffset]; }
  static constexpr uint32_t kHitBits = SPRITE_OBSTACLE | SPRITE_HITPIXEL | SPRITE_HITDIAMOND;
};

// Row 2 puts each cell's top edge at y 64, and most table values give z 1066. Value 2 lowers z by
// 32 for walls, 64 for objects and 67 for animated objects, and value 4 adds 10000. Values 9 and
// -56 flag objects like value 1 but leave walls unflagged.
TEST_F(BlockObjects, TableValuesGiveDepthAndObstacleFlags) {
  AddTileBitmap(TILE_WALLS, 0);
  AddTileBitmap(TILE_OBJECTS, 1);
  AddTileBitmap(TILE_ANIMOBJECTS, 0);
  constexpr uint32_t O = SPRITE_OBSTACLE, P = SPRITE_HITPIXEL, D = SPRITE_HITDIAMOND;
  struct Case {
    int8_t value;
    int32_t wallZ;
    uint32_t wallFlags;
    int32_t objZ;
    uint32_t objFlags;
    int32_t animZ;
    uint32_t animFlags;
  } cases[] = {
      // the cells' top edge is at y = 64
      {0, 1066, O, 1066, O, 1066, O},
      {1, 1066, O | P, 1066, O | P, 1066, O | P},
      {2, 1034, 0, 1002, 0, 999, 0},
      {3, 1066, 0, 1066, D, 1066, D},
      {4, 11066, 0, 11066, 0, 11066, 0},
      {9, 1066, 0, 1066, O | P, 1066, O | P},
      {-56, 1066, 0, 1066, O | P, 1066, O | P},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    MakeLevel(5, 5, 1);
    At(1, 2).wall = 3;
    At(2, 2).object = 2;
    At(3, 2).animObject = 1;
    // Each table is indexed by the value its cell holds: wall 3, object 2 and animated object 1.
    g_tileParams.Walls[3] = c.value;
    g_tileParams.Objs[2] = c.value;
    g_tileParams.AnimObjs[1] = c.value;
    std::vector<Sprite*> objs = Members(Objects(0, 0));
    std::vector<Sprite*> anims = Members(Anims(0, 0, 0));
    ASSERT_EQ(objs.size(), 2u);
    ASSERT_EQ(anims.size(), 1u);
    const Sprite* wall = objs[0];
    const Sprite* obj = objs[1];
    const Sprite* anim = anims[0];
    EXPECT_EQ(std::tie(wall->x, wall->y, wall->z), std::make_tuple(32, 64, c.wallZ));
    EXPECT_EQ(wall->flags & kHitBits, c.wallFlags);
    // Wall 3 shows picture 2 and object 2 shows picture 1, one below the cell value.
    EXPECT_EQ(Shown(wall), PictureColour(TILE_WALLS, 2));
    EXPECT_EQ(std::tie(obj->x, obj->y, obj->z), std::make_tuple(64, 64, c.objZ));
    EXPECT_EQ(obj->flags & kHitBits, c.objFlags);
    EXPECT_EQ(Shown(obj), PictureColour(TILE_OBJECTS, 1));
    EXPECT_EQ(std::tie(anim->x, anim->y, anim->z), std::make_tuple(96, 64, c.animZ));
    EXPECT_EQ(anim->flags & kHitBits, c.animFlags);
  }
}

// Object 900 and animated object 40 both come out as plain box obstacles, the flags of table value
// 0, even though entry 0 of the object table holds 2.
TEST_F(BlockObjects, CellValuesOutsideTheTablesActAsEntryZero) {
  g_tileParams.Objs[0] = 2;  // would make a flat object if the lookup wrapped round
  AddTileBitmap(TILE_OBJECTS, 899);
  AddTileBitmap(TILE_ANIMOBJECTS, 39);
  MakeLevel(5, 5, 1);
  At(0, 0).object = 900;
  At(1, 0).animObject = 40;
  std::vector<Sprite*> objs = Members(Objects(0, 0));
  std::vector<Sprite*> anims = Members(Anims(0, 0, 0));
  ASSERT_EQ(objs.size(), 1u);
  ASSERT_EQ(anims.size(), 1u);
  EXPECT_EQ(objs[0]->flags & kHitBits, SPRITE_OBSTACLE);  // table value 0: a box obstacle
  EXPECT_EQ(anims[0]->flags & kHitBits, SPRITE_OBSTACLE);
}

TEST_F(BlockObjects, TreesStandWhereTheCellStreamPutsThem) {
  AddTileBitmap(TILE_TREES, 2);
  for (int8_t walkable : {int8_t{0}, int8_t{1}}) {
    SCOPED_TRACE(walkable);
    MakeLevel(10, 10, 1);
    At(7, 2).trees = 2 << 6 | 3;  // two trees of kind 3 (bitmap 2, foot offset 1)
    g_tileParams.Trees[3] = walkable;
    std::vector<Sprite*> trees = Members(Objects(5, 0));
    ASSERT_EQ(trees.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      // Each tree takes three draws from its cell's own stream: the first sets y, the second the
      // picture and the third x.
      const uint32_t seed = CellSeed(7, 2, 3);
      const int32_t r1 = CrtDraw(seed, 3 * i + 1), r2 = CrtDraw(seed, 3 * i + 2),
                    r3 = CrtDraw(seed, 3 * i + 3);
      const Sprite* t = trees[static_cast<size_t>(i)];
      // Cell 7 gives 224 − 16 = 208, so x lies from 208 to 239. Row 2 likewise puts y from 48 to
      // 79, and z is the foot y − 1 raised by 1000.
      EXPECT_EQ(t->x, 32 * 7 - 16 + r3 % 32);
      EXPECT_EQ(t->y, 32 * 2 - 16 + r1 % 32);
      EXPECT_EQ(t->z, t->y - 1 + 1000);
      EXPECT_EQ(Shown(t), PictureColour(TILE_TREES, 8 + r2 % 4));
      EXPECT_EQ(t->flags & kHitBits, walkable ? 0u : SPRITE_OBSTACLE);  // never pixel-exact
    }
  }
}

TEST_F(BlockObjects, RebuildingGivesTheSameTrees) {
  AddTileBitmap(TILE_TREES, 0);
  AddTileBitmap(TILE_TREES, 4);
  MakeLevel(5, 5, 1);
  At(1, 1).trees = 3 << 6 | 1;
  At(3, 4).trees = 1 << 6 | 5;
  At(4, 0).trees = 5;     // no count: no tree
  At(0, 4).trees = 2 << 6;  // no kind: no picture to show
  auto positions = [&] {
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> out;
    for (Sprite* s : Members(Objects(0, 0))) out.emplace_back(s->x, s->y, s->z, s->frame);
    return out;
  };
  const auto first = positions();
  // Three trees come from (1, 1) and one from (3, 4); the cell with count 0 and the cell with kind
  // 0 add none.
  EXPECT_EQ(first.size(), 4u);
  // Getting the same positions after reseeding plat::Rand shows that tree placement does not draw
  // from it.
  plat::Srand(5);
  plat::Rand();
  EXPECT_EQ(positions(), first);
}

TEST_F(BlockObjects, CompositeWallQuarters) {
  AddTileBitmap(TILE_WALLS16, 2);
  AddTileBitmap(TILE_WALLS16, 3);
  MakeLevel(5, 5, 1);
  // Set 2; upper-left piece 3, upper-right empty, lower-left piece 20, lower-right piece 17.
  At(1, 1).wall = 2u << 30 | 2u << 24 | 17u << 18 | 20u << 12 | 0u << 6 | 3u;
  // The empty upper-right piece yields no sprite, which leaves three quarters. Each shows picture
  // piece − 1 + 30 for set 2, so piece 20 shows picture 49.
  std::vector<Sprite*> q = Members(Objects(0, 0));
  ASSERT_EQ(q.size(), 3u);
  struct Expect {
    int32_t x, y, z;
    int32_t picture;
    bool obstacle;
  } want[] = {
      {32, 32, 32 + 1001, 2 + 30, true},       // low piece
      {32, 48, 32 + 10000, 19 + 30, true},     // high piece under a filled quarter
      {48, 48, 32 + 10000, 16 + 30, false},    // high piece under an empty quarter
  };
  // Quarters are 16 pixels tall. The upper-left one sits at the cell's corner with z 32 + 1001,
  // the two at y 48 have z 32 + 10000, and only the one below a filled quarter blocks.
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::tie(q[i]->x, q[i]->y, q[i]->z), std::make_tuple(want[i].x, want[i].y, want[i].z));
    EXPECT_EQ(q[i]->frameHeight, 16);
    EXPECT_EQ(Shown(q[i]), PictureColour(TILE_WALLS16, want[i].picture));
    EXPECT_EQ((q[i]->flags & SPRITE_OBSTACLE) != 0, want[i].obstacle);
  }
}

TEST_F(BlockObjects, WallFormsWithoutPicturesDrawNothing) {
  MakeLevel(5, 5, 1);
  At(0, 0).wall = 1u << 30 | 5;        // form 1
  At(1, 0).wall = 3u << 30 | 5;        // form 3
  At(2, 0).wall = 2u << 30 | 0x41;     // form 2 without a piece set
  // No bitmaps are added here, and none of the three cells yields a sprite.
  EXPECT_EQ(Objects(0, 0)->records.count, 0);
}

TEST_F(BlockObjects, ObjectComesAfterTheWallOfItsCell) {
  AddTileBitmap(TILE_WALLS, 0);
  AddTileBitmap(TILE_OBJECTS, 0);
  AddTileBitmap(TILE_TREES, 0);
  MakeLevel(5, 5, 1);
  At(2, 2).object = 1;
  At(2, 2).wall = 1;
  At(4, 4).trees = 1 << 6 | 1;  // trees come first, whatever their cell
  // After the tree, cell (2, 2) gives its wall before its object, and every record carries zoom
  // 1024.
  std::vector<Sprite*> m = Members(Objects(0, 0));
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(Sprite_Image(m[0]), Sprite_Image(TileCache_Find(&world, TILE_TREES, 0)));
  EXPECT_EQ(Shown(m[1]), PictureColour(TILE_WALLS, 0));
  EXPECT_EQ(Shown(m[2]), PictureColour(TILE_OBJECTS, 0));
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(groups.back()->records.items[i].zoom, 1024);
}

TEST_F(BlockObjects, AnimatedObjectsStartOnThePhaseAndStepTogether) {
  AddTileBitmap(TILE_ANIMOBJECTS, 1);
  MakeLevel(12, 5, 1);
  At(10, 1).animObject = 2;
  At(11, 4).animObject = 2;
  // Both cells start on frame 3, which shows picture 8 + 3; setting the group's frame to 6 moves
  // every member together.
  SpriteGroup* g = Anims(10, 0, 3);  // the last block: two cells wide
  std::vector<Sprite*> a = Members(g);
  ASSERT_EQ(a.size(), 2u);
  for (Sprite* s : a) EXPECT_EQ(Shown(s), PictureColour(TILE_ANIMOBJECTS, 8 + 3));
  SpriteGroup_SetFrame(g, 6);
  for (Sprite* s : a) {
    EXPECT_EQ(s->frame, 6);
    EXPECT_EQ(Shown(s), PictureColour(TILE_ANIMOBJECTS, 8 + 6));
  }
  // Block origin 15 is past the 12 columns, so no group is built.
  EXPECT_EQ(Anims(15, 0, 0), nullptr);  // beyond the level
}

TEST_F(BlockObjects, BlockCoversOnlyItsOwnCells) {
  AddTileBitmap(TILE_OBJECTS, 0);
  MakeLevel(12, 8, 1);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 12; ++x) At(x, y).object = 1;
  // A 5 × 5 block of filled cells gives 25 objects. Every sprite of the corner block starts at or
  // past 10 × 32 = 320 across and 5 × 32 = 160 down.
  EXPECT_EQ(Objects(0, 0)->records.count, 25);
  EXPECT_EQ(Objects(10, 5)->records.count, 6);  // 2 x 3 cells at the corner
  for (Sprite* s : Members(groups.back())) {
    EXPECT_GE(s->x, 320);
    EXPECT_GE(s->y, 160);
  }
  level.cells.clear();
  // Once the cells are cleared, building returns null.
  EXPECT_EQ(BuildBlockObjects(&world, &level, &layer, 0, 0), nullptr);
}

}  // namespace

// Dirty grid, z-ordered layer lists, layers, fill layers and scene rendering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/dirtygrid.h"
#include "gfx/layer.h"
#include "gfx/scene.h"

namespace {

// Collects the rectangles the grid yields within clip into a vector and frees the RectList, so no
// list stays allocated after a call; the default clip is the whole 320 x 240 screen.
std::vector<Rect> Extract(const DirtyGrid& g, Rect clip = {0, 0, 320, 240}) {
  RectList list;
  DirtyGrid_ExtractRects(&g, &list, clip);
  std::vector<Rect> out(list.begin(), list.end());
  RectList_Free(&list);
  return out;
}
bool Same(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Str(const Rect& r) {
  std::string s = "(";
  s += std::to_string(r.left);
  s += ',';
  s += std::to_string(r.top);
  s += ',';
  s += std::to_string(r.right);
  s += ',';
  s += std::to_string(r.bottom);
  s += ')';
  return s;
}

// A grid over 320 x 240 has 32 columns and 32 rows of 10 x 8 pixel cells, and the cell arithmetic
// in the tests below relies on that.
DirtyGrid Grid320() {
  DirtyGrid g;
  DirtyGrid_Reset(&g, Rect{0, 0, 320, 240});
  return g;
}

// Thirty-two cells of the expected size must cover each area: 32 x 10 = 320 and 32 x 8 = 256,
// which is at least 240; for 64 x 65, 32 x 2 = 64 and 32 x 4 = 128, which is at least 65.
TEST(DirtyGrid, CellSizeCoversTheArea) {
  DirtyGrid g = Grid320();
  EXPECT_EQ(g.cellW, 10);
  EXPECT_EQ(g.cellH, 8);
  DirtyGrid_Reset(&g, Rect{0, 0, 64, 65});
  EXPECT_EQ(g.cellW, 2);
  EXPECT_EQ(g.cellH, 4);
}

// Each case marks one rectangle on a fresh grid and compares all 32 row masks, where bit n of
// rows[r] is the cell in column n and row r.
TEST(DirtyGrid, MarkRectTable) {
  struct Case {
    Rect mark;
    uint32_t rows[32];
  };
  // Builds the 32 expected masks: zero except for the listed (row, bits) pairs.
  auto rowsOf = [](std::initializer_list<std::pair<int, uint32_t>> set) {
    std::vector<uint32_t> r(32, 0);
    for (auto [row, bits] : set) r[row] = bits;
    return r;
  };
  struct {
    Rect mark;
    std::vector<uint32_t> want;
  } cases[] = {
      {{0, 0, 10, 8}, rowsOf({{0, 3}, {1, 3}})},      // edge on a cell boundary marks the next cell
      {{0, 0, 9, 7}, rowsOf({{0, 1}})},
      {{300, 230, 400, 300}, rowsOf({{28, 0xC0000000u}, {29, 0xC0000000u}, {30, 0xC0000000u}, {31, 0xC0000000u}})},
      {{-50, -50, -1, -1}, rowsOf({})},                // outside
      {{5, 5, 5, 9}, rowsOf({})},                      // empty
      {{400, 0, 500, 10}, rowsOf({})},
  };
  // In the third case 300 / 10 = 30 and 230 / 8 = 28, and the parts past the grid are dropped, so
  // columns 30..31 are set in rows 28..31; a rectangle whose left equals its right marks nothing
  // even though its height is not zero.
  for (auto& c : cases) {
    DirtyGrid g = Grid320();
    DirtyGrid_MarkRect(&g, c.mark);
    for (int r = 0; r < 32; ++r) EXPECT_EQ(g.rows[r], c.want[r]) << Str(c.mark) << " row " << r;
  }
}

// A 0 x 0 area yields no cells, so the mark leaves the grid clean.
TEST(DirtyGrid, GridWithoutCellsIgnoresMarks) {
  DirtyGrid g;
  DirtyGrid_Reset(&g, Rect{0, 0, 0, 0});
  DirtyGrid_MarkRect(&g, Rect{0, 0, 100, 100});
  EXPECT_TRUE(DirtyGrid_IsClean(&g));
}

// Extract turns each run of set bits into a rectangle of whole cells and merges identical runs in
// consecutive rows; here cells (0..1, 0..1) give x 0..20 and y 0..16.
TEST(DirtyGrid, ExtractMergesIdenticalRowsIntoBands) {
  DirtyGrid g = Grid320();
  DirtyGrid_MarkRect(&g, Rect{0, 0, 10, 8});
  auto r = Extract(g);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(Same(r[0], Rect{0, 0, 20, 16})) << Str(r[0]);

  // Rows 3, 4 and 5 with the same two runs: two rectangles, three cell rows high.
  g = Grid320();
  // 0xE sets columns 1..3 (x 10..40) and 0x00F00000 sets columns 20..23 (x 200..240); rows 3..5
  // span y 24..48.
  for (int row = 3; row <= 5; ++row) g.rows[row] = 0x0000000Eu | 0x00F00000u;
  r = Extract(g);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(Same(r[0], Rect{10, 24, 40, 48})) << Str(r[0]);
  EXPECT_TRUE(Same(r[1], Rect{200, 24, 240, 48})) << Str(r[1]);

  // An empty row between two identical rows splits them into two bands.
  g = Grid320();
  // Rows 3 and 5 give y 24..32 and y 40..48 as separate bands because row 4 between them is empty.
  g.rows[3] = g.rows[5] = 0x3;
  r = Extract(g);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(Same(r[0], Rect{0, 24, 20, 32}));
  EXPECT_TRUE(Same(r[1], Rect{0, 40, 20, 48}));

  // A full grid clipped to 320 x 240: one rectangle (rows 30 and 31 lie beyond 240).
  DirtyGrid_MarkAll(&g);
  r = Extract(g);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(Same(r[0], Rect{0, 0, 320, 240})) << Str(r[0]);
  // DirtyArea counts set cells times the cell area and ignores the clip: 1024 cells x 10 x 8 =
  // 81920.
  EXPECT_EQ(DirtyGrid_DirtyArea(&g), 32 * 32 * 80);

  // A run that reaches the last column, and rectangles outside the clip are kept empty.
  g = Grid320();
  // Row 31 starts at y 248, past the clip, so its rectangles come back with top 248 and bottom 240
  // instead of being dropped; bit 31 gives x 310..320.
  g.rows[31] = 0x80000001u;
  r = Extract(g, Rect{0, 0, 320, 240});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(Same(r[0], Rect{0, 248, 10, 240}));
  EXPECT_TRUE(Same(r[1], Rect{310, 248, 320, 240}));
}

// Records its id in the shared vector when destroyed, so a test can see which objects a list
// deleted and in what order.
struct Thing {
  int id;
  std::vector<int>* deleted;
  Thing(int i, std::vector<int>* d) : id(i), deleted(d) {}
  virtual ~Thing() { deleted->push_back(id); }
};

TEST(ZList, OrderAndOwnership) {
  std::vector<int> deleted;
  ZList<Thing> list;
  Thing* a = new Thing{1, &deleted};
  Thing* b = new Thing{2, &deleted};
  Thing* c = new Thing{3, &deleted};
  Thing* d = new Thing{4, &deleted};
  Thing* e = new Thing{5, &deleted};
  // The list keeps ascending z, and an item with an equal z goes after those already there, so a
  // stays before b at z 5.
  ZList_Insert(&list, a, 5);
  ZList_Insert(&list, b, 5);
  ZList_Insert(&list, c, 3);
  // z is unsigned, so -1 becomes the largest value and sorts after 1000.
  ZList_Insert(&list, d, static_cast<uint32_t>(-1));  // negative z: above everything
  ZList_Insert(&list, e, 1000);
  std::vector<int> order;
  for (int i = 0; i < list.count(); ++i) order.push_back(list[i]->id);
  EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 5, 4}));
  // Remove returns 1 when the item was in the list and 0 otherwise, and it does not delete the
  // item, which is why b is deleted by hand.
  EXPECT_EQ(ZList_Remove(&list, b), 1);
  EXPECT_EQ(ZList_Remove(&list, b), 0);
  delete b;
  // DeleteAll deletes the remaining items in list order (3, 1, 5, 4) and empties the list; 2 comes
  // first in the log only because b was deleted just before.
  ZList_DeleteAll(&list);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(deleted, (std::vector<int>{2, 3, 1, 5, 4}));
}

// A layer that records every draw and invalidation.
struct RecLayer : Layer {
  // Clip rectangle of each Draw call, in call order.
  std::vector<Rect> draws;
  // Optional log shared by several layers; each Draw appends name, so a test can read the order in
  // which layers drew.
  std::vector<std::string>* log = nullptr;
  std::string name;
  int invalidations = 0;
  int scrolls = 0;
  explicit RecLayer(uint32_t f = 0, std::vector<std::string>* l = nullptr, std::string n = "") : log(l), name(n) {
    flags = f;
  }
  void Draw(BlitTarget* t) override {
    draws.push_back(t->clip);
    if (log) log->push_back(name);
  }
  // Counts, then forwards to the base, so the layer's own invalidation behaviour, including
  // marking the grid, still runs.
  void Invalidate() override {
    ++invalidations;
    Layer::Invalidate();
  }
  // Counts, then lets the base store the values, which tests read back from scrollX and scrollY.
  void SetScroll(int32_t x, int32_t y) override {
    ++scrolls;
    Layer::SetScroll(x, y);
  }
};

struct SceneFixture : ::testing::Test {
  DirtyGrid screenGrid;
  Scene* scene = nullptr;
  // Every pixel starts as 0xABCD, so any pixel a render writes can be told apart from one it left
  // alone.
  std::vector<uint16_t> buffer = std::vector<uint16_t>(320 * 240, 0xABCD);
  BlitTarget target;
  void SetUp() override {
    DirtyGrid_Reset(&screenGrid, Rect{0, 0, 320, 240});
    // The scene is created over screenGrid; marks made in the scene's own grid also reach this
    // screen grid.
    scene = Scene_CreateForScreen(nullptr, &screenGrid, 320, 240);
    target = BlitTarget_ForBuffer(buffer.data(), 320, 240);
  }
  void TearDown() override { delete scene; }
  // Drops pending dirty state in both grids, so a test can start from a scene with nothing to
  // redraw.
  void Clear() {
    Scene_ClearDirty(scene);
    DirtyGrid_Reset(&screenGrid, Rect{0, 0, 320, 240});
  }
};

TEST_F(SceneFixture, EqualZDrawsInInsertionOrderNegativeOnTop) {
  std::vector<std::string> log;
  // z -1 sorts last, as in the ZList test, so "top" draws after every other layer.
  Scene_AddLayerAt(scene, new RecLayer(0, &log, "top"), 0, 0, 0, 0, -1);
  RecLayer* a = new RecLayer(0, &log, "a");
  RecLayer* b = new RecLayer(0, &log, "b");
  RecLayer* c = new RecLayer(0, &log, "c");
  Scene_AddLayer(scene, a, 1000);
  Scene_AddLayer(scene, b, 1000);
  Scene_AddLayer(scene, c, 1);
  // A full size makes each layer meet the dirty rectangles, so each one is drawn.
  for (int i = 0; i < scene->layers.count(); ++i) {
    scene->layers[i]->SetSize(320, 240);
  }
  Scene_InvalidateAll(scene);
  Scene_Render(scene, &target);
  // Layers draw from the lowest z up: c at 1, then a and b at 1000 in insertion order, then the -1
  // layer.
  EXPECT_EQ(log, (std::vector<std::string>{"c", "a", "b", "top"}));
}

TEST_F(SceneFixture, ScrollReachesOnlyLayersThatFollowTheScene) {
  RecLayer* a = new RecLayer(LAYER_SCENE_SCROLL);
  RecLayer* b = new RecLayer(0);
  RecLayer* c = new RecLayer(LAYER_SCENE_SCROLL);
  Scene_AddLayer(scene, a, 0);
  Scene_AddLayer(scene, b, 0);
  Scene_AddLayer(scene, c, 0);
  // The counters are zeroed after adding, so only calls made by Scene_SetScroll are counted.
  a->scrolls = b->scrolls = c->scrolls = 0;
  Scene_SetScroll(scene, 7, 9);
  EXPECT_EQ(a->scrolls, 1);
  EXPECT_EQ(b->scrolls, 0);
  EXPECT_EQ(c->scrolls, 1);
  EXPECT_EQ(a->scrollX, 7);
  EXPECT_EQ(c->scrollY, 9);
}

TEST_F(SceneFixture, LayerChangesInvalidateOnlyWhenSomethingChanges) {
  RecLayer* l = new RecLayer(0);
  // The layer is placed at (10, 10) and sized before Clear, so the marks made during setup are
  // discarded.
  Scene_AddLayerAt(scene, l, 10, 10, 0, 0, 0);
  l->SetSize(20, 20);
  Clear();
  l->invalidations = 0;
  // Each call repeats the current value, and none of them may invalidate or mark the grid.
  Layer_SetVisible(l, 1);
  l->SetScroll(0, 0);
  l->SetPosition(10, 10);
  l->SetSize(20, 20);
  EXPECT_EQ(l->invalidations, 0);
  EXPECT_TRUE(DirtyGrid_IsClean(&scene->grid));
  // New scroll without flag 8: stored only.
  l->SetScroll(3, 4);
  EXPECT_EQ(l->invalidations, 0);
  EXPECT_EQ(l->scrollX, 3);
  // Hiding marks the rectangle first.
  Layer_SetVisible(l, 0);
  EXPECT_EQ(l->invalidations, 1);
  EXPECT_FALSE(l->IsVisible());
  // The layer covers x 10..30 and y 10..30; x 10 falls in column 1 (10 / 10) and y 10 in row 1 (10
  // / 8), so bit 1 of row 1 is set.
  EXPECT_NE(scene->grid.rows[1] & 0x2u, 0u);  // cell (1, 1) covers (10, 8)-(20, 16)
  // Marks reach the screen grid, moved by the scene position.
  EXPECT_NE(screenGrid.rows[1] & 0x2u, 0u);
  // A scroll change with flag 8 invalidates.
  l->flags |= LAYER_SCROLL_INVALIDATES;
  // (5, 5) differs from the stored (3, 4), so with LAYER_SCROLL_INVALIDATES this is the second
  // invalidation.
  l->SetScroll(5, 5);
  EXPECT_EQ(l->invalidations, 2);
}

TEST_F(SceneFixture, NothingDirtyDrawsNothingNotEvenAFill) {
  FillLayer* fill = new FillLayer();
  FillLayer_SetColour(fill, 0x1234);
  Scene_AddLayer(scene, fill, 0);
  // Clear drops the marks from adding the fill, so with a clean grid Render must leave every pixel
  // as it was.
  Clear();
  Scene_Render(scene, &target);
  for (uint16_t p : buffer) ASSERT_EQ(p, 0xABCD);
}

TEST_F(SceneFixture, RendersOnlyTheDirtyRectanglesOfLayersThatMeetThem) {
  FillLayer* fill = new FillLayer();
  Scene_AddLayer(scene, fill, 0);
  FillLayer_SetColour(fill, 0x1234);
  RecLayer* side = new RecLayer(0);
  Scene_AddLayerAt(scene, side, 200, 100, 0, 0, 5);
  side->SetSize(50, 50);
  Clear();
  side->draws.clear();
  // The bottom and right edges lie on cell boundaries and still mark the next cells (see
  // MarkRectTable), so the fill covers 20 x 16 pixels.
  Scene_AddDirty(scene, Rect{0, 0, 10, 8});  // cells (0..1, 0..1)
  Scene_Render(scene, &target);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(buffer[y * 320 + x], (x < 20 && y < 16) ? 0x1234 : 0xABCD) << x << "," << y;
  // The side layer at (200, 100) lies outside every dirty rectangle and is not drawn at all.
  EXPECT_TRUE(side->draws.empty());
  // A mark over the side layer draws it clipped to its own rectangle.
  Scene_AddDirty(scene, Rect{195, 95, 205, 105});
  Scene_Render(scene, &target);
  ASSERT_EQ(side->draws.size(), 1u);
  EXPECT_TRUE(Same(side->draws[0], Rect{200, 100, 210, 112})) << Str(side->draws[0]);
}

TEST_F(SceneFixture, ZeroFillAndOffsetScenesStayInsideTheBuffer) {
  FillLayer* fill = new FillLayer();
  Scene_AddLayer(scene, fill, 0);
  // A colour of 0 still fills, and nothing has been cleared since the layer was added, so the
  // first render covers the whole buffer.
  FillLayer_SetColour(fill, 0);
  Scene_Render(scene, &target);
  for (uint16_t p : buffer) ASSERT_EQ(p, 0);
  // A scene moved right and down draws only the part over the buffer.
  std::fill(buffer.begin(), buffer.end(), 0xABCD);
  // With the scene at (300, 200), only its top-left 20 x 40 pixels lie over the 320 x 240 buffer;
  // pixels to the left or above keep 0xABCD.
  Scene_SetPosition(scene, 300, 200);
  FillLayer_SetColour(fill, 0x5555);
  Scene_InvalidateAll(scene);
  Scene_Render(scene, &target);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(buffer[y * 320 + x], (x >= 300 && y >= 200) ? 0x5555 : 0xABCD) << x << "," << y;
}

TEST_F(SceneFixture, RemoveDeleteAndReAdd) {
  // LAYER_SCENE_SIZE makes the layer take the scene's size when added, so w becomes 320.
  RecLayer* l = new RecLayer(LAYER_SCENE_SIZE);
  Scene_AddLayer(scene, l, 0);
  EXPECT_EQ(l->scene, scene);
  EXPECT_EQ(l->w, 320);
  // Removing returns 1, clears the layer's scene pointer and leaves the layer itself alive to be
  // added again.
  EXPECT_EQ(Scene_RemoveLayer(scene, l), 1);
  EXPECT_EQ(l->scene, nullptr);
  EXPECT_EQ(scene->layers.count(), 0);
  // Added again unchanged: still marked, so it is drawn.
  Clear();
  Scene_AddLayer(scene, l, 0);
  EXPECT_FALSE(DirtyGrid_IsClean(&scene->grid));
  Clear();
  // Returns 1 because the layer belonged to the scene, and it marks all of row 0 even though the
  // grid had just been cleared.
  EXPECT_EQ(Scene_DeleteLayer(scene, l), 1);
  EXPECT_EQ(scene->grid.rows[0], 0xFFFFFFFFu);  // the whole scene is marked
  // A layer deleted directly leaves its scene.
  RecLayer* m = new RecLayer(0);
  Scene_AddLayer(scene, m, 0);
  // Destroying the layer directly, not through the scene, still takes it out of scene->layers.
  delete m;
  EXPECT_EQ(scene->layers.count(), 0);
}

TEST_F(SceneFixture, SceneSizeReachesSizedLayers) {
  RecLayer* a = new RecLayer(LAYER_SCENE_SIZE);
  RecLayer* b = new RecLayer(0);
  Scene_AddLayer(scene, a, 0);
  Scene_AddLayer(scene, b, 0);
  // Only the LAYER_SCENE_SIZE layer follows the new size; the grid is rebuilt for 100 x 50, where
  // 32 x 4 = 128 is the first such width covering 100 (32 x 3 = 96 falls short).
  Scene_SetSize(scene, 100, 50);
  EXPECT_EQ(a->w, 100);
  EXPECT_EQ(a->h, 50);
  EXPECT_EQ(b->w, 0);
  EXPECT_EQ(scene->grid.cellW, 4);
}

}  // namespace

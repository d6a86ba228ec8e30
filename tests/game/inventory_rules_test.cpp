// The item grid's order, tabs, cell geometry and hit test, the sell price and the
// experience of the next level.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/inventory_rules.h"

namespace {

// Turns rows of elemental, effect and an optional group into sort keys; a row of two values gets
// group 1, so it is not a quest item. Every row needs at least two values.
std::vector<InventorySortKey> Keys(std::vector<std::vector<uint32_t>> rows) {
  std::vector<InventorySortKey> keys;
  for (auto& r : rows) keys.push_back(InventorySortKey{r[0], r[1], r.size() > 2 ? r[2] : 1u});
  return keys;
}

// Traced on the first case: by elemental, the order is 1 (0,3), 3 (0,7), 2 (1,9), 0 (2,5). Within
// elemental 0, the higher effect goes first, which moves 3 before 1 and gives {3, 1, 2, 0}.
TEST(InventoryOrder, ElementalAscendingThenEffectDescendingWithQuestItemsLast) {
  struct Case {
    const char* what;
    std::vector<std::vector<uint32_t>> keys;  // elemental, effect, group
    std::vector<int32_t> order;
  };
  // In the quest case, rows 0 and 2 carry group 6. They go after the other rows and keep their
  // list order, after 3 (0,2) and 1 (3,3).
  const Case cases[] = {
      {"elemental then effect", {{2, 5}, {0, 3}, {1, 9}, {0, 7}}, {3, 1, 2, 0}},
      // The exchange pass leaves equal keys in its own order, not in list order.
      {"equal keys permuted by the pass", {{1, 0}, {0, 0}, {1, 0}, {0, 0}}, {1, 3, 2, 0}},
      {"quest items last in list order", {{0, 1, 6}, {3, 3}, {0, 9, 6}, {0, 2}}, {3, 1, 0, 2}},
      // Runs of values above 5 are not ordered by effect.
      {"values above five keep the first pass", {{7, 1}, {7, 9}, {0, 4}, {0, 8}}, {3, 2, 0, 1}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The result lists indices into the key list, not the keys themselves.
    EXPECT_EQ(Inventory_Order(Keys(c.keys)), c.order);
  }
}

TEST(InventoryOrder, TabsShowTheirGroups) {
  const struct {
    int32_t tab;
    std::vector<uint32_t> groups;
  } cases[] = {{INV_TAB_ITEM, {3}}, {INV_TAB_ARMOR, {4, 5}}, {INV_TAB_WEAPON, {1}}, {INV_TAB_WAND, {2}},
               {INV_TAB_QUEST, {6}}, {7, {}}};
  // Groups 0 to 8 are checked against each tab, so a tab showing a group it does not name fails
  // too. Tab 7 must show none.
  for (const auto& c : cases) {
    for (uint32_t g = 0; g <= 8; ++g) {
      const bool want = std::find(c.groups.begin(), c.groups.end(), g) != c.groups.end();
      EXPECT_EQ(InventoryTab_Shows(c.tab, g), want) << "tab " << c.tab << " group " << g;
    }
  }
}

TEST(InventoryGrid, CellsAndHitsAtTheEdges) {
  const InventoryGrid g{6, 36, 36};
  EXPECT_EQ(g.X(0), 0);
  EXPECT_EQ(g.X(5), 180);
  EXPECT_EQ(g.Y(5), 0);
  EXPECT_EQ(g.X(6), 0);
  EXPECT_EQ(g.Y(6), 36);
  const struct {
    // Traced: (143, 71) is column 143/36 = 3 and row 71/36 = 1, so cell 6 + 3 = 9, which is below
    // 10. (144, 36) gives cell 10, which is past the last cell, so -1.
    int32_t x, y, cells, hit;
  } cases[] = {
      {0, 0, 10, 0},     {35, 35, 10, 0},  {36, 0, 10, 1},   {215, 0, 10, 5},  {216, 0, 10, -1},  // right of the grid
      {300, 10, 10, -1}, {0, 36, 10, 6},   {143, 71, 10, 9}, {144, 36, 10, -1}, {0, 72, 10, -1},  // past the last cell
      {-1, 0, 10, -1},   {0, -1, 10, -1},  {0, 0, 0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(g.Hit(c.x, c.y, c.cells), c.hit) << c.x << ", " << c.y;
}

TEST(InventoryGrid, ValuesBelowOneHitNothingAndDivideByNothing) {
  // Any width, height or per-row value below one makes the grid unusable. Such a grid must still
  // hit nothing, and PerRow and Row must not divide by zero.
  for (const InventoryGrid& g : {InventoryGrid{0, 36, 36}, InventoryGrid{6, 0, 36}, InventoryGrid{6, 36, 0},
                                 InventoryGrid{-3, -1, -1}}) {
    EXPECT_FALSE(g.Usable());
    for (int32_t x : {0, 10, 100}) EXPECT_EQ(g.Hit(x, x, 10), -1);
    EXPECT_GE(g.PerRow(), 1);
    EXPECT_GE(g.Row(9), 0);
  }
}

TEST(InventoryPrice, SellPriceTable) {
  const struct {
    uint32_t uses, price, usage;
    const char* text;
  } cases[] = {
      {5, 100, 10, "30 gold"}, {10, 100, 10, "60 gold"}, {1, 1, 1, "0 gold"}, {1000, 12, 1000, "7 gold"},
      {5, 0, 10, ""},          {5, 100, 0, ""},  // no uses to share the price among: no price
  };
  for (const auto& c : cases) EXPECT_EQ(Inventory_SellPriceText(c.uses, c.price, c.usage), c.text);
}

TEST(InventoryExperience, NextLevelTable) {
  // The values fit 35 × n × (n + 4): level 2 gives 35 × 2 × 6 = 420, and level 0 gives 0.
  const int64_t want[][2] = {{0, 0}, {1, 175}, {2, 420}, {3, 735}, {10, 4900}};
  for (const auto& w : want) EXPECT_EQ(Inventory_NextLevelExperience(w[0]), w[1]) << "level " << w[0];
}

}  // namespace

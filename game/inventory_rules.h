// The rules of the hero's book that need no screen: the order in which the item grid lists
// the inventory, which item groups a tab shows, the cell geometry of the grid and its hit
// test, the sell price text and the experience the next level asks for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Tabs of the item grid.
enum InventoryTab : int32_t {
  INV_TAB_ITEM = 0,
  INV_TAB_ARMOR = 1,
  INV_TAB_WEAPON = 2,
  INV_TAB_WAND = 3,
  INV_TAB_QUEST = 4,
};
constexpr int32_t kInventoryTabCount = 5;

// Whether the tab lists items of the group.
bool InventoryTab_Shows(int32_t tab, uint32_t group);

// What the ordering looks at of one inventory entry.
struct InventorySortKey {
  uint32_t elemental = 0;
  uint32_t effect = 0;
  uint32_t group = 0;
};

// Positions into `keys` in grid order: every entry that is not a quest item ordered by its
// elemental value ascending with a plain exchange pass (equal values come out in the order
// that exact pass leaves them), each run of the values 0 to 5 then ordered by effect
// descending in the same way, and the quest items last in list order.
std::vector<int32_t> Inventory_Order(const std::vector<InventorySortKey>& keys);

// The grid's cell geometry from "layout.ini". Values below 1 cannot place or hit cells:
// such a grid places every cell in a column of its own row and no tap hits a cell.
struct InventoryGrid {
  int32_t per_row = 0;
  int32_t column_step = 0;
  int32_t row_step = 0;

  bool Usable() const { return per_row >= 1 && column_step >= 1 && row_step >= 1; }
  int32_t PerRow() const { return per_row >= 1 ? per_row : 1; }
  int32_t Column(int32_t cell) const { return cell % PerRow(); }
  int32_t Row(int32_t cell) const { return cell / PerRow(); }
  // Top-left of the cell's marker (the icon sits 5 pixels further right, the cursor 2
  // pixels up and left).
  int32_t X(int32_t cell) const { return Column(cell) * column_step; }
  int32_t Y(int32_t cell) const { return Row(cell) * row_step; }
  // The cell under a point relative to the grid's origin, -1 when none: a point left of
  // or above the grid, right of its last column or past the last cell hits nothing.
  int32_t Hit(int32_t x, int32_t y, int32_t cells) const;
};

// The sell price shown for an entry: (uses × price / usage) × 6 / 10 in unsigned 32-bit
// arithmetic followed by " gold"; empty for an item without a price or without uses.
std::string Inventory_SellPriceText(uint32_t uses, uint32_t price, uint32_t usage);

// Experience the next level asks for: the sum over k = 1 .. level of 70 k + 105.
int64_t Inventory_NextLevelExperience(int64_t level);

/*
 * Implements the inventory rules that need no screen: which groups each tab lists, the grid order
 * built from exchange passes, the cell hit test, the sell price text and the next-level
 * experience.
 */
#include "game/inventory_rules.h"

#include <cstdint>
#include <utility>

#include "world/hero.h"

bool InventoryTab_Shows(int32_t tab, uint32_t group) {
  switch (tab) {
    case INV_TAB_ITEM: return group == ITEM_GROUP_ITEM;
    case INV_TAB_ARMOR: return group == ITEM_GROUP_ARMOR || group == ITEM_GROUP_SHIELD;
    case INV_TAB_WEAPON: return group == ITEM_GROUP_WEAPON;
    case INV_TAB_WAND: return group == ITEM_GROUP_WAND;
    case INV_TAB_QUEST: return group == ITEM_GROUP_QUEST;
    default: return false;
  }
}

namespace {

// For every i, for every j: swap when `before(j, i)`; the whole range each time.
template <typename Before>
void ExchangePass(std::vector<int32_t>& order, size_t first, size_t end, Before before) {
  for (size_t i = first; i < end; ++i)
    for (size_t j = first; j < end; ++j)
      if (before(order[j], order[i])) std::swap(order[i], order[j]);
}

}  // namespace

std::vector<int32_t> Inventory_Order(const std::vector<InventorySortKey>& keys) {
  std::vector<int32_t> order;
  order.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i].group != ITEM_GROUP_QUEST) order.push_back(static_cast<int32_t>(i));
  auto key = [&](int32_t k) -> const InventorySortKey& { return keys[static_cast<size_t>(k)]; };
  // After this pass the non-quest entries are in ascending elemental order, so each value forms
  // one contiguous run that the loop below finds by scanning.
  ExchangePass(order, 0, order.size(), [&](int32_t j, int32_t i) { return key(j).elemental > key(i).elemental; });
  // Only runs of the values 0 to 5 are re-sorted by effect; entries with a higher elemental value
  // keep the order the first pass left.
  for (uint32_t v = 0; v <= 5; ++v) {
    size_t first = 0;
    while (first < order.size() && key(order[first]).elemental != v) ++first;
    if (first == order.size()) continue;
    size_t end = first;
    while (end < order.size() && key(order[end]).elemental == v) ++end;
    ExchangePass(order, first, end, [&](int32_t j, int32_t i) { return key(j).effect < key(i).effect; });
  }
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i].group == ITEM_GROUP_QUEST) order.push_back(static_cast<int32_t>(i));
  return order;
}

int32_t InventoryGrid::Hit(int32_t x, int32_t y, int32_t cells) const {
  if (!Usable() || x < 0 || y < 0) return -1;
  const int32_t column = x / column_step, row = y / row_step;
  // Without this check, a point right of the last column would land in a cell of the next row.
  // Example: per_row 4 with 40-pixel steps maps (90, 50) to column 2, row 1, cell 6.
  if (column >= per_row) return -1;
  const int64_t cell = static_cast<int64_t>(row) * per_row + column;
  return cell < cells ? static_cast<int32_t>(cell) : -1;
}

std::string Inventory_SellPriceText(uint32_t uses, uint32_t price, uint32_t usage) {
  if (price == 0 || usage == 0) return std::string();
  // Example: uses 3, price 100 and usage 4 give 300 / 4 = 75, then 75 × 6 / 10 = 45, shown as "45
  // gold"; each division truncates.
  const uint32_t value = (uses * price) / usage;
  return std::to_string(value * 6u / 10u) + " gold";
}

int64_t Inventory_NextLevelExperience(int64_t level) {
  if (level <= 0) return 0;
  // A level from a damaged file may be any number: the square is taken wide and a value
  // beyond 64 bits shown as the largest.
  const __int128 l = level;
  // The closed form of the sum: level 1 gives 175 and level 2 gives 420.
  const __int128 v = 35 * l * l + 140 * l;
  return v > INT64_MAX ? INT64_MAX : static_cast<int64_t>(v);
}

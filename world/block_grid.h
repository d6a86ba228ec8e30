// The built map blocks of the level in play: for each block of 5 x 5 cells (160 x 160
// pixels) its ground sprite, its group of static objects and its group of animated
// objects. Whoever holds the level (the game screen) owns one grid; the collision test
// reads it. Entries only refer to their objects: the ground sprite belongs to the ground
// layer, the groups' sprites to the object layer, and the grid's own build and remove
// helpers are the only code that creates or deletes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct Sprite;
struct SpriteGroup;
struct SpriteLayer;
struct MS_MAPLEVEL;
class StoryWorld;

constexpr int32_t kBlockCells = 5;                      // cells per block side
constexpr int32_t kBlockPixels = kBlockCells * 32;      // 160
constexpr int32_t kBlockGridSide = 50;                  // blocks per grid side (250 cells)

class BlockGrid {
 public:
  struct Entry {
    Sprite* ground = nullptr;
    SpriteGroup* objects = nullptr;
    SpriteGroup* animObjects = nullptr;
  };

  // True when (column, row) names an entry of the grid.
  static bool Contains(int32_t column, int32_t row) {
    return column >= 0 && row >= 0 && column < kBlockGridSide && row < kBlockGridSide;
  }

  // Accessors: a position outside the grid reads as an empty entry (nothing built).
  Sprite* Ground(int32_t column, int32_t row) const { return At(column, row).ground; }
  SpriteGroup* Objects(int32_t column, int32_t row) const { return At(column, row).objects; }
  SpriteGroup* AnimObjects(int32_t column, int32_t row) const {
    return At(column, row).animObjects;
  }
  const Entry& At(int32_t column, int32_t row) const {
    static const Entry kNone{};
    return Contains(column, row) ? entries_[Index(column, row)] : kNone;
  }
  bool IsBuilt(int32_t column, int32_t row) const { return Objects(column, row) != nullptr; }

  // Stores an entry; false (and nothing stored) outside the grid.
  bool Set(int32_t column, int32_t row, const Entry& entry) {
    if (!Contains(column, row)) return false;
    entries_[Index(column, row)] = entry;
    return true;
  }
  // Forgets every entry without deleting anything.
  void Forget() { entries_.fill(Entry{}); }

 private:
  static size_t Index(int32_t column, int32_t row) {
    return static_cast<size_t>(row) * kBlockGridSide + static_cast<size_t>(column);
  }
  std::array<Entry, static_cast<size_t>(kBlockGridSide) * kBlockGridSide> entries_{};
};

// Builds block (column, row) of the level when it lies on the level and inside the grid
// and is not built yet: its ground (RenderMapBlock) attached to `groundLayer` at the
// block's pixel origin with z 0, its objects and its animated objects (on frame `phase`)
// on `objectLayer`. True when the block is built afterwards.
bool BlockGrid_BuildBlock(BlockGrid* grid, StoryWorld* world, MS_MAPLEVEL* level,
                          SpriteLayer* groundLayer, SpriteLayer* objectLayer, int32_t column,
                          int32_t row, int32_t phase);
// Removes a built block: deletes its ground sprite from `groundLayer` and both groups with
// their sprites from `objectLayer`, and clears the entry. Nothing outside the grid.
void BlockGrid_RemoveBlock(BlockGrid* grid, SpriteLayer* groundLayer, SpriteLayer* objectLayer,
                           int32_t column, int32_t row);
// Removes every built block.
void BlockGrid_RemoveAll(BlockGrid* grid, SpriteLayer* groundLayer, SpriteLayer* objectLayer);

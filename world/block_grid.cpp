// Building and removing the map blocks held by a block grid.
#include "world/block_grid.h"

#include "gfx/spritelayer.h"
#include "world/mapblock.h"
#include "world/region.h"

bool BlockGrid_BuildBlock(BlockGrid* grid, StoryWorld* world, MS_MAPLEVEL* level,
                          SpriteLayer* groundLayer, SpriteLayer* objectLayer, int32_t column,
                          int32_t row, int32_t phase) {
  if (!grid || !level || !groundLayer || !objectLayer || !BlockGrid::Contains(column, row))
    return false;
  // IsBuilt tests only the objects group, so a block already built is left untouched and reported
  // as built.
  if (grid->IsBuilt(column, row)) return true;
  // A block spans 5 cells each way: block (2, 3) starts at cell (10, 15), which is pixel (320,
  // 480) because a cell is 32 pixels.
  const int32_t x0 = column * kBlockCells, y0 = row * kBlockCells;
  BlockGrid::Entry e;
  e.ground = RenderMapBlock(world, level, x0, y0);
  if (!e.ground) return false;  // off the level, or no cells
  SpriteLayer_Attach(groundLayer, e.ground, x0 * 32, y0 * 32, 0, 0, 0, 0);
  e.objects = BuildBlockObjects(world, level, objectLayer, x0, y0);
  e.animObjects = BuildBlockAnimObjects(world, level, objectLayer, x0, y0, phase);
  grid->Set(column, row, e);
  return true;
}

void BlockGrid_RemoveBlock(BlockGrid* grid, SpriteLayer* groundLayer, SpriteLayer* objectLayer,
                           int32_t column, int32_t row) {
  if (!grid || !BlockGrid::Contains(column, row)) return;
  // The entry is copied and then cleared before anything is freed, so the grid no longer refers to
  // the objects this call releases.
  const BlockGrid::Entry e = grid->At(column, row);
  grid->Set(column, row, BlockGrid::Entry{});
  if (e.ground) {
    // When there is no ground layer, or the layer does not give the sprite back, the sprite is
    // deleted here instead.
    if (!groundLayer || !SpriteLayer_Remove(groundLayer, e.ground)) delete e.ground;
  }
  for (SpriteGroup* g : {e.objects, e.animObjects}) {
    if (!g) continue;
    // With an object layer each group goes through SpriteLayer_RemoveGroup; without one the group
    // is deleted directly.
    if (objectLayer) SpriteLayer_RemoveGroup(objectLayer, g);
    else delete g;
  }
}

void BlockGrid_RemoveAll(BlockGrid* grid, SpriteLayer* groundLayer, SpriteLayer* objectLayer) {
  if (!grid) return;
  // Visits all 50 x 50 positions, so entries that were never built are simply stored empty again.
  for (int32_t row = 0; row < kBlockGridSide; ++row)
    for (int32_t col = 0; col < kBlockGridSide; ++col)
      BlockGrid_RemoveBlock(grid, groundLayer, objectLayer, col, row);
}

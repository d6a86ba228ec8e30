// The collision test of walking characters.
#include "world/collision.h"

#include <algorithm>
#include <cstdlib>

#include "gfx/spritelayer.h"
#include "world/block_grid.h"
#include "world/mapblock.h"
#include "world/region.h"

namespace {

// Read by IsPositionBlocked and set by Collision_SetContext; both pointers start null, so every
// point reads as blocked until a context is set.
CollisionContext g_context;

bool Near(const CollisionBody& body, int32_t x, int32_t y) {
  // Distances are measured from the body's centre (position + 16) in 64 bits so that positions
  // near the int32 limits cannot overflow; a body at (100, 100) blocks (120, 110) because 4 + 6 =
  // 10 is under 18.
  const int64_t dx = static_cast<int64_t>(body.x) + 16 - x;
  const int64_t dy = static_cast<int64_t>(body.y) + 16 - y;
  return std::llabs(dx) + std::llabs(dy) < 18;
}

struct NearQuery {
  const Sprite* mover;
  int32_t x, y;
};

bool VisitNear(const CollisionBody& body, void* context) {
  const NearQuery& q = *static_cast<const NearQuery*>(context);
  // The mover never blocks itself, since its own sprite is skipped.
  return body.sprite != q.mover && Near(body, q.x, q.y);
}

// A cell blocks the ground when nothing walkable covers it: no object, no tile, no wall
// and a background whose table entry is 0.
bool GroundBlocks(const MapCell& c) {
  // Only the low 24 bits of the wall are tested, so a value in the top byte alone does not make
  // the cell walkable.
  return c.object == 0 && c.tile == 0 && (c.wall & 0xFFFFFFu) == 0 &&
         g_tileParams.Background(c.background) == 0;
}

bool GroundBlocked(MS_MAPLEVEL* level, int32_t x, int32_t y) {
  const int32_t sx = static_cast<int32_t>(level->SizeX), sy = static_cast<int32_t>(level->SizeY);
  // Five probes around the reference point: three along the feet row y+16 at x-8, x and x+8, one
  // above at y+8 and one below at y+21.
  const int32_t points[5][2] = {{x, y + 16}, {x - 8, y + 16}, {x + 8, y + 16}, {x, y + 8},
                                {x, y + 21}};
  int32_t seen[5][2];
  int nSeen = 0;
  for (const auto& p : points) {
    // Probes are clamped into the level, so points off the map test the edge cells; division
    // truncates toward zero, so x = -5 falls in cell 0.
    const int32_t cx = std::clamp(p[0] / 32, 0, sx - 1), cy = std::clamp(p[1] / 32, 0, sy - 1);
    bool again = false;
    // A cell already tested is skipped, so at most five cells are looked up.
    for (int i = 0; i < nSeen; ++i) again |= seen[i][0] == cx && seen[i][1] == cy;
    if (again) continue;
    seen[nSeen][0] = cx;
    seen[nSeen][1] = cy;
    ++nSeen;
    if (GroundBlocks(*level->Cell(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy))))
      return true;
  }
  return false;
}

// Block column or row of a pixel coordinate; negative coordinates fall in block 0.
int32_t BlockOf(int32_t p) { return p < 0 ? 0 : p / kBlockPixels; }

bool OutsideLevel(const MS_MAPLEVEL* level, int32_t x, int32_t y) {
  // A point exactly on the far edge, at 32 × SizeX, still counts as inside.
  return x < 0 || y < 0 || static_cast<int64_t>(x) > 32 * static_cast<int64_t>(level->SizeX) ||
         static_cast<int64_t>(y) > 32 * static_cast<int64_t>(level->SizeY);
}

bool Hit(SpriteGroup* group, int32_t x, int32_t y, const Sprite* mover, bool pixel) {
  if (!group) return false;
  // The pixel flag chooses between pixel-exact and box hit tests; a null group hits nothing.
  return (pixel ? SpriteGroup_HitTest(group, x, y, mover)
                : SpriteGroup_HitTestBox(group, x, y, mover)) != nullptr;
}

}  // namespace

void Collision_SetContext(const BlockGrid* grid, const CollisionActors* actors) {
  g_context.grid = grid;
  g_context.actors = actors;
}

const CollisionContext& Collision_Context() { return g_context; }

int IsPositionBlocked(const void*, int32_t x, int32_t y, const Sprite* mover, MS_MAPLEVEL* level,
                      int32_t mode) {
  return IsPositionBlockedIn(g_context, x, y, mover, level, mode);
}

int IsPositionBlockedIn(const CollisionContext& context, int32_t x, int32_t y,
                        const Sprite* mover, MS_MAPLEVEL* level, int32_t mode) {
  // Without the level's cells or the built blocks nothing can be checked: stand still.
  if (!level || !level->CellsLoaded() || !context.grid) return 1;
  const BlockGrid& grid = *context.grid;

  // 1. The hero.
  CollisionBody hero;
  // The hero is tested on its own, ahead of ForEachCharacter, and is skipped when it is the mover.
  if (context.actors && context.actors->Hero(&hero) && hero.sprite != mover && Near(hero, x, y))
    return 1;
  // 2. The ground.
  if (GroundBlocked(level, x, y)) return 1;
  // 3. The other characters and monsters of the level.
  if (context.actors) {
    NearQuery q{mover, x, y};
    // ForEachCharacter stops at the first character near the point.
    if (context.actors->ForEachCharacter(level, VisitNear, &q)) return 1;
  }
  // 4. Obstacle sprites of the built blocks.
  const int32_t row = BlockOf(y);
  if (mode == kCollisionPixel) {
    // Pixel mode looks in up to three blocks, those holding x-8, x and x+8, because a character
    // near a block edge can reach into a neighbouring block.
    const int32_t left = BlockOf(x - 8), right = BlockOf(x + 8), mid = BlockOf(x);
    SpriteGroup* objL = grid.Objects(left, row);
    SpriteGroup* objR = grid.Objects(right, row);
    SpriteGroup* objM = grid.Objects(mid, row);
    SpriteGroup* animL = grid.AnimObjects(left, row);
    SpriteGroup* animR = grid.AnimObjects(right, row);
    SpriteGroup* animM = grid.AnimObjects(mid, row);
    // Of the three blocks only the left one must be built; when it is not, the point is blocked.
    if (!objL) return 1;
    if (OutsideLevel(level, x, y)) return 1;
    if (Hit(objL, x - 8, y, mover, true) || Hit(objR, x + 8, y, mover, true) ||
        Hit(animL, x - 8, y, mover, true) || Hit(animR, x + 8, y, mover, true) ||
        Hit(objM, x, y, mover, true) || Hit(animM, x, y, mover, true))
      return 1;
  } else {
    const int32_t col = BlockOf(x);
    SpriteGroup* obj = grid.Objects(col, row);
    SpriteGroup* anim = grid.AnimObjects(col, row);
    // Box mode needs both groups of the block holding x; when either is missing, the point is
    // blocked.
    if (!obj || !anim) return 1;
    // Both box probes, at x-8 and x+8, use the groups of the block holding x.
    if (Hit(obj, x - 8, y, mover, false) || Hit(obj, x + 8, y, mover, false) ||
        Hit(anim, x - 8, y, mover, false) || Hit(anim, x + 8, y, mover, false))
      return 1;
    // Here the level bounds are checked after the hit tests, whereas pixel mode checks them first;
    // either order gives 1 for a point outside the level.
    if (OutsideLevel(level, x, y)) return 1;
  }
  // A result of 0 means every test above has passed.
  return 0;
}

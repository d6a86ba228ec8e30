// The collision test: may a walking character stand with its reference point at a pixel
// of a level? It reads the level's cells and tile parameters, the characters on the level
// and the obstacle sprites of the built map blocks.
//
// The characters and the block grid belong to layers above the world model (the map
// actors, the game screen); they reach the test through a context that their holder sets
// (Collision_SetContext) or that a caller passes directly.
#pragma once

#include <cstdint>

struct Sprite;
struct MS_MAPLEVEL;
class BlockGrid;

// A character as the collision test sees it: its sprite and its map position (the pixel
// position of its sprite's top-left corner; the test compares position + (16, 16)).
struct CollisionBody {
  const Sprite* sprite = nullptr;
  int32_t x = 0, y = 0;
};

// The characters on the map. Implemented by the map actors (and by tests).
class CollisionActors {
 public:
  virtual ~CollisionActors() = default;
  // The hero; false when there is none.
  virtual bool Hero(CollisionBody* out) const = 0;
  // Calls `visit` for each character instance of the level, then each monster instance,
  // until it returns true; true when it did.
  using Visit = bool (*)(const CollisionBody& body, void* context);
  virtual bool ForEachCharacter(const MS_MAPLEVEL* level, Visit visit, void* context) const = 0;
};

struct CollisionContext {
  const BlockGrid* grid = nullptr;          // none: every point is blocked
  const CollisionActors* actors = nullptr;  // none: no characters stand anywhere
};

// The process-wide context IsPositionBlocked reads. The holder of the level sets it when it
// builds its grid and clears it (both null) before the grid goes.
void Collision_SetContext(const BlockGrid* grid, const CollisionActors* actors);
const CollisionContext& Collision_Context();

// Collision modes: 0 pixel-exact hit tests (the hero), any other value box tests.
constexpr int32_t kCollisionPixel = 0;
constexpr int32_t kCollisionBox = 1;

// 1 when a character whose sprite is `mover` may not stand with its reference point at
// pixel (x, y) of the level (callers pass position + (16, 16)), else 0. No level, a level
// without loaded cells, or no block grid: 1. The first argument is not used.
int IsPositionBlocked(const void* ignored, int32_t x, int32_t y, const Sprite* mover,
                      MS_MAPLEVEL* level, int32_t mode);
// The same test over an explicit context.
int IsPositionBlockedIn(const CollisionContext& context, int32_t x, int32_t y,
                        const Sprite* mover, MS_MAPLEVEL* level, int32_t mode);

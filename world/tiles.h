// Tile pictures: the ten tile kinds and their bitmap families, the world's cache of one
// template sprite per loaded tile bitmap, and the tile sprites made as copies of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "story/world_model.h"

struct Sprite;
struct SpriteLayer;
struct MS_MAPLEVEL;
class StoryWorld;

// Tile kinds (the kind selects the bitmap family).
enum : int32_t {
  TILE_BACKGROUND = 1, TILE_TILE = 2, TILE_DECOR = 3, TILE_SHADE = 4, TILE_TREES = 5,
  TILE_WALLS = 6, TILE_WALLS16 = 7, TILE_OBJECTS = 8, TILE_ANIMOBJECTS = 9, TILE_ITEM = 10,
};
constexpr int32_t kTileKindLists = 11;  // one list per kind 0..10 (0 stays empty)

// Pictures stacked in one bitmap of the kind; 0 for a kind outside 1..10.
int32_t TileKind_Frames(int32_t kind);
// Frame height of the kind (16 for composite wall quarters, else 32).
int32_t TileKind_FrameHeight(int32_t kind);
// True for the kinds whose bitmap number is the picture index itself (4, 8, 10).
bool TileKind_OneBitmapPerPicture(int32_t kind);
// Bitmap number holding picture `index` of the kind.
int32_t TileKind_BitmapOf(int32_t kind, int32_t index);
// File name of bitmap `bitmap` of the kind ("tiles/trees_3.bmp"); empty for an unknown kind.
std::u16string TileKind_BitmapName(int32_t kind, int32_t bitmap);

// The template cache: per kind a list of {template, bitmap}. Templates belong to the cache
// and to no layer; every tile sprite is a copy sharing the template's definition.
struct TileCacheEntry {
  Sprite* sprite = nullptr;  // owned
  int32_t bitmap = 0;
};
struct TileCache : WorldObject {
  TileCache() = default;
  TileCache(const TileCache&) = delete;
  TileCache& operator=(const TileCache&) = delete;
  ~TileCache() override;
  std::vector<TileCacheEntry> lists[kTileKindLists];
};

// The world's tile cache, made on first use (held in the world, freed with it).
TileCache* StoryWorld_TileCache(StoryWorld* world);

Sprite* TileCache_Find(StoryWorld* world, int32_t kind, int32_t bitmap);
// Appends {template, bitmap} to the kind's list; the cache takes the template. A kind
// outside 1..10 is refused: the template is deleted.
void TileCache_Add(StoryWorld* world, Sprite* templ, int32_t kind, int32_t bitmap);
// Empties all eleven lists, deleting the templates. Copies stay valid: they hold their own
// reference to the shared definition.
void ClearTileCache(StoryWorld* world);

// The sprite of picture `index` of the kind (1..10), added to the layer at (x, y) with z
// order z. A missing tile bitmap ends the program with a message naming it. Null without
// a world or layer, for a kind outside 1..10 or a negative index (reported on the debug
// output).
Sprite* CreateTileSprite(StoryWorld* world, int32_t kind, SpriteLayer* layer, int32_t x,
                         int32_t y, int32_t z, int32_t index);

// Loads into the image cache the bitmap of every background, tile, decor, shade, tree,
// whole-cell wall, composite wall set and object value the level's cells use.
void PreloadLevelImages(StoryWorld* world, MS_MAPLEVEL* level);

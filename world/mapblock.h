// Map blocks: the tile parameter tables ("Story\\tileparams.ini"), and the pictures of a
// block of 5 x 5 cells: its ground flattened into one image, its static objects (trees,
// walls, objects) and its animated objects as sprite groups on the object layer.
//
// Random choices are drawn from the process-wide run-time generator (plat::Rand), which
// is re-seeded for every cell and drawing pass, so a block looks the same every time.
#pragma once

#include <cstdint>

struct Sprite;
struct SpriteGroup;
struct SpriteLayer;
struct MS_MAPLEVEL;
class StoryWorld;

// The eight tables, indexed by the raw cell value. Only Backgr, Walls, Objs, Trees and
// AnimObjs are consulted; the others are read and kept.
struct TileParams {
  static constexpr int32_t kBackgr = 64, kWalls = 641, kObjs = 833, kTrees = 32,
                           kAnimObjs = 32, kTiles = 257, kTileDecors = 257, kWalls16 = 41;
  int8_t Backgr[kBackgr] = {};
  int8_t Walls[kWalls] = {};
  int8_t Objs[kObjs] = {};
  int8_t Trees[kTrees] = {};
  int8_t AnimObjs[kAnimObjs] = {};
  int8_t Tiles[kTiles] = {};
  int8_t TileDecors[kTileDecors] = {};
  int8_t Walls16[kWalls16] = {};

  // Bounded reads: a cell value outside its table reads as 0, as an entry the file does
  // not give.
  static int8_t Get(const int8_t* table, int32_t size, uint32_t index) {
    return index < static_cast<uint32_t>(size) ? table[index] : 0;
  }
  int8_t Background(uint32_t v) const { return Get(Backgr, kBackgr, v); }
  int8_t Wall(uint32_t v) const { return Get(Walls, kWalls, v); }
  int8_t Object(uint32_t v) const { return Get(Objs, kObjs, v); }
  int8_t Tree(uint32_t v) const { return Get(Trees, kTrees, v); }
  int8_t AnimObject(uint32_t v) const { return Get(AnimObjs, kAnimObjs, v); }
};

// The process-wide tables (filled once per story load).
extern TileParams g_tileParams;

// Reads one table: entry i is value (i mod 10) of the (i div 10)-th "Param" line of the
// section, stored as a signed byte; entries the section does not give become 0.
struct IniFile;
void TileParams_LoadTable(IniFile* ini, const char* section, int8_t* table, int32_t size);
// Reads "Story\\tileparams.ini" into the eight tables. A missing file leaves every entry 0
// (and is reported on the debug output); false then.
bool TileParams_Load(StoryWorld* world);

// z and obstacle flags of a wall, object or animated object at a cell whose top edge is at
// pixel y, from its table value.
struct TileRule {
  int32_t z;
  uint32_t flags;
};
TileRule TileRule_Wall(int8_t value, int32_t y);
TileRule TileRule_Object(int8_t value, int32_t y);
TileRule TileRule_AnimObject(int8_t value, int32_t y);
// Foot offset of a tree kind value (bits 0-4 of the cell's trees value); 0 outside 0..31.
int32_t TreeFootOffset(uint32_t treeValue);

// The ground of block (x0, y0) (cells, multiples of 5): a sprite holding its own image of
// min(SizeX - x0, 5) * 32 by min(SizeY - y0, 5) * 32 pixels, cleared to black before the
// passes. The image and definition are cached under "@block@x0@y0@". Null when the level's
// cells are not loaded or the block lies outside the level.
Sprite* RenderMapBlock(StoryWorld* world, MS_MAPLEVEL* level, int32_t x0, int32_t y0);
// Applies the level's light pattern (its shading mode) to a block image whose top-left
// cell is (x0, y0). Shading modes above 5 have no pattern.
void ApplyLightPattern(MS_MAPLEVEL* level, Sprite* block, int32_t x0, int32_t y0);

// The block's trees, walls and objects on `layer` (the game's object layer); the group
// refers to them, the layer owns them. Null when the cells are not loaded.
SpriteGroup* BuildBlockObjects(StoryWorld* world, MS_MAPLEVEL* level, SpriteLayer* layer,
                               int32_t x0, int32_t y0);
// The block's animated objects, each on frame `phase` (0..7) of its bitmap.
SpriteGroup* BuildBlockAnimObjects(StoryWorld* world, MS_MAPLEVEL* level, SpriteLayer* layer,
                                   int32_t x0, int32_t y0, int32_t phase);
// Sets every sprite of the group to the frame (animated objects in step).
void SpriteGroup_SetFrame(SpriteGroup* group, int32_t frame);

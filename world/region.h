// Regions, maps and levels: the tree of story records of the world, read from "story.rpg",
// and the cells of every level of a region, read from the region's own file "%08X.rgn"
// and held only while the region is in play.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "story/script_records.h"
#include "story/story_records.h"
#include "story/world_model.h"

class RecordArchive;
class StoryWorld;
struct MS_MAP;
struct MS_MAPREGION;

constexpr uint32_t kMaxLevelCells = 250;  // cells per axis

// Layer numbers of a cell's fields.
enum : uint32_t {
  LAYER_BACKGROUND = 0, LAYER_TILE, LAYER_DECOR, LAYER_SHADE, LAYER_TREES, LAYER_WALL,
  LAYER_OBJECT, LAYER_ANIMOBJECT,
};

struct MapCell {
  uint8_t background = 0, tile = 0, decor = 0, shade = 0, trees = 0;
  uint32_t wall = 0;
  uint16_t object = 0;
  uint8_t animObject = 0;
};

struct M_ENCOUNTER {
  uint32_t MonsterUID = 0;
  uint8_t Leveled = 0;
  M_EXPRESSION lConditions;
};
void M_ENCOUNTER_Read(M_ENCOUNTER* enc, RecordArchive& ar);

struct MS_MAPLEVEL : StoryRecord {
  explicit MS_MAPLEVEL(MS_MAP* owner) : map(owner) {}
  ~MS_MAPLEVEL() override;
  // Frees the old name, skips leading spaces, title-cases and keeps a copy.
  void SetName(const char* text);

  MS_MAP* map;
  StoryWorld* world = nullptr;
  uint32_t SizeX = 0, SizeY = 0;
  uint32_t ExitN = 0, ExitW = 0, ExitS = 0, ExitE = 0;
  uint32_t Order = 0;
  const char* Music = nullptr;  // interned
  uint32_t Pattern = 0;
  uint32_t UIDExitN = 0, UIDExitW = 0, UIDExitS = 0, UIDExitE = 0;
  std::vector<std::unique_ptr<M_ENCOUNTER>> lEncounters;
  HeapText Name;
  uint32_t CombatBgIdx = 0;
  uint32_t ShadingMode = 0;  // bits 0-7 of Shading
  uint32_t WeatherKind = 0;  // Shading >> 8
  uint32_t MinEncTime = 200;

  // Cells row by row (SizeY × SizeX); empty while the region's cells are not loaded.
  std::vector<MapCell> cells;
  std::vector<MapCellChange> changes;
  std::vector<int32_t> triggerIndex;  // positions in the world's trigger list
  std::vector<WorldObject*> npcs;      // character instances on the level (not owned)
  std::vector<WorldObject*> monsters;  // monster instances on the level (not owned)

  bool CellsLoaded() const { return !cells.empty(); }
  // The cell, or null when the cells are not loaded or (x, y) lies outside the level.
  MapCell* Cell(uint32_t x, uint32_t y);
};

struct MS_MAP : StoryRecord {
  explicit MS_MAP(MS_MAPREGION* owner) : region(owner) {}
  ~MS_MAP() override;
  MS_MAPREGION* region;
  StoryWorld* world = nullptr;
  HeapText Name;
  uint32_t SizeX = 0, SizeY = 0;
  std::vector<std::unique_ptr<MS_MAPLEVEL>> lLevels;
  const char* Music = nullptr;  // interned
  uint32_t Pattern = 0;
};

struct MS_MAPREGION : StoryRecord {
  explicit MS_MAPREGION(StoryWorld* w) : world(w) {}
  ~MS_MAPREGION() override;
  StoryWorld* world;
  HeapText Name;
  std::vector<std::unique_ptr<MS_MAP>> lMaps;
};

// story.rpg headers. Level sizes outside 1..250 cells mark the archive failed.
void MS_MAPREGION_Read(MS_MAPREGION* region, RecordArchive& ar);
void MS_MAP_Read(MS_MAP* map, RecordArchive& ar);
void MS_MAPLEVEL_Read(MS_MAPLEVEL* level, RecordArchive& ar);

// Region file: the cells of every level. False (with the reason) when the file is missing
// or malformed; levels the file does not cover get empty cells.
bool MS_MAPREGION_LoadMapData(MS_MAPREGION* region, std::string* error = nullptr);
// As above; a missing or malformed region file ends the program with a message.
void MS_MAPREGION_LoadMapDataOrDie(MS_MAPREGION* region);
void MS_MAPREGION_UnloadMapData(MS_MAPREGION* region);
void MS_MAP_ReadCells(MS_MAP* map, RecordArchive& ar);
void MS_MAPLEVEL_ReadCells(MS_MAPLEVEL* level, RecordArchive& ar);
// Decodes a MapData blob into the level's grid; false when it holds too few cells (the
// missing cells are empty).
bool MS_MAPLEVEL_DecodeCells(MS_MAPLEVEL* level, const uint8_t* data, size_t size);
void MS_MAPLEVEL_FreeCells(MS_MAPLEVEL* level);
// Loads the cells of the level's region when they are not loaded (queries on levels of
// another region). True when the cells are there.
bool MS_MAPLEVEL_EnsureCells(MS_MAPLEVEL* level);

// Cell changes and queries; a cell outside the level is ignored and not recorded.
void MS_MAPLEVEL_SetCellValue(MS_MAPLEVEL* level, uint32_t x, uint32_t y, uint32_t layer,
                              uint32_t value, int record);
int MS_MAPLEVEL_GetSwitch(MS_MAPLEVEL* level, uint32_t x, uint32_t y, int wall);
int MS_MAPLEVEL_SetSwitch(MS_MAPLEVEL* level, uint32_t x, uint32_t y, int wall, int state);
int MS_MAPLEVEL_StairsOffset(MS_MAPLEVEL* level, uint32_t x, uint32_t y);
int MS_MAPLEVEL_HasChanges(const MS_MAPLEVEL* level);
void MS_MAPLEVEL_WriteChanges(const MS_MAPLEVEL* level, RecordArchive& ar);
void MS_MAPLEVEL_ReadChanges(MS_MAPLEVEL* level, RecordArchive& ar);
void MS_MAPLEVEL_CollectTriggers(MS_MAPLEVEL* level);

// The world model over these records, the hero and the characters and monsters on the
// maps.
WorldModel* RegionWorldModel();

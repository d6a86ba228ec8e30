/*
 * Keeps a level's grid of cells, decoded from a packed byte stream, together with a list of
 * recorded cell changes that is replayed over the decoded cells each time they are read. Switch
 * setters and the save game go through MS_MAPLEVEL_SetCellValue with recording on, so each change
 * lands both in the cells and in the list. MS_MAPLEVEL_ReadChanges drops the cells and rebuilds
 * only the list. The next MS_MAPLEVEL_EnsureCells then reloads them through the region, and
 * MS_MAPLEVEL_ReadCells replays the list over them.
 */
#include <cstring>

#include "core/mem.h"
#include "core/text.h"
#include "platform/services.h"
#include "story/archive.h"
#include "story/conditions.h"
#include "story/save_game.h"
#include "story/story_world.h"
#include "world/region.h"

// Unregisters only when the level is attached to a world.
MS_MAPLEVEL::~MS_MAPLEVEL() {
  if (world) StoryWorld_Unregister(world, this);
}

// A null text leaves the level without a name. Otherwise leading spaces are skipped and a
// title-cased copy is kept.
void MS_MAPLEVEL::SetName(const char* text) {
  Name.reset();
  if (!text) return;
  while (*text == ' ') ++text;
  char* copy = StrDup(text);
  TitleCase(copy);
  Name.reset(copy);
}

// Row-major index y * SizeX + x, so with SizeX 10 cell (3, 2) is element 23. Null while the cells
// are not loaded or outside the level.
MapCell* MS_MAPLEVEL::Cell(uint32_t x, uint32_t y) {
  if (cells.empty() || x >= SizeX || y >= SizeY) return nullptr;
  return &cells[static_cast<size_t>(y) * SizeX + x];
}

// SizeX and SizeY are first clamped to 1..kMaxLevelCells and every cell reset. Each cell then
// reads one flag byte, followed by one field for every set bit, in bit order 0x80 down to 0x01.
// Fields whose bit is clear keep their default. Example: flags 0x48 take a tile byte and then a
// 4-byte wall, six bytes in all. When the data ends early, false is returned; the cells already
// read keep their values and the rest stay default. Bytes after the last cell are ignored.
bool MS_MAPLEVEL_DecodeCells(MS_MAPLEVEL* l, const uint8_t* data, size_t size) {
  uint32_t sx = l->SizeX < 1 ? 1 : (l->SizeX > kMaxLevelCells ? kMaxLevelCells : l->SizeX);
  uint32_t sy = l->SizeY < 1 ? 1 : (l->SizeY > kMaxLevelCells ? kMaxLevelCells : l->SizeY);
  l->SizeX = sx;
  l->SizeY = sy;
  l->cells.assign(static_cast<size_t>(sx) * sy, MapCell());
  size_t pos = 0;
  auto take = [&](size_t n) -> const uint8_t* {
    // Compares against the bytes left rather than pos + n, which cannot overflow because pos never
    // passes size.
    if (size - pos < n) return nullptr;
    const uint8_t* p = data + pos;
    pos += n;
    return p;
  };
  for (MapCell& c : l->cells) {
    const uint8_t* f = take(1);
    if (!f) return false;
    uint8_t flags = *f;
    const uint8_t* p;
    if (flags & 0x80) { if (!(p = take(1))) return false; c.background = p[0]; }
    if (flags & 0x40) { if (!(p = take(1))) return false; c.tile = p[0]; }
    if (flags & 0x20) { if (!(p = take(1))) return false; c.shade = p[0]; }
    if (flags & 0x10) { if (!(p = take(1))) return false; c.trees = p[0]; }
    if (flags & 0x08) {
      if (!(p = take(4))) return false;
      c.wall = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    if (flags & 0x04) {
      if (!(p = take(2))) return false;
      c.object = static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    if (flags & 0x02) { if (!(p = take(1))) return false; c.animObject = p[0]; }
    if (flags & 0x01) { if (!(p = take(1))) return false; c.decor = p[0]; }
  }
  return true;
}

// The blob is freed on every path. The change list is replayed even when decoding failed, so
// recorded changes still reach the cells that were read.
void MS_MAPLEVEL_ReadCells(MS_MAPLEVEL* l, RecordArchive& ar) {
  ar.BeginRecordRead("MS_MAPLEVEL");
  HeapText name(ar.ReadString("Name"));
  if (!ar.Failed()) l->SetName(name.get());
  uint32_t size = 0;
  uint8_t* blob = ar.ReadBlob("MapData", &size);
  if (!ar.Failed()) {
    if (!MS_MAPLEVEL_DecodeCells(l, blob, size)) {
      char why[96];
      std::snprintf(why, sizeof why, "the cells of level %08X end early",
                    static_cast<unsigned>(l->UID));
      ar.Fail(why);
    }
    // Record flag 0: replaying must not append the same changes to the list a second time.
    for (const MapCellChange& c : l->changes)
      MS_MAPLEVEL_SetCellValue(l, c.x, c.y, c.layer, c.value, 0);
  }
  MemFree(blob);
  ar.EndRecordRead("MS_MAPLEVEL");
}

void MS_MAPLEVEL_FreeCells(MS_MAPLEVEL* l) {
  // shrink_to_fit releases the storage rather than only emptying the vector.
  l->cells.clear();
  l->cells.shrink_to_fit();
}

// A load failure is only written to the debug output. The result is whether cells are present
// afterwards.
bool MS_MAPLEVEL_EnsureCells(MS_MAPLEVEL* l) {
  if (l->CellsLoaded()) return true;
  if (!l->map || !l->map->region) return false;
  std::string error;
  if (!MS_MAPREGION_LoadMapData(l->map->region, &error))
    plat::DebugOutput("Cells of level not available: " + error + "\n");
  return l->CellsLoaded();
}

// Recording does not need loaded cells; with none loaded, only the list grows. Values are
// truncated to the field's width, and x, y and layer are stored as 16 bits. An unknown layer
// changes no cell but is still recorded.
void MS_MAPLEVEL_SetCellValue(MS_MAPLEVEL* l, uint32_t x, uint32_t y, uint32_t layer,
                              uint32_t value, int record) {
  if (x >= l->SizeX || y >= l->SizeY) return;  // outside the level: neither stored nor recorded
  if (MapCell* c = l->Cell(x, y)) {
    switch (layer) {
      case LAYER_BACKGROUND: c->background = static_cast<uint8_t>(value); break;
      case LAYER_TILE: c->tile = static_cast<uint8_t>(value); break;
      case LAYER_DECOR: c->decor = static_cast<uint8_t>(value); break;
      case LAYER_SHADE: c->shade = static_cast<uint8_t>(value); break;
      case LAYER_TREES: c->trees = static_cast<uint8_t>(value); break;
      case LAYER_WALL: c->wall = value; break;
      case LAYER_OBJECT: c->object = static_cast<uint16_t>(value); break;
      case LAYER_ANIMOBJECT: c->animObject = static_cast<uint8_t>(value); break;
      default: break;
    }
  }
  if (record)
    l->changes.push_back(MapCellChange{static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                       static_cast<uint16_t>(layer), value});
}

int MS_MAPLEVEL_GetSwitch(MS_MAPLEVEL* l, uint32_t x, uint32_t y, int wall) {
  MS_MAPLEVEL_EnsureCells(l);
  MapCell* c = l->Cell(x, y);
  if (!c) return 0;
  // The wall switch is bit 0 of the wall. Object values are 1-based, so the state is bit 0 of
  // value - 1. An object of 0 wraps to 0xFFFF and reads as 1.
  if (wall) return c->wall & 1;
  if (c->animObject) return (c->animObject - 1) & 1;
  return static_cast<uint16_t>(c->object - 1) & 1;
}

// Returns 1 only when the value actually changed; the change is recorded so it is saved. Example:
// object 5 switched on gives v 4 and stores (4 | 1) + 1 = 6.
int MS_MAPLEVEL_SetSwitch(MS_MAPLEVEL* l, uint32_t x, uint32_t y, int wall, int state) {
  MS_MAPLEVEL_EnsureCells(l);
  MapCell* c = l->Cell(x, y);
  if (!c) return 0;
  uint32_t s = state ? 1u : 0u;
  if (wall) {
    if ((c->wall & 1) == s) return 0;
    MS_MAPLEVEL_SetCellValue(l, x, y, LAYER_WALL, (c->wall & ~1u) | s, 1);
    return 1;
  }
  // The animated object is switched only when the cell has no plain object; otherwise the object
  // is switched.
  if (c->animObject && !c->object) {
    uint32_t v = c->animObject - 1u;
    if ((v & 1) == s) return 0;
    MS_MAPLEVEL_SetCellValue(l, x, y, LAYER_ANIMOBJECT, ((v & ~1u) | s) + 1, 1);
    return 1;
  }
  // A cell with neither an object nor an animated object has nothing to switch.
  if (!c->object) return 0;
  uint32_t v = c->object - 1u;
  if ((v & 1) == s) return 0;
  MS_MAPLEVEL_SetCellValue(l, x, y, LAYER_OBJECT, ((v & ~1u) | s) + 1, 1);
  return 1;
}

// The wall value decides when it is nonzero, and the tile value otherwise. Only the listed values
// give 1; every other value, and a cell outside the level, gives -1.
int MS_MAPLEVEL_StairsOffset(MS_MAPLEVEL* l, uint32_t x, uint32_t y) {
  MapCell* c = l->Cell(x, y);
  if (!c) return -1;
  if (c->wall) return (c->wall == 1 || c->wall == 124 || c->wall == 126) ? 1 : -1;
  return (c->tile == 32 || c->tile == 64) ? 1 : -1;
}

int MS_MAPLEVEL_HasChanges(const MS_MAPLEVEL* l) { return l->changes.empty() ? 0 : 1; }

void MS_MAPLEVEL_WriteChanges(const MS_MAPLEVEL* l, RecordArchive& ar) {
  TileMod_Write(ar, l->changes);
}

// Cells are freed first, so every replayed change is only recorded. Changes outside the current
// SizeX and SizeY are dropped.
void MS_MAPLEVEL_ReadChanges(MS_MAPLEVEL* l, RecordArchive& ar) {
  MS_MAPLEVEL_FreeCells(l);
  l->changes.clear();
  std::vector<MapCellChange> read;
  TileMod_Read(ar, read);
  for (const MapCellChange& c : read) MS_MAPLEVEL_SetCellValue(l, c.x, c.y, c.layer, c.value, 1);
}

// Stores positions in the world's trigger list, so they match that list as it stood at this call.
void MS_MAPLEVEL_CollectTriggers(MS_MAPLEVEL* l) {
  l->triggerIndex.clear();
  if (!l->world) return;
  const auto& triggers = l->world->triggers;
  for (size_t i = 0; i < triggers.size(); ++i)
    if (MS_TRIGGER_RefersToLevel(triggers[i].get(), l->UID))
      l->triggerIndex.push_back(static_cast<int32_t>(i));
}

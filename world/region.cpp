/*
 * Reads the story's region, map and level records from a record archive, and loads or frees the
 * cell grids of a region's levels from that region's own file. The tree is read top down:
 * MS_MAPREGION_Read creates each map with its owner pointer and calls MS_MAP_Read, which does the
 * same for levels, and levels read their encounters. Each record registers its UID with the
 * StoryWorld found in the archive's context and keeps that world; regions and maps unregister with
 * it in their destructors. Cell loading must run after the tree exists, because
 * MS_MAPREGION_LoadMapData and MS_MAP_ReadCells fill existing maps and levels by position instead
 * of creating them.
 */
#include "world/region.h"

#include <cstdio>
#include <string>

#include "core/text.h"
#include "platform/services.h"
#include "story/archive.h"
#include "story/story_world.h"
#include "story/string_arena.h"

namespace {
// The context is either a StoryWorld or null; with null, records are still read but are neither
// registered nor given a world.
StoryWorld* WorldOf(RecordArchive& ar) { return static_cast<StoryWorld*>(ar.context); }
}  // namespace

// Unregistering only when world is set matches the read functions, which set world exactly when
// they register.
MS_MAPREGION::~MS_MAPREGION() {
  if (world) StoryWorld_Unregister(world, this);
}

MS_MAP::~MS_MAP() {
  if (world) StoryWorld_Unregister(world, this);
}

void M_ENCOUNTER_Read(M_ENCOUNTER* e, RecordArchive& ar) {
  ar.BeginRecordRead("M_ENCOUNTER");
  e->MonsterUID = ar.ReadU32("MonsterUID");
  e->Leveled = ar.ReadU8("Leveled");
  ar.ReadTag("lConditions");
  M_EXPRESSION_Read(&e->lConditions, ar);
  ar.EndRecordRead("M_ENCOUNTER");
}

void MS_MAPREGION_Read(MS_MAPREGION* r, RecordArchive& ar) {
  ar.BeginRecordRead("MS_MAPREGION");
  r->Name.reset(ar.ReadString("Name"));
  r->UID = ar.ReadU32("UID");
  if (StoryWorld* w = WorldOf(ar)) {
    r->world = w;
    UidRegistry_Register(w, r, r->UID, RecordKind::Region);
  }
  // Each map gets its owning region before its body is read. The loop stops at the first failure,
  // and a map whose read failed stays in lMaps partly filled.
  uint16_t n = ar.ReadCount("lMaps");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    r->lMaps.push_back(std::make_unique<MS_MAP>(r));
    MS_MAP_Read(r->lMaps.back().get(), ar);
  }
  ar.EndRecordRead("MS_MAPREGION");
}

void MS_MAP_Read(MS_MAP* m, RecordArchive& ar) {
  ar.BeginRecordRead("MS_MAP");
  m->UID = ar.ReadU32("UID");
  m->Name.reset(ar.ReadString("Name"));
  m->SizeX = ar.ReadU32Alt("SizeX");
  m->SizeY = ar.ReadU32Alt("SizeY");
  if (StoryWorld* w = WorldOf(ar)) {
    m->world = w;
    UidRegistry_Register(w, m, m->UID, RecordKind::Map);
  }
  uint16_t n = ar.ReadCount("lLevels");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    m->lLevels.push_back(std::make_unique<MS_MAPLEVEL>(m));
    MS_MAPLEVEL_Read(m->lLevels.back().get(), ar);
  }
  m->Music = StringArena_Intern(ar.ReadString("Music"));
  m->Pattern = ar.ReadU32Alt("Pattern");
  ar.EndRecordRead("MS_MAP");
}

void MS_MAPLEVEL_Read(MS_MAPLEVEL* l, RecordArchive& ar) {
  ar.BeginRecordRead("MS_MAPLEVEL");
  l->UID = ar.ReadU32("UID");
  l->SizeX = ar.ReadU32Alt("SizeX");
  l->SizeY = ar.ReadU32Alt("SizeY");
  // Each side must lie in 1..kMaxLevelCells, so 250 x 1 passes while 0 x 10 or 251 x 5 fails the
  // archive with the level's UID and sizes. The check is skipped once the archive has failed, and
  // a failure does not return early: the level is still registered and its remaining fields are
  // read.
  if (!ar.Failed() && (l->SizeX < 1 || l->SizeX > kMaxLevelCells || l->SizeY < 1 ||
                       l->SizeY > kMaxLevelCells)) {
    char why[120];
    std::snprintf(why, sizeof why, "level %08X is %u x %u cells (allowed: 1 to %u per side)",
                  static_cast<unsigned>(l->UID), static_cast<unsigned>(l->SizeX),
                  static_cast<unsigned>(l->SizeY), static_cast<unsigned>(kMaxLevelCells));
    ar.Fail(why);
  }
  if (StoryWorld* w = WorldOf(ar)) {
    l->world = w;
    UidRegistry_Register(w, l, l->UID, RecordKind::Level);
  }
  l->ExitN = ar.ReadU32Alt("ExitN");
  l->ExitW = ar.ReadU32Alt("ExitW");
  l->ExitS = ar.ReadU32Alt("ExitS");
  l->ExitE = ar.ReadU32Alt("ExitE");
  l->Order = ar.ReadU32Alt("Order");
  l->Music = StringArena_Intern(ar.ReadString("Music"));
  l->Pattern = ar.ReadU32Alt("Pattern");
  l->UIDExitN = ar.ReadU32("UIDExitN");
  l->UIDExitW = ar.ReadU32("UIDExitW");
  l->UIDExitS = ar.ReadU32("UIDExitS");
  l->UIDExitE = ar.ReadU32("UIDExitE");
  uint16_t n = ar.ReadCount("lEncounters");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    l->lEncounters.push_back(std::make_unique<M_ENCOUNTER>());
    M_ENCOUNTER_Read(l->lEncounters.back().get(), ar);
  }
  l->Name.reset(ar.ReadString("Name"));
  l->CombatBgIdx = ar.ReadU32Alt("CombatBgIdx");
  // Shading packs two values; 0x0302 gives ShadingMode 2 and WeatherKind 3.
  uint32_t shading = ar.ReadU32Alt("Shading");
  l->ShadingMode = shading & 0xFF;
  l->WeatherKind = shading >> 8;
  l->MinEncTime = ar.ReadU32Alt("MinEncTime");
  ar.EndRecordRead("MS_MAPLEVEL");
}

bool MS_MAPREGION_LoadMapData(MS_MAPREGION* r, std::string* error) {
  char name[16];
  // A UID of 0x1A gives "/0000001A.rgn", 13 characters plus the terminator, which fits the 16-byte
  // buffer; without a world the folder part is empty.
  std::snprintf(name, sizeof name, "/%08X.rgn", static_cast<unsigned>(r->UID));
  std::string path = (r->world ? r->world->storyFolder : std::string()) + name;
  auto ar = std::make_unique<RecordArchive>();
  if (!ar->OpenRead(path.c_str())) {
    if (error) *error = path + " cannot be opened or is no record archive";
    return false;
  }
  ar->context = r->world;
  ar->BeginRecordRead("MS_MAPREGION");
  uint16_t maps = ar->ReadCount("lMaps");
  // The file may describe fewer maps than the story but not more, and the count is checked before
  // r->lMaps[i] is indexed.
  if (!ar->Failed() && maps > r->lMaps.size()) ar->Fail("the file holds more maps than the story");
  for (uint16_t i = 0; i < maps && !ar->Failed(); ++i) MS_MAP_ReadCells(r->lMaps[i].get(), *ar);
  ar->EndRecordRead("MS_MAPREGION");
  bool ok = !ar->Failed();
  if (!ok && error) *error = path + ": " + ar->Error();
  ar->Close();
  // Levels the file did not reach get empty cells, so nothing reads a missing grid.
  for (auto& m : r->lMaps)
    for (auto& l : m->lLevels)
      if (!l->CellsLoaded()) {
        // A null, zero-length blob yields a grid of empty cells; the stored changes are then
        // replayed with record 0, so they are applied to the grid without being added again.
        MS_MAPLEVEL_DecodeCells(l.get(), nullptr, 0);
        for (const MapCellChange& c : l->changes)
          MS_MAPLEVEL_SetCellValue(l.get(), c.x, c.y, c.layer, c.value, 0);
      }
  return ok;
}

void MS_MAPREGION_LoadMapDataOrDie(MS_MAPREGION* r) {
  std::string error;
  if (MS_MAPREGION_LoadMapData(r, &error)) return;
  plat::MessageBox(NarrowToWide("Failed to read the region file:\n" + error +
                                "\nexiting application."),
                   u"Error", plat::MB_OK_ | plat::MB_ICONHAND_);
  plat::Exit(1);
}

void MS_MAPREGION_UnloadMapData(MS_MAPREGION* r) {
  for (auto& m : r->lMaps)
    for (auto& l : m->lLevels) MS_MAPLEVEL_FreeCells(l.get());
}

// Fills this map's existing levels in order; a level count above lLevels.size() fails the archive
// before any level is indexed.
void MS_MAP_ReadCells(MS_MAP* m, RecordArchive& ar) {
  ar.BeginRecordRead("MS_MAP");
  uint16_t levels = ar.ReadCount("lLevels");
  if (!ar.Failed() && levels > m->lLevels.size())
    ar.Fail("a map in the file holds more levels than the story");
  for (uint16_t i = 0; i < levels && !ar.Failed(); ++i)
    MS_MAPLEVEL_ReadCells(m->lLevels[i].get(), ar);
  ar.EndRecordRead("MS_MAP");
}

// What the story layer needs of the world model above it: regions, maps and levels with
// their cells, the hero, and the character and monster instances on the maps. The world
// model implements this interface and hands it to the StoryWorld at start-up
// (StoryWorld::model); the story code calls it where it reaches those objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class RecordArchive;
class StoryWorld;
struct StoryRecord;
struct M_ITEM;
struct M_NPC;
struct M_MONSTER;
struct HeroSaveRecord;

// Base of the world model's objects that the StoryWorld owns (hero, map instances).
struct WorldObject {
  virtual ~WorldObject() = default;
};

// One recorded cell change of a level (layer numbers 0..7). The value is kept whole in
// memory; only the save-game block cuts it to 12 bits.
struct MapCellChange {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t layer = 0;
  uint32_t value = 0;
};

// The change list of one level as a save game holds it.
struct SavedLevelChanges {
  uint32_t UID = 0;
  std::vector<MapCellChange> changes;
};

// A monster instance as a save game holds it (positions in pixels).
struct SavedMonster {
  uint32_t UID = 0;  // of its M_MONSTER
  uint32_t LevelUID = 0;
  uint16_t PosX = 0, PosY = 0, OrigPosX = 0, OrigPosY = 0;
};

// Where a character stands (OrigPosX 9999: not placed).
struct NpcPlacement {
  uint32_t UID = 0;
  uint32_t LevelUID = 0;
  uint16_t PosX = 0, PosY = 0, OrigPosX = 0, OrigPosY = 0;
  uint8_t bQuestMarkOn = 0;
};

// Fields of the hero that conditions and actions read and write (the names of its save
// block). Health may fall below 0; the run flag is 0 or 1.
enum class HeroField : uint8_t {
  Money, Exp, Level, Health, HealthMax, Dex, Str, Knw, Def, Res,
  DexPlus, StrPlus, KnwPlus, DefPlus, ResPlus,
  Character, Premade, Body, Head, Hair, Run,
  PosX, PosY, LevelUID,  // read only: the map position in pixels and the hero's level
};

class WorldModel {
 public:
  virtual ~WorldModel() = default;

  // "story.rpg": constructs a region, appends it to the world's region list and reads its
  // record (maps and level headers). Malformed data marks the archive failed.
  virtual void ReadRegion(StoryWorld& world, RecordArchive& ar) = 0;
  // Reads the tile parameters ("Story\\tileparams.ini") once "story.rpg" has been read.
  virtual void ReadTileParams(StoryWorld& world) {}
  // The level of the given names (region name ignoring case; first match per stage).
  virtual StoryRecord* FindLevelByNames(StoryWorld& world, const char* region,
                                        const char* map, const char* level) = 0;
  // The name of the region holding the level, or null.
  virtual const char* RegionNameOfLevel(const StoryWorld& world, uint32_t level_uid) = 0;

  // The hero (owned by the StoryWorld as world.hero).
  virtual WorldObject* CreateHero(StoryWorld& world) = 0;
  virtual void PlaceHero(StoryWorld& world, StoryRecord* level, int32_t x, int32_t y,
                         int32_t direction) = 0;
  virtual void AddExperience(StoryWorld& world, uint32_t n) = 0;
  // Appends an inventory entry {item, item's Usage}; a weapon or armour is equipped.
  virtual void GiveItem(StoryWorld& world, M_ITEM* item) = 0;
  // Removes the entry of the item with the fewest uses, clearing the hero's references.
  virtual void TakeItem(StoryWorld& world, uint32_t item_uid) = 0;
  virtual void CaptureHero(const StoryWorld& world, HeroSaveRecord& out) = 0;
  // Applies a parsed hero block (BV 1) under the save-game reading rules.
  virtual void ApplyHero(StoryWorld& world, const HeroSaveRecord& in) = 0;

  // Levels with recorded changes, in region, map and level order.
  virtual void CaptureLevelChanges(const StoryWorld& world,
                                   std::vector<SavedLevelChanges>& out) = 0;
  // Empties every level's change list and frees its cells, then gives each known level its
  // saved changes (entries outside the level are dropped).
  virtual void ApplyLevelChanges(StoryWorld& world,
                                 const std::vector<SavedLevelChanges>& levels) = 0;

  virtual void CaptureMonsters(const StoryWorld& world, std::vector<SavedMonster>& out) = 0;
  // Empties the levels' character instance lists and deletes the world's instances.
  virtual void ClearNpcInstances(StoryWorld& world) = 0;
  // The same for the monster instances.
  virtual void ClearMonsterInstances(StoryWorld& world) = 0;
  virtual void SpawnNpc(StoryWorld& world, M_NPC* npc, StoryRecord* level,
                        const NpcPlacement& placement) = 0;
  virtual void SpawnMonster(StoryWorld& world, M_MONSTER* monster, StoryRecord* level,
                            const SavedMonster& saved) = 0;

  // --- for conditions and script actions (defaults: nothing there) ---------------------
  virtual int64_t HeroValue(const StoryWorld& world, HeroField field) {
    (void)world; (void)field; return 0;
  }
  virtual void SetHeroValue(StoryWorld& world, HeroField field, int64_t value) {
    (void)world; (void)field; (void)value;
  }
  virtual bool HeroHasItem(const StoryWorld& world, uint32_t item_uid) {
    (void)world; (void)item_uid; return false;
  }
  virtual size_t HeroInventorySize(const StoryWorld& world) { (void)world; return 0; }
  virtual M_ITEM* HeroInventoryItem(const StoryWorld& world, size_t index) {
    (void)world; (void)index; return nullptr;
  }
  // Deletes the entry and clears every reference the hero keeps to it (armour, shield,
  // weapon, last used item); the later entries move down by one.
  virtual void HeroRemoveEntry(StoryWorld& world, size_t index) { (void)world; (void)index; }
  virtual void HeroEquipWeapon(StoryWorld& world, size_t index) { (void)world; (void)index; }
  // Sets the uses of the health container (the first entry of group 3) back to its item's
  // Usage; false when the hero has none.
  virtual bool HeroRefillHealthContainer(StoryWorld& world) { (void)world; return false; }
  virtual void HeroAddQuest(StoryWorld& world, uint32_t quest_uid) {
    (void)world; (void)quest_uid;
  }
  virtual void HeroSetQuestDone(StoryWorld& world, uint32_t quest_uid) {
    (void)world; (void)quest_uid;
  }
  // Whether random loot may give the item (the hero's rule: no zero price, group 1..5,
  // and its Level not above the hero's level).
  virtual bool IsLootCandidate(StoryWorld& world, const M_ITEM& item) {
    (void)world; (void)item; return false;
  }

  // Levels (MS_MAPLEVEL). The cells of a level of another region are loaded on demand;
  // cells outside the level read 0 and are not changed.
  virtual bool LevelSize(const StoryWorld& world, const StoryRecord* level, uint32_t* size_x,
                         uint32_t* size_y) {
    (void)world; (void)level; (void)size_x; (void)size_y; return false;
  }
  virtual int GetSwitch(StoryWorld& world, StoryRecord* level, uint32_t x, uint32_t y,
                        int wall) {
    (void)world; (void)level; (void)x; (void)y; (void)wall; return 0;
  }
  // 1 when the cell changed.
  virtual int SetSwitch(StoryWorld& world, StoryRecord* level, uint32_t x, uint32_t y,
                        int wall, int state) {
    (void)world; (void)level; (void)x; (void)y; (void)wall; (void)state; return 0;
  }
  // Sets one layer of a cell and records the change.
  virtual void SetCellValue(StoryWorld& world, StoryRecord* level, uint32_t x, uint32_t y,
                            uint32_t layer, uint32_t value) {
    (void)world; (void)level; (void)x; (void)y; (void)layer; (void)value;
  }
  virtual int StairsOffset(StoryWorld& world, StoryRecord* level, uint32_t x, uint32_t y) {
    (void)world; (void)level; (void)x; (void)y; return 0;
  }
  // The level's trigger index list (positions in the world's trigger list), or null.
  virtual const std::vector<int32_t>* LevelTriggerIndex(const StoryWorld& world,
                                                        const StoryRecord* level) {
    (void)world; (void)level; return nullptr;
  }
  // The level `step` places after `level` in its map's level list (-1 the one before), or
  // null past either end.
  virtual StoryRecord* NeighbourLevel(StoryWorld& world, StoryRecord* level, int step) {
    (void)world; (void)level; (void)step; return nullptr;
  }

  // Character and monster instances on the maps.
  // The first character instance whose M_NPC has the UID: on the given level's list, or
  // on the world's list when level is null.
  virtual WorldObject* FindNpcInstance(StoryWorld& world, uint32_t npc_uid,
                                       StoryRecord* level) {
    (void)world; (void)npc_uid; (void)level; return nullptr;
  }
  // Map position in pixels; false for no instance.
  virtual bool InstancePosition(const StoryWorld& world, const WorldObject* instance,
                                int32_t* x, int32_t* y) {
    (void)world; (void)instance; (void)x; (void)y; return false;
  }
  // Appends a packed cell to the instance's list of path points.
  virtual void AddPathPoint(StoryWorld& world, WorldObject* instance, uint32_t packed_cell) {
    (void)world; (void)instance; (void)packed_cell;
  }
  // Every instance of the character gets its quest-mark flag and its mark shown (on) or
  // cleared and hidden.
  virtual void SetNpcQuestMarks(StoryWorld& world, uint32_t npc_uid, bool on) {
    (void)world; (void)npc_uid; (void)on;
  }
  // Creates an instance, appends it to the world's and the level's instance lists and
  // places it at (x, y) pixels with its starting direction; its home point is there. The
  // sprite is not attached. Null when nothing was created.
  virtual WorldObject* PlaceNpc(StoryWorld& world, M_NPC* npc, StoryRecord* level, int32_t x,
                                int32_t y, uint8_t quest_mark) {
    (void)world; (void)npc; (void)level; (void)x; (void)y; (void)quest_mark; return nullptr;
  }
  virtual WorldObject* PlaceMonster(StoryWorld& world, M_MONSTER* monster, StoryRecord* level,
                                    int32_t x, int32_t y) {
    (void)world; (void)monster; (void)level; (void)x; (void)y; return nullptr;
  }
  // Every instance of the character leaves its level's and the world's lists, loses its
  // sprite and is deleted (handles to it go empty).
  virtual void RemoveNpcInstances(StoryWorld& world, uint32_t npc_uid) {
    (void)world; (void)npc_uid;
  }
};

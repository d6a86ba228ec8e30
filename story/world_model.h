// What the story layer needs of the world model above it: regions, maps and levels with
// their cells, the hero, and the character and monster instances on the maps. The world
// model implements this interface and hands it to the StoryWorld at start-up
// (StoryWorld::model); the story code calls it where it reaches those objects.
#pragma once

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
};

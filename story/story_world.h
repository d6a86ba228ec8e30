// The story world: every story record in typed lists, the UID registry, the hero and the
// map instances (through the world model), the current level, play time and difficulty,
// the fired triggers, the game options of "settings.ini" and the world's own random
// generator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "story/script_records.h"
#include "story/story_records.h"
#include "story/world_model.h"

struct Font;
struct IniFile;

struct UidRegistryEntry {
  uint32_t UID;
  StoryRecord* object;
  RecordKind kind;
};

class StoryWorld : public StoryRecord {
 public:
  // `seed`: the tick count at construction (seeds WorldRandom); `model`: the world model
  // (null: regions, hero and instances are not available).
  explicit StoryWorld(uint32_t seed = 0, WorldModel* model = nullptr);
  ~StoryWorld() override;
  StoryWorld(const StoryWorld&) = delete;
  StoryWorld& operator=(const StoryWorld&) = delete;

  WorldModel* model = nullptr;
  std::vector<UidRegistryEntry> UidRegistry;

  std::vector<std::unique_ptr<M_MONSTER>> monsters;
  std::vector<std::unique_ptr<M_NPC>> npcs;
  std::vector<std::unique_ptr<RECIPECATEGORY>> recipes;
  std::vector<std::unique_ptr<M_ITEMGROUP>> itemGroups;
  std::vector<std::unique_ptr<M_QUEST>> quests;
  std::vector<std::unique_ptr<MS_TRIGGER>> triggers;
  std::vector<std::unique_ptr<StoryRecord>> regions;  // MS_MAPREGION of the world model
  std::vector<std::unique_ptr<MS_FLAG>> flags;
  std::vector<NpcPlacement> placements;

  std::unique_ptr<WorldObject> hero;
  std::vector<std::unique_ptr<WorldObject>> npcInstances;      // MapNpc
  std::vector<std::unique_ptr<WorldObject>> monsterInstances;  // MapMonster
  std::unique_ptr<WorldObject> tileCache;  // the world model's tile templates (TileCache)

  // Trigger check context (condition types 6 and 11).
  struct CheckContext {
    uint32_t mode = 0;  // 0 a step, 1 the action key
    uint32_t x = 0, y = 0;
    uint32_t levelUID = 0;
  } check;

  uint32_t playTime = 0;  // milliseconds
  uint32_t currentLevelUID = 0;
  StoryRecord* currentLevel = nullptr;  // MS_MAPLEVEL
  std::string storyFolder;
  IniFile* layout = nullptr;  // "layout.ini", owned (created with the world)

  uint8_t autosaveAtExit = 0;
  // "savegame\autosave.gam" is there but holds no readable save: "Continue" says so, and
  // the file is kept aside before an autosave takes its place.
  uint8_t autosaveUnreadable = 0;
  uint8_t loadAvailable = 0;
  uint8_t saveAvailable = 0;

  uint32_t seed = 0;  // WorldRandom

  int32_t SndQuality = 0, SoundVol = 2, MusicVol = 2, Brightness = 0, GfxQuality = 0,
          WeatherFx = 0, AutoHeal = 0, AutoEquip = 0, CombatHelp = 0;

  // The general and the big font of "gfx.ini", owned (created with the world, loaded by
  // the graphics list loader).
  Font* fonts[2] = {nullptr, nullptr};
  // Graphics lists of "gfx.ini": picture names of the character layers and premade
  // characters, and the combat backgrounds.
  std::vector<std::string> npcBody, npcPremade, npcHair, npcHead, combatBg;

  uint8_t npcsSplit = 0, triggersSplit = 0, monstersSplit = 0, itemsSplit = 0;
  std::vector<uint32_t> firedTriggers;
  uint32_t nDifficulty = 1;

  // The save game written when the game screen was entered ("newgame.gam"), kept so a new
  // game starts from it even when the file could not be written.
  std::vector<uint8_t> newGameSnapshot;
};

// --- registry --------------------------------------------------------------------------
// Appends {uid, object, kind} (duplicates kept; the first registered wins) and writes uid
// into the object. Result 1.
int UidRegistry_Register(StoryWorld* world, StoryRecord* object, uint32_t uid, RecordKind kind);
// Removes the entry of this object (not merely the first with its UID).
void StoryWorld_Unregister(StoryWorld* world, StoryRecord* object);
StoryRecord* StoryWorld_FindByUid(StoryWorld* world, uint32_t uid,
                                  RecordKind kind = RecordKind::Any);
M_ITEM* StoryWorld_FindItemByUid(StoryWorld* world, uint32_t uid);
MS_FLAG* StoryWorld_FindFlagByUid(StoryWorld* world, uint32_t uid);
M_QUEST* StoryWorld_FindQuestByUid(StoryWorld* world, uint32_t uid);
StoryRecord* StoryWorld_FindLevelByUid(StoryWorld* world, uint32_t uid);
// Load from the side files on demand when the registry has none.
M_NPC* StoryWorld_FindNpcByUid(StoryWorld* world, uint32_t uid);
M_MONSTER* StoryWorld_FindMonsterByUid(StoryWorld* world, uint32_t uid);
uint32_t StoryWorld_FindQuestUidByName(StoryWorld* world, const char* name);
uint32_t StoryWorld_FindItemUidByName(StoryWorld* world, const char* name);
StoryRecord* StoryWorld_FindLevelByNames(StoryWorld* world, const char* region,
                                         const char* map, const char* level);
M_ITEMGROUP* StoryWorld_FindGroupOfItem(StoryWorld* world, uint32_t item_uid);
// Position of the first record with the UID, or -1.
template <class T>
int32_t FindRecordIndex(const std::vector<std::unique_ptr<T>>& list, uint32_t uid) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->UID == uid) return static_cast<int32_t>(i);
  return -1;
}

// --- current level and hero ----------------------------------------------------------
StoryRecord* StoryWorld_SetCurrentLevel(StoryWorld* world, uint32_t level_uid);
void StoryWorld_PlaceHero(StoryWorld* world, uint32_t level_uid, int32_t x, int32_t y,
                          int32_t direction);
void StoryWorld_AddExperience(StoryWorld* world, uint32_t n);

// --- items -------------------------------------------------------------------------------
void StoryWorld_GiveItem(StoryWorld* world, uint32_t item_uid);
void StoryWorld_TakeItem(StoryWorld* world, uint32_t item_uid);
// A MemAlloc text (caller frees) describing the item by its group's Type; uses 0 = the
// item's own Usage.
char* StoryWorld_ItemInfoText(StoryWorld* world, uint32_t item_uid, uint32_t uses);

// --- triggers ----------------------------------------------------------------------------
void StoryWorld_DeleteAllTriggers(StoryWorld* world);
void StoryWorld_MarkFiredTriggers(StoryWorld* world);
void StoryWorld_CollectFiredTriggers(StoryWorld* world);

// --- options -----------------------------------------------------------------------------
void StoryWorld_LoadSettings(StoryWorld* world);
// Writes "settings.ini" atomically: kWritten, kUnconfirmed (in place, not confirmed on disk)
// or kFailed (the old file as it was).
plat::WriteResult StoryWorld_SaveSettings(StoryWorld* world);
// The exact text SaveSettings writes.
std::string StoryWorld_SettingsText(const StoryWorld* world);

// 0..32767 from the world's own generator.
int32_t WorldRandom(StoryWorld* world);

// --- story loading -----------------------------------------------------------------------
// Story loading failures: the file and what was wrong with it.
struct StoryLoadError {
  std::string file;
  std::string what;
};
// Reads the story folder. 1 when "story.rpg" was read whole; 0 when it does not open or
// is malformed (then `error` says which file and why). A malformed side file is skipped.
int StoryWorld_LoadStoryFiles(StoryWorld* world, const char* folder,
                              StoryLoadError* error = nullptr);
// As above, but a missing or malformed "story.rpg" ends the program with a message.
void StoryWorld_LoadStoryFilesOrDie(StoryWorld* world, const char* folder);
void StoryWorld_LoadLevelTriggers(StoryWorld* world, uint32_t level_uid);
void StoryWorld_ClearNpcs(StoryWorld* world);
void StoryWorld_SpawnLevelNpcs(StoryWorld* world, uint32_t level_uid);
// Reads "combat\\monsters\\combatspr.ini" into the monsters' combat sprite offsets.
void StoryWorld_ReadCombatSpriteOffsets(StoryWorld* world);

// The hero: the map actor the player steers, with the player's name, combat statistics and
// potion bonuses, experience and damage counters, money, the inventory with the equipped
// armour, shield and weapon, and the quest log. The StoryWorld owns the one hero.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "world/actors.h"

struct M_QUEST;

// Item groups (iGroupId of an item).
enum : uint32_t {
  ITEM_GROUP_WEAPON = 1, ITEM_GROUP_WAND = 2, ITEM_GROUP_ITEM = 3, ITEM_GROUP_ARMOR = 4,
  ITEM_GROUP_SHIELD = 5, ITEM_GROUP_QUEST = 6,
};

struct QuestLogEntry {
  M_QUEST* quest = nullptr;
  uint32_t done = 0;
};

constexpr size_t kHeroNameMax = 99;  // characters

struct MapHero : MapActor {
  // MapHero_Init: premade 0, body 21, head 0, hair 0, pixel-exact collision.
  explicit MapHero(StoryWorld* world);
  ~MapHero() override;

  std::string name;  // at most 99 characters
  // Values used during a fight (the combat states set and change them).
  struct CombatBlock {
    int32_t hp = 0, dex = 0, str = 0, def = 0, knw = 0, res = 0;
  } combat;
  int32_t nDexPlus = 0, nStrPlus = 0, nDefPlus = 0, nKnwPlus = 0, nResPlus = 0;
  uint8_t hit = 0;  // set when the hero takes damage
  int32_t nHthMax = 0;
  int32_t nExp = 0, nLevExp = 0;
  int32_t nLevDam = 0, nLevDamPhy = 0, nLevDamMag = 0;
  int32_t nProfil = 0, nProfilDex = 0, nProfilDef = 0, nProfilRes = 0;
  uint32_t nMoney = 0;  // 32 unsigned bits, as the save games keep it
  uint16_t nAction = 0;
  uint32_t nIdx[3] = {0, 0, 0};
  // Entries of the inventory, or null. Cleared whenever their entry leaves the inventory.
  InventoryEntry* armor = nullptr;
  InventoryEntry* shield = nullptr;
  InventoryEntry* weapon = nullptr;
  // The entry chosen for the current combat action (the save game's last used item).
  InventoryEntry* itemInUse = nullptr;
  uint32_t containerWarning = 0;  // 0, 1 nearly empty, 2 empty
  std::vector<QuestLogEntry> questLog;
  uint8_t armorWornOut = 0, shieldWornOut = 0;
  uint32_t lastUsedUpUid = 0;  // item of the last entry that was used up
  // That entry itself, kept alive until the next one is used up, so a combat action that
  // still points at it stays valid.
  std::unique_ptr<InventoryEntry> usedUpEntry;
  uint32_t character = 0;  // the premade character 0..5 the game was started with

  void Think() override {}
  void CopyStats(const MapActor& other) override;
  int32_t GetDexterity() const override;
  int32_t GetStrength() const override;
  int32_t GetDefense() const override;
  int32_t GetKnowledge() const override;
  int32_t GetResistance() const override;
  int32_t GetMagicKind() const override;
  void Heal(int32_t n) override;
  void AddDexterity(int32_t n) override;
  void AddStrength(int32_t n) override;
  void AddDefense(int32_t n) override;
  void AddKnowledge(int32_t n) override;
  void AddResistance(int32_t n) override;
  int TakeDamage(int32_t n, int physical) override;
  int UseItem(InventoryEntry* entry) override;
  int CanUseItem(const InventoryEntry* entry) const override;
  // SetStats, then the hero reset with the name (each character narrowed to its low byte).
  virtual void InitNamed(int32_t level, int32_t dex, int32_t str, int32_t def, int32_t extra,
                         int32_t knw, int32_t res, int32_t magic, const std::u16string* name);

  bool IsHero() const override { return true; }
};

// The hero of the world, or null.
MapHero* StoryWorld_Hero(const StoryWorld* world);

// Profile, maximum hit points, experience and damage counters from the current statistics;
// the name when one is given (cut to 99 characters).
void MapHero_Reset(MapHero* hero, const char* name);
// nProfil and its bonuses from Dex, Str, Knw and the level; no profile when the three sum to
// 0 or less.
int32_t MapHero_ComputeProfile(MapHero* hero);
void MapHero_SetName(MapHero* hero, const char* name);

void MapHero_AddQuestByUid(MapHero* hero, uint32_t quest_uid);
void MapHero_SetQuestDoneByUid(MapHero* hero, uint32_t quest_uid);
int MapHero_HasItem(const MapHero* hero, uint32_t item_uid);
// Appends {item, its Usage}; null when the UID is unknown or the inventory is full.
InventoryEntry* MapHero_AddItemByUid(MapHero* hero, uint32_t item_uid);
int32_t MapHero_IndexOfEntry(const MapHero* hero, const InventoryEntry* entry);
InventoryEntry* MapHero_FindBestOfGroup(const MapHero* hero, uint32_t group);
void MapHero_ReplaceWornGear(MapHero* hero);
InventoryEntry* MapHero_FindHealthContainer(const MapHero* hero);
int MapHero_IsLootCandidate(const MapHero* hero, const M_ITEM* item);
// Money gained; the purse stops at its top (4,294,967,295) instead of wrapping round.
void MapHero_AddMoney(MapHero* hero, uint64_t amount);
// Money paid: at most what the hero has. Returns the amount actually paid.
uint32_t MapHero_PayMoney(MapHero* hero, uint64_t amount);
// Takes the entry out of the hero's inventory and clears every reference the hero keeps to
// it; the entry is handed to the caller (null when it was not in the inventory).
std::unique_ptr<InventoryEntry> MapHero_RemoveEntry(MapHero* hero, const InventoryEntry* entry);

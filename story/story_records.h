// Story records: characters with their dialogue topics, monsters, item groups and items,
// quests and recipes, each read field by field from a record archive.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/mem.h"
#include "story/script_records.h"

class RecordArchive;

// A text owned by its record (a MemAlloc block).
struct MemFreeDeleter {
  void operator()(char* p) const { MemFree(p); }
};
using HeapText = std::unique_ptr<char, MemFreeDeleter>;

// Item group numbers (M_ITEMGROUP::Type and M_ITEM::iGroupId).
enum : uint32_t {
  ITEMGROUP_WEAPON = 1, ITEMGROUP_WAND = 2, ITEMGROUP_ITEM = 3, ITEMGROUP_ARMOR = 4,
  ITEMGROUP_SHIELD = 5, ITEMGROUP_QUEST = 6,
};

struct M_NPCTOPIC {
  HeapText pName, pMenuText, pMsg, pNextTopics;
  M_EXPRESSION Conditions;
  ActionList lActions;
  uint32_t nConnectedFlagUID = 0;
};
void M_NPCTOPIC_Read(M_NPCTOPIC* topic, RecordArchive& ar);

struct M_NPC : StoryRecord {
  HeapText DispName;
  uint8_t Behavior = 0, CharPremade = 0, CharBody = 0, CharHead = 0, CharHair = 0;
  uint8_t Hair = 0, Extra = 0, Eyebrows = 0, Nose = 0, Mouth = 0, Tatoo = 0, Eyes = 0,
          Head = 0, Clothes = 0;
  std::vector<std::unique_ptr<M_NPCTOPIC>> lTopics;
};
void M_NPC_Read(M_NPC* npc, RecordArchive& ar);

struct M_MONSTER : StoryRecord {
  const char* DispName = nullptr;  // interned
  uint8_t Behavior = 0, CharPremade = 0, CharBody = 0, CharHead = 0, CharHair = 0;
  uint32_t Armor = 0;
  uint8_t Attack = 0;
  uint32_t HP = 0, Loot = 0;
  uint8_t MagicType = 0;
  uint32_t Mental = 0, Physical = 0, Spell = 0, Weapon = 0;
  ActionList lKillActions;
  int32_t nDex = 0, nStr = 0, nKnw = 0, nDef = 0, nRes = 0, nHth = 0, nLev = 0, nElmGrp = 0,
          nLoot = 0;
  const char* pCombatSpriteName = nullptr;  // interned
  std::vector<uint32_t> lItemUIDs;
  const char* pBaseEffect = nullptr;   // interned
  const char* pCombatMusic = nullptr;  // interned
  uint32_t nCombatMusicPattern = 0;
  int32_t nOffset = 10;
  std::vector<HeapText> lCombatMessage;
  int32_t Boss = 0, nToughness = 2, nAutoStats = 1, nWeaknessForWeapons = 0,
          nWeaknessForMagic = 1, CantFlee = 0;
  uint32_t FightingType = 0;
  // Not in the file: set from "combat\\monsters\\combatspr.ini".
  int32_t nCombatSprX = 0, nCombatSprY = 0;
};
void M_MONSTER_Read(M_MONSTER* monster, RecordArchive& ar);
// The load-time check of every monster record: clamps its numbers and completes the combat
// sprite name (an arena text) and the message list (one message per item UID).
void M_MONSTER_Validate(M_MONSTER* monster);

struct M_ITEM : StoryRecord {
  uint32_t IconPhase = 0, Price = 0;
  const char* pName = nullptr;  // interned
  const char* pDesc = nullptr;  // interned
  uint32_t Level = 0;
  uint32_t nParams[2] = {0, 0};
  const char* pAnimationTxt = nullptr;  // interned
  uint16_t Effect = 0, Elemental = 0, Usage = 0, Param1 = 0, Param2 = 0, Knowledge = 0,
           Twohanded = 0, Undroppable = 0;
  uint32_t iGroupId = 0;
  const char* pCombatMsg = nullptr;  // interned
  uint16_t ZeroPrice = 0;
};
void M_ITEM_Read(M_ITEM* item, RecordArchive& ar);

struct M_ITEMGROUP : StoryRecord {
  uint32_t Type = 0;
  const char* pName = nullptr;  // interned
  std::vector<std::unique_ptr<M_ITEM>> lItems;
  uint16_t ZeroPrice = 0;
};
void M_ITEMGROUP_Read(M_ITEMGROUP* group, RecordArchive& ar);

struct M_QUEST : StoryRecord {
  HeapText pIntName, pDispName, pDesc;
};
void M_QUEST_Read(M_QUEST* quest, RecordArchive& ar);

struct RECIPEITEM {
  HeapText text[2];
  uint32_t values[11] = {};
};
struct RECIPECATEGORY {
  HeapText name;
  uint32_t value = 0;
  std::vector<std::unique_ptr<RECIPEITEM>> items;
};
void RECIPECATEGORY_Read(RECIPECATEGORY* category, RecordArchive& ar);

// STAND-IN until the map actors and the hero are built: only the state that the story
// world, story loading and the save games keep for them. The real MapHero, MapNpc and
// MapMonster replace these and keep these fields (or the world model's accessors).
#pragma once

#include <cstdint>
#include <vector>

#include "story/world_model.h"

struct M_ITEM;
struct M_NPC;
struct M_MONSTER;
struct M_QUEST;
struct MS_MAPLEVEL;

struct InventoryEntry {
  M_ITEM* item = nullptr;
  uint32_t uses = 0;
};

struct QuestLogEntry {
  M_QUEST* quest = nullptr;
  uint32_t done = 0;
};

struct MapHero : WorldObject {
  MS_MAPLEVEL* level = nullptr;
  uint32_t levelUID = 0;
  int32_t posX = 0, posY = 0;
  uint16_t drawDir = 0;
  uint8_t animCnt = 0, nextStep = 0;
  uint32_t nMoney = 0;
  uint32_t nDex = 0, nStr = 0, nDef = 0, nKnw = 0, nRes = 0, nHth = 0, nHthMax = 0, nLev = 0,
           nExp = 0, nLevExp = 0, nLevDam = 0, nLevDamPhy = 0, nLevDamMag = 0, nProfil = 0,
           nProfilDex = 0, nProfilDef = 0, nProfilRes = 0;
  uint32_t nDexPlus = 0, nStrPlus = 0, nDefPlus = 0, nKnwPlus = 0, nResPlus = 0;
  std::vector<InventoryEntry> inventory;
  // Positions in the inventory, -1 for none.
  int32_t armor = -1, shield = -1, weapon = -1, lastItem = -1;
  uint32_t nIdx[3] = {0, 0, 0};
  std::vector<QuestLogEntry> questLog;
  uint16_t nAction = 0;
  uint32_t premade = 0, head = 0, hair = 0, body = 21, character = 0;
  uint8_t armorWornOut = 0, shieldWornOut = 0;
};

struct MapNpc : WorldObject {
  M_NPC* npc = nullptr;
  MS_MAPLEVEL* level = nullptr;
  int32_t posX = 0, posY = 0, homeX = 0, homeY = 0;
  uint16_t direction = 30;
};

struct MapMonster : WorldObject {
  M_MONSTER* monster = nullptr;
  MS_MAPLEVEL* level = nullptr;
  int32_t posX = 0, posY = 0, homeX = 0, homeY = 0;
  uint16_t direction = 30;
};

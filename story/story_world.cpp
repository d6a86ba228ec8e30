/*
 * Owns the story world: its record lists, fonts, layout file and hero, plus a UID registry of raw
 * pointers into those lists that every lookup scans linearly. Records join the registry through
 * UidRegistry_Register and must leave it through StoryWorld_Unregister before their owner drops
 * them. Game actions forward to the optional world model and do nothing without one. Settings go
 * to and from settings.ini, and WorldRandom is the world's own seeded generator.
 */
#include "story/story_world.h"

#include <cstdio>
#include <cstring>

#include "core/ini.h"
#include "core/mem.h"
#include "gfx/font.h"
#include "platform/clock.h"
#include "story/story_io.h"

StoryWorld::StoryWorld(uint32_t seed_value, WorldModel* world_model)
    : model(world_model), seed(seed_value) {
  // The platform generator and the world's own WorldRandom start from the same seed.
  plat::Srand(seed_value);
  if (model) hero.reset(model->CreateHero(*this));
  fonts[0] = new Font();
  fonts[1] = new Font();
  layout = new IniFile();
}

StoryWorld::~StoryWorld() {
  // The registry goes first so it never points at records cleared below.
  UidRegistry.clear();
  hero.reset();
  npcBody.clear();
  npcPremade.clear();
  npcHair.clear();
  npcHead.clear();
  combatBg.clear();
  firedTriggers.clear();
  for (Font*& f : fonts) {
    delete f;
    f = nullptr;
  }
  delete layout;
  layout = nullptr;
  monsterInstances.clear();
  npcInstances.clear();
  placements.clear();
  flags.clear();
  regions.clear();
  triggers.clear();
  quests.clear();
  itemGroups.clear();
  recipes.clear();
  npcs.clear();
  monsters.clear();
}

int UidRegistry_Register(StoryWorld* world, StoryRecord* object, uint32_t uid, RecordKind kind) {
  // Duplicates are not checked: a second entry for the same UID is appended, and lookups return
  // the first one. The UID is also written into the object, and the result is always 1.
  world->UidRegistry.push_back(UidRegistryEntry{uid, object, kind});
  object->UID = uid;
  return 1;
}

void StoryWorld_Unregister(StoryWorld* world, StoryRecord* object) {
  auto& reg = world->UidRegistry;
  for (size_t i = 0; i < reg.size(); ++i) {
    if (reg[i].object == object) {
      // Only the first entry for the object is removed.
      reg.erase(reg.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
  }
}

StoryRecord* StoryWorld_FindByUid(StoryWorld* world, uint32_t uid, RecordKind kind) {
  for (const UidRegistryEntry& e : world->UidRegistry)
    if (e.UID == uid && (kind == RecordKind::Any || e.kind == kind)) return e.object;
  return nullptr;
}

M_ITEM* StoryWorld_FindItemByUid(StoryWorld* world, uint32_t uid) {
  return static_cast<M_ITEM*>(StoryWorld_FindByUid(world, uid, RecordKind::Item));
}
MS_FLAG* StoryWorld_FindFlagByUid(StoryWorld* world, uint32_t uid) {
  return static_cast<MS_FLAG*>(StoryWorld_FindByUid(world, uid, RecordKind::Flag));
}
M_QUEST* StoryWorld_FindQuestByUid(StoryWorld* world, uint32_t uid) {
  return static_cast<M_QUEST*>(StoryWorld_FindByUid(world, uid, RecordKind::Quest));
}
StoryRecord* StoryWorld_FindLevelByUid(StoryWorld* world, uint32_t uid) {
  return StoryWorld_FindByUid(world, uid, RecordKind::Level);
}

uint32_t StoryWorld_FindQuestUidByName(StoryWorld* world, const char* name) {
  if (!name) return 0;
  for (auto& q : world->quests)
    if (q->pIntName && std::strcmp(q->pIntName.get(), name) == 0) return q->UID;
  return 0;
}

uint32_t StoryWorld_FindItemUidByName(StoryWorld* world, const char* name) {
  if (!name) return 0;
  for (auto& g : world->itemGroups)
    for (auto& it : g->lItems)
      if (it->pName && std::strcmp(it->pName, name) == 0) return it->UID;
  return 0;
}

StoryRecord* StoryWorld_FindLevelByNames(StoryWorld* world, const char* region, const char* map,
                                         const char* level) {
  if (!world->model) return nullptr;
  return world->model->FindLevelByNames(*world, region, map, level);
}

M_ITEMGROUP* StoryWorld_FindGroupOfItem(StoryWorld* world, uint32_t item_uid) {
  for (auto& g : world->itemGroups)
    for (auto& it : g->lItems)
      if (it->UID == item_uid) return g.get();
  return nullptr;
}

StoryRecord* StoryWorld_SetCurrentLevel(StoryWorld* world, uint32_t level_uid) {
  world->currentLevelUID = level_uid;
  // An unregistered level leaves currentLevel null while currentLevelUID still takes the new
  // value.
  world->currentLevel = StoryWorld_FindLevelByUid(world, level_uid);
  return world->currentLevel;
}

void StoryWorld_PlaceHero(StoryWorld* world, uint32_t level_uid, int32_t x, int32_t y,
                          int32_t direction) {
  StoryRecord* level = StoryWorld_SetCurrentLevel(world, level_uid);
  if (world->model) world->model->PlaceHero(*world, level, x, y, direction);
}

void StoryWorld_AddExperience(StoryWorld* world, uint32_t n) {
  if (world->model) world->model->AddExperience(*world, n);
}

void StoryWorld_GiveItem(StoryWorld* world, uint32_t item_uid) {
  M_ITEM* item = StoryWorld_FindItemByUid(world, item_uid);
  if (item && world->model) world->model->GiveItem(*world, item);
}

void StoryWorld_TakeItem(StoryWorld* world, uint32_t item_uid) {
  if (world->model) world->model->TakeItem(*world, item_uid);
}

char* StoryWorld_ItemInfoText(StoryWorld* world, uint32_t item_uid, uint32_t uses) {
  static const char* const kWeaponKinds[3] = {"Slsh", "Prcg", "Blnt"};
  static const char* const kMagicKinds[3] = {"Earth", "Fire", "Water"};
  M_ITEM* item = StoryWorld_FindItemByUid(world, item_uid);
  M_ITEMGROUP* group = item ? StoryWorld_FindGroupOfItem(world, item_uid) : nullptr;
  char text[160] = "";
  if (group) {
    // A uses of 0 falls back to the item's own Usage.
    int u = static_cast<int>(uses ? uses : item->Usage);
    // Elemental comes from the story file; a value outside the three kinds has no name.
    auto kind = [&](const char* const* names) {
      return item->Elemental < 3 ? names[item->Elemental] : "?";
    };
    // An unknown item, an item in no group or a Type outside 1 to 6 gives an empty text. Example:
    // a Type 1 item with Effect 12, Elemental 1 and Usage 5, asked with uses 0, gives Att: 12
    // Type: Prcg   Usg: 5.
    switch (group->Type) {
      case 1:
        std::snprintf(text, sizeof text, "Att: %d   Type: %s   Usg: %d", item->Effect,
                      kind(kWeaponKinds), u);
        break;
      case 2:
        std::snprintf(text, sizeof text, "Eff: %d   Type: %s   Aim: %d   Usg: %d", item->Effect,
                      kind(kMagicKinds), item->Knowledge, u);
        break;
      case 3:
        std::snprintf(text, sizeof text, "Eff: +%d   Usg: %d", item->Effect, u);
        break;
      case 4:
      case 5:
        std::snprintf(text, sizeof text, "Def: +%d   Usg: %d", item->Effect, u);
        break;
      case 6:
        // Quest items get a single space rather than an empty text.
        std::snprintf(text, sizeof text, " ");
        break;
      default:
        break;
    }
  }
  return StrDup(text);
}

void StoryWorld_DeleteAllTriggers(StoryWorld* world) {
  while (!world->triggers.empty()) {
    // Each trigger leaves the registry before it is destroyed.
    StoryWorld_Unregister(world, world->triggers.back().get());
    world->triggers.pop_back();
  }
}

void StoryWorld_MarkFiredTriggers(StoryWorld* world) {
  // Restores bFired, which the trigger files do not hold, from the UIDs that
  // StoryWorld_CollectFiredTriggers gathered; collecting has to happen before the triggers are
  // deleted for their state to carry over.
  for (auto& t : world->triggers)
    for (uint32_t uid : world->firedTriggers)
      if (t->UID == uid) {
        t->bFired = 1;
        break;
      }
}

void StoryWorld_CollectFiredTriggers(StoryWorld* world) {
  for (auto& t : world->triggers) {
    if (!t->bFired) continue;
    bool known = false;
    // Adds each fired UID once, so repeated collection does not duplicate entries.
    for (uint32_t uid : world->firedTriggers) known = known || uid == t->UID;
    if (!known) world->firedTriggers.push_back(t->UID);
  }
}

void StoryWorld_LoadSettings(StoryWorld* w) {
  IniFile ini;
  IniFile_Init(&ini);
  // The load result is not checked; each key missing from the file takes its default below.
  IniFile_Load(&ini, u"settings.ini");
  auto get = [&](const char* key, int32_t def) {
    return IniFile_GetInt(&ini, def, key, "SETTINGS", 0, 0);
  };
  w->MusicVol = get("MusicVol", 2);
  w->SoundVol = get("SoundVol", 2);
  w->SndQuality = get("SndQuality", 2);
  w->GfxQuality = get("GfxQuality", 1);
  w->Brightness = get("Brightness", 0);
  w->WeatherFx = get("WeatherFx", 1);
  w->AutoHeal = get("AutoHeal", 1);
  w->AutoEquip = get("AutoEquip", 1);
  w->CombatHelp = get("CombatHelp", 0);
  IniFile_Destroy(&ini);
}

std::string StoryWorld_SettingsText(const StoryWorld* w) {
  // Writes the same keys LoadSettings reads, under one section, so a saved file loads back to the
  // same values.
  std::string s = "[SETTINGS]\n";
  auto line = [&](const char* key, int32_t v) {
    s += key;
    s += " = ";
    s += std::to_string(v);
    s += "\n";
  };
  line("MusicVol", w->MusicVol);
  line("SoundVol", w->SoundVol);
  line("SndQuality", w->SndQuality);
  line("GfxQuality", w->GfxQuality);
  line("Brightness", w->Brightness);
  line("WeatherFx", w->WeatherFx);
  line("AutoHeal", w->AutoHeal);
  line("AutoEquip", w->AutoEquip);
  line("CombatHelp", w->CombatHelp);
  return s;
}

plat::WriteResult StoryWorld_SaveSettings(StoryWorld* w) {
  std::string text = StoryWorld_SettingsText(w);
  // The whole file is replaced; kFailed leaves the old file as it was.
  return StoryWriteFile("settings.ini", text.data(), text.size());
}

int32_t WorldRandom(StoryWorld* w) {
  // Each call advances the seed as a linear congruential step and returns bits 16 to 30, a value
  // from 0 to 32767; from seed 0 the seed becomes 2531011 and the result is 38.
  w->seed = w->seed * 214013u + 2531011u;
  return static_cast<int32_t>((w->seed >> 16) & 0x7FFF);
}

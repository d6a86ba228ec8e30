// The world model the story layer calls: region records, level cells and changes, the hero
// and the character and monster instances on the maps.
#include <cstring>
#include <strings.h>

#include "platform/services.h"
#include "story/save_game.h"
#include "story/story_world.h"
#include "world/hero.h"
#include "world/mapblock.h"
#include "world/region.h"

namespace {

// Case-insensitive through strcasecmp; a null name on either side never matches, so unnamed
// records are never found by name.
bool SameName(const char* a, const char* b) {
  return a && b && strcasecmp(a, b) == 0;
}

// May return null; every method below that needs the hero then returns early or yields 0, false or
// null.
MapHero* HeroOf(const StoryWorld& w) { return StoryWorld_Hero(&w); }

// Visits every level of every region in order, casting each entry of w.regions to MS_MAPREGION,
// the type ReadRegion adds.
template <class F>
void ForEachLevel(const StoryWorld& w, F&& f) {
  for (auto& r : w.regions)
    for (auto& m : static_cast<MS_MAPREGION*>(r.get())->lMaps)
      for (auto& l : m->lLevels) f(l.get());
}

class Model final : public WorldModel {
 public:
  // The region is moved into w.regions before it is read, so the world owns it even when the read
  // fails halfway, and a partly read region stays in the list. Moving the unique_ptr does not move
  // the object, so the address registered during the read stays valid.
  void ReadRegion(StoryWorld& w, RecordArchive& ar) override {
    auto region = std::make_unique<MS_MAPREGION>(&w);
    MS_MAPREGION* r = region.get();
    w.regions.push_back(std::move(region));
    MS_MAPREGION_Read(r, ar);
  }

  void ReadTileParams(StoryWorld& w) override { TileParams_Load(&w); }

  // The first region whose name matches decides the outcome: if none of its maps matches, or the
  // first matching map holds no matching level, the result is null and later regions or maps with
  // the same name are not tried. With regions "Coast" and "coast" listed in that order, only the
  // first is searched.
  StoryRecord* FindLevelByNames(StoryWorld& w, const char* region, const char* map,
                                const char* level) override {
    for (auto& rp : w.regions) {
      auto* r = static_cast<MS_MAPREGION*>(rp.get());
      if (!SameName(r->Name.get(), region)) continue;
      for (auto& m : r->lMaps) {
        if (!SameName(m->Name.get(), map)) continue;
        for (auto& l : m->lLevels)
          if (SameName(l->Name.get(), level)) return l.get();
        return nullptr;
      }
      return nullptr;
    }
    return nullptr;
  }

  // Follows the level's map and region owner pointers; null when the UID finds no level or either
  // link is missing.
  const char* RegionNameOfLevel(const StoryWorld& w, uint32_t level_uid) override {
    auto* l = static_cast<MS_MAPLEVEL*>(
        StoryWorld_FindLevelByUid(const_cast<StoryWorld*>(&w), level_uid));
    if (!l || !l->map || !l->map->region) return nullptr;
    return l->map->region->Name.get();
  }

  WorldObject* CreateHero(StoryWorld& w) override { return new MapHero(&w); }

  // A null level is passed on as level UID 0.
  void PlaceHero(StoryWorld& w, StoryRecord* level, int32_t x, int32_t y, int32_t dir) override {
    MapHero* h = HeroOf(w);
    if (!h) return;
    MapActor_SetPlacement(h, level ? level->UID : 0, x, y, dir);
  }

  // The sum is formed in uint32_t, where overflow wraps instead of being undefined, then converted
  // back; nExp 2147483647 plus 1 ends as -2147483648 on two's-complement targets.
  void AddExperience(StoryWorld& w, uint32_t n) override {
    if (MapHero* h = HeroOf(w)) h->nExp = static_cast<int32_t>(static_cast<uint32_t>(h->nExp) + n);
  }

  // The new entry starts with the item's own Usage. Weapons and armour are equipped as soon as
  // they are given, replacing the previous one; other groups, shields included, are only stored.
  // When Inventory_Append returns null nothing changes.
  void GiveItem(StoryWorld& w, M_ITEM* item) override {
    MapHero* h = HeroOf(w);
    if (!h) return;
    InventoryEntry* e = Inventory_Append(h->inventory, item, item->Usage);
    if (!e) {
      plat::DebugOutput("The hero carries 1000 items; no more are taken\n");
      return;
    }
    if (item->iGroupId == ITEM_GROUP_WEAPON) h->weapon = e;
    else if (item->iGroupId == ITEM_GROUP_ARMOR) h->armor = e;
  }

  // Among entries holding this item the one with the smallest usage is removed; the strict
  // comparison keeps the first of equal entries. Entries without an item are skipped, and nothing
  // happens when none matches.
  void TakeItem(StoryWorld& w, uint32_t item_uid) override {
    MapHero* h = HeroOf(w);
    if (!h) return;
    const InventoryEntry* best = nullptr;
    for (const auto& e : h->inventory)
      if (e->item && e->item->UID == item_uid && (!best || e->usage < best->usage)) best = e.get();
    if (best) MapHero_RemoveEntry(h, best);
  }

  // BV set to 1 is what ApplyHero checks before restoring anything beyond the bonus stats.
  // Position, direction, walk phase and speed are narrowed to 16 or 8 bits, so larger values are
  // truncated.
  void CaptureHero(const StoryWorld& w, HeroSaveRecord& o) override {
    MapHero* h = HeroOf(w);
    if (!h) return;
    o.BV = 1;
    o.PosX = static_cast<uint16_t>(h->x);
    o.PosY = static_cast<uint16_t>(h->y);
    o.DrawDir = static_cast<uint16_t>(h->direction);
    o.AnimCnt = static_cast<uint8_t>(h->walkPhase);
    o.NextStep = static_cast<uint8_t>(h->speed);
    o.LevelUID = h->level ? h->level->UID : 0;
    // Signed stats are stored as their unsigned bit patterns and ApplyHero converts them back the
    // same way, so a value such as -5 survives the round trip.
    auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
    o.nXp = u(h->nExp);
    o.nLevel = u(h->nLev);
    o.nMoney = h->nMoney;
    o.nDex = u(h->nDex); o.nStr = u(h->nStr); o.nDef = u(h->nDef); o.nKnw = u(h->nKnw);
    o.nRes = u(h->nRes); o.nHth = u(h->nHth); o.nHthMax = u(h->nHthMax); o.nLev = u(h->nLev);
    o.nExp = u(h->nExp); o.nLevExp = u(h->nLevExp); o.nLevDam = u(h->nLevDam);
    o.nLevDamPhy = u(h->nLevDamPhy); o.nLevDamMag = u(h->nLevDamMag);
    o.nProfil = u(h->nProfil); o.nProfilDex = u(h->nProfilDex);
    o.nProfilDef = u(h->nProfilDef); o.nProfilRes = u(h->nProfilRes);
    o.items.clear();
    for (const auto& e : h->inventory) o.items.push_back({e->item ? e->item->UID : 0, e->usage});
    // Equipment is saved as an index into the items list just written, or 0xFFFFFFFF when
    // MapHero_IndexOfEntry reports a negative index; ApplyHero's equip treats any index past the
    // end as nothing equipped.
    auto pos = [h](const InventoryEntry* e) {
      int32_t i = MapHero_IndexOfEntry(h, e);
      return i < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(i);
    };
    o.Armor = pos(h->armor);
    o.Shield = pos(h->shield);
    o.Weapon = pos(h->weapon);
    o.LastItem = pos(h->itemInUse);
    for (int i = 0; i < 3; ++i) o.nIdx[i] = h->nIdx[i];
    o.quests.clear();
    for (const QuestLogEntry& q : h->questLog)
      o.quests.push_back({q.quest ? q.quest->UID : 0, q.done});
    o.nAction = h->nAction;
    o.Premade = h->premade; o.Head = h->head; o.Hair = h->hair; o.Body = h->body;
    o.Character = h->character;
    o.nDexPlus = u(h->nDexPlus); o.nStrPlus = u(h->nStrPlus); o.nKnwPlus = u(h->nKnwPlus);
    o.nDefPlus = u(h->nDefPlus); o.nResPlus = u(h->nResPlus);
  }

  void ApplyHero(StoryWorld& w, const HeroSaveRecord& s) override {
    MapHero* h = HeroOf(w);
    if (!h) return;
    auto i = [](uint32_t v) { return static_cast<int32_t>(v); };
    h->nDexPlus = i(s.nDexPlus); h->nStrPlus = i(s.nStrPlus); h->nKnwPlus = i(s.nKnwPlus);
    h->nDefPlus = i(s.nDefPlus); h->nResPlus = i(s.nResPlus);
    // A record with BV 0 sets only the five bonus stats above; everything below needs BV set, as
    // CaptureHero does.
    if (s.BV == 0) return;
    h->x = s.PosX;
    h->y = s.PosY;
    h->direction = s.DrawDir % kDirectionCount;
    h->walkPhase = s.AnimCnt;
    h->speed = static_cast<int8_t>(s.NextStep);
    // A LevelUID that finds no level leaves the hero's level null.
    h->level = static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(&w, s.LevelUID));
    h->nMoney = s.nMoney;
    h->nDex = i(s.nDex); h->nStr = i(s.nStr); h->nDef = i(s.nDef); h->nKnw = i(s.nKnw);
    h->nRes = i(s.nRes); h->nHth = i(s.nHth); h->nHthMax = i(s.nHthMax); h->nLev = i(s.nLev);
    h->nExp = i(s.nExp); h->nLevExp = i(s.nLevExp); h->nLevDam = i(s.nLevDam);
    h->nLevDamPhy = i(s.nLevDamPhy); h->nLevDamMag = i(s.nLevDamMag);
    h->nProfil = i(s.nProfil); h->nProfilDex = i(s.nProfilDex);
    h->nProfilDef = i(s.nProfilDef); h->nProfilRes = i(s.nProfilRes);

    // Unknown items are skipped; the saved equipment positions are mapped onto the entries
    // actually loaded, so a skipped item does not shift the equipment.
    h->armor = h->shield = h->weapon = h->itemInUse = nullptr;
    h->inventory.clear();
    std::vector<InventoryEntry*> loaded(s.items.size(), nullptr);
    for (size_t k = 0; k < s.items.size(); ++k) {
      M_ITEM* item = StoryWorld_FindItemByUid(&w, s.items[k].ItemID);
      if (!item) continue;
      uint32_t uses = s.items[k].Usage;
      // A saved usage above kUnlimitedUsage falls back to the item's default Usage, and quest
      // items always get kUnlimitedUsage whatever was saved.
      if (uses > kUnlimitedUsage) uses = item->Usage;
      if (item->iGroupId == ITEM_GROUP_QUEST) uses = kUnlimitedUsage;
      loaded[k] = Inventory_Append(h->inventory, item, uses);
      // On the first failed append the loop stops; later saved items stay null in loaded, so
      // equipment saved at their positions is dropped.
      if (!loaded[k]) {
        plat::DebugOutput("Save game: the hero carries at most 1000 items; the rest are dropped\n");
        break;
      }
    }
    // Saved items [unknown, sword] with Weapon 1 give loaded[0] null and loaded[1] the sword's
    // entry, which sits at inventory position 0, so equip(1, ITEM_GROUP_WEAPON) still finds it. A
    // non-zero group rejects an entry of another group; group 0 accepts any.
    auto equip = [&](uint32_t saved, uint32_t group) -> InventoryEntry* {
      if (saved >= loaded.size()) return nullptr;
      InventoryEntry* e = loaded[saved];
      if (!e || (group && e->item->iGroupId != group)) return nullptr;
      return e;
    };
    h->armor = equip(s.Armor, ITEM_GROUP_ARMOR);
    h->shield = equip(s.Shield, ITEM_GROUP_SHIELD);
    h->weapon = equip(s.Weapon, ITEM_GROUP_WEAPON);
    h->itemInUse = equip(s.LastItem, 0);
    for (int k = 0; k < 3; ++k) h->nIdx[k] = s.nIdx[k];
    h->questLog.clear();
    for (const HeroSaveRecord::Quest& q : s.quests) {
      MapHero_AddQuestByUid(h, q.QuestID);
      if (q.Done) MapHero_SetQuestDoneByUid(h, q.QuestID);
    }
    h->nAction = s.nAction;
    h->premade = s.Premade;
    h->head = s.Head;
    h->hair = s.Hair;
    // A saved Body of 21 and a Character above 5 both become 0, and the worn-out counters start
    // again at 0.
    h->body = s.Body == 21 ? 0 : s.Body;
    h->character = s.Character <= 5 ? s.Character : 0;
    h->armorWornOut = h->shieldWornOut = 0;
  }

  // --- conditions and script actions ---------------------------------------------------
  int64_t HeroValue(const StoryWorld& w, HeroField f) override {
    // The field is widened to int64_t; a missing hero or a HeroField outside the listed cases
    // gives 0, and LevelUID is 0 when the hero has no level.
    const MapHero* h = HeroOf(w);
    if (!h) return 0;
    switch (f) {
      case HeroField::Money: return h->nMoney;
      case HeroField::Exp: return h->nExp;
      case HeroField::Level: return h->nLev;
      case HeroField::Health: return h->nHth;
      case HeroField::HealthMax: return h->nHthMax;
      case HeroField::Dex: return h->nDex;
      case HeroField::Str: return h->nStr;
      case HeroField::Knw: return h->nKnw;
      case HeroField::Def: return h->nDef;
      case HeroField::Res: return h->nRes;
      case HeroField::DexPlus: return h->nDexPlus;
      case HeroField::StrPlus: return h->nStrPlus;
      case HeroField::KnwPlus: return h->nKnwPlus;
      case HeroField::DefPlus: return h->nDefPlus;
      case HeroField::ResPlus: return h->nResPlus;
      case HeroField::Character: return h->character;
      case HeroField::Premade: return h->premade;
      case HeroField::Body: return h->body;
      case HeroField::Head: return h->head;
      case HeroField::Hair: return h->hair;
      case HeroField::Run: return h->run;
      case HeroField::PosX: return h->x;
      case HeroField::PosY: return h->y;
      case HeroField::LevelUID: return h->level ? h->level->UID : 0;
    }
    return 0;
  }

  void SetHeroValue(StoryWorld& w, HeroField f, int64_t value) override {
    MapHero* h = HeroOf(w);
    if (!h) return;
    // The value is cut to 32 bits, signed fields taking it as int32_t and unsigned ones as
    // uint32_t, so 4294967297 becomes 1 in either; Run stores only 0 or 1.
    const int32_t v = static_cast<int32_t>(value);
    const uint32_t u = static_cast<uint32_t>(value);
    switch (f) {
      case HeroField::Money: h->nMoney = u; break;
      case HeroField::Exp: h->nExp = v; break;
      case HeroField::Level: h->nLev = v; break;
      case HeroField::Health: h->nHth = v; break;
      case HeroField::HealthMax: h->nHthMax = v; break;
      case HeroField::Dex: h->nDex = v; break;
      case HeroField::Str: h->nStr = v; break;
      case HeroField::Knw: h->nKnw = v; break;
      case HeroField::Def: h->nDef = v; break;
      case HeroField::Res: h->nRes = v; break;
      case HeroField::DexPlus: h->nDexPlus = v; break;
      case HeroField::StrPlus: h->nStrPlus = v; break;
      case HeroField::KnwPlus: h->nKnwPlus = v; break;
      case HeroField::DefPlus: h->nDefPlus = v; break;
      case HeroField::ResPlus: h->nResPlus = v; break;
      case HeroField::Character: h->character = u; break;
      case HeroField::Premade: h->premade = u; break;
      case HeroField::Body: h->body = u; break;
      case HeroField::Head: h->head = u; break;
      case HeroField::Hair: h->hair = u; break;
      case HeroField::Run: h->run = value ? 1 : 0; break;
      case HeroField::PosX:
      case HeroField::PosY:
      // Position and level are not settable here; the hero is moved through PlaceHero.
      case HeroField::LevelUID: break;  // read only
    }
  }

  bool HeroHasItem(const StoryWorld& w, uint32_t item_uid) override {
    const MapHero* h = HeroOf(w);
    return h && MapHero_HasItem(h, item_uid);
  }

  size_t HeroInventorySize(const StoryWorld& w) override {
    const MapHero* h = HeroOf(w);
    return h ? h->inventory.size() : 0;
  }

  M_ITEM* HeroInventoryItem(const StoryWorld& w, size_t index) override {
    const MapHero* h = HeroOf(w);
    return h && index < h->inventory.size() ? h->inventory[index]->item : nullptr;
  }

  void HeroRemoveEntry(StoryWorld& w, size_t index) override {
    MapHero* h = HeroOf(w);
    if (h && index < h->inventory.size()) MapHero_RemoveEntry(h, h->inventory[index].get());
  }

  bool IsLootCandidate(StoryWorld& w, const M_ITEM& item) override {
    const MapHero* h = HeroOf(w);
    return h && MapHero_IsLootCandidate(h, &item) != 0;
  }

  void HeroEquipWeapon(StoryWorld& w, size_t index) override {
    MapHero* h = HeroOf(w);
    if (h && index < h->inventory.size()) h->weapon = h->inventory[index].get();
  }

  // Refills the container MapHero_FindHealthContainer reports to its item's full Usage; false when
  // there is no hero or no container.
  bool HeroRefillHealthContainer(StoryWorld& w) override {
    MapHero* h = HeroOf(w);
    InventoryEntry* e = h ? MapHero_FindHealthContainer(h) : nullptr;
    if (!e) return false;
    e->usage = e->item->Usage;
    return true;
  }

  void HeroAddQuest(StoryWorld& w, uint32_t quest_uid) override {
    if (MapHero* h = HeroOf(w)) MapHero_AddQuestByUid(h, quest_uid);
  }

  void HeroSetQuestDone(StoryWorld& w, uint32_t quest_uid) override {
    if (MapHero* h = HeroOf(w)) MapHero_SetQuestDoneByUid(h, quest_uid);
  }

  // Levels for conditions and script actions.
  bool LevelSize(const StoryWorld&, const StoryRecord* level, uint32_t* sx,
                 uint32_t* sy) override {
    // On a null level the outputs are left untouched, so callers must check the result before
    // reading them.
    auto* l = static_cast<const MS_MAPLEVEL*>(level);
    if (!l) return false;
    *sx = l->SizeX;
    *sy = l->SizeY;
    return true;
  }
  // Switch, cell and stair calls hand off to the level functions, and a null level reads as 0 or
  // is ignored. Script cell changes pass record as 1, where LoadMapData passes 0 when it replays
  // stored changes.
  int GetSwitch(StoryWorld&, StoryRecord* level, uint32_t x, uint32_t y, int wall) override {
    return level ? MS_MAPLEVEL_GetSwitch(static_cast<MS_MAPLEVEL*>(level), x, y, wall) : 0;
  }
  int SetSwitch(StoryWorld&, StoryRecord* level, uint32_t x, uint32_t y, int wall,
                int state) override {
    return level ? MS_MAPLEVEL_SetSwitch(static_cast<MS_MAPLEVEL*>(level), x, y, wall, state)
                 : 0;
  }
  void SetCellValue(StoryWorld&, StoryRecord* level, uint32_t x, uint32_t y, uint32_t layer,
                    uint32_t value) override {
    if (level) MS_MAPLEVEL_SetCellValue(static_cast<MS_MAPLEVEL*>(level), x, y, layer, value, 1);
  }
  int StairsOffset(StoryWorld&, StoryRecord* level, uint32_t x, uint32_t y) override {
    return level ? MS_MAPLEVEL_StairsOffset(static_cast<MS_MAPLEVEL*>(level), x, y) : 0;
  }
  const std::vector<int32_t>* LevelTriggerIndex(const StoryWorld&,
                                                const StoryRecord* level) override {
    return level ? &static_cast<const MS_MAPLEVEL*>(level)->triggerIndex : nullptr;
  }
  // Finds the level's position in its own map's lLevels and steps from there. With four levels and
  // the level at index 2, step 1 gives index 3, step 2 gives 4, which is out of range, so null,
  // and step -2 gives index 0.
  StoryRecord* NeighbourLevel(StoryWorld&, StoryRecord* level, int step) override {
    auto* l = static_cast<MS_MAPLEVEL*>(level);
    if (!l || !l->map) return nullptr;
    auto& list = l->map->lLevels;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].get() != l) continue;
      // Widened to int64_t so a negative step cannot wrap around as size_t would.
      int64_t j = static_cast<int64_t>(i) + step;
      if (j < 0 || j >= static_cast<int64_t>(list.size())) return nullptr;
      return list[static_cast<size_t>(j)].get();
    }
    return nullptr;
  }

  // Only levels whose HasChanges reports changes are saved, each with a copy of its change list
  // under its UID.
  void CaptureLevelChanges(const StoryWorld& w, std::vector<SavedLevelChanges>& out) override {
    out.clear();
    ForEachLevel(w, [&](MS_MAPLEVEL* l) {
      if (MS_MAPLEVEL_HasChanges(l)) out.push_back(SavedLevelChanges{l->UID, l->changes});
    });
  }

  // Every level first loses its changes and its cell grid, so levels absent from the save end with
  // neither. Saved changes are then replayed by UID with record 1; entries whose UID finds no
  // level are skipped.
  void ApplyLevelChanges(StoryWorld& w, const std::vector<SavedLevelChanges>& levels) override {
    ForEachLevel(w, [](MS_MAPLEVEL* l) {
      l->changes.clear();
      MS_MAPLEVEL_FreeCells(l);
    });
    for (const SavedLevelChanges& s : levels) {
      auto* l = static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(&w, s.UID));
      if (!l) continue;
      l->changes.clear();
      for (const MapCellChange& c : s.changes)
        MS_MAPLEVEL_SetCellValue(l, c.x, c.y, c.layer, c.value, 1);
    }
  }

  // Only MapMonster instances are saved; positions are narrowed to 16 bits, and a missing monster
  // or level is saved as UID 0.
  void CaptureMonsters(const StoryWorld& w, std::vector<SavedMonster>& out) override {
    out.clear();
    for (auto& o : w.monsterInstances) {
      auto* m = dynamic_cast<MapMonster*>(o.get());
      if (!m) continue;
      SavedMonster s;
      s.UID = m->monster ? m->monster->UID : 0;
      s.LevelUID = m->level ? m->level->UID : 0;
      s.PosX = static_cast<uint16_t>(m->x);
      s.PosY = static_cast<uint16_t>(m->y);
      s.OrigPosX = static_cast<uint16_t>(m->homeX);
      s.OrigPosY = static_cast<uint16_t>(m->homeY);
      out.push_back(s);
    }
  }

  // The per-level lists hold raw pointers into npcInstances, so both are emptied together;
  // clearing only the owner would leave levels pointing at destroyed objects.
  void ClearNpcInstances(StoryWorld& w) override {
    ForEachLevel(w, [](MS_MAPLEVEL* l) { l->npcs.clear(); });
    w.npcInstances.clear();
  }

  void ClearMonsterInstances(StoryWorld& w) override {
    ForEachLevel(w, [](MS_MAPLEVEL* l) { l->monsters.clear(); });
    w.monsterInstances.clear();
  }

  // MapActor_SetPlacement resolves the level UID into inst->level; if it stays null the new
  // instance is destroyed on return and nothing is added. The raw pointer is pushed before the
  // move and stays valid, since moving the unique_ptr does not move the object.
  void SpawnNpc(StoryWorld& w, M_NPC* npc, StoryRecord* level, const NpcPlacement& p) override {
    auto inst = std::make_unique<MapNpc>(&w, npc);
    MapActor_SetPlacement(inst.get(), level->UID, p.PosX, p.PosY, inst->direction);
    if (!inst->level) return;
    inst->homeX = p.OrigPosX;
    inst->homeY = p.OrigPosY;
    inst->questMarkOn = p.bQuestMarkOn ? 1 : 0;
    inst->level->npcs.push_back(inst.get());
    w.npcInstances.push_back(std::move(inst));
  }

  void SpawnMonster(StoryWorld& w, M_MONSTER* monster, StoryRecord* level,
                    const SavedMonster& s) override {
    auto inst = std::make_unique<MapMonster>(&w, monster);
    MapActor_SetPlacement(inst.get(), level->UID, s.PosX, s.PosY, inst->direction);
    if (!inst->level) return;
    inst->homeX = s.OrigPosX;
    inst->homeY = s.OrigPosY;
    inst->level->monsters.push_back(inst.get());
    w.monsterInstances.push_back(std::move(inst));
  }

  // With a level only that level's NPC list is searched, otherwise all NPC instances of the world;
  // the first instance whose NPC has the UID is returned.
  WorldObject* FindNpcInstance(StoryWorld& w, uint32_t npc_uid, StoryRecord* level) override {
    auto match = [npc_uid](WorldObject* o) {
      auto* n = dynamic_cast<MapNpc*>(o);
      return n && n->npc && n->npc->UID == npc_uid;
    };
    if (level) {
      for (WorldObject* o : static_cast<MS_MAPLEVEL*>(level)->npcs)
        if (match(o)) return o;
      return nullptr;
    }
    for (auto& o : w.npcInstances)
      if (match(o.get())) return o.get();
    return nullptr;
  }

  // Objects that are not a MapActor give false and leave x and y unchanged.
  bool InstancePosition(const StoryWorld&, const WorldObject* instance, int32_t* x,
                        int32_t* y) override {
    auto* a = dynamic_cast<const MapActor*>(instance);
    if (!a) return false;
    *x = a->x;
    *y = a->y;
    return true;
  }

  void AddPathPoint(StoryWorld&, WorldObject* instance, uint32_t packed_cell) override {
    if (auto* a = dynamic_cast<MapActor*>(instance)) a->path.push_back(packed_cell);
  }

  // Every instance of the NPC is updated, on any level, and its mark is shown or hidden at once.
  void SetNpcQuestMarks(StoryWorld& w, uint32_t npc_uid, bool on) override {
    for (auto& o : w.npcInstances) {
      auto* n = dynamic_cast<MapNpc*>(o.get());
      if (!n || !n->npc || n->npc->UID != npc_uid) continue;
      n->questMarkOn = on ? 1 : 0;
      if (on) MapActor_ShowQuestMark(n);
      else MapActor_HideQuestMark(n);
    }
  }

  // Unlike SpawnNpc, null inputs are rejected, the home position is the placement cell itself, and
  // the new instance is returned; w.npcInstances keeps ownership, so the caller must not delete
  // it.
  WorldObject* PlaceNpc(StoryWorld& w, M_NPC* npc, StoryRecord* level, int32_t x, int32_t y,
                        uint8_t quest_mark) override {
    if (!npc || !level) return nullptr;
    auto inst = std::make_unique<MapNpc>(&w, npc);
    MapActor_SetPlacement(inst.get(), level->UID, x, y, inst->direction);
    if (!inst->level) return nullptr;
    inst->homeX = x;
    inst->homeY = y;
    inst->questMarkOn = quest_mark ? 1 : 0;
    WorldObject* made = inst.get();
    inst->level->npcs.push_back(made);
    w.npcInstances.push_back(std::move(inst));
    return made;
  }

  WorldObject* PlaceMonster(StoryWorld& w, M_MONSTER* monster, StoryRecord* level, int32_t x,
                            int32_t y) override {
    // Monster counterpart of PlaceNpc; ownership stays with w.monsterInstances.
    if (!monster || !level) return nullptr;
    auto inst = std::make_unique<MapMonster>(&w, monster);
    MapActor_SetPlacement(inst.get(), level->UID, x, y, inst->direction);
    if (!inst->level) return nullptr;
    inst->homeX = x;
    inst->homeY = y;
    WorldObject* made = inst.get();
    inst->level->monsters.push_back(made);
    w.monsterInstances.push_back(std::move(inst));
    return made;
  }

  // The level lists are filtered first because is_it reads each object through its pointer;
  // erasing from the owning list first would destroy the objects those lists still point at.
  void RemoveNpcInstances(StoryWorld& w, uint32_t npc_uid) override {
    auto is_it = [npc_uid](const WorldObject* o) {
      auto* n = dynamic_cast<const MapNpc*>(o);
      return n && n->npc && n->npc->UID == npc_uid;
    };
    ForEachLevel(w, [&](MS_MAPLEVEL* l) { std::erase_if(l->npcs, is_it); });
    std::erase_if(w.npcInstances, [&](const std::unique_ptr<WorldObject>& o) { return is_it(o.get()); });
  }
};

}  // namespace

// One Model, created on the first call and shared by every caller; it holds no data of its own, so
// all state lives in the StoryWorld passed to each method.
WorldModel* RegionWorldModel() {
  static Model model;
  return &model;
}

// The world model the story layer calls: region records, level cells and changes, and
// (for now) the stand-in hero and map instances.
#include <cstring>
#include <strings.h>

#include "story/save_game.h"
#include "story/story_world.h"
#include "world/mapblock.h"
#include "world/region.h"
#include "world/stub_actors.h"

namespace {

bool SameName(const char* a, const char* b) {
  return a && b && strcasecmp(a, b) == 0;
}

MapHero* HeroOf(const StoryWorld& w) { return static_cast<MapHero*>(w.hero.get()); }

template <class F>
void ForEachLevel(const StoryWorld& w, F&& f) {
  for (auto& r : w.regions)
    for (auto& m : static_cast<MS_MAPREGION*>(r.get())->lMaps)
      for (auto& l : m->lLevels) f(l.get());
}

class Model final : public WorldModel {
 public:
  void ReadRegion(StoryWorld& w, RecordArchive& ar) override {
    auto region = std::make_unique<MS_MAPREGION>(&w);
    MS_MAPREGION* r = region.get();
    w.regions.push_back(std::move(region));
    MS_MAPREGION_Read(r, ar);
  }

  void ReadTileParams(StoryWorld& w) override { TileParams_Load(&w); }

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

  const char* RegionNameOfLevel(const StoryWorld& w, uint32_t level_uid) override {
    auto* l = static_cast<MS_MAPLEVEL*>(
        StoryWorld_FindLevelByUid(const_cast<StoryWorld*>(&w), level_uid));
    if (!l || !l->map || !l->map->region) return nullptr;
    return l->map->region->Name.get();
  }

  WorldObject* CreateHero(StoryWorld&) override { return new MapHero(); }

  void PlaceHero(StoryWorld&, StoryRecord* level, int32_t x, int32_t y, int32_t dir) override {
    (void)level; (void)x; (void)y; (void)dir;
  }

  void AddExperience(StoryWorld& w, uint32_t n) override {
    if (MapHero* h = HeroOf(w)) h->nExp += n;
  }

  void GiveItem(StoryWorld& w, M_ITEM* item) override {
    MapHero* h = HeroOf(w);
    if (!h) return;
    h->inventory.push_back(InventoryEntry{item, item->Usage});
    int32_t index = static_cast<int32_t>(h->inventory.size() - 1);
    if (item->iGroupId == ITEMGROUP_WEAPON) h->weapon = index;
    else if (item->iGroupId == ITEMGROUP_ARMOR) h->armor = index;
  }

  void TakeItem(StoryWorld& w, uint32_t item_uid) override {
    MapHero* h = HeroOf(w);
    if (!h) return;
    int32_t best = -1;
    for (size_t i = 0; i < h->inventory.size(); ++i) {
      const InventoryEntry& e = h->inventory[i];
      if (e.item && e.item->UID == item_uid &&
          (best < 0 || e.uses < h->inventory[static_cast<size_t>(best)].uses))
        best = static_cast<int32_t>(i);
    }
    if (best < 0) return;
    for (int32_t* ref : {&h->armor, &h->shield, &h->weapon, &h->lastItem}) {
      if (*ref == best) *ref = -1;
      else if (*ref > best) --*ref;
    }
    h->inventory.erase(h->inventory.begin() + best);
  }

  void CaptureHero(const StoryWorld& w, HeroSaveRecord& o) override {
    MapHero* h = HeroOf(w);
    if (!h) return;
    o.BV = 1;
    o.PosX = static_cast<uint16_t>(h->posX);
    o.PosY = static_cast<uint16_t>(h->posY);
    o.DrawDir = h->drawDir;
    o.AnimCnt = h->animCnt;
    o.NextStep = h->nextStep;
    o.LevelUID = h->levelUID;
    o.nXp = h->nExp;
    o.nLevel = h->nLev;
    o.nMoney = h->nMoney;
    o.nDex = h->nDex; o.nStr = h->nStr; o.nDef = h->nDef; o.nKnw = h->nKnw; o.nRes = h->nRes;
    o.nHth = h->nHth; o.nHthMax = h->nHthMax; o.nLev = h->nLev; o.nExp = h->nExp;
    o.nLevExp = h->nLevExp; o.nLevDam = h->nLevDam; o.nLevDamPhy = h->nLevDamPhy;
    o.nLevDamMag = h->nLevDamMag; o.nProfil = h->nProfil; o.nProfilDex = h->nProfilDex;
    o.nProfilDef = h->nProfilDef; o.nProfilRes = h->nProfilRes;
    o.items.clear();
    for (const InventoryEntry& e : h->inventory)
      o.items.push_back({e.item ? e.item->UID : 0, e.uses});
    auto pos = [](int32_t p) { return p < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(p); };
    o.Armor = pos(h->armor);
    o.Shield = pos(h->shield);
    o.Weapon = pos(h->weapon);
    o.LastItem = pos(h->lastItem);
    for (int i = 0; i < 3; ++i) o.nIdx[i] = h->nIdx[i];
    o.quests.clear();
    for (const QuestLogEntry& q : h->questLog)
      o.quests.push_back({q.quest ? q.quest->UID : 0, q.done});
    o.nAction = h->nAction;
    o.Premade = h->premade; o.Head = h->head; o.Hair = h->hair; o.Body = h->body;
    o.Character = h->character;
    o.nDexPlus = h->nDexPlus; o.nStrPlus = h->nStrPlus; o.nKnwPlus = h->nKnwPlus;
    o.nDefPlus = h->nDefPlus; o.nResPlus = h->nResPlus;
  }

  void ApplyHero(StoryWorld& w, const HeroSaveRecord& s) override {
    MapHero* h = HeroOf(w);
    if (!h) return;
    h->nDexPlus = s.nDexPlus; h->nStrPlus = s.nStrPlus; h->nKnwPlus = s.nKnwPlus;
    h->nDefPlus = s.nDefPlus; h->nResPlus = s.nResPlus;
    if (s.BV == 0) return;
    h->posX = s.PosX;
    h->posY = s.PosY;
    h->drawDir = s.DrawDir;
    h->animCnt = s.AnimCnt;
    h->nextStep = s.NextStep;
    h->levelUID = s.LevelUID;
    h->level = static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(&w, s.LevelUID));
    h->nMoney = s.nMoney;
    h->nDex = s.nDex; h->nStr = s.nStr; h->nDef = s.nDef; h->nKnw = s.nKnw; h->nRes = s.nRes;
    h->nHth = s.nHth; h->nHthMax = s.nHthMax; h->nLev = s.nLev; h->nExp = s.nExp;
    h->nLevExp = s.nLevExp; h->nLevDam = s.nLevDam; h->nLevDamPhy = s.nLevDamPhy;
    h->nLevDamMag = s.nLevDamMag; h->nProfil = s.nProfil; h->nProfilDex = s.nProfilDex;
    h->nProfilDef = s.nProfilDef; h->nProfilRes = s.nProfilRes;

    // Unknown items are skipped; the saved equipment positions are mapped onto the entries
    // actually loaded, so a skipped item does not shift the equipment.
    h->inventory.clear();
    std::vector<int32_t> loaded_at(s.items.size(), -1);
    for (size_t i = 0; i < s.items.size(); ++i) {
      M_ITEM* item = StoryWorld_FindItemByUid(&w, s.items[i].ItemID);
      if (!item) continue;
      uint32_t uses = s.items[i].Usage;
      if (uses > 1000) uses = item->Usage;
      if (item->iGroupId == ITEMGROUP_QUEST) uses = 1000;
      loaded_at[i] = static_cast<int32_t>(h->inventory.size());
      h->inventory.push_back(InventoryEntry{item, uses});
    }
    auto equip = [&](uint32_t saved, uint32_t group) -> int32_t {
      if (saved >= loaded_at.size()) return -1;
      int32_t e = loaded_at[saved];
      if (e < 0) return -1;
      if (group && h->inventory[static_cast<size_t>(e)].item->iGroupId != group) return -1;
      return e;
    };
    h->armor = equip(s.Armor, ITEMGROUP_ARMOR);
    h->shield = equip(s.Shield, ITEMGROUP_SHIELD);
    h->weapon = equip(s.Weapon, ITEMGROUP_WEAPON);
    h->lastItem = equip(s.LastItem, 0);
    for (int i = 0; i < 3; ++i) h->nIdx[i] = s.nIdx[i];
    h->questLog.clear();
    for (const HeroSaveRecord::Quest& q : s.quests) {
      M_QUEST* quest = StoryWorld_FindQuestByUid(&w, q.QuestID);
      if (!quest) continue;
      h->questLog.push_back(QuestLogEntry{quest, 0});
      if (q.Done)
        for (QuestLogEntry& e : h->questLog)
          if (e.quest == quest) e.done = 1;
    }
    h->nAction = s.nAction;
    h->premade = s.Premade;
    h->head = s.Head;
    h->hair = s.Hair;
    h->body = s.Body == 21 ? 0 : s.Body;
    h->character = s.Character <= 5 ? s.Character : 0;
    h->armorWornOut = h->shieldWornOut = 0;
  }

  void CaptureLevelChanges(const StoryWorld& w, std::vector<SavedLevelChanges>& out) override {
    out.clear();
    ForEachLevel(w, [&](MS_MAPLEVEL* l) {
      if (MS_MAPLEVEL_HasChanges(l)) out.push_back(SavedLevelChanges{l->UID, l->changes});
    });
  }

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

  void CaptureMonsters(const StoryWorld& w, std::vector<SavedMonster>& out) override {
    out.clear();
    for (auto& o : w.monsterInstances) {
      auto* m = static_cast<MapMonster*>(o.get());
      SavedMonster s;
      s.UID = m->monster ? m->monster->UID : 0;
      s.LevelUID = m->level ? m->level->UID : 0;
      s.PosX = static_cast<uint16_t>(m->posX);
      s.PosY = static_cast<uint16_t>(m->posY);
      s.OrigPosX = static_cast<uint16_t>(m->homeX);
      s.OrigPosY = static_cast<uint16_t>(m->homeY);
      out.push_back(s);
    }
  }

  void ClearNpcInstances(StoryWorld& w) override {
    ForEachLevel(w, [](MS_MAPLEVEL* l) { l->npcs.clear(); });
    w.npcInstances.clear();
  }

  void ClearMonsterInstances(StoryWorld& w) override {
    ForEachLevel(w, [](MS_MAPLEVEL* l) { l->monsters.clear(); });
    w.monsterInstances.clear();
  }

  void SpawnNpc(StoryWorld& w, M_NPC* npc, StoryRecord* level, const NpcPlacement& p) override {
    auto inst = std::make_unique<MapNpc>();
    inst->npc = npc;
    inst->level = static_cast<MS_MAPLEVEL*>(level);
    inst->posX = p.PosX;
    inst->posY = p.PosY;
    inst->homeX = p.OrigPosX;
    inst->homeY = p.OrigPosY;
    inst->level->npcs.push_back(inst.get());
    w.npcInstances.push_back(std::move(inst));
  }

  void SpawnMonster(StoryWorld& w, M_MONSTER* monster, StoryRecord* level,
                    const SavedMonster& s) override {
    auto inst = std::make_unique<MapMonster>();
    inst->monster = monster;
    inst->level = static_cast<MS_MAPLEVEL*>(level);
    inst->posX = s.PosX;
    inst->posY = s.PosY;
    inst->homeX = s.OrigPosX;
    inst->homeY = s.OrigPosY;
    inst->level->monsters.push_back(inst.get());
    w.monsterInstances.push_back(std::move(inst));
  }
};

}  // namespace

WorldModel* RegionWorldModel() {
  static Model model;
  return &model;
}

// A small story world for the condition, trigger and action tests: records read from
// bytes laid out as the story files hold them, a world model that keeps a hero, levels
// with switches and cells, and character instances in plain containers, and a game host
// that records every call made on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "story/archive.h"
#include "story/bytes.h"
#include "story/game_host.h"
#include "story/script_records.h"
#include "story/story_records.h"
#include "story/story_world.h"
#include "story/world_model.h"

namespace script_fixture {

// --- bytes of records --------------------------------------------------------------------

inline Bytes& Tag(Bytes& b, const char* text) {
  // Unlike Bytes::str, the length counts only the text and no NUL is written, so Tag(b,
  // "Conditions") writes 0A 00 and ten letters.
  size_t n = std::strlen(text);
  b.u16(static_cast<uint32_t>(n));
  b.b.insert(b.b.end(), text, text + n);
  return b;
}

// One condition's fields in record order; the type's 0x80 bit negates, as the condition rows use
// it.
struct Cond {
  uint8_t type, flag;
  uint32_t obj, value;
};

// M_EXPRESSION: head, count, conditions (head, type, flag, object UID, value).
inline Bytes& Expression(Bytes& b, std::initializer_list<Cond> conds) {
  // Head 1 and a u16 count, then per condition head 4, type, flag, and the object UID and value as
  // u32s.
  b.u8(1).u16(static_cast<uint32_t>(conds.size()));
  for (const Cond& c : conds) b.u8(4).u8(c.type).u8(c.flag).u32(c.obj).u32(c.value);
  return b;
}

// M_ACTION: head, code, then its layout's fields.
struct Act {
  // The action code, written after head byte 4.
  uint16_t code = 0;
  // Each written as a u32, in order. Their count must match what the code's layout reads, or
  // everything after the action is read out of step.
  std::vector<uint32_t> nums;
  const char* text = nullptr;
  // Kept apart from text so a layout with a string can still write a null one, which str turns
  // into 00 00.
  bool has_text = false;
  std::vector<Cond> expr;
  // When set, the action ends with the pExpr tag and an expression built from expr.
  bool has_expr = false;
};
inline Act Nums(uint16_t code, std::vector<uint32_t> nums) {
  Act a;
  a.code = code;
  a.nums = std::move(nums);
  return a;
}
inline Act WithText(uint16_t code, std::vector<uint32_t> nums, const char* text) {
  Act a = Nums(code, std::move(nums));
  a.text = text;
  a.has_text = true;
  return a;
}
inline Act WithExpr(uint16_t code, std::vector<uint32_t> nums, std::vector<Cond> conds) {
  Act a = Nums(code, std::move(nums));
  a.expr = std::move(conds);
  a.has_expr = true;
  return a;
}
// Writes numbers, then string, then expression, the order the reader takes them in. Both
// AddTrigger and ReadAction build their actions through this.
inline Bytes& Action(Bytes& b, const Act& a) {
  b.u8(4).u16(a.code);
  for (uint32_t n : a.nums) b.u32(n);
  if (a.has_text) b.str(a.text);
  if (a.has_expr) {
    // The tag goes through Tag, so no NUL is written, whereas the records test writes it with str.
    Tag(b, "pExpr");
    b.u8(1).u16(static_cast<uint32_t>(a.expr.size()));
    for (const Cond& c : a.expr) b.u8(4).u8(c.type).u8(c.flag).u32(c.obj).u32(c.value);
  }
  return b;
}

struct ItemDef {
  uint32_t uid;
  uint32_t price;
  const char* name;
  uint32_t level;
  uint16_t usage;
  uint32_t group_id;
};

// M_ITEMGROUP with its M_ITEMs.
inline Bytes ItemGroupBytes(uint32_t type, uint32_t uid, const char* name,
                            std::initializer_list<ItemDef> items, uint16_t zero_price = 0) {
  // Group head 5, type, UID, name and the u16 item count. Each item is head 20 with its fields,
  // and the group's zero-price u16 follows all the items.
  Bytes b;
  b.u8(5).u32(type).u32(uid).str(name).u16(static_cast<uint32_t>(items.size()));
  for (const ItemDef& it : items) {
    b.u8(20).u32(it.uid).u32(0).u32(it.price).str(it.name).str("desc").u32(it.level);
    b.u32(0).u32(0).str(nullptr);
    // Usage is the third u16 of this run.
    b.u16(5).u16(0).u16(it.usage).u16(0).u16(0).u16(0).u16(0).u16(0);
    b.u32(it.group_id).str(nullptr).u16(0);
  }
  b.u16(zero_price);
  return b;
}

// M_NPC with no topics and the given map look.
inline Bytes NpcBytes(uint32_t uid, const char* name, uint8_t premade, uint8_t body,
                      uint8_t head, uint8_t hair) {
  Bytes b;
  // Head 18, UID, display name, a fixed internal name and a zero byte, then the four look bytes.
  b.u8(18).u32(uid).str(name).str("intname").u8(0).u8(premade).u8(body).u8(head).u8(hair);
  for (int i = 0; i < 8; ++i) b.u8(i + 1);
  // No topics, then 9 as the byte after the topic list, where the records test reads clothes.
  b.u16(0).u8(9);
  return b;
}

// ASSERT_EQ returns only from this helper. The context is set after opening so that readers can
// register into world.
inline void OpenBytes(RecordArchive& ar, const Bytes& body, StoryWorld* world) {
  Bytes f;
  f.u8(0x23).raw(body.b);
  ASSERT_EQ(ar.OpenReadBytes(f.b), 1);
  ar.context = world;
}

// --- the world model ---------------------------------------------------------------------

struct FakeLevel : StoryRecord {
  // 16 by 16 is the size LevelSize reports, so a cell with x or y of 16 or more lies outside.
  uint32_t sx = 16, sy = 16;
  std::map<std::tuple<uint32_t, uint32_t, int>, int> switches;  // (x, y, wall) -> state
  struct CellSet { uint32_t x, y, layer, value; };
  // Each SetCellValue call, appended in call order for tests to read back.
  std::vector<CellSet> cellSets;
  // Indices into world.triggers that LevelTriggerIndex hands out; tests may put out-of-range ones
  // here.
  std::vector<int32_t> triggerIndex;
  std::map<std::pair<uint32_t, uint32_t>, int> stairs;  // (x, y) -> offset
};

struct FakeInstance : WorldObject {
  // AddInstance and PlaceNpc set npc; PlaceMonster leaves npc null and sets monster.
  M_NPC* npc = nullptr;
  M_MONSTER* monster = nullptr;
  StoryRecord* level = nullptr;
  int32_t x = 0, y = 0;
  // Set by PlaceNpc and by SetNpcQuestMarks.
  uint8_t mark = 0;
  // Packed points appended by AddPathPoint in call order.
  std::vector<uint32_t> path;
};

struct FakeHero : WorldObject {
  // A field with no entry reads 0 through HeroValue.
  std::map<HeroField, int64_t> f;
  // uses starts at the item's Usage when the item is given and is restored by
  // HeroRefillHealthContainer.
  struct Entry { M_ITEM* item; uint32_t uses; };
  std::vector<Entry> inventory;
  // Inventory indices, -1 for none. HeroRemoveEntry shifts them down when an earlier entry goes.
  int32_t weapon = -1, armor = -1, lastItem = -1;
  std::vector<std::pair<uint32_t, int>> quests;  // quest UID, done
};

class FakeModel : public WorldModel {
 public:
  std::vector<std::unique_ptr<FakeLevel>> levels;  // one map, in its level order
  std::vector<std::unique_ptr<FakeInstance>> instances;
  // One line per SetHeroValue: "set", the field's number and the requested value, logged before
  // money is cut to 32 bits.
  std::vector<std::string> log;

  // Registers the level under uid with kind Level so that UID lookups find it; the model keeps
  // ownership.
  FakeLevel* AddLevel(StoryWorld& w, uint32_t uid) {
    levels.push_back(std::make_unique<FakeLevel>());
    UidRegistry_Register(&w, levels.back().get(), uid, RecordKind::Level);
    return levels.back().get();
  }
  // Not registered by UID; only the model's instance methods see it.
  FakeInstance* AddInstance(M_NPC* npc, StoryRecord* level, int32_t x, int32_t y) {
    instances.push_back(std::make_unique<FakeInstance>());
    FakeInstance* i = instances.back().get();
    i->npc = npc; i->level = level; i->x = x; i->y = y;
    return i;
  }
  // Works only because CreateHero makes a FakeHero; any other hero object would be misread.
  static FakeHero& Hero(const StoryWorld& w) { return *static_cast<FakeHero*>(w.hero.get()); }

  // Any region record fails the archive, so nothing with regions loads against this model.
  void ReadRegion(StoryWorld&, RecordArchive& ar) override { ar.Fail("no regions here"); }
  StoryRecord* FindLevelByNames(StoryWorld&, const char*, const char*, const char*) override {
    return nullptr;
  }
  const char* RegionNameOfLevel(const StoryWorld&, uint32_t) override { return nullptr; }
  WorldObject* CreateHero(StoryWorld&) override { return new FakeHero(); }
  void PlaceHero(StoryWorld&, StoryRecord*, int32_t, int32_t, int32_t) override {}
  void AddExperience(StoryWorld& w, uint32_t n) override { Hero(w).f[HeroField::Exp] += n; }
  // An item in the weapon group becomes the equipped weapon at its new last index.
  void GiveItem(StoryWorld& w, M_ITEM* item) override {
    FakeHero& h = Hero(w);
    h.inventory.push_back({item, item->Usage});
    if (item->iGroupId == ITEMGROUP_WEAPON) h.weapon = static_cast<int32_t>(h.inventory.size() - 1);
  }
  // Removes only the first entry with that UID, going through HeroRemoveEntry so the equipped
  // indices stay right.
  void TakeItem(StoryWorld& w, uint32_t uid) override {
    FakeHero& h = Hero(w);
    for (size_t i = 0; i < h.inventory.size(); ++i)
      if (h.inventory[i].item->UID == uid) {
        HeroRemoveEntry(w, i);
        return;
      }
  }
  void CaptureHero(const StoryWorld&, HeroSaveRecord&) override {}
  void ApplyHero(StoryWorld&, const HeroSaveRecord&) override {}
  void CaptureLevelChanges(const StoryWorld&, std::vector<SavedLevelChanges>&) override {}
  void ApplyLevelChanges(StoryWorld&, const std::vector<SavedLevelChanges>&) override {}
  void CaptureMonsters(const StoryWorld&, std::vector<SavedMonster>&) override {}
  void ClearNpcInstances(StoryWorld&) override {}
  void ClearMonsterInstances(StoryWorld&) override {}
  void SpawnNpc(StoryWorld&, M_NPC*, StoryRecord*, const NpcPlacement&) override {}
  void SpawnMonster(StoryWorld&, M_MONSTER*, StoryRecord*, const SavedMonster&) override {}

  int64_t HeroValue(const StoryWorld& w, HeroField f) override {
    auto it = Hero(w).f.find(f);
    return it == Hero(w).f.end() ? 0 : it->second;
  }
  void SetHeroValue(StoryWorld& w, HeroField f, int64_t v) override {
    // 4294967296 is stored as 0 and -1 as 4294967295; other fields keep the full value.
    log.push_back("set " + std::to_string(static_cast<int>(f)) + " " + std::to_string(v));
    // The hero keeps its money in 32 unsigned bits.
    if (f == HeroField::Money) v = static_cast<uint32_t>(v);
    Hero(w).f[f] = v;
  }
  bool HeroHasItem(const StoryWorld& w, uint32_t uid) override {
    for (auto& e : Hero(w).inventory)
      if (e.item->UID == uid) return true;
    return false;
  }
  size_t HeroInventorySize(const StoryWorld& w) override { return Hero(w).inventory.size(); }
  M_ITEM* HeroInventoryItem(const StoryWorld& w, size_t i) override {
    return i < Hero(w).inventory.size() ? Hero(w).inventory[i].item : nullptr;
  }
  // With the weapon at 2, removing entry 0 moves it to 1, while removing entry 2 sets it to -1.
  void HeroRemoveEntry(StoryWorld& w, size_t i) override {
    FakeHero& h = Hero(w);
    h.inventory.erase(h.inventory.begin() + static_cast<ptrdiff_t>(i));
    for (int32_t* ref : {&h.weapon, &h.armor, &h.lastItem}) {
      if (*ref == static_cast<int32_t>(i)) *ref = -1;
      else if (*ref > static_cast<int32_t>(i)) --*ref;
    }
  }
  // An item qualifies when its ZeroPrice is 0, its group is 1 to 5, and its level does not exceed
  // the hero's; a level-7 hero takes level-1 items.
  bool IsLootCandidate(StoryWorld& w, const M_ITEM& item) override {
    return item.ZeroPrice == 0 && item.iGroupId >= 1 && item.iGroupId <= 5 &&
           static_cast<int64_t>(item.Level) <= HeroValue(w, HeroField::Level);
  }
  void HeroEquipWeapon(StoryWorld& w, size_t i) override { Hero(w).weapon = static_cast<int32_t>(i); }
  // Refills only the first ITEMGROUP_ITEM entry and reports whether one was found.
  bool HeroRefillHealthContainer(StoryWorld& w) override {
    for (auto& e : Hero(w).inventory)
      if (e.item->iGroupId == ITEMGROUP_ITEM) {
        e.uses = e.item->Usage;
        return true;
      }
    return false;
  }
  // A UID already held is ignored, and so is one StoryWorld_FindQuestByUid cannot find; new quests
  // start not done.
  void HeroAddQuest(StoryWorld& w, uint32_t uid) override {
    for (auto& q : Hero(w).quests)
      if (q.first == uid) return;
    if (StoryWorld_FindQuestByUid(&w, uid)) Hero(w).quests.push_back({uid, 0});
  }
  // Marks every matching entry; an unknown UID changes nothing.
  void HeroSetQuestDone(StoryWorld& w, uint32_t uid) override {
    for (auto& q : Hero(w).quests)
      if (q.first == uid) q.second = 1;
  }

  // Treats level as a FakeLevel and always reports a size.
  bool LevelSize(const StoryWorld&, const StoryRecord* level, uint32_t* sx, uint32_t* sy) override {
    auto* l = static_cast<const FakeLevel*>(level);
    *sx = l->sx;
    *sy = l->sy;
    return true;
  }
  // Keys with no entry read 0, so only nonzero entries count as on.
  int GetSwitch(StoryWorld&, StoryRecord* level, uint32_t x, uint32_t y, int wall) override {
    auto* l = static_cast<FakeLevel*>(level);
    auto it = l->switches.find({x, y, wall});
    return it == l->switches.end() ? 0 : it->second;
  }
  // Returns 1 only when the state changes. Setting 0 on an absent key inserts it and returns 0.
  int SetSwitch(StoryWorld&, StoryRecord* level, uint32_t x, uint32_t y, int wall,
                int state) override {
    auto* l = static_cast<FakeLevel*>(level);
    int& s = l->switches[{x, y, wall}];
    if (s == state) return 0;
    s = state;
    return 1;
  }
  void SetCellValue(StoryWorld&, StoryRecord* level, uint32_t x, uint32_t y, uint32_t layer,
                    uint32_t value) override {
    static_cast<FakeLevel*>(level)->cellSets.push_back({x, y, layer, value});
  }
  // Cells with no entry give offset 0.
  int StairsOffset(StoryWorld&, StoryRecord* level, uint32_t x, uint32_t y) override {
    auto* l = static_cast<FakeLevel*>(level);
    auto it = l->stairs.find({x, y});
    return it == l->stairs.end() ? 0 : it->second;
  }
  // Points into the level itself, so later edits to triggerIndex show through.
  const std::vector<int32_t>* LevelTriggerIndex(const StoryWorld&, const StoryRecord* level) override {
    return &static_cast<const FakeLevel*>(level)->triggerIndex;
  }
  // Moves by step through the levels vector. From levels[0], +1 gives levels[1] and -1 gives null;
  // a level not in the vector also gives null.
  StoryRecord* NeighbourLevel(StoryWorld&, StoryRecord* level, int step) override {
    for (size_t i = 0; i < levels.size(); ++i)
      if (levels[i].get() == level) {
        int64_t j = static_cast<int64_t>(i) + step;
        if (j < 0 || j >= static_cast<int64_t>(levels.size())) return nullptr;
        return levels[static_cast<size_t>(j)].get();
      }
    return nullptr;
  }

  // A null level matches instances on any level. The first match in insertion order wins, and
  // monster instances never match.
  WorldObject* FindNpcInstance(StoryWorld&, uint32_t uid, StoryRecord* level) override {
    for (auto& i : instances)
      if (i->npc && i->npc->UID == uid && (!level || i->level == level)) return i.get();
    return nullptr;
  }
  // Always succeeds, reporting the stored x and y.
  bool InstancePosition(const StoryWorld&, const WorldObject* o, int32_t* x, int32_t* y) override {
    auto* i = static_cast<const FakeInstance*>(o);
    *x = i->x;
    *y = i->y;
    return true;
  }
  void AddPathPoint(StoryWorld&, WorldObject* o, uint32_t packed) override {
    static_cast<FakeInstance*>(o)->path.push_back(packed);
  }
  // Every instance of that NPC gets the mark, 1 or 0.
  void SetNpcQuestMarks(StoryWorld&, uint32_t uid, bool on) override {
    for (auto& i : instances)
      if (i->npc && i->npc->UID == uid) i->mark = on ? 1 : 0;
  }
  WorldObject* PlaceNpc(StoryWorld&, M_NPC* npc, StoryRecord* level, int32_t x, int32_t y,
                        uint8_t mark) override {
    // Uses the same container as AddInstance, so later searches see the new instance.
    FakeInstance* i = AddInstance(npc, level, x, y);
    i->mark = mark;
    return i;
  }
  WorldObject* PlaceMonster(StoryWorld&, M_MONSTER* m, StoryRecord* level, int32_t x,
                            int32_t y) override {
    // Monster instances have no npc, so the NPC searches skip them.
    FakeInstance* i = AddInstance(nullptr, level, x, y);
    i->monster = m;
    return i;
  }
  // The erased instances are freed, so pointers handed out earlier for them must not be used
  // afterward; monster instances are untouched.
  void RemoveNpcInstances(StoryWorld&, uint32_t uid) override {
    instances.erase(std::remove_if(instances.begin(), instances.end(),
                                   [&](const std::unique_ptr<FakeInstance>& i) {
                                     return i->npc && i->npc->UID == uid;
                                   }),
                    instances.end());
  }
};

// --- the game host -----------------------------------------------------------------------

class RecordingHost : public GameHost {
 public:
  // One string per host call, in call order, for tests to compare.
  std::vector<std::string> calls;
  // Copies of each queued action; a copy owns its own expression, so the queue outlives the
  // triggers.
  std::vector<M_ACTION> queue;
  // Returned by CurrentStateName; tests can change it before running an action.
  std::string state = "Walking";
  uint32_t weather = 0;
  // Returned by UpdatePeriod, as weather is by WeatherKind.
  uint32_t period = 12;

  void Rec(const std::string& s) { calls.push_back(s); }
  static std::string N(int64_t v) { return std::to_string(v); }

  const char* CurrentStateName() override { return state.c_str(); }
  // For Story and ShowBitmap the argument is read as a C string. For Talking it is read as an
  // M_NPC pointer, logged by UID or as 0 when null. For any other state it is logged as a number.
  void SwitchState(const char* name, intptr_t a) override {
    std::string n = name;
    if (n == "Story" || n == "ShowBitmap")
      Rec("switch " + n + " \"" + reinterpret_cast<const char*>(a) + "\"");
    else if (n == "Talking")
      Rec("switch Talking npc " + N(a ? reinterpret_cast<const M_NPC*>(a)->UID : 0));
    else
      Rec("switch " + n + " " + N(a));
  }
  void ShowItemPopup(uint32_t item, int64_t amount) override {
    Rec("popup " + N(item) + " " + N(amount));
  }
  // Copies the action into queue and logs its code.
  void QueueAction(const M_ACTION& a) override {
    queue.push_back(a);
    Rec("queue " + N(a.sActionType));
  }
  void SetFade(int32_t kind, int32_t code, intptr_t a, intptr_t b) override {
    Rec("fade " + N(kind) + " " + N(code) + " " + N(a) + " " + N(b));
  }
  void SetInputLock(uint32_t f) override { Rec("inputlock " + N(f)); }
  void PlayMusic(const char* name, uint32_t order) override {
    Rec(std::string("music ") + name + " " + N(order));
  }
  void StopMusic() override { Rec("stopmusic"); }
  void SetMusicLock(bool on) override { Rec("musiclock " + N(on)); }
  void PlaySound(const char* name, int32_t volume) override {
    Rec(std::string("sound ") + name + " " + N(volume));
  }
  void SetPanTarget(int32_t x, int32_t y) override { Rec("pan " + N(x) + " " + N(y)); }
  void SetCameraCountdown(int32_t n) override { Rec("countdown " + N(n)); }
  void StepCamera() override { Rec("stepcamera"); }
  void StreamMapBlocks(int32_t x, int32_t y, bool inc, bool force) override {
    Rec("stream " + N(x) + " " + N(y) + " " + N(inc) + " " + N(force));
  }
  void DropMapBlock(uint32_t c, uint32_t r, bool objects) override {
    Rec("drop " + N(c) + " " + N(r) + (objects ? " objects" : " ground"));
  }
  void InvalidateMapLayers() override { Rec("invalidate"); }
  // Reads level->UID, so level must not be null.
  void RefreshLevelIfCurrent(StoryRecord* level, uint32_t x, uint32_t y) override {
    Rec("refresh " + N(level->UID) + " " + N(x) + " " + N(y));
  }
  uint32_t WeatherKind() override { return weather; }
  void ClearWeather() override { Rec("clearweather"); }
  void SetWeather(uint32_t k) override { Rec("weather " + N(k)); }
  void UpdateHpBar(int32_t h) override { Rec("hpbar " + N(h)); }
  void DetachHeroSprite() override { Rec("detachhero"); }
  void AttachHeroSprite() override { Rec("attachhero"); }
  void AttachActorSprite(WorldObject*) override { Rec("attachactor"); }
  uint32_t UpdatePeriod() override { return period; }
  void ResetScreenClocks() override { Rec("resetclocks"); }
  void SetWalkTarget(int32_t x, int32_t y) override { Rec("walktarget " + N(x) + " " + N(y)); }
  void SetScriptWait(uint32_t s) override { Rec("wait " + N(s)); }
  void SetScriptedWalker(WorldObject*) override { Rec("walker"); }
  void SetPortraitPart(uint32_t p, uint32_t v) override { Rec("portrait " + N(p) + " " + N(v)); }
  void ShowCharacterSelect(int32_t a) override { Rec("charselect " + N(a)); }
};

// --- the world ---------------------------------------------------------------------------

struct ScriptWorld {
  FakeModel model;
  // By member order, built after model, whose address it takes, and destroyed before it.
  StoryWorld world{0, &model};
  RecordingHost host;

  FakeHero& hero() { return FakeModel::Hero(world); }
  // Writes the map directly, skipping SetHeroValue's log line and money cut, so setup leaves
  // nothing in model.log.
  void SetHero(HeroField f, int64_t v) { hero().f[f] = v; }
  // Reads through the model, so a missing field gives 0.
  int64_t HeroGet(HeroField f) { return model.HeroValue(world, f); }

  // Read with world as context, which registers the items for UID lookups; world.itemGroups then
  // owns the group.
  void AddItemGroup(const Bytes& bytes) {
    RecordArchive ar;
    OpenBytes(ar, bytes, &world);
    auto g = std::make_unique<M_ITEMGROUP>();
    M_ITEMGROUP_Read(g.get(), ar);
    ASSERT_FALSE(ar.Failed());
    world.itemGroups.push_back(std::move(g));
  }
  // Flag record: head 4, empty name, UID, value and hi value. Reading it with this context lets
  // StoryWorld_FindFlagByUid find it.
  MS_FLAG* AddFlag(uint32_t uid, uint32_t value, uint32_t hi = 0) {
    Bytes b;
    b.u8(4).str("").u32(uid).u32(value).u32(hi);
    RecordArchive ar;
    OpenBytes(ar, b, &world);
    auto f = std::make_unique<MS_FLAG>();
    MS_FLAG_Read(f.get(), ar);
    EXPECT_FALSE(ar.Failed());
    world.flags.push_back(std::move(f));
    return world.flags.back().get();
  }
  // Registered under its UID with kind Npc before the world takes ownership.
  M_NPC* AddNpc(const Bytes& bytes) {
    RecordArchive ar;
    OpenBytes(ar, bytes, &world);
    auto n = std::make_unique<M_NPC>();
    M_NPC_Read(n.get(), ar);
    EXPECT_FALSE(ar.Failed());
    UidRegistry_Register(&world, n.get(), n->UID, RecordKind::Npc);
    world.npcs.push_back(std::move(n));
    return world.npcs.back().get();
  }
  // Quest record: head 4, UID, the name twice and a description.
  void AddQuest(uint32_t uid, const char* name) {
    Bytes b;
    b.u8(4).u32(uid).str(name).str(name).str("desc");
    RecordArchive ar;
    OpenBytes(ar, b, &world);
    auto q = std::make_unique<M_QUEST>();
    M_QUEST_Read(q.get(), ar);
    EXPECT_FALSE(ar.Failed());
    world.quests.push_back(std::move(q));
  }
  // Reads one action from its bytes.
  M_ACTION ReadAction(const Act& a) {
    // Read with no world context; AtEnd checks that the action's layout used every byte written.
    Bytes b;
    Action(b, a);
    RecordArchive ar;
    Bytes f;
    f.u8(0x23).raw(b.b);
    EXPECT_EQ(ar.OpenReadBytes(f.b), 1);
    M_ACTION action;
    M_ACTION_Read(&action, ar);
    EXPECT_FALSE(ar.Failed());
    EXPECT_TRUE(ar.AtEnd());
    return action;
  }
  // Reads a trigger {uid, recurs, conditions, actions with their Orders} and appends it
  // to the world's trigger list.
  MS_TRIGGER* AddTrigger(uint32_t uid, uint8_t recurs, std::initializer_list<Cond> conds,
                         std::vector<std::pair<uint16_t, Act>> actions) {
    // Trigger: head 5, UID, template 0, recurs. The trigger read is not registered by UID, and its
    // index in world.triggers is the number a level's triggerIndex must hold to reach it.
    Bytes b;
    b.u8(5).u32(uid).u16(0).u8(recurs);
    Tag(b, "Conditions");
    Expression(b, conds);
    b.u16(static_cast<uint32_t>(actions.size()));
    for (auto& [order, act] : actions) {
      b.u16(order);
      Action(b, act);
    }
    RecordArchive ar;
    OpenBytes(ar, b, &world);
    auto t = std::make_unique<MS_TRIGGER>();
    MS_TRIGGER_Read(t.get(), ar);
    EXPECT_FALSE(ar.Failed());
    EXPECT_TRUE(ar.AtEnd());
    world.triggers.push_back(std::move(t));
    return world.triggers.back().get();
  }
};

}  // namespace script_fixture

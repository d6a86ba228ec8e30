/*
 * Implements the map hero: a MapActor with pixel-exact collision, plus a quest log, an inventory
 * with worn gear and an item in use, money, and stats summed from base bonus fields and combat
 * values. The getters combine nDexPlus and its siblings with the combat values through WrapAdd,
 * and the item in use can change strength, knowledge and magic kind. MapHero_Reset derives the
 * profile, health cap and level damage from the stats already set, so InitNamed and CopyStats set
 * the stats first and reset afterwards. The inventory owns its entries, while armor, shield,
 * weapon and itemInUse only point into it; MapHero_RemoveEntry clears any of them that point at
 * the removed entry.
 */
#include "world/hero.h"

#include <algorithm>

#include "story/story_records.h"
#include "story/story_world.h"

// kCollisionPixel gives the hero pixel-exact collision tests.
MapHero::MapHero(StoryWorld* w) : MapActor(w, 0, 21, 0, 0, kCollisionPixel) {}

MapHero::~MapHero() { questLog.clear(); }

MapHero* StoryWorld_Hero(const StoryWorld* world) {
  // Null when there is no world or when the world's hero is not a MapHero.
  return world ? dynamic_cast<MapHero*>(world->hero.get()) : nullptr;
}

// --- statistics ----------------------------------------------------------------------------

void MapHero::CopyStats(const MapActor& other) {
  MapActor::CopyStats(other);
  // Resetting after the copy recomputes the profile, health cap and level damage from the copied
  // stats and keeps the current name.
  MapHero_Reset(this, nullptr);
}

void MapHero::InitNamed(int32_t level_value, int32_t dex, int32_t str, int32_t def,
                        int32_t extra, int32_t knw, int32_t res, int32_t magic,
                        const std::u16string* wide_name) {
  SetStats(level_value, dex, str, def, extra, knw, res, magic);
  if (!wide_name) {
    MapHero_Reset(this, nullptr);
    return;
  }
  std::string narrow;
  narrow.reserve(wide_name->size());
  // Each UTF-16 unit keeps only its low byte: 0x0141 becomes 0x41.
  for (char16_t c : *wide_name) narrow.push_back(static_cast<char>(c & 0xFF));
  MapHero_Reset(this, narrow.c_str());
}

int32_t MapHero::GetDexterity() const { return WrapAdd(nDexPlus, combat.dex); }

int32_t MapHero::GetStrength() const {
  int32_t s = WrapAdd(nStrPlus, combat.str);
  if (itemInUse && itemInUse->item) {
    s = WrapAdd(s, itemInUse->item->Effect);
    // An item in use with Effect 0 caps strength at 3: base 5 plus combat 2 gives 3.
    if (itemInUse->item->Effect == 0) s = std::min(s, 3);
  }
  return s;
}

int32_t MapHero::GetDefense() const { return WrapAdd(nDefPlus, combat.def); }

int32_t MapHero::GetKnowledge() const {
  int32_t k = WrapAdd(nKnwPlus, combat.knw);
  if (itemInUse && itemInUse->item) k = WrapAdd(k, itemInUse->item->Effect);
  return k;
}

int32_t MapHero::GetResistance() const { return WrapAdd(nResPlus, combat.res); }

int32_t MapHero::GetMagicKind() const {
  // A wand in use replaces the hero's magic kind with its element.
  if (itemInUse && itemInUse->item && itemInUse->item->iGroupId == ITEM_GROUP_WAND)
    return itemInUse->item->Elemental;
  return nMagic;
}

void MapHero::Heal(int32_t n) {
  // The sum is taken in 64 bits and capped at nHthMax: 90 + 30 with a maximum of 100 gives 100.
  nHth = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(nHth) + n, nHthMax));
}

void MapHero::AddDexterity(int32_t n) { combat.dex = WrapAdd(combat.dex, n); }
void MapHero::AddStrength(int32_t n) { combat.str = WrapAdd(combat.str, n); }
void MapHero::AddDefense(int32_t n) { combat.def = WrapAdd(combat.def, n); }
void MapHero::AddKnowledge(int32_t n) { combat.knw = WrapAdd(combat.knw, n); }
void MapHero::AddResistance(int32_t n) { combat.res = WrapAdd(combat.res, n); }

int MapHero::TakeDamage(int32_t n, int physical) {
  // Health falls through WrapAdd, the damage also counts toward the physical or magical level
  // damage, and hit is set; the result is always 1.
  nHth = WrapAdd(nHth, -static_cast<int64_t>(n));
  if (physical) nLevDamPhy = WrapAdd(nLevDamPhy, n);
  else nLevDamMag = WrapAdd(nLevDamMag, n);
  hit = 1;
  return 1;
}

int MapHero::UseItem(InventoryEntry* entry) {
  // Entries with usage at or above kUnlimitedUsage are never counted down.
  if (!entry || entry->usage >= kUnlimitedUsage) return 0;
  const uint32_t before = entry->usage;
  if (before > 0) --entry->usage;
  // Only the use that takes usage from 1 to 0 removes the entry: usage 3 becomes 2 and returns 0,
  // and usage 0 stays 0 and returns 0.
  if (before != 1) return 0;
  lastUsedUpUid = entry->item ? entry->item->UID : 0;
  const bool in_use = itemInUse == entry;
  std::unique_ptr<InventoryEntry> gone = MapHero_RemoveEntry(this, entry);
  if (!gone) return 1;  // not one of the hero's entries: nothing to take out
  // Kept until the next entry is used up: the combat action using it may still read it.
  if (itemInUse == usedUpEntry.get()) itemInUse = nullptr;
  usedUpEntry = std::move(gone);
  // RemoveEntry cleared itemInUse; if the used-up entry was the one in use, itemInUse points at
  // the kept entry again.
  if (in_use) itemInUse = usedUpEntry.get();
  return 1;
}

int MapHero::CanUseItem(const InventoryEntry* entry) const {
  if (!entry || !entry->item) return 0;
  // The sum is taken in 64 bits: base knowledge bonus plus combat knowledge must reach the item's
  // Knowledge.
  return static_cast<int64_t>(nKnwPlus) + combat.knw >= entry->item->Knowledge ? 1 : 0;
}

// --- reset and profile ---------------------------------------------------------------------

int32_t MapHero_ComputeProfile(MapHero* h) {
  // All four profile fields are zeroed first, so a hero that matches no profile ends with zeros.
  h->nProfil = h->nProfilDex = h->nProfilDef = h->nProfilRes = 0;
  const int64_t sum = static_cast<int64_t>(h->nDex) + h->nStr + h->nKnw;
  if (sum <= 0) return 0;  // no profile without any of the three
  // The shares are integer percentages of the three-stat sum: dex 6, str 3, knw 1 give 60, 30 and
  // 10, so the profile is 1 with nProfilRes = 2 × (nLev / 10).
  const int64_t p_dex = static_cast<int64_t>(h->nDex) * 100 / sum;
  const int64_t p_str = static_cast<int64_t>(h->nStr) * 100 / sum;
  const int64_t p_knw = static_cast<int64_t>(h->nKnw) * 100 / sum;
  const int32_t l = h->nLev / 10;  // |l| stays below 2^28: the bonuses cannot overflow
  // Later matches overwrite nProfil but do not clear a bonus set by an earlier match, so the order
  // of the checks decides the result.
  if (p_dex > 50) { h->nProfil = 1; h->nProfilRes = 2 * l; }
  if (p_str > 50) { h->nProfil = 2; h->nProfilDef = 2 * l; }
  if (p_knw > 50) { h->nProfil = 3; h->nProfilDef = 2 * l; }
  auto middling = [](int64_t p) { return p >= 36 && p < 50; };
  if (middling(p_dex) && middling(p_str)) { h->nProfil = 4; h->nProfilRes = 2 * l; }
  if (middling(p_dex) && middling(p_knw)) { h->nProfil = 5; h->nProfilDef = 2 * l; }
  if (middling(p_str) && middling(p_knw)) { h->nProfil = 6; h->nProfilDex = l; }
  auto even = [](int64_t p) { return p >= 26 && p <= 39; };
  // An even split such as 34, 33, 33 matches no middling pair and gives profile 7.
  if (even(p_dex) && even(p_str) && even(p_knw)) { h->nProfil = 7; h->nProfilDef = 2 * l; }
  return h->nProfil;
}

void MapHero_SetName(MapHero* h, const char* name) {
  std::string n = name ? name : "";
  // Names longer than kHeroNameMax are cut, and a null name gives an empty one.
  if (n.size() > kHeroNameMax) n.resize(kHeroNameMax);
  h->name = std::move(n);
}

void MapHero_Reset(MapHero* h, const char* name) {
  MapHero_ComputeProfile(h);
  // Current health becomes the maximum, and level damage is twice health, clamped to int32: health
  // 50 gives 100.
  h->nHthMax = h->nHth;
  h->nLevExp = 100;
  h->nLevDam = static_cast<int32_t>(std::clamp<int64_t>(2 * static_cast<int64_t>(h->nHth),
                                                        INT32_MIN, INT32_MAX));
  h->nExp = h->nLevDamPhy = h->nLevDamMag = 0;
  // A null name leaves the current name unchanged.
  if (name) MapHero_SetName(h, name);
}

// --- quests and items ----------------------------------------------------------------------

void MapHero_AddQuestByUid(MapHero* h, uint32_t quest_uid) {
  // A quest already in the log is not added a second time.
  for (const QuestLogEntry& e : h->questLog)
    if (e.quest && e.quest->UID == quest_uid) return;
  M_QUEST* quest = h->world ? StoryWorld_FindQuestByUid(h->world, quest_uid) : nullptr;
  if (!quest) return;
  // New log entries start as not done.
  h->questLog.push_back(QuestLogEntry{quest, 0});
}

void MapHero_SetQuestDoneByUid(MapHero* h, uint32_t quest_uid) {
  // Every matching entry is marked; with no match nothing changes.
  for (QuestLogEntry& e : h->questLog)
    if (e.quest && e.quest->UID == quest_uid) e.done = 1;
}

int MapHero_HasItem(const MapHero* h, uint32_t item_uid) {
  for (const auto& e : h->inventory)
    if (e->item && e->item->UID == item_uid) return 1;
  return 0;
}

InventoryEntry* MapHero_AddItemByUid(MapHero* h, uint32_t item_uid) {
  M_ITEM* item = h->world ? StoryWorld_FindItemByUid(h->world, item_uid) : nullptr;
  if (!item) return nullptr;
  // The new entry starts with the item's own Usage count.
  return Inventory_Append(h->inventory, item, item->Usage);
}

int32_t MapHero_IndexOfEntry(const MapHero* h, const InventoryEntry* entry) {
  return Inventory_IndexOf(h->inventory, entry);
}

InventoryEntry* MapHero_FindBestOfGroup(const MapHero* h, uint32_t group) {
  InventoryEntry* best = nullptr;
  for (const auto& e : h->inventory) {
    if (!e->item || e->item->iGroupId != group) continue;
    // The highest Effect wins, and on a tie the earliest entry is kept.
    if (!best || e->item->Effect > best->item->Effect) best = e.get();
  }
  return best;
}

void MapHero_ReplaceWornGear(MapHero* h) {
  // Only the worn-out slots are refilled, each with the best entry of its group, or null when
  // there is none.
  if (h->armorWornOut) h->armor = MapHero_FindBestOfGroup(h, ITEM_GROUP_ARMOR);
  if (h->shieldWornOut) h->shield = MapHero_FindBestOfGroup(h, ITEM_GROUP_SHIELD);
}

InventoryEntry* MapHero_FindHealthContainer(const MapHero* h) {
  for (const auto& e : h->inventory)
    if (e->item && e->item->iGroupId == ITEM_GROUP_ITEM) return e.get();
  return nullptr;
}

int MapHero_IsLootCandidate(const MapHero* h, const M_ITEM* item) {
  if (!item || item->ZeroPrice != 0) return 0;
  // Only items whose group lies numerically between weapon and shield, and whose ZeroPrice is 0,
  // qualify.
  if (item->iGroupId < ITEM_GROUP_WEAPON || item->iGroupId > ITEM_GROUP_SHIELD) return 0;
  // An item may drop when the hero has reached its level.
  return static_cast<int64_t>(item->Level) <= h->nLev ? 1 : 0;
}

void MapHero_AddMoney(MapHero* h, uint64_t amount) {
  const uint64_t sum = uint64_t{h->nMoney} + amount;
  // The total saturates at UINT32_MAX instead of wrapping: 4294967290 + 10 gives 4294967295.
  h->nMoney = sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

uint32_t MapHero_PayMoney(MapHero* h, uint64_t amount) {
  // At most what the hero holds is paid: asking 50 with 30 on hand pays 30 and leaves 0.
  const uint32_t paid = amount < h->nMoney ? static_cast<uint32_t>(amount) : h->nMoney;
  h->nMoney -= paid;
  return paid;
}

std::unique_ptr<InventoryEntry> MapHero_RemoveEntry(MapHero* h, const InventoryEntry* entry) {
  std::unique_ptr<InventoryEntry> taken = Inventory_Take(h->inventory, entry);
  if (!taken) return nullptr;
  // Each gear slot that points at the taken entry is cleared, so none of them keeps pointing at an
  // entry the caller may free.
  for (InventoryEntry** ref : {&h->armor, &h->shield, &h->weapon, &h->itemInUse})
    if (*ref == taken.get()) *ref = nullptr;
  return taken;
}

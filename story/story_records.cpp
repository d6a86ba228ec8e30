/*
 * Reads characters, dialogue topics, monsters, item groups, items, quests and recipe categories
 * from a record archive, field by field in the exact file order, so no read may be moved. Texts
 * the record keeps stay HeapText; texts meant for the arena are held as HeapText until every field
 * is read and then interned. Items, item groups and quests register themselves in the archive's
 * world while they are read, and monsters are clamped by M_MONSTER_Validate before their record
 * ends.
 */
#include "story/story_records.h"

#include <cstring>
#include <string>

#include "story/archive.h"
#include "story/story_world.h"
#include "story/string_arena.h"

namespace {

// The loaders set the archive's context to the world; when it is null the readers register
// nothing.
StoryWorld* WorldOf(RecordArchive& ar) { return static_cast<StoryWorld*>(ar.context); }

HeapText ReadText(RecordArchive& ar, const char* name) { return HeapText(ar.ReadString(name)); }

int32_t ReadI32(RecordArchive& ar, const char* name) {
  // Reinterprets the stored word as signed, so 0xFFFFFFFF becomes -1, which M_MONSTER_Validate
  // then clamps for monster numbers.
  return static_cast<int32_t>(ar.ReadU32Alt(name));
}

}  // namespace

void M_NPCTOPIC_Read(M_NPCTOPIC* t, RecordArchive& ar) {
  ar.BeginRecordRead("M_NPCTOPIC");
  t->pName = ReadText(ar, "pName");
  t->pMenuText = ReadText(ar, "pMenuText");
  t->pMsg = ReadText(ar, "pMsg");
  t->pNextTopics = ReadText(ar, "pNextTopics");
  ar.ReadTag("Conditions");
  M_EXPRESSION_Read(&t->Conditions, ar);
  ActionList_Read(&t->lActions, ar);
  t->nConnectedFlagUID = ar.ReadU32("nConnectedFlagUID");
  ar.EndRecordRead("M_NPCTOPIC");
}

void M_NPC_Read(M_NPC* n, RecordArchive& ar) {
  ar.BeginRecordRead("M_NPC");
  n->UID = ar.ReadU32("UID");
  n->DispName = ReadText(ar, "DispName");
  // The internal name is read only to move past it and is freed at once.
  MemFree(ar.ReadString("IntName"));
  n->Behavior = ar.ReadU8("Behavior");
  n->CharPremade = ar.ReadU8("CharPremade");
  n->CharBody = ar.ReadU8("CharBody");
  n->CharHead = ar.ReadU8("CharHead");
  n->CharHair = ar.ReadU8("CharHair");
  n->Hair = ar.ReadU8("Hair");
  n->Extra = ar.ReadU8("Extra");
  n->Eyebrows = ar.ReadU8("Eyebrows");
  n->Nose = ar.ReadU8("Nose");
  n->Mouth = ar.ReadU8("Mouth");
  n->Tatoo = ar.ReadU8("Tatoo");
  n->Eyes = ar.ReadU8("Eyes");
  n->Head = ar.ReadU8("Head");
  uint16_t topics = ar.ReadCount("lTopics");
  for (uint16_t i = 0; i < topics && !ar.Failed(); ++i) {
    n->lTopics.push_back(std::make_unique<M_NPCTOPIC>());
    M_NPCTOPIC_Read(n->lTopics.back().get(), ar);
  }
  // Clothes comes after the topic list in the file, apart from the other looks.
  n->Clothes = ar.ReadU8("Clothes");
  ar.EndRecordRead("M_NPC");
}

void M_MONSTER_Read(M_MONSTER* m, RecordArchive& ar) {
  ar.BeginRecordRead("M_MONSTER");
  m->UID = ar.ReadU32("UID");
  HeapText disp = ReadText(ar, "DispName");
  MemFree(ar.ReadString("IntName"));
  m->Behavior = ar.ReadU8("Behavior");
  m->CharPremade = ar.ReadU8("CharPremade");
  m->CharBody = ar.ReadU8("CharBody");
  m->CharHead = ar.ReadU8("CharHead");
  m->CharHair = ar.ReadU8("CharHair");
  m->Armor = ar.ReadU32Alt("Armor");
  m->Attack = ar.ReadU8("Attack");
  m->HP = ar.ReadU32Alt("HP");
  m->Loot = ar.ReadU32Alt("Loot");
  m->MagicType = ar.ReadU8("MagicType");
  m->Mental = ar.ReadU32Alt("Mental");
  m->Physical = ar.ReadU32Alt("Physical");
  m->Spell = ar.ReadU32Alt("Spell");
  m->Weapon = ar.ReadU32Alt("Weapon");
  ActionList_Read(&m->lKillActions, ar);
  m->nDex = ReadI32(ar, "nDex");
  m->nStr = ReadI32(ar, "nStr");
  m->nKnw = ReadI32(ar, "nKnw");
  m->nDef = ReadI32(ar, "nDef");
  m->nRes = ReadI32(ar, "nRes");
  m->nHth = ReadI32(ar, "nHth");
  m->nLev = ReadI32(ar, "nLev");
  m->nElmGrp = ReadI32(ar, "nElmGrp");
  m->nLoot = ReadI32(ar, "nLoot");
  HeapText sprite = ReadText(ar, "pCombatSpriteName");
  uint16_t n_items = ar.ReadCount("lItemUIDs");
  for (uint16_t i = 0; i < n_items && !ar.Failed(); ++i) {
    uint32_t uid = ar.ReadU32("element");
    // An element is kept only when its read succeeded, so a failed read leaves the list short.
    if (!ar.Failed()) m->lItemUIDs.push_back(uid);
  }
  HeapText base_effect = ReadText(ar, "pBaseEffect");
  HeapText music = ReadText(ar, "pCombatMusic");
  m->nCombatMusicPattern = ar.ReadU32Alt("nCombatMusicPattern");
  m->nOffset = ReadI32(ar, "nOffset");
  uint16_t n_msgs = ar.ReadCount("lCombatMessage");
  for (uint16_t i = 0; i < n_msgs && !ar.Failed(); ++i)
    m->lCombatMessage.push_back(ReadText(ar, "combatmsg"));
  m->Boss = ReadI32(ar, "Boss");
  m->nToughness = ReadI32(ar, "nToughness");
  m->nAutoStats = ReadI32(ar, "nAutoStats");
  m->nWeaknessForWeapons = ReadI32(ar, "nWeaknessForWeapons");
  m->nWeaknessForMagic = ReadI32(ar, "nWeaknessForMagic");
  m->CantFlee = ReadI32(ar, "CantFlee");
  m->FightingType = ar.ReadU32Alt("FightingType");
  // Each held text is released to the arena; the record keeps only the interned pointer.
  m->DispName = StringArena_Intern(disp.release());
  m->pCombatSpriteName = StringArena_Intern(sprite.release());
  m->pBaseEffect = StringArena_Intern(base_effect.release());
  m->pCombatMusic = StringArena_Intern(music.release());
  // Runs on every monster this reader returns, whichever file it came from.
  M_MONSTER_Validate(m);
  ar.EndRecordRead("M_MONSTER");
}

void M_MONSTER_Validate(M_MONSTER* m) {
  // Below lo the value becomes lo_to, above hi it becomes hi_to, which need not be hi: nHth 5
  // becomes 10, but nHth 20000 becomes 100, and nLev 1001 becomes 1.
  auto clamp = [](int32_t& v, int32_t lo, int32_t lo_to, int32_t hi, int32_t hi_to) {
    if (v < lo) v = lo_to;
    else if (v > hi) v = hi_to;
  };
  clamp(m->nDex, 0, 0, 10000, 10000);
  clamp(m->nStr, 1, 1, 10000, 10000);
  clamp(m->nDef, 0, 0, 10000, 10000);
  clamp(m->nKnw, 0, 0, 10000, 0);
  clamp(m->nRes, 0, 0, 10000, 0);
  clamp(m->nHth, 10, 10, 10000, 100);
  clamp(m->nLev, 1, 1, 1000, 1);
  clamp(m->nElmGrp, 0, 0, 2, 0);
  clamp(m->nLoot, 0, 0, 100000, 1000);
  clamp(m->nOffset, 0, 0, 200, 200);
  clamp(m->Boss, 0, 0, 1, 0);
  clamp(m->nToughness, 0, 0, 4, 2);
  clamp(m->nAutoStats, 0, 0, 6, 1);
  clamp(m->nWeaknessForWeapons, 0, 0, 4, 0);
  clamp(m->nWeaknessForMagic, 0, 0, 4, 1);
  clamp(m->CantFlee, 0, 0, 1, 0);
  // Applied after the clamp, which lets 5 and 6 through: 6 maps to 0 and 5 to 3, while 7 was
  // already clamped to 1.
  if (m->nAutoStats == 6) m->nAutoStats = 0;
  else if (m->nAutoStats == 5) m->nAutoStats = 3;

  const char* name = m->pCombatSpriteName;
  // A missing name or one not starting with 'c' gets the default sprite; a 'c' name without '/'
  // gets the folder prefix, so cyclops.spr becomes combat/monsters/cyclops.spr, and a name with
  // '/' is kept.
  if (!name || name[0] != 'c') {
    m->pCombatSpriteName = StringArena_InternCopy("combat\\monsters\\barbar.spr");
  } else if (!std::strchr(name, '/')) {
    m->pCombatSpriteName = StringArena_InternCopy(("combat/monsters/" + std::string(name)).c_str());
  }

  size_t items = m->lItemUIDs.size();
  // Keeps one message per item UID: with 3 UIDs, 1 message is replaced by 3 empty ones (the old
  // one is dropped), and 5 messages are cut to the first 3.
  if (m->lCombatMessage.size() < items) {
    m->lCombatMessage.clear();
    for (size_t i = 0; i < items; ++i) m->lCombatMessage.emplace_back(StrDup(""));
  } else if (m->lCombatMessage.size() > items) {
    m->lCombatMessage.resize(items);
  }
}

void M_ITEM_Read(M_ITEM* it, RecordArchive& ar) {
  ar.BeginRecordRead("M_ITEM");
  it->UID = ar.ReadU32("UID");
  it->IconPhase = ar.ReadU32Alt("IconPhase");
  it->Price = ar.ReadU32Alt("Price");
  HeapText name = ReadText(ar, "pName");
  HeapText desc = ReadText(ar, "pDesc");
  it->Level = ar.ReadU32Alt("Level");
  it->nParams[0] = ar.ReadU32Alt("Data.nParams[0]");
  it->nParams[1] = ar.ReadU32Alt("Data.nParams[1]");
  // Registered as soon as the number fields are read, before the item's texts; a later failure
  // leaves the item in the registry, so a caller dropping a half-read group must unregister its
  // items.
  if (StoryWorld* w = WorldOf(ar)) UidRegistry_Register(w, it, it->UID, RecordKind::Item);
  HeapText anim = ReadText(ar, "pAnimationTxt");
  it->Effect = ar.ReadU16("Effect");
  it->Elemental = ar.ReadU16("Elemental");
  it->Usage = ar.ReadU16("Usage");
  it->Param1 = ar.ReadU16("Param1");
  it->Param2 = ar.ReadU16("Param2");
  it->Knowledge = ar.ReadU16("Knowledge");
  it->Twohanded = ar.ReadU16("Twohanded");
  it->Undroppable = ar.ReadU16("Undroppable");
  it->iGroupId = ar.ReadU32Alt("iGroupId");
  HeapText msg = ReadText(ar, "pCombatMsg");
  it->ZeroPrice = ar.ReadU16("ZeroPrice");
  it->pName = StringArena_Intern(name.release());
  it->pDesc = StringArena_Intern(desc.release());
  it->pAnimationTxt = StringArena_Intern(anim.release());
  it->pCombatMsg = StringArena_Intern(msg.release());
  ar.EndRecordRead("M_ITEM");
}

void M_ITEMGROUP_Read(M_ITEMGROUP* g, RecordArchive& ar) {
  ar.BeginRecordRead("M_ITEMGROUP");
  g->Type = ar.ReadU32Alt("Type");
  g->UID = ar.ReadU32("UID");
  HeapText name = ReadText(ar, "pName");
  uint16_t n = ar.ReadCount("lItems");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    g->lItems.push_back(std::make_unique<M_ITEM>());
    M_ITEM_Read(g->lItems.back().get(), ar);
  }
  g->ZeroPrice = ar.ReadU16("ZeroPrice");
  // The group registers after its items, so its registry entry follows theirs.
  if (StoryWorld* w = WorldOf(ar)) UidRegistry_Register(w, g, g->UID, RecordKind::ItemGroup);
  // Only 0 and 1 are kept; the group's flag then overrides each item's own ZeroPrice, and a set
  // flag zeroes every item's price.
  if (g->ZeroPrice > 1) g->ZeroPrice = 0;
  for (auto& item : g->lItems) {
    item->ZeroPrice = g->ZeroPrice;
    if (g->ZeroPrice) item->Price = 0;
  }
  g->pName = StringArena_Intern(name.release());
  ar.EndRecordRead("M_ITEMGROUP");
}

void M_QUEST_Read(M_QUEST* q, RecordArchive& ar) {
  ar.BeginRecordRead("M_QUEST");
  q->UID = ar.ReadU32("UID");
  q->pIntName = ReadText(ar, "pIntName");
  q->pDispName = ReadText(ar, "pDispName");
  q->pDesc = ReadText(ar, "pDesc");
  if (StoryWorld* w = WorldOf(ar)) UidRegistry_Register(w, q, q->UID, RecordKind::Quest);
  ar.EndRecordRead("M_QUEST");
}

void RECIPECATEGORY_Read(RECIPECATEGORY* c, RecordArchive& ar) {
  ar.BeginRecordRead("RECIPECATEGORY");
  c->name = ReadText(ar, "name");
  c->value = ar.ReadU32Alt("value");
  uint16_t n = ar.ReadCount("items");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    auto item = std::make_unique<RECIPEITEM>();
    // Recipe items have no reader of their own; their record is framed here.
    ar.BeginRecordRead("RECIPEITEM");
    item->text[0] = ReadText(ar, "text0");
    item->text[1] = ReadText(ar, "text1");
    // Fills all 11 values in order, each under the same field name.
    for (uint32_t& v : item->values) v = ar.ReadU32Alt("value");
    ar.EndRecordRead("RECIPEITEM");
    c->items.push_back(std::move(item));
  }
  ar.EndRecordRead("RECIPECATEGORY");
}

/*
 * Reads the story's script records (flags, conditions, expressions, actions, triggers) from a
 * RecordArchive into their in-memory structs. Each reader brackets its fields with BeginRecordRead
 * and EndRecordRead, and the composite readers nest: a trigger reads its condition expression and
 * then its action list, whose actions may carry an expression of their own. Every loop checks
 * ar.Failed() so a damaged file stops reading at the first bad field, and nothing read after that
 * point is kept. A flag registers itself in the UID registry only when the archive's context holds
 * a StoryWorld.
 */
#include "story/script_records.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "core/mem.h"
#include "platform/services.h"
#include "story/archive.h"
#include "story/story_world.h"
#include "story/string_arena.h"

void MS_FLAG_Read(MS_FLAG* flag, RecordArchive& ar) {
  ar.BeginRecordRead("MS_FLAG");
  // The stored name is read only to move past it and is freed at once.
  MemFree(ar.ReadString("pName"));
  flag->UID = ar.ReadU32("UID");
  if (auto* world = static_cast<StoryWorld*>(ar.context))
    UidRegistry_Register(world, flag, flag->UID, RecordKind::Flag);
  flag->nValue = ar.ReadU32Alt("nValue");
  flag->nHiValue = ar.ReadU32Alt("nHiValue");
  ar.EndRecordRead("MS_FLAG");
}

void M_CONDITION_Read(M_CONDITION* cond, RecordArchive& ar) {
  ar.BeginRecordRead("M_CONDITION");
  cond->bConditionType = ar.ReadU8("bConditionType");
  cond->bFlag = ar.ReadU8("bFlag");
  cond->nObjUID = ar.ReadU32("nObjUID");
  cond->nValue = ar.ReadU32Alt("nValue");
  ar.EndRecordRead("M_CONDITION");
}

void M_EXPRESSION_Read(M_EXPRESSION* expr, RecordArchive& ar) {
  ar.BeginRecordRead("M_EXPRESSION");
  uint16_t n = ar.ReadCount("lConditions");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    M_CONDITION c;
    M_CONDITION_Read(&c, ar);
    // A condition whose read failed is dropped, so the list holds only whole entries.
    if (!ar.Failed()) expr->lConditions.push_back(c);
  }
  ar.EndRecordRead("M_EXPRESSION");
}

// The action code decides which parameter fields follow it in the file. For example, 516 reads
// nParam1 and nParam2, and 538 reads only pStr.
ActionLayout M_ACTION_Layout(uint16_t code) {
  switch (code) {
    case 257: case 258: case 259: case 260: case 261: case 514: case 515: case 517:
    case 770: case 1025: case 1026: case 1027: case 1029: case 1281: case 1283:
    case 1284: case 1285:
      return ActionLayout::ThreeNumbers;
    case 516: case 521: case 536: case 1028:
      return ActionLayout::TwoNumbers;
    case 518: case 519: case 526: case 527: case 532: case 533: case 534: case 535:
    case 537: case 540: case 541: case 542: case 1031: case 1286: case 1287: case 1539:
      return ActionLayout::OneNumber;
    case 538:
      return ActionLayout::StringOnly;
    case 513: case 1537: case 1538: case 1540:
      return ActionLayout::TwoNumbersString;
    case 769: case 1282:
      return ActionLayout::TwoNumbersExpr;
    default:
      return ActionLayout::None;
  }
}

// Codes in this second list have no layout, so they are read with no parameters. They are still
// counted as known so they raise no report.
bool M_ACTION_IsKnownCode(uint16_t code) {
  if (M_ACTION_Layout(code) != ActionLayout::None) return true;
  switch (code) {
    case 520: case 522: case 523: case 524: case 525: case 528: case 529: case 530:
    case 531: case 539: case 1030: case 1541:
      return true;
    default:
      return false;
  }
}

// The expression is copied deeply so each copy owns its own, while pStr is shared as the same
// pointer.
M_ACTION::M_ACTION(const M_ACTION& o)
    : sActionType(o.sActionType), nParam1(o.nParam1), nParam2(o.nParam2), nParam3(o.nParam3),
      pStr(o.pStr), pExpr(o.pExpr ? std::make_unique<M_EXPRESSION>(*o.pExpr) : nullptr) {}

M_ACTION& M_ACTION::operator=(const M_ACTION& o) {
  if (this != &o) {
    // The full copy is built before *this is touched and then moved in, which also makes
    // self-assignment harmless.
    M_ACTION copy(o);
    *this = std::move(copy);
  }
  return *this;
}

namespace {
void NoteUnknownActionCode(const std::string& file, uint16_t code) {
  // Keyed by file and code, so a repeated code in the same file returns here without printing
  // again.
  static std::set<std::pair<std::string, uint16_t>> told;
  if (!told.insert({file, code}).second) return;
  const std::string line = "unknown action code " + std::to_string(code) + " in " + file +
                           " (an M_ACTION record; read without parameters)\n";
  plat::DebugOutput(line);
  std::fputs(("dunmar: " + line).c_str(), stderr);
}
}  // namespace

void M_ACTION_Read(M_ACTION* a, RecordArchive& ar) {
  ar.BeginRecordRead("M_ACTION");
  a->sActionType = ar.ReadU16("sActionType");
  switch (M_ACTION_Layout(a->sActionType)) {
    case ActionLayout::ThreeNumbers:
      a->nParam1 = ar.ReadU32Alt("nParam1");
      a->nParam2 = ar.ReadU32Alt("nParam2");
      a->nParam3 = ar.ReadU32Alt("nParam3");
      break;
    case ActionLayout::TwoNumbers:
      a->nParam1 = ar.ReadU32Alt("nParam1");
      a->nParam2 = ar.ReadU32Alt("nParam2");
      break;
    case ActionLayout::OneNumber:
      a->nParam1 = ar.ReadU32Alt("nParam1");
      break;
    case ActionLayout::StringOnly:
      a->pStr = StringArena_Intern(ar.ReadString("pStr"));
      break;
    case ActionLayout::TwoNumbersString:
      a->nParam1 = ar.ReadU32Alt("nParam1");
      a->nParam2 = ar.ReadU32Alt("nParam2");
      a->pStr = StringArena_Intern(ar.ReadString("pStr"));
      break;
    case ActionLayout::TwoNumbersExpr:
      a->nParam1 = ar.ReadU32Alt("nParam1");
      a->nParam2 = ar.ReadU32Alt("nParam2");
      // The tag comes before the nested expression record, and its order matches M_TRIGGER_Read's
      // "Conditions" tag.
      ar.ReadTag("pExpr");
      a->pExpr = std::make_unique<M_EXPRESSION>();
      M_EXPRESSION_Read(a->pExpr.get(), ar);
      break;
    case ActionLayout::None:
      // A code the format does not list reads as one without parameters, so a story
      // made with a newer editor still starts. Should such a code carry parameters, the
      // fields after it are out of step and the first read past the data marks the
      // file damaged. Each unknown code is told once per file.
      if (!ar.Failed() && !M_ACTION_IsKnownCode(a->sActionType)) NoteUnknownActionCode(ar.Path(), a->sActionType);
      break;
  }
  ar.EndRecordRead("M_ACTION");
}

int32_t ActionList::Insert(std::unique_ptr<M_ACTION> action, uint16_t order) {
  // upper_bound places the new entry after any with the same Order, so equal orders keep their
  // file order. With orders 1,3,3,5, inserting 3 lands at index 3, and that index is returned.
  auto pos = std::upper_bound(items.begin(), items.end(), order,
                              [](uint16_t o, const ActionListEntry& e) { return o < e.Order; });
  auto it = items.insert(pos, ActionListEntry{std::move(action), order});
  return static_cast<int32_t>(it - items.begin());
}

void ActionList_Read(ActionList* list, RecordArchive& ar) {
  uint16_t n = ar.ReadCount("lActions");
  for (uint16_t i = 0; i < n && !ar.Failed(); ++i) {
    uint16_t order = ar.ReadU16("Order");
    auto action = std::make_unique<M_ACTION>();
    M_ACTION_Read(action.get(), ar);
    // The action being read when the archive failed is discarded rather than inserted.
    if (ar.Failed()) break;
    list->Insert(std::move(action), order);
  }
}

void MS_TRIGGER_Read(MS_TRIGGER* t, RecordArchive& ar) {
  ar.BeginRecordRead("MS_TRIGGER");
  t->UID = ar.ReadU32("UID");
  t->sTemplateID = ar.ReadU16("sTemplateID");
  t->bCanReoccure = ar.ReadU8("bCanReoccure");
  // The fired state is not part of this record, so every trigger starts unfired.
  t->bFired = 0;
  ar.ReadTag("Conditions");
  M_EXPRESSION_Read(&t->Conditions, ar);
  ActionList_Read(&t->lActions, ar);
  ar.EndRecordRead("MS_TRIGGER");
}

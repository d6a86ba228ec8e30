// Script records: story flags, conditions gathered into expressions, scripted actions in
// lists sorted by their Order, and triggers that join an expression to an action list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class RecordArchive;

// Base of every story record: its identifier.
struct StoryRecord {
  virtual ~StoryRecord() = default;
  uint32_t UID = 0;
};

// Kinds of registry entries (see the UID registry of the StoryWorld).
enum class RecordKind : uint8_t {
  Any = 0, Flag, Item, ItemGroup, Quest, Npc, Monster, Trigger, Region, Map, Level,
};

struct MS_FLAG : StoryRecord {
  uint32_t nValue = 0;
  uint32_t nHiValue = 0;
};
void MS_FLAG_Read(MS_FLAG* flag, RecordArchive& ar);

struct M_CONDITION {
  uint8_t bConditionType = 0;  // low 7 bits: type; 0x80: negated
  uint8_t bFlag = 0;
  uint32_t nObjUID = 0;
  uint32_t nValue = 0;
};
void M_CONDITION_Read(M_CONDITION* cond, RecordArchive& ar);

struct M_EXPRESSION {
  std::vector<M_CONDITION> lConditions;
};
void M_EXPRESSION_Read(M_EXPRESSION* expr, RecordArchive& ar);

// Which layout an action code carries after its code.
enum class ActionLayout : uint8_t {
  None, ThreeNumbers, TwoNumbers, OneNumber, StringOnly, TwoNumbersString, TwoNumbersExpr,
};
ActionLayout M_ACTION_Layout(uint16_t code);
// True for the codes the story format knows (every code of the layout table, and the codes
// that carry nothing).
bool M_ACTION_IsKnownCode(uint16_t code);

struct M_ACTION {
  uint16_t sActionType = 0;
  uint32_t nParam1 = 0;
  uint32_t nParam2 = 0;
  uint32_t nParam3 = 0;             // third word as a number
  const char* pStr = nullptr;       // arena text: code 538 (first parameter's place) and
                                    // 513, 1537, 1538, 1540 (third word)
  std::unique_ptr<M_EXPRESSION> pExpr;  // codes 769 and 1282 (kind 2: owned)

  M_ACTION() = default;
  M_ACTION(const M_ACTION& o);  // copies the expression (queues keep copies)
  M_ACTION& operator=(const M_ACTION& o);
  M_ACTION(M_ACTION&&) = default;
  M_ACTION& operator=(M_ACTION&&) = default;
  uint32_t Kind() const { return pExpr ? 2u : 0u; }
};
void M_ACTION_Read(M_ACTION* action, RecordArchive& ar);

struct ActionListEntry {
  std::unique_ptr<M_ACTION> action;
  uint16_t Order = 0;
};
// An action list sorted by Order; equal Orders keep their insertion order.
struct ActionList {
  std::vector<ActionListEntry> items;
  // Inserts after every element whose Order is not above `order`; returns the index.
  int32_t Insert(std::unique_ptr<M_ACTION> action, uint16_t order);
  size_t size() const { return items.size(); }
  const M_ACTION& operator[](size_t i) const { return *items[i].action; }
};
// Count, then per element the Order and the action.
void ActionList_Read(ActionList* list, RecordArchive& ar);

struct MS_TRIGGER : StoryRecord {
  uint16_t sTemplateID = 0;
  uint8_t bCanReoccure = 0;
  uint8_t bFired = 0;  // not in the story file
  M_EXPRESSION Conditions;
  ActionList lActions;
};
void MS_TRIGGER_Read(MS_TRIGGER* trigger, RecordArchive& ar);

#include "story/conditions.h"

#include "story/script_records.h"

int M_EXPRESSION_RefersToLevel(const M_EXPRESSION* expr, uint32_t level_uid) {
  if (!expr) return 0;
  for (const M_CONDITION& c : expr->lConditions) {
    uint8_t type = c.bConditionType & 0x7F;
    if ((type == 4 || type == 5 || type == 6 || type == 11) && c.nObjUID == level_uid) return 1;
  }
  return 0;
}

int M_ACTION_RefersToLevel(const M_ACTION* a, uint32_t level_uid) {
  switch (a->sActionType) {
    case 769: return M_EXPRESSION_RefersToLevel(a->pExpr.get(), level_uid);
    case 770: return a->nParam2 == level_uid;
    case 1026: case 1281: case 1284: return a->nParam1 == level_uid;
    case 1282:
      return a->nParam1 == level_uid || M_EXPRESSION_RefersToLevel(a->pExpr.get(), level_uid);
    case 1283: case 1285: return a->nParam2 == level_uid;
    default: return 0;
  }
}

int MS_TRIGGER_RefersToLevel(const MS_TRIGGER* t, uint32_t level_uid) {
  if (M_EXPRESSION_RefersToLevel(&t->Conditions, level_uid)) return 1;
  for (const ActionListEntry& e : t->lActions.items)
    if (M_ACTION_RefersToLevel(e.action.get(), level_uid)) return 1;
  return 0;
}

/*
 * Decides story conditions against the StoryWorld and fires the current level's triggers. Holds
 * picks a test by the low seven type bits, reading hero values, flags, level switches and the
 * check context through the world's model. M_CONDITION_Evaluate then applies the negation bit,
 * M_EXPRESSION_Holds requires every condition of a list, and MS_TRIGGER_MayFire adds the once-only
 * rule. StoryWorld_FireLevelTriggers walks the model's trigger index list for the current level
 * and hands copies of the fired triggers' actions to the game screen.
 */
#include "story/conditions.h"

#include <string>
#include <vector>

#include "core/fixed.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "story/game_host.h"
#include "story/script_records.h"
#include "story/story_records.h"
#include "story/story_world.h"

namespace {

// Without a model every hero value reads as 0, so money, level and position tests compare against
// 0.
int64_t Hero(StoryWorld* w, HeroField f) {
  return w->model ? w->model->HeroValue(*w, f) : 0;
}

// Condition types the story format does not define are logged once each.
void LogUnknownType(uint32_t type) {
  // Indexed by the same seven bits Holds masks, so each unknown type value is logged at most once
  // per run.
  static bool logged[128] = {};
  if (logged[type & 0x7F]) return;
  logged[type & 0x7F] = true;
  plat::DebugOutput("condition type " + std::to_string(type) + " is unknown: it does not hold\n");
}

bool CellSwitch(StoryWorld* w, const M_CONDITION& c, int wall) {
  StoryRecord* level = StoryWorld_FindLevelByUid(w, c.nObjUID);
  if (!level || !w->model) return false;
  // nValue packs the cell with x in the low 16 bits and y in the high 16: 0x00050003 is x 3, y 5.
  // A cell outside a known level size does not hold.
  uint32_t x = c.nValue & 0xFFFF, y = c.nValue >> 16;
  uint32_t sx = 0, sy = 0;
  if (w->model->LevelSize(*w, level, &sx, &sy) && (x >= sx || y >= sy)) return false;
  return w->model->GetSwitch(*w, level, x, y, wall) == 1;
}

// A pixel position as 16.16, saturated to the 16.16 range.
int32_t ToFixed(int64_t px) {
  // Clamping first keeps px * 65536 inside int32: 32767 gives 2147418112, and -40000 is treated as
  // -32768.
  if (px > 32767) px = 32767;
  if (px < -32768) px = -32768;
  return static_cast<int32_t>(px * 65536);
}

bool NpcNearHero(StoryWorld* w, uint32_t npc_uid) {
  if (!w->model) return false;
  StoryRecord* level =
      StoryWorld_FindLevelByUid(w, static_cast<uint32_t>(Hero(w, HeroField::LevelUID)));
  if (!level) return false;
  WorldObject* npc = w->model->FindNpcInstance(*w, npc_uid, level);
  int32_t nx = 0, ny = 0;
  if (!npc || !w->model->InstancePosition(*w, npc, &nx, &ny)) return false;
  int32_t d = FixDistance(ToFixed(Hero(w, HeroField::PosX)), ToFixed(Hero(w, HeroField::PosY)),
                          ToFixed(nx), ToFixed(ny));
  // d is 16.16, so d >> 16 is whole pixels: 44.9 pixels apart counts as near, 45.0 does not.
  return (d >> 16) < 45;
}

bool Holds(const M_CONDITION& c, StoryWorld* w) {
  const StoryWorld::CheckContext& ctx = w->check;
  switch (c.bConditionType & 0x7F) {
    case 1:
      return w->model && w->model->HeroHasItem(*w, c.nObjUID);
    case 2:
      return static_cast<uint32_t>(Hero(w, HeroField::Money)) >= c.nValue;
    case 3: {
      MS_FLAG* flag = StoryWorld_FindFlagByUid(w, c.nObjUID);
      return flag && flag->nValue != 0;
    }
    case 4:
      return CellSwitch(w, c, 0);
    case 5:
      return CellSwitch(w, c, 1);
    case 6:
      return ctx.mode == (c.bFlag & 1u) && ctx.levelUID == c.nObjUID &&
             ctx.x == (c.nValue & 0xFFFF) && ctx.y == (c.nValue >> 16);
    case 7:
      return c.nValue != 0;
    case 8:
      return static_cast<uint32_t>(Hero(w, HeroField::Level)) >= c.nValue;
    case 9:
      // Rand() % 100 gives 0..99, so nValue 30 holds in 30 of 100 outcomes, 0 never holds and 100
      // or more always holds.
      return static_cast<uint32_t>(plat::Rand() % 100) < c.nValue;
    case 10: {
      uint64_t money = static_cast<uint32_t>(Hero(w, HeroField::Money));
      uint64_t level = static_cast<uint32_t>(Hero(w, HeroField::Level));
      // 64-bit operands keep 10 * level from wrapping when the level is large.
      return money >= 10 * level;
    }
    case 11: {
      if (ctx.mode != (c.bFlag & 1u) || ctx.levelUID != c.nObjUID) return false;
      // One byte per bound, bounds included: nValue 0x14100A05 gives x 5..16 and y 10..20.
      uint32_t x1 = c.nValue & 0xFF, y1 = (c.nValue >> 8) & 0xFF;
      uint32_t x2 = (c.nValue >> 16) & 0xFF, y2 = c.nValue >> 24;
      return x1 <= ctx.x && ctx.x <= x2 && y1 <= ctx.y && ctx.y <= y2;
    }
    case 12:
      return NpcNearHero(w, c.nValue);
    default:
      LogUnknownType(c.bConditionType & 0x7F);
      return false;
  }
}

}  // namespace

int M_CONDITION_Evaluate(const M_CONDITION* c, StoryWorld* world) {
  if (!c || !world) return 0;
  bool result = Holds(*c, world);
  // Negation follows the test, so an unknown type with bit 7 set evaluates to 1.
  if (c->bConditionType & 0x80) result = !result;
  return result ? 1 : 0;
}

int M_EXPRESSION_Holds(const M_EXPRESSION* expr, StoryWorld* world) {
  if (!expr) return 1;
  // Stops at the first failing condition, so later ones, a random type 9 included, are not
  // evaluated.
  for (const M_CONDITION& c : expr->lConditions)
    if (!M_CONDITION_Evaluate(&c, world)) return 0;
  return 1;
}

int MS_TRIGGER_MayFire(const MS_TRIGGER* t, StoryWorld* world) {
  if (!t) return 0;
  if (!t->bCanReoccure && t->bFired) return 0;
  return M_EXPRESSION_Holds(&t->Conditions, world);
}

int M_EXPRESSION_RefersToLevel(const M_EXPRESSION* expr, uint32_t level_uid) {
  if (!expr) return 0;
  for (const M_CONDITION& c : expr->lConditions) {
    uint8_t type = c.bConditionType & 0x7F;
    if ((type == 4 || type == 5 || type == 6 || type == 11) && c.nObjUID == level_uid) return 1;
  }
  return 0;
}

int M_ACTION_RefersToLevel(const M_ACTION* a, uint32_t level_uid) {
  if (!a) return 0;
  // Each listed action type keeps the level UID in nParam1 or nParam2; types 769 and 1282 also
  // search their expression.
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

int StoryWorld_FireLevelTriggers(StoryWorld* world, GameHost* game) {
  if (!world) return 0;
  if (!game) {
    plat::DebugOutput("triggers not checked: no game screen\n");
    return 0;
  }
  StoryRecord* level = world->currentLevel;
  if (!level || !world->model) return 0;
  const std::vector<int32_t>* index = world->model->LevelTriggerIndex(*world, level);
  if (!index) return 0;
  // Every trigger of the pass is decided first; only then are the actions queued.
  std::vector<MS_TRIGGER*> fired;
  for (int32_t i : *index) {
    if (i < 0 || static_cast<size_t>(i) >= world->triggers.size()) {
      plat::DebugOutput("trigger index " + std::to_string(i) + " is outside the trigger list\n");
      continue;
    }
    MS_TRIGGER* t = world->triggers[static_cast<size_t>(i)].get();
    if (!t || !MS_TRIGGER_MayFire(t, world)) continue;
    // Marking at once means that a trigger which may not recur, listed twice in the index, is
    // queued once per pass; a recurring one listed twice is queued twice.
    t->bFired = 1;
    fired.push_back(t);
  }
  for (MS_TRIGGER* t : fired)
    for (const ActionListEntry& e : t->lActions.items)
      if (e.action) game->QueueAction(*e.action);
  return fired.empty() ? 0 : 1;
}

int StoryWorld_CheckTriggers(StoryWorld* world, GameHost* game) {
  return StoryWorld_FireLevelTriggers(world, game);
}

/*
 * Judges every condition type against one fixed world, and checks how triggers turn conditions
 * into queued actions. ConditionWorld builds that world through the ScriptWorld fixture: items, an
 * NPC and flags are read from record bytes, and levels and a character instance are placed in
 * FakeModel. TriggerWorld also makes kLevel current, so StoryWorld_FireLevelTriggers and
 * StoryWorld_CheckTriggers walk that level's triggerIndex. Condition rows set world.check, the
 * position context, before M_CONDITION_Evaluate. Trigger tests read back RecordingHost's queue
 * and, where the effect matters, run the queued copies through ExecuteAction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "story/actions.h"
#include "story/conditions.h"
#include "story/script_fixture.h"

namespace {

using namespace script_fixture;

// UIDs under which FakeModel::AddLevel registers the two levels. kLevel is also the hero's level,
// the check context's level and, in TriggerWorld, the current level.
constexpr uint32_t kLevel = 0x111;
constexpr uint32_t kOtherLevel = 0x112;

// The world every condition row is judged in: a hero with 150 gold on level 7 carrying
// item 0x301, two flags, a 16 x 16 level with a switched object at (3, 4) and a switched
// wall at (5, 6), and character 30 standing at (100, 100) on that level.
struct ConditionWorld : ScriptWorld {
  ConditionWorld() {
    // Items are read from record bytes so the world holds real M_ITEMs. Only 0x301 is given, which
    // is what separates the held and not-held rows.
    AddItemGroup(ItemGroupBytes(1, 0x300, "Weapons",
                                {{0x301, 10, "Sword", 1, 50, 1}, {0x302, 20, "Axe", 1, 50, 1}}));
    StoryWorld_GiveItem(&world, 0x301);
    // Written straight into FakeHero's map. Money 150 makes the money rows hold at exactly 150,
    // and level 7 makes the level-money row need 70. x 144 puts the hero 44 pixels right of the
    // character at (100, 100).
    SetHero(HeroField::Money, 150);
    SetHero(HeroField::Level, 7);
    SetHero(HeroField::LevelUID, kLevel);
    SetHero(HeroField::PosX, 144);
    SetHero(HeroField::PosY, 100);
    // 0x50 is set and 0x51 is clear. 0x52 is never added, so rows naming it judge a flag the world
    // does not have.
    AddFlag(0x50, 1);
    AddFlag(0x51, 0);
    FakeLevel* level = model.AddLevel(world, kLevel);
    // Each cell has only one of its two switch kinds on, object or wall, so each switch row can
    // only match one condition type.
    level->switches[{3, 4, 0}] = 1;
    level->switches[{5, 6, 1}] = 1;
    level->switches[{20, 4, 0}] = 1;  // outside the level: never consulted
    model.AddLevel(world, kOtherLevel);
    // UID 30 is the character the near rows name; no NPC has UID 31.
    M_NPC* npc = AddNpc(NpcBytes(30, "Mara", 0, 0, 0, 0));
    model.AddInstance(npc, level, 100, 100);
    // Defaults for the check context. The row loop rewrites mode, x and y but leaves levelUID at
    // kLevel, which is why the step and rectangle rows on kOtherLevel fail.
    world.check.mode = 0;
    world.check.x = 5;
    world.check.y = 8;
    world.check.levelUID = kLevel;
  }
};

// Packs a tile for switch and step conditions, x in the low 16 bits and y above: Cell(5, 8) is
// 0x00080005.
uint32_t Cell(uint32_t x, uint32_t y) { return x | y << 16; }
// Packs a rectangle one byte per coordinate, x1 lowest: Rect(5, 8, 12, 10) is 0x0A0C0805. The rows
// show that both corners count as inside.
uint32_t Rect(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
  return x1 | y1 << 8 | x2 << 16 | y2 << 24;
}

TEST(Conditions, EveryTypeAgainstTheWorld) {
  // One condition and the context it is judged in. A type with bit 0x80 set gives the opposite
  // result of its low type, as the paired negated rows show.
  struct Row {
    const char* what;
    uint8_t type, flag;
    uint32_t obj, value;
    uint32_t ctx_mode, ctx_x, ctx_y;
    int want;
  } rows[] = {
      {"item held", 1, 0, 0x301, 0, 0, 5, 8, 1},
      {"item not held", 1, 0, 0x302, 0, 0, 5, 8, 0},
      {"item not held, negated", 0x81, 0, 0x302, 0, 0, 5, 8, 1},
      {"money equal", 2, 0, 0, 150, 0, 5, 8, 1},
      {"money short", 2, 0, 0, 151, 0, 5, 8, 0},
      {"flag set", 3, 0, 0x50, 0, 0, 5, 8, 1},
      {"flag clear", 3, 0, 0x51, 0, 0, 5, 8, 0},
      {"unknown flag", 3, 0, 0x52, 0, 0, 5, 8, 0},
      {"unknown flag, negated", 0x83, 0, 0x52, 0, 0, 5, 8, 1},
      {"object switch on", 4, 0, kLevel, Cell(3, 4), 0, 5, 8, 1},
      {"object switch where only the wall is on", 4, 0, kLevel, Cell(5, 6), 0, 5, 8, 0},
      {"wall switch on", 5, 0, kLevel, Cell(5, 6), 0, 5, 8, 1},
      {"wall switch where only the object is on", 5, 0, kLevel, Cell(3, 4), 0, 5, 8, 0},
      {"switch of an unknown level", 4, 0, 0x999, Cell(3, 4), 0, 5, 8, 0},
      {"switch outside the level", 4, 0, kLevel, Cell(20, 4), 0, 5, 8, 0},
      {"step on the tile", 6, 0, kLevel, Cell(5, 8), 0, 5, 8, 1},
      {"step where the action key is required", 6, 1, kLevel, Cell(5, 8), 0, 5, 8, 0},
      {"action key on the tile", 6, 1, kLevel, Cell(5, 8), 1, 5, 8, 1},
      {"step on another level", 6, 0, kOtherLevel, Cell(5, 8), 0, 5, 8, 0},
      {"step on another tile", 6, 0, kLevel, Cell(5, 9), 0, 5, 8, 0},
      {"value 0", 7, 0, 0, 0, 0, 5, 8, 0},
      {"value 0, negated", 0x87, 0, 0, 0, 0, 5, 8, 1},
      {"value 5", 7, 0, 0, 5, 0, 5, 8, 1},
      {"hero level equal", 8, 0, 0, 7, 0, 5, 8, 1},
      {"hero level short", 8, 0, 0, 8, 0, 5, 8, 0},
      {"chance 100", 9, 0, 0, 100, 0, 5, 8, 1},
      {"chance 0", 9, 0, 0, 0, 0, 5, 8, 0},
      {"money for the level", 10, 0, 0, 0, 0, 5, 8, 1},
      {"rectangle, first corner", 11, 0, kLevel, Rect(5, 8, 12, 10), 0, 5, 8, 1},
      {"rectangle, second corner", 11, 0, kLevel, Rect(5, 8, 12, 10), 0, 12, 10, 1},
      {"rectangle, right of it", 11, 0, kLevel, Rect(5, 8, 12, 10), 0, 13, 9, 0},
      {"rectangle, above it", 11, 0, kLevel, Rect(5, 8, 12, 10), 0, 6, 7, 0},
      {"rectangle, wrong mode", 11, 1, kLevel, Rect(5, 8, 12, 10), 0, 5, 8, 0},
      {"rectangle, other level", 11, 0, kOtherLevel, Rect(5, 8, 12, 10), 0, 5, 8, 0},
      {"character near the hero", 12, 0, 0, 30, 0, 5, 8, 1},
      {"unknown character", 12, 0, 0, 31, 0, 5, 8, 0},
      {"type 0", 0, 0, 0, 1, 0, 5, 8, 0},
      {"type 13", 13, 0, 0, 1, 0, 5, 8, 0},
  };
  // One world serves every row, so no row may change it; only the context fields are rewritten
  // between rows.
  ConditionWorld w;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    w.world.check.mode = r.ctx_mode;
    w.world.check.x = r.ctx_x;
    w.world.check.y = r.ctx_y;
    // Fields go in the order type, flag, object UID, value, the same order the record bytes carry.
    M_CONDITION c{r.type, r.flag, r.obj, r.value};
    EXPECT_EQ(M_CONDITION_Evaluate(&c, &w.world), r.want);
  }
}

TEST(Conditions, MoneyForTheHeroLevelIsTenPerLevel) {
  ConditionWorld w;
  M_CONDITION c{10, 0, 0, 0};
  // Type 10 holds when money is at least ten times the hero level: against level 7, 70 holds and
  // 69 fails. In the last row ten times the level is 4294967300, just past 32 bits. Wrapped it
  // would be 4 and the row would hold, so the expected 0 requires the product to be computed
  // wider.
  struct { int64_t money, level; int want; } rows[] = {
      {69, 7, 0}, {70, 7, 1}, {0, 0, 1}, {4294967295, 429496730, 0}};
  for (auto& r : rows) {
    w.SetHero(HeroField::Money, r.money);
    w.SetHero(HeroField::Level, r.level);
    EXPECT_EQ(M_CONDITION_Evaluate(&c, &w.world), r.want) << r.money << " " << r.level;
  }
}

// The character must be on the hero's level and less than 45 whole pixels away as the
// fixed-point distance measures it.
TEST(Conditions, CharacterNearTheHero) {
  ConditionWorld w;
  M_CONDITION c{12, 0, 0, 30};
  // The character stays at (100, 100) on kLevel and only the hero moves. 44 pixels along either
  // axis holds, 46 fails, and being on kOtherLevel fails even at distance zero.
  struct { int32_t hero_x, hero_y; uint32_t hero_level; int want; } rows[] = {
      {144, 100, kLevel, 1},    // 44 to the right
      {100, 56, kLevel, 1},     // 44 above
      {146, 100, kLevel, 0},    // 46
      {100, 200, kLevel, 0},
      {100, 100, kOtherLevel, 0},  // the character is not on the hero's level
  };
  for (auto& r : rows) {
    w.SetHero(HeroField::PosX, r.hero_x);
    w.SetHero(HeroField::PosY, r.hero_y);
    w.SetHero(HeroField::LevelUID, r.hero_level);
    EXPECT_EQ(M_CONDITION_Evaluate(&c, &w.world), r.want) << r.hero_x << "," << r.hero_y;
  }
}

TEST(Conditions, ChanceDrawsFromTheStandardGeneratorOnEveryEvaluation) {
  ConditionWorld w;
  // Records twenty draws, then reseeds to the same value so the evaluations see the same sequence.
  // The check therefore requires exactly one plat::Rand per evaluation, taken as Rand() % 100 and
  // holding when it is below 50.
  plat::Srand(1234);
  std::vector<int32_t> draws;
  for (int i = 0; i < 20; ++i) draws.push_back(plat::Rand() % 100);
  plat::Srand(1234);
  M_CONDITION c{9, 0, 0, 50};
  for (int32_t d : draws) EXPECT_EQ(M_CONDITION_Evaluate(&c, &w.world), d < 50 ? 1 : 0);
}

TEST(Conditions, ExpressionHoldsWhenAllHoldAndStopsAtTheFirstThatDoesNot) {
  ConditionWorld w;
  // An expression with no conditions and a null expression both hold.
  M_EXPRESSION empty;
  EXPECT_EQ(M_EXPRESSION_Holds(&empty, &w.world), 1);
  EXPECT_EQ(M_EXPRESSION_Holds(nullptr, &w.world), 1);

  // Flag 0x50 is set, and 150 money meets 100 but not 1000.
  M_EXPRESSION both{{{3, 0, 0x50, 0}, {2, 0, 0, 100}}};
  EXPECT_EQ(M_EXPRESSION_Holds(&both, &w.world), 1);
  M_EXPRESSION second_fails{{{3, 0, 0x50, 0}, {2, 0, 0, 1000}}};
  EXPECT_EQ(M_EXPRESSION_Holds(&second_fails, &w.world), 0);

  // A chance after a condition that fails is never drawn.
  plat::Srand(99);
  // The first draw after seeding 99. Reading that same value after the expression is judged shows
  // the chance condition behind the failing value-0 condition drew nothing.
  int32_t first = plat::Rand();
  plat::Srand(99);
  M_EXPRESSION failing_then_chance{{{7, 0, 0, 0}, {9, 0, 0, 50}}};
  EXPECT_EQ(M_EXPRESSION_Holds(&failing_then_chance, &w.world), 0);
  EXPECT_EQ(plat::Rand(), first);
}

TEST(Conditions, LevelReferencesOfConditionsAndActions) {
  // A type with the 0x80 bit refers like its low type, so 0x84 counts as 4.
  M_EXPRESSION expr{{{0x84, 0, kLevel, 0}}};
  EXPECT_EQ(M_EXPRESSION_RefersToLevel(&expr, kLevel), 1);  // negation bit masked
  // Switch, wall switch, step and rectangle conditions carry the level in the object UID.
  for (uint8_t type : {4, 5, 6, 11}) {
    M_EXPRESSION e{{{type, 0, kLevel, 0}}};
    EXPECT_EQ(M_EXPRESSION_RefersToLevel(&e, kLevel), 1) << int(type);
    EXPECT_EQ(M_EXPRESSION_RefersToLevel(&e, kOtherLevel), 0) << int(type);
  }
  // These types never refer, even with kLevel in both the object and the value.
  for (uint8_t type : {1, 3, 7, 12}) {
    M_EXPRESSION e{{{type, 0, kLevel, kLevel}}};
    EXPECT_EQ(M_EXPRESSION_RefersToLevel(&e, kLevel), 0) << int(type);
  }

  // Which parameter carries the level, by action code: 770, 1283 and 1285 use the second; 1026,
  // 1281 and 1284 use the first; 1282 uses the first or its expression; 769 uses only its
  // expression. 1027 and 257 refer through neither.
  struct Row { uint16_t code; uint32_t p1, p2; bool expr_refers; int want; } rows[] = {
      {769, kLevel, kLevel, false, 0}, {769, 0, 0, true, 1},
      {770, kLevel, 0, false, 0}, {770, 0, kLevel, false, 1},
      {1026, kLevel, 0, false, 1}, {1026, 0, kLevel, false, 0},
      {1281, kLevel, 0, false, 1},
      {1282, kLevel, 0, false, 1}, {1282, 0, 0, true, 1}, {1282, 0, kLevel, false, 0},
      {1283, 0, kLevel, false, 1}, {1283, kLevel, 0, false, 0},
      {1284, kLevel, 0, false, 1},
      {1285, 0, kLevel, false, 1}, {1285, kLevel, 0, false, 0},
      {1027, kLevel, kLevel, false, 0}, {257, kLevel, kLevel, false, 0},
  };
  for (const Row& r : rows) {
    M_ACTION a;
    a.sActionType = r.code;
    a.nParam1 = r.p1;
    a.nParam2 = r.p2;
    // Set on every row, yet the rows expecting 0 still give 0, so none of these codes takes a
    // level from the third parameter.
    a.nParam3 = kLevel;
    // Only these two codes carry an expression. The condition added refers through a wall switch
    // on kLevel.
    if (r.code == 769 || r.code == 1282) {
      a.pExpr = std::make_unique<M_EXPRESSION>();
      if (r.expr_refers) a.pExpr->lConditions.push_back({5, 0, kLevel, 0});
    }
    EXPECT_EQ(M_ACTION_RefersToLevel(&a, kLevel), r.want) << r.code;
  }
}

// --- triggers ---------------------------------------------------------------------------

struct TriggerWorld : ConditionWorld {
  // The first level added, kLevel.
  FakeLevel* level() { return model.levels[0].get(); }
  // Trigger passes look up the current level's triggerIndex, so kLevel is made current.
  TriggerWorld() { StoryWorld_SetCurrentLevel(&world, kLevel); }
  // Action codes in the order the host queued them.
  std::vector<uint16_t> QueuedCodes() {
    std::vector<uint16_t> codes;
    for (const M_ACTION& a : host.queue) codes.push_back(a.sActionType);
    return codes;
  }
};

// Action 259 with the amount as its first parameter; the tests show that running it adds the
// amount to money.
Act Gold(uint32_t n) { return Nums(259, {n, 0, 0}); }

TEST(Triggers, TriggersOfAPassQueueInIndexOrderWithTheirActionsByOrder) {
  TriggerWorld w;
  w.AddTrigger(1, 0, {}, {{5, Gold(1)}, {1, Gold(2)}});
  w.AddTrigger(2, 0, {{6, 0, kLevel, Cell(5, 8)}}, {{0, Gold(3)}});
  w.AddTrigger(3, 0, {{7, 0, 0, 0}}, {{0, Gold(4)}});  // never holds
  w.AddTrigger(4, 0, {}, {{0, Gold(5)}});              // not in the level's list
  // The pass visits world.triggers[1], then [0], then [2]. triggers[3] exists but is not in the
  // list, so it is never judged. Expected queue: 3 from trigger 2, whose step condition matches
  // (5, 8); then 2 and 1 from trigger 1, since Order 1 runs before Order 5; nothing from trigger
  // 3.
  w.level()->triggerIndex = {1, 0, 2};
  EXPECT_EQ(StoryWorld_FireLevelTriggers(&w.world, &w.host), 1);
  std::vector<uint32_t> amounts;
  for (const M_ACTION& a : w.host.queue) amounts.push_back(a.nParam1);
  EXPECT_EQ(amounts, (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_EQ(w.world.triggers[0]->bFired, 1);
  EXPECT_EQ(w.world.triggers[1]->bFired, 1);
  EXPECT_EQ(w.world.triggers[2]->bFired, 0);
  EXPECT_EQ(w.world.triggers[3]->bFired, 0);
}

TEST(Triggers, OnceOnlyTriggerFiresOnceAndRecurringOneOnEveryCheck) {
  TriggerWorld w;
  w.AddTrigger(1, 0, {}, {{0, Gold(1)}});
  // recurs 0 fires once and recurs 1 on every check, so three checks queue 1 and 2, then 2 twice
  // more.
  w.AddTrigger(2, 1, {}, {{0, Gold(2)}});
  w.level()->triggerIndex = {0, 1};
  EXPECT_EQ(StoryWorld_CheckTriggers(&w.world, &w.host), 1);
  EXPECT_EQ(StoryWorld_CheckTriggers(&w.world, &w.host), 1);
  EXPECT_EQ(StoryWorld_CheckTriggers(&w.world, &w.host), 1);
  std::vector<uint32_t> amounts;
  for (const M_ACTION& a : w.host.queue) amounts.push_back(a.nParam1);
  EXPECT_EQ(amounts, (std::vector<uint32_t>{1, 2, 2, 2}));

  // A once-only trigger with conditions that fail stays ready.
  TriggerWorld v;
  // Depends on flag 0x51, which starts clear.
  MS_TRIGGER* t = v.AddTrigger(1, 0, {{3, 0, 0x51, 0}}, {{0, Gold(1)}});
  v.level()->triggerIndex = {0};
  EXPECT_EQ(StoryWorld_CheckTriggers(&v.world, &v.host), 0);
  EXPECT_EQ(t->bFired, 0);
  // Setting the flag directly on its record lets the next check pass without any action running.
  StoryWorld_FindFlagByUid(&v.world, 0x51)->nValue = 1;
  EXPECT_EQ(StoryWorld_CheckTriggers(&v.world, &v.host), 1);
  EXPECT_EQ(t->bFired, 1);
  EXPECT_EQ(StoryWorld_CheckTriggers(&v.world, &v.host), 0);
}

// Both triggers wait for flag 0x51 to be clear; the first one's action sets it. Both are
// decided before that action runs, so both fire in the same pass; once the queue has run,
// neither fires again.
TEST(Triggers, EveryTriggerIsDecidedBeforeAnyActionRuns) {
  TriggerWorld w;
  // 770 with parameters {0x51, 1}; once it runs, 0x51 reads 1.
  Act set_flag = Nums(770, {0x51, 1, 0});
  w.AddTrigger(1, 1, {{0x83, 0, 0x51, 0}}, {{0, set_flag}});
  w.AddTrigger(2, 1, {{0x83, 0, 0x51, 0}}, {{0, Gold(7)}});
  w.level()->triggerIndex = {0, 1};
  EXPECT_EQ(StoryWorld_FireLevelTriggers(&w.world, &w.host), 1);
  EXPECT_EQ(w.QueuedCodes(), (std::vector<uint16_t>{770, 259}));
  // Runs the queued copies as the game would after the pass: money becomes 150 + 7 = 157.
  for (const M_ACTION& a : w.host.queue) ExecuteAction(&w.host, &w.world, &a);
  EXPECT_EQ(StoryWorld_FindFlagByUid(&w.world, 0x51)->nValue, 1u);
  EXPECT_EQ(w.HeroGet(HeroField::Money), 157);
  w.host.queue.clear();
  // With 0x51 now set, both negated flag conditions fail, so even the recurring triggers stay
  // quiet.
  EXPECT_EQ(StoryWorld_FireLevelTriggers(&w.world, &w.host), 0);
  EXPECT_TRUE(w.host.queue.empty());
}

// The queue holds copies: the actions still run as they were after the triggers that
// queued them are gone (a level change deletes them).
TEST(Triggers, QueuedActionsOutliveTheirTriggers) {
  TriggerWorld w;
  // 769 with parameters {0x51, 0} and an expression on flag 0x50, which is set.
  Act judge = WithExpr(769, {0x51, 0}, {{3, 0, 0x50, 0}});
  w.AddTrigger(1, 0, {}, {{0, judge}, {1, Gold(5)}});
  w.level()->triggerIndex = {0};
  ASSERT_EQ(StoryWorld_FireLevelTriggers(&w.world, &w.host), 1);
  // Frees every trigger while the queue still holds the copies, each owning its own expression.
  StoryWorld_DeleteAllTriggers(&w.world);
  ASSERT_TRUE(w.world.triggers.empty());
  for (const M_ACTION& a : w.host.queue) ExecuteAction(&w.host, &w.world, &a);
  EXPECT_EQ(StoryWorld_FindFlagByUid(&w.world, 0x51)->nValue, 1u);
  // 150 + 5 from the second queued action.
  EXPECT_EQ(w.HeroGet(HeroField::Money), 155);
}

TEST(Triggers, NothingFiresWithoutAScreenALevelOrAValidIndex) {
  TriggerWorld w;
  MS_TRIGGER* t = w.AddTrigger(1, 0, {}, {{0, Gold(1)}});
  w.level()->triggerIndex = {0};
  // With a null host the pass returns 0 and leaves the trigger unmarked.
  EXPECT_EQ(StoryWorld_FireLevelTriggers(&w.world, nullptr), 0);
  EXPECT_EQ(t->bFired, 0);  // still ready for the next check

  // -1 and 7 lie outside the one-trigger list and are skipped; only index 0 queues.
  w.level()->triggerIndex = {-1, 7, 0};
  EXPECT_EQ(StoryWorld_FireLevelTriggers(&w.world, &w.host), 1);
  EXPECT_EQ(w.host.queue.size(), 1u);

  TriggerWorld v;
  v.AddTrigger(1, 1, {}, {{0, Gold(1)}});
  v.level()->triggerIndex = {0};
  StoryWorld_SetCurrentLevel(&v.world, 0x999);  // no such level
  // No level is found, so nothing is judged, even for a recurring trigger.
  EXPECT_EQ(StoryWorld_FireLevelTriggers(&v.world, &v.host), 0);
}

}  // namespace

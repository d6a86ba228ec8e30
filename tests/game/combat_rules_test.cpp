// The arithmetic of fights: hit points, blows, heals, plans, bar positions and rewards.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "game/combat_rules.h"

namespace {

// Hands out the numbers of a list in turn (then zeros).
struct Script {
  std::vector<int32_t> numbers;
  size_t next = 0;
  // Draw is a plain function taking a context pointer, so it fits CombatRandom's pair of function
  // and pointer; self must be the Script that Random() handed out, and once the list runs out
  // every further draw returns 0.
  static int32_t Draw(void* self) {
    auto* s = static_cast<Script*>(self);
    return s->next < s->numbers.size() ? s->numbers[s->next++] : 0;
  }
  // The CombatRandom keeps `this`, so the Script must outlive every draw made through it; in Plans
  // each case's Script lives across the whole CombatRules_Plan call.
  CombatRandom Random() { return CombatRandom{&Script::Draw, this}; }
};

// The critical value is 90 in every case: gauges of 100 and 90 carry the factor 1.5 and 89 does
// not, so a gauge equal to the critical value already counts as critical.
TEST(CombatRules, HeroBlows) {
  struct Case {
    int32_t level;
    float gauge;
    int32_t weapon, critical;
    float expected;
  } cases[] = {
      {1, 100.0f, 5, 90, 37.5f},  // ((1 x 0.125) x 0 + 20 + 5) x 1.5
      {1, 89.0f, 5, 90, 0.125f * 0.0f + 89.0f * 0.2f + 5.0f},
      {4, 50.0f, 0, 90, 4.0f * 0.125f * 2.0f + 50.0f * 0.2f},
      {5, 90.0f, 3, 90, static_cast<float>(static_cast<double>(5.0f * 0.125f * 2.0f + 90.0f * 0.2f + 3.0f) * 1.5)},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(CombatRules_HeroDamage(c.level, c.gauge, c.weapon, c.critical), c.expected)
        << "level " << c.level << " gauge " << c.gauge;
  // Exact equality next to EXPECT_FLOAT_EQ pins that this case comes out at exactly 37.5.
  EXPECT_EQ(CombatRules_HeroDamage(1, 100.0f, 5, 90), 37.5f);
}

TEST(CombatRules, EnemyBlows) {
  // Level 4, gauge 80, armour 3: (4 x 0.33333334) x 2 + (16 - 3), then x 1.5.
  const float plain = 4.0f * 0.33333334f * 2.0f + (74.0f * 0.2f - 3.0f);
  // Exact equality at gauge 74 pins the unscaled sum; at gauge 80 the result is 23.5, which is the
  // unscaled 15.666667 checked below times 1.5.
  EXPECT_EQ(CombatRules_EnemyDamage(4, 74.0f, 3), plain);
  EXPECT_FLOAT_EQ(CombatRules_EnemyDamage(4, 80.0f, 3), 23.5f);
  EXPECT_NEAR(static_cast<double>(4.0f * 0.33333334f * 2.0f + (80.0f * 0.2f - 3.0f)), 15.666667, 1e-5);
  // Armour above the blow: no damage, never healing.
  EXPECT_EQ(CombatRules_EnemyDamage(1, 10.0f, 50), 0.0f);
  // A NaN gauge gives 0 rather than NaN.
  EXPECT_EQ(CombatRules_EnemyDamage(1, std::numeric_limits<float>::quiet_NaN(), 0), 0.0f);
}

TEST(CombatRules, GaugesAfterBlows) {
  // Both gauges are cut by the blow and stop at 0: 10 - 60 x 0.33333334 would be negative, so it
  // returns 0.
  EXPECT_EQ(CombatRules_EnemyGaugeAfterHit(50.0f, 60.0f), 50.0f - 60.0f * 0.33333334f);
  EXPECT_EQ(CombatRules_EnemyGaugeAfterHit(10.0f, 60.0f), 0.0f);
  EXPECT_EQ(CombatRules_HeroGaugeAfterHit(50.0f, 80.0f), 30.0f);
  EXPECT_EQ(CombatRules_HeroGaugeAfterHit(10.0f, 80.0f), 0.0f);
}

TEST(CombatRules, EnemyHitPointsAndType) {
  // Level 1 returns the base unchanged, and a sum past INT32_MAX saturates instead of wrapping.
  EXPECT_EQ(CombatRules_EnemyHp(12, 3), 14);
  EXPECT_EQ(CombatRules_EnemyHp(12, 1), 12);
  EXPECT_EQ(CombatRules_EnemyHp(10, 6), 10 + 3 * 5);
  EXPECT_EQ(CombatRules_EnemyHp(INT32_MAX, 1000), INT32_MAX);
  // 0 and every value above 8, even 0xFFFFFFFF, are pulled into 1..8: 0 becomes 1 and the others
  // become 8.
  struct { uint32_t value; int32_t type; } types[] = {{0, 1}, {0xFFFFFFFFu, 1}, {1, 1}, {5, 5}, {8, 8}, {9, 8}, {400, 8}};
  for (auto t : types) EXPECT_EQ(CombatRules_FightingType(t.value), t.type) << t.value;
}

TEST(CombatRules, GaugeFillsInFloatSteps) {
  float g = 0;
  int32_t steps = 0;
  // Counts the steps needed to reach 45, then repeats that many float additions of 0.2f, so the
  // fill must add kGaugeRate with no rounding of its own.
  while (g < 45.0f) {
    g = CombatRules_FillGauge(g, kGaugeRate);
    ++steps;
  }
  float same = 0;
  for (int32_t i = 0; i < steps; ++i) same = same + 0.2f;
  EXPECT_EQ(g, same);
  // The gauge stops at 100: 99.9 + 0.21 would pass it.
  EXPECT_EQ(CombatRules_FillGauge(99.9f, 0.21f), 100.0f);
  EXPECT_EQ(CombatRules_FillGauge(0.0f, kBossGaugeRate), 0.21f);
}

TEST(CombatRules, ContainerAmounts) {
  // Refill: what is missing, at most the charge.
  EXPECT_EQ(CombatRules_RefillAmount(50, 30.0f, 40.0f), 10);
  EXPECT_EQ(CombatRules_RefillAmount(4, 30.0f, 40.0f), 4);
  EXPECT_EQ(CombatRules_RefillAmount(50, 40.0f, 40.0f), 0);
  EXPECT_EQ(CombatRules_RefillAmount(50, 45.0f, 40.0f), 0);
  // Heal: also bounded by max x 1% x min(gauge, critical).
  EXPECT_EQ(CombatRules_HealAmount(100, 10.0f, 100.0f, 30.0f, 90), 30);
  EXPECT_EQ(CombatRules_HealAmount(100, 10.0f, 100.0f, 100.0f, 60), 60);
  EXPECT_EQ(CombatRules_HealAmount(100, 80.0f, 100.0f, 100.0f, 90), 20);
  EXPECT_EQ(CombatRules_HealAmount(7, 10.0f, 100.0f, 100.0f, 90), 7);
  // Low: charge at most 10 x (Usage / 100).
  EXPECT_TRUE(CombatRules_ContainerLow(20, 250));
  EXPECT_FALSE(CombatRules_ContainerLow(21, 250));
  EXPECT_TRUE(CombatRules_ContainerLow(0, 99));
  EXPECT_FALSE(CombatRules_ContainerLow(1, 99));
}

TEST(CombatRules, Plans) {
  struct Case {
    const char* what;
    int32_t type, count_before;
    float g, e;
    std::vector<int32_t> draws;
    int32_t threshold, kind;
    bool replan;
  } cases[] = {
      {"type 1, odd plan", 1, 0, 0, 0, {7}, 27, PLAN_ATTACK, false},
      {"type 1, even plan", 1, 1, 0, 0, {13}, 48, PLAN_ATTACK, false},
      {"type 2, even plan", 2, 1, 0, 0, {4}, 74, PLAN_ATTACK, false},
      {"type 3, third plan", 3, 2, 0, 0, {9}, 54, PLAN_ATTACK, false},
      {"type 3, second plan", 3, 1, 0, 0, {9}, 29, PLAN_ATTACK, false},
      {"type 4, sixth plan", 4, 5, 0, 0, {0}, 70, PLAN_ATTACK, false},
      // Duel rule: the enemy ahead attacks at e + 10 unless base + r is above that.
      {"type 5, ahead, low base", 5, 1, 10.0f, 40.0f, {2}, 50, PLAN_ATTACK, false},
      {"type 5, ahead, base above", 5, 1, 10.0f, 20.0f, {8, 3}, 48, PLAN_ATTACK, false},
      {"type 6, close behind", 6, 1, 40.0f, 20.0f, {1, 5}, 75, PLAN_ATTACK, false},
      // Far behind: a feint at max(25, e + 10), and a plan again after the hero's blow.
      {"type 7, far behind", 7, 2, 60.0f, 5.0f, {}, 25, PLAN_FEINT, true},
      {"type 8, far behind", 8, 2, 90.0f, 30.0f, {}, 40, PLAN_FEINT, true},
      {"type 8, not a third plan", 8, 0, 90.0f, 30.0f, {6}, 26, PLAN_ATTACK, false},
  };
  for (const Case& c : cases) {
    Script s{c.draws};
    CombatPlan plan;
    plan.count = c.count_before;
    // replan starts true so every case shows whether the plan clears it; only the feint plans keep
    // it.
    plan.replan = true;
    CombatRules_Plan(&plan, c.type, c.g, c.e, s.Random());
    EXPECT_EQ(plan.count, c.count_before + 1) << c.what;
    EXPECT_EQ(plan.threshold, c.threshold) << c.what;
    EXPECT_EQ(plan.kind, c.kind) << c.what;
    EXPECT_EQ(plan.replan, c.replan) << c.what;
    // The plan must draw exactly the listed numbers, and none for a feint.
    EXPECT_EQ(s.next, c.draws.size()) << c.what << ": draws used";
  }
}

TEST(CombatRules, Positions) {
  // base - height x 0.01 x gauge - offset, truncated: 180 - 0 - 3 = 177 and 180 - 80 - 3 = 97.
  EXPECT_EQ(CombatRules_MarkerY(180, 80, 0.0f, 3), 177);
  EXPECT_EQ(CombatRules_MarkerY(180, 80, 100.0f, 3), 97);
  EXPECT_EQ(CombatRules_MarkerY(180, 80, 50.5f, 3), static_cast<int32_t>(180.0f - 80.0f * 0.01f * 50.5f - 3.0f));
  EXPECT_EQ(CombatRules_HpBarY(40, 5, 20.0f, 20.0f), 40);
  // Half the hit points moves the bar 2.5 down from 40, truncated to 42; none moves it the full 5
  // to 45.
  EXPECT_EQ(CombatRules_HpBarY(40, 5, 10.0f, 20.0f), 42);
  EXPECT_EQ(CombatRules_HpBarY(40, 5, 0.0f, 20.0f), 45);
  // No positive maximum: the bar shows empty instead of dividing by zero.
  EXPECT_EQ(CombatRules_HpBarY(40, 5, 10.0f, 0.0f), 45);
  EXPECT_EQ(CombatRules_HpBarY(40, 5, 10.0f, -3.0f), 45);
  // Unlike MarkerY this takes the height plus 1 and no offset.
  EXPECT_EQ(CombatRules_MinimalMarkY(180, 80, 50), static_cast<int32_t>(180.0f - 81.0f * 0.01f * 50.0f));
  EXPECT_EQ(CombatRules_ThresholdMarkY(180, 90), 108);
  EXPECT_EQ(CombatRules_ThresholdMarkY(180, 75), 120);
}

TEST(CombatRules, RewardsAndLevels) {
  struct { int32_t m, l, exp, gold; } rewards[] = {
      {2, 5, 11, 5}, {1, 1, 25, 6}, {3, 1, 45, 11}, {1, 2, 25, 6}, {1, 3, 12, 5}, {10, 1, 115, 28},
  };
  for (auto r : rewards) {
    const CombatReward got = CombatRules_Reward(r.m, r.l);
    EXPECT_EQ(got.experience, r.exp) << r.m << " vs " << r.l;
    EXPECT_EQ(got.gold, r.gold) << r.m << " vs " << r.l;
  }
  EXPECT_EQ(CombatRules_NextLevelExperience(1), 175);
  EXPECT_EQ(CombatRules_NextLevelExperience(2), 420);
  EXPECT_EQ(CombatRules_NextLevelExperience(3), 735);
  // Level 0 gives 0, and INT32_MAX saturates rather than overflowing.
  EXPECT_EQ(CombatRules_NextLevelExperience(0), 0);
  EXPECT_EQ(CombatRules_NextLevelExperience(INT32_MAX), INT32_MAX);
  // Adds ((L + 1) / 2) x L in integers: L = 4 gives 2 x 4 = 8, L = 5 gives 3 x 5 = 15.
  EXPECT_EQ(CombatRules_LevelUpHealth(20, 1), 21);
  EXPECT_EQ(CombatRules_LevelUpHealth(20, 4), 28);
  EXPECT_EQ(CombatRules_LevelUpHealth(20, 5), 35);
}

TEST(CombatRules, ConversionsNeverOverflow) {
  // Truncates toward zero (-2.9 gives -2); NaN gives 0 and the infinities saturate at the int32
  // limits.
  EXPECT_EQ(Combat_ToInt(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(Combat_ToInt(std::numeric_limits<float>::infinity()), INT32_MAX);
  EXPECT_EQ(Combat_ToInt(-std::numeric_limits<float>::infinity()), INT32_MIN);
  EXPECT_EQ(Combat_ToInt(-2.9f), -2);
  EXPECT_EQ(Combat_ToInt(14.99f), 14);
  EXPECT_EQ(Combat_AddClamped(INT32_MAX - 1, 5), INT32_MAX);
}

}  // namespace

/*
 * Free functions that take every input as an argument and return a result; the only state kept
 * between calls is the CombatPlan the caller owns. Integer sums go through 64-bit values and are
 * clamped to the int32 range. Floats become ints only through Combat_ToInt. Randomness comes only
 * through CombatRandom, which CombatRules_Plan and DuelRule use.
 */
#include "game/combat_rules.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/clock.h"

namespace {

int32_t ClampToInt(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

int32_t CombatRandom::Next() const { return fn != nullptr ? fn(user) : plat::Rand(); }

int32_t CombatRandom::Digit() const {
  // In C++ the remainder of a negative draw is negative, so the sign is flipped: -17 % 10 = -7
  // gives 7.
  const int32_t r = Next() % 10;
  return r < 0 ? -r : r;
}

int32_t Combat_ToInt(double v) {
  if (std::isnan(v)) return 0;
  // The bounds are tested before the cast because converting a double outside the int range is
  // undefined behaviour.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t Combat_ToInt(float v) { return Combat_ToInt(static_cast<double>(v)); }

int32_t Combat_AddClamped(int32_t a, int64_t b) { return ClampToInt(int64_t{a} + b); }

int32_t CombatRules_EnemyHp(int32_t hp, int32_t level) {
  // level / 2 truncates first: hp 40 at level 5 gives 40 + 2 * 4 = 48.
  return ClampToInt(int64_t{hp} + int64_t{level / 2} * (int64_t{level} - 1));
}

int32_t CombatRules_FightingType(uint32_t record_value) {
  // The unsigned value is read as signed, so values above INT32_MAX turn negative and clamp to 1,
  // as 0 does; 9 and above give 8.
  const int64_t t = static_cast<int32_t>(record_value);
  return static_cast<int32_t>(std::clamp<int64_t>(t, 1, 8));
}

float CombatRules_FillGauge(float gauge, float rate) {
  const float g = gauge + rate;
  return g > kGaugeFull ? kGaugeFull : g;
}

float CombatRules_HeroDamage(int32_t level, float gauge, int32_t weapon, int32_t critical) {
  float damage = static_cast<float>(level) * 0.125f * static_cast<float>(level / 2) + gauge * 0.2f +
                 static_cast<float>(weapon);
  // Level 4, gauge 80, weapon 3, critical 75: 4 * 0.125 * 2 + 16 + 3 = 20, which becomes 30
  // because the gauge reaches the critical threshold.
  if (gauge >= static_cast<float>(critical)) damage = static_cast<float>(static_cast<double>(damage) * 1.5);
  return damage;
}

float CombatRules_EnemyDamage(int32_t level, float gauge, int32_t armour) {
  float damage = static_cast<float>(level) * 0.33333334f * static_cast<float>(level / 2) +
                 (gauge * 0.2f - static_cast<float>(armour));
  if (gauge >= static_cast<float>(kEnemyCriticalThreshold))
    damage = static_cast<float>(static_cast<double>(damage) * 1.5);
  // NaN compares false: a broken value counts as no damage too.
  if (!(damage >= 0.0f)) damage = 0.0f;
  return damage;
}

float CombatRules_EnemyGaugeAfterHit(float enemy_gauge, float hero_gauge) {
  const float e = enemy_gauge - hero_gauge * 0.33333334f;
  return e > 0.0f ? e : 0.0f;
}

float CombatRules_HeroGaugeAfterHit(float hero_gauge, float enemy_gauge) {
  const float g = hero_gauge - enemy_gauge * 0.25f;
  return g > 0.0f ? g : 0.0f;
}

int32_t CombatRules_RefillAmount(uint32_t charge, float hp, float max) {
  const int64_t missing = int64_t{Combat_ToInt(max)} - Combat_ToInt(hp);
  // A full or overfull hp makes missing zero or negative, so the result is 0.
  const int64_t a = std::min<int64_t>(charge, missing);
  return a > 0 ? static_cast<int32_t>(a) : 0;
}

int32_t CombatRules_HealAmount(uint32_t charge, float hp, float max, float gauge, int32_t critical) {
  const float bound = std::min(gauge, static_cast<float>(critical));
  const int64_t missing = int64_t{Combat_ToInt(max)} - Combat_ToInt(hp);
  // The gauge, capped at the critical threshold, is a percentage of max: max 200, gauge 40,
  // critical 75 gives 80.
  const int64_t by_gauge = Combat_ToInt(max * 0.01f * bound);
  const int64_t a = std::min<int64_t>(charge, std::min(missing, by_gauge));
  return a > 0 ? static_cast<int32_t>(a) : 0;
}

bool CombatRules_ContainerLow(uint32_t charge, uint32_t usage) {
  // usage / 100 truncates before the multiply. Usage 250 gives a limit of 20, so a charge of 20 is
  // low and 21 is not.
  return uint64_t{charge} <= uint64_t{10} * (usage / 100);
}

namespace {

void DuelRule(CombatPlan* plan, int32_t base, float g, float e, const CombatRandom& random) {
  const int32_t gap = Combat_ToInt(g - e);
  const int64_t distance = gap < 0 ? -int64_t{gap} : int64_t{gap};
  // Attack when the enemy gauge is at least the hero's or within 25 of it. The distance is 64-bit
  // because negating INT32_MIN would overflow.
  if (e >= g || distance <= 25) {
    float t = e + 10.0f;
    const int32_t first = base + random.Digit();
    // If the first draw lands above e + 10, it is replaced by a second draw, which is used
    // whatever its value. Otherwise the threshold stays at e + 10.
    if (static_cast<float>(first) > e + 10.0f) t = static_cast<float>(base + random.Digit());
    plan->threshold = Combat_ToInt(t);
    plan->kind = PLAN_ATTACK;
  } else {
    // The hero is well ahead: feint at e + 10 but never below 25, and plan again after the hero's
    // next blow.
    plan->threshold = Combat_ToInt(std::max(25.0f, e + 10.0f));
    plan->kind = PLAN_FEINT;
    plan->replan = true;
  }
}

}  // namespace

void CombatRules_Plan(CombatPlan* plan, int32_t type, float g, float e, const CombatRandom& random) {
  // count wraps to 1 instead of overflowing. Count 6 is both even and a third; count 3 is only a
  // third.
  plan->count = plan->count == INT32_MAX ? 1 : plan->count + 1;
  plan->replan = false;
  const int32_t n = plan->count;
  const bool even = n % 2 == 0, third = n % 3 == 0;
  plan->kind = PLAN_ATTACK;
  switch (type) {
    case 1: if (even) { plan->threshold = 45 + random.Digit(); return; } break;
    case 2: if (even) { plan->threshold = 70 + random.Digit(); return; } break;
    case 3: if (third) { plan->threshold = 45 + random.Digit(); return; } break;
    case 4: if (third) { plan->threshold = 70 + random.Digit(); return; } break;
    case 5: if (even) { DuelRule(plan, 45, g, e, random); return; } break;
    case 6: if (even) { DuelRule(plan, 70, g, e, random); return; } break;
    case 7: if (third) { DuelRule(plan, 45, g, e, random); return; } break;
    case 8: if (third) { DuelRule(plan, 70, g, e, random); return; } break;
    default: break;
  }
  // Turns that match no rule, and any type outside 1..8, get a low threshold of 20..29.
  plan->threshold = 20 + random.Digit();
}

int32_t CombatRules_MarkerY(int32_t base_y, int32_t gauge_height, float gauge, int32_t half_frame) {
  return Combat_ToInt(static_cast<float>(base_y) - static_cast<float>(gauge_height) * 0.01f * gauge -
                      static_cast<float>(half_frame));
}

int32_t CombatRules_HpBarY(int32_t base_y, int32_t half_height, float hp, float max) {
  const float bottom = static_cast<float>(int64_t{base_y} + half_height);
  if (!(max > 0.0f)) return Combat_ToInt(bottom);
  return Combat_ToInt(bottom - static_cast<float>(half_height) / max * hp);
}

int32_t CombatRules_MinimalMarkY(int32_t base_y, int32_t gauge_height, int32_t threshold) {
  return Combat_ToInt(static_cast<float>(base_y) -
                      static_cast<float>(int64_t{gauge_height} + 1) * 0.01f * static_cast<float>(threshold));
}

int32_t CombatRules_ThresholdMarkY(int32_t y, int32_t threshold) {
  return Combat_ToInt(static_cast<float>(y) - static_cast<float>(threshold) * 0.8f);
}

CombatReward CombatRules_Reward(int32_t monster_level, int32_t hero_level) {
  int64_t x = int64_t{10} * monster_level + 15;
  // A higher hero divides the reward by the level gap: monster 3 and hero 5 give 45 / 2 = 22
  // experience and 5 gold.
  if (hero_level > monster_level) x /= int64_t{hero_level} - monster_level;
  CombatReward r;
  r.experience = ClampToInt(x);
  r.gold = ClampToInt(std::max<int64_t>(5, x / 4));
  return r;
}

int32_t CombatRules_NextLevelExperience(int32_t level) {
  if (level <= 0) return 0;
  if (level > 10000) return INT32_MAX;  // far past the int range already
  const int64_t l = level;
  // This is the closed form of the header's sum: level 2 gives 35 * 2 * 3 + 210 = 420, which is
  // 175 + 245.
  return ClampToInt(35 * l * (l + 1) + 105 * l);
}

int32_t CombatRules_LevelUpHealth(int32_t health, int32_t level) {
  return ClampToInt(int64_t{health} + (int64_t{level} + 1) / 2 * level);
}

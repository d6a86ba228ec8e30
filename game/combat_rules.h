// The arithmetic of a fight, kept apart from the state that shows it: hit points, damage,
// healing, the enemy's plans, the gauge and bar positions, experience, gold and levels.
// Gauges, hit points and damage are single-precision floats and every sum is written in
// the order the game has always computed it; the build keeps each product rounded on its
// own (no fused multiply-add), so the results are the same on every machine.
#pragma once

#include <cstdint>

// Draws one number 0 .. RAND_MAX-like (only `% 10` of it is used).
using CombatRandomFn = int32_t (*)(void* user);

struct CombatRandom {
  CombatRandomFn fn = nullptr;  // null: the process-wide generator (plat::Rand)
  void* user = nullptr;
  int32_t Next() const;
  // A fresh draw % 10, always 0..9.
  int32_t Digit() const;
};

// Truncating float-to-int conversion that never meets undefined behaviour: NaN gives 0 and
// values beyond the int range stop at its ends.
int32_t Combat_ToInt(float v);
int32_t Combat_ToInt(double v);

constexpr int32_t kEnemyCriticalThreshold = 75;
constexpr float kGaugeRate = 0.2f;
constexpr float kBossGaugeRate = 0.21f;
constexpr float kGaugeFull = 100.0f;

// The monster's hit points at the start of a fight: hp + (level / 2) * (level - 1).
int32_t CombatRules_EnemyHp(int32_t hp, int32_t level);
// The fighting type of a record, 1..8.
int32_t CombatRules_FightingType(uint32_t record_value);
// One step of a gauge: + rate, at most 100.
float CombatRules_FillGauge(float gauge, float rate);

// The hero's blow: level L, gauge g, weapon damage W; a gauge at or over `critical`
// multiplies the damage by 1.5.
float CombatRules_HeroDamage(int32_t level, float gauge, int32_t weapon, int32_t critical);
// The enemy's blow: level M, gauge e, the hero's armour A; never negative.
float CombatRules_EnemyDamage(int32_t level, float gauge, int32_t armour);
// The enemy gauge after the hero's blow with gauge g, and the hero gauge after the
// enemy's blow with gauge e.
float CombatRules_EnemyGaugeAfterHit(float enemy_gauge, float hero_gauge);
float CombatRules_HeroGaugeAfterHit(float hero_gauge, float enemy_gauge);

// What the health container gives back: at Enter and at the end of a fight (refill) and
// for the HEAL move (heal, bounded by the gauge and the hero's critical threshold).
// Never negative, never more than the charge.
int32_t CombatRules_RefillAmount(uint32_t charge, float hp, float max);
int32_t CombatRules_HealAmount(uint32_t charge, float hp, float max, float gauge, int32_t critical);
// "Low": the charge is at most 10 x (Usage / 100).
bool CombatRules_ContainerLow(uint32_t charge, uint32_t usage);

// The plan of the enemy: how far its gauge must fill and what it then does.
enum : int32_t { PLAN_ATTACK = 1, PLAN_FEINT = 2 };
struct CombatPlan {
  int32_t count = 0;      // plans made in this fight
  int32_t threshold = 0;  // the gauge at which the enemy acts
  int32_t kind = PLAN_ATTACK;
  bool replan = false;    // plan again after the hero's next blow
};
// Makes the next plan for the fighting type (1..8) with the hero gauge g and the enemy
// gauge e.
void CombatRules_Plan(CombatPlan* plan, int32_t fighting_type, float hero_gauge, float enemy_gauge,
                      const CombatRandom& random);

// Screen positions.
int32_t CombatRules_MarkerY(int32_t base_y, int32_t gauge_height, float gauge, int32_t half_frame);
// An HP bar with no positive maximum shows empty.
int32_t CombatRules_HpBarY(int32_t base_y, int32_t half_height, float hp, float max);
int32_t CombatRules_MinimalMarkY(int32_t base_y, int32_t gauge_height, int32_t threshold);
int32_t CombatRules_ThresholdMarkY(int32_t y, int32_t threshold);

// The reward for a monster of level M won by a hero of level L.
struct CombatReward {
  int32_t experience = 0;
  int32_t gold = 0;
};
CombatReward CombatRules_Reward(int32_t monster_level, int32_t hero_level);
// The experience at which a hero of level L rises: the sum over k = 1..L of (70k + 105).
int32_t CombatRules_NextLevelExperience(int32_t level);
// The maximum health after rising from level L: health + ((L + 1) / 2) * L.
int32_t CombatRules_LevelUpHealth(int32_t health, int32_t level);
// a + b, stopping at the int range.
int32_t Combat_AddClamped(int32_t a, int64_t b);

// The state "Combat2": the duel of the hero and one monster. Each side's gauge fills by
// itself; the player spends the hero's on a blow, a feint or a heal, or flees, and the
// enemy spends its own by a plan its fighting type chooses. Blows and heals are shown by
// the combat action player and take effect when their illustration has ended. The state
// is entered with the monster to fight and ends in "Walking" (3) or, after the hero's
// death, in "EndOfGame".
//
// The class is declared here so tests can watch a fight; the game creates it through
// CreateCombatState.
#pragma once

#include <cstdint>
#include <string>

#include "core/ini.h"
#include "game/combat_rules.h"
#include "game/game_state.h"
#include "game/weather.h"

struct InventoryEntry;
struct MapMonster;
struct ShadeLayer;
struct Sprite;
struct SpriteLayer;
struct UiPageSet;

enum : int32_t {
  Z_COMBAT_BACKGROUND = 1000,
  Z_COMBAT_FIGHT = 1001,
  Z_COMBAT_PAGE = 1002,
  Z_COMBAT_HP = 1003,
  Z_COMBAT_WEATHER_SHADE = 2000,
  Z_COMBAT_WEATHER = 2001,
};

enum CombatPhase : int32_t {
  COMBAT_DUEL = 1,
  COMBAT_ENEMY_DEFEATED = 2,
  COMBAT_HERO_DEFEATED = 3,
  COMBAT_REWARD = 5,
  COMBAT_FLEE = 6,
  COMBAT_END = 7,
};

enum : int32_t { HERO_MOVE_NONE = 0, HERO_MOVE_ATTACK = 1, HERO_MOVE_FEINT = 2, HERO_MOVE_HEAL = 3 };
enum : int32_t { ENEMY_MOVE_NONE = 0, ENEMY_MOVE_ATTACK = 1, ENEMY_MOVE_FEINT = 2 };

// A combat sprite's animation that is still running after this many update steps is
// stopped (a looping one would otherwise hold the fight, which waits for it), with a log
// line.
constexpr int32_t kCombatAnimationLimit = 1500;

// Name length limit of the fighters' names.
constexpr size_t kCombatNameMax = 143;

struct CombatMarker {
  Sprite* sprite = nullptr;
  int32_t base_y = 0;
  int32_t height = 0;  // gauge height in pixels, or half the frame height of an HP bar
};

class CombatState : public GameState {
 public:
  CombatState();
  ~CombatState() override;

  void Enter(intptr_t monster) override;
  void Leave() override;
  void Update() override;
  void OnPointer(int32_t kind, int32_t x, int32_t y) override;
  void OnKey(int32_t kind, int32_t game_key, int32_t virtual_key) override;

  // Where the enemy's plans draw their numbers (tests set their own).
  CombatRandom random;

  // --- the fight, for watching ----------------------------------------------------------
  int32_t phase = 0;
  int32_t next_phase = 0;
  int32_t wait = 0;
  bool paused = false;
  bool flee_requested = false;
  bool hero_died = false;
  bool enemy_defeated = false;
  int32_t hero_move = HERO_MOVE_NONE;
  int32_t enemy_move = ENEMY_MOVE_NONE;
  bool enemy_acting = false;
  bool feint_available = false;
  bool heal_available = false;
  int32_t attack_state = 0;

  float hero_hp = 0, hero_max = 0, hero_gauge = 0, hero_rate = 0;
  int32_t minimal_hit = 0, critical_hit = 0, weapon_damage = 0, armour = 0;
  std::string hero_name;
  Sprite* hero_sprite = nullptr;

  float enemy_hp = 0, enemy_max = 0, enemy_gauge = 0, enemy_rate = 0;
  int32_t fighting_type = 1;
  CombatPlan plan;
  std::string enemy_name;
  Sprite* enemy_sprite = nullptr;
  MapMonster* monster = nullptr;

  InventoryEntry* container = nullptr;
  bool container_was_low = true;
  bool action_started = false;
  int32_t last_action = 0, enemy_action = 0;

  bool blink_down = false, blink_up = false;
  int32_t blinks = 0;
  int32_t help_hold = 0;
  int32_t help_step = 0;
  int32_t hero_animation_steps = 0, enemy_animation_steps = 0;

  SpriteLayer* background_layer = nullptr;
  SpriteLayer* fight_layer = nullptr;
  SpriteLayer* page_layer = nullptr;
  SpriteLayer* hp_layer = nullptr;
  UiPageSet* pages = nullptr;
  WeatherLayers weather;
  ShadeLayer* weather_shade = nullptr;
  SpriteLayer* weather_layer = nullptr;
  int32_t map_weather = 0;

  Sprite* background = nullptr;
  CombatMarker enemy_hp_bar, hero_hp_bar, enemy_marker, hero_marker;
  Sprite* hero_critical_mark = nullptr;
  Sprite* hero_minimal_mark = nullptr;
  Sprite* enemy_critical_mark = nullptr;
  CombatMarker enemy_minimal_mark;
  Sprite* help = nullptr;
  int32_t pause_x = 0, pause_y = 0, pause_w = 0, pause_h = 0;

  IniFile characters;
  std::string section;

  // True while an illustration of this fight is still playing.
  bool ActionRunning() const;

 private:
  void ResetFields();
  void DuelStep();
  void UpdateButtons();
  void HeroAttack();
  void HeroFeint();
  void HeroHeal();
  void RequestFlee();
  void ResolveHeroMove();
  void EnemyDecide();
  void ResolveEnemyMove();
  void PlanEnemy();
  void UpdateDisplays();
  void Reward();
  void End();
  void TogglePause();
  void ShowPage(const char16_t* name);
  void SetControlState(const char16_t* name, int32_t state);
  void SetText(const char16_t* name, const std::string& text);
  void Play(const char16_t* sound);
  void PlaceMarker(CombatMarker* m, float gauge);
  void PlaceHpBar(CombatMarker* m, float hp, float max);
  void RefillFromContainer();
  void RemoveMonster();
  void Teardown();
  bool HelpOn() const;
  bool InMove() const { return hero_move != HERO_MOVE_NONE || enemy_move != ENEMY_MOVE_NONE; }
};

// The state "Combat2" (see game/combat_state.h).
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/mem.h"
#include "frame/screen.h"
#include "frame/shell.h"
#include "game/action_player.h"
#include "game/combat_state.h"
#include "game/game_screen.h"
#include "game/state_util.h"
#include "game/states.h"
#include "gfx/layer.h"
#include "gfx/scene.h"
#include "gfx/shade.h"
#include "gfx/spritedef.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "sound/sound_manager.h"
#include "story/script_records.h"
#include "story/story_records.h"
#include "story/story_world.h"
#include "ui/controls.h"
#include "ui/pageset.h"
#include "world/actors.h"
#include "world/hero.h"
#include "world/region.h"

namespace {

// Each byte becomes one char16_t of the same value; a null text reads as empty.
std::u16string Widen(const char* s) {
  std::u16string w;
  for (const char* p = s != nullptr ? s : ""; *p != 0; ++p) w.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return w;
}

// Keeps only the low byte of each unit, so the text can be checked with ActionPlayer_IsSafeName.
std::string Narrow(const char16_t* s) {
  std::string n;
  for (const char16_t* p = s != nullptr ? s : u""; *p != 0; ++p) n.push_back(static_cast<char>(*p & 0xFF));
  return n;
}

// Combat names longer than kCombatNameMax are cut to that length before they reach the page texts.
std::string Cut(std::string s) {
  if (s.size() > kCombatNameMax) s.resize(kCombatNameMax);
  return s;
}

// Values of "combat/combat_layout.ini", section "COMBAT" (0 when absent). Each is a
// position or size in pixels: one far beyond any screen shows nothing different, so
// values are bounded to +-2^20 and the sums made with them (offsets, half heights, bar
// fill) cannot overflow.
constexpr int32_t kLayoutLimit = 1 << 20;
// `position` picks the value within the key's line. For "EnemyPos", 0 is the x value and 1 the y
// value. A value of 5000000 comes back as 1048576.
struct Layout {
  IniFile ini;
  int32_t Get(const char* key, int32_t position) {
    return std::clamp(IniFile_GetInt(&ini, 0, key, "COMBAT", 0, static_cast<uint32_t>(position)), -kLayoutLimit,
                      kLayoutLimit);
  }
};

// An animation index of -1 means that no animation is playing.
bool HasAnimation(const Sprite* s) { return s != nullptr && s->animation >= 0; }

void PlayAnimation(Sprite* s, const char* name) {
  if (s != nullptr) Sprite_PlayAnimation(s, name);
}

// One animation step of a combat sprite; one that runs too long is stopped.
void TickAnimation(Sprite* s, int32_t* steps, const char* who) {
  if (!HasAnimation(s)) {
    *steps = 0;
    return;
  }
  Sprite_AnimationTick(s);
  if (!HasAnimation(s)) {
    *steps = 0;
  } else if (++*steps > kCombatAnimationLimit) {
    Report(std::string("The ") + who + "'s combat animation " + std::to_string(s->animation) + " still ran after " +
           std::to_string(kCombatAnimationLimit) + " steps: stopped");
    s->animation = -1;
    s->queued = -1;
    *steps = 0;
  }
}

// kKeepPos keeps x and y, so only the depth changes. The attacker gets 1000 and the target 500,
// which draws the attacker on top.
void SetZ(Sprite* s, int32_t z) {
  if (s != nullptr) Sprite_SetPos(s, kKeepPos, kKeepPos, z);
}

}  // namespace

// The characters ini is set up once here, so Enter can clear it and load it again for each fight.
CombatState::CombatState() { IniFile_Init(&characters); }

CombatState::~CombatState() { Teardown(); }

// Resets the per-fight values to their starting values. Layers and the page set are not freed
// here; Teardown does that, and Enter calls it first. container_was_low starts true, so a fight
// without a container never sets a container warning in End.
void CombatState::ResetFields() {
  phase = COMBAT_DUEL;
  next_phase = 0;
  wait = 0;
  paused = flee_requested = hero_died = enemy_defeated = false;
  hero_move = HERO_MOVE_NONE;
  enemy_move = ENEMY_MOVE_NONE;
  enemy_acting = feint_available = heal_available = false;
  attack_state = 0;
  hero_hp = hero_max = hero_gauge = hero_rate = 0;
  minimal_hit = critical_hit = weapon_damage = armour = 0;
  hero_name.clear();
  hero_sprite = nullptr;
  enemy_hp = enemy_max = enemy_gauge = enemy_rate = 0;
  fighting_type = 1;
  plan = CombatPlan{};
  enemy_name.clear();
  enemy_sprite = nullptr;
  monster = nullptr;
  container = nullptr;
  container_was_low = true;
  action_started = false;
  last_action = enemy_action = 0;
  blink_down = blink_up = false;
  blinks = 0;
  help_hold = help_step = 0;
  hero_animation_steps = enemy_animation_steps = 0;
  background = nullptr;
  enemy_hp_bar = hero_hp_bar = enemy_marker = hero_marker = enemy_minimal_mark = CombatMarker{};
  hero_critical_mark = hero_minimal_mark = enemy_critical_mark = help = nullptr;
  pause_x = pause_y = pause_w = pause_h = 0;
  map_weather = 0;
  section.clear();
}

// With help on, the threshold marks and the next-move indicator stay visible; with help off they
// are hidden, and the indicator only flashes when the enemy moves.
bool CombatState::HelpOn() const { return world != nullptr && world->CombatHelp != 0; }

// The order matters: Teardown removes whatever an earlier fight left before ResetFields drops the
// pointers to it, and only then is the new fight built.
void CombatState::Enter(intptr_t param) {
  GameState_Enter(this);
  Teardown();
  ResetFields();
  // Every fight draws its numbers from the generator seeded at its start.
  plat::Srand(plat::GetTickCount());
  // The parameter carries the MapMonster that is fought.
  monster = reinterpret_cast<MapMonster*>(param);
  if (game == nullptr || game->scene == nullptr || hero == nullptr || world == nullptr || monster == nullptr ||
      monster->monster == nullptr) {
    Report("A fight was started without a monster, a hero or a game scene: back to walking");
    monster = nullptr;
    // Phase 0 marks a state that never started, so Leave, Update, OnKey and OnPointer all return
    // at once.
    phase = 0;
    if (game != nullptr) GameScreen_SwitchState(game, "Walking", 3);
    return;
  }
  M_MONSTER* record = monster->monster;
  Scene* scene = game->scene;

  // 1
  if (GetFreeMemoryMB() < 2) GameScreen_UnloadAllMapBlocks(game);
  GameScreen_UnloadLevelSprites(game);
  game->map_hidden = 1;
  if (game->ground_layer != nullptr) Layer_SetVisible(game->ground_layer, 0);
  if (game->object_layer != nullptr) Layer_SetVisible(game->object_layer, 0);
  // 2, 3
  if (record->pCombatMusic != nullptr && *record->pCombatMusic != 0)
    GameScreen_PlayMusic(game, record->pCombatMusic, static_cast<int32_t>(record->nCombatMusicPattern));
  if (hero->nExp == 1) hero->nExp = 0;

  // 4
  Layout layout;
  IniFile_Init(&layout.ini);
  // A missing layout file does not stop the fight: Layout::Get then returns 0 for every position.
  if (!IniFile_Load(&layout.ini, u"combat/combat_layout.ini"))
    Report("\"combat/combat_layout.ini\" could not be read: every combat position is 0");
  page_layer = new SpriteLayer();
  Scene_AddLayer(scene, page_layer, Z_COMBAT_PAGE);
  pages = new UiPageSet();
  UiPageSet_Init(pages, page_layer, u"combat/combat.def");
  fight_layer = new SpriteLayer();
  Scene_AddLayer(scene, fight_layer, Z_COMBAT_FIGHT);
  background_layer = new SpriteLayer();
  Scene_AddLayer(scene, background_layer, Z_COMBAT_BACKGROUND);
  if (MS_MAPLEVEL* level = GameScreen_CurrentLevel(game)) {
    const uint32_t index = level->CombatBgIdx;
    // An index outside the level's list is reported and the fight has no background picture.
    // Without a current level nothing is loaded.
    if (index < world->combatBg.size()) {
      const std::string& name = world->combatBg[index];
      // The name is checked before it is joined into a path under "combat\background\".
      if (ActionPlayer_IsSafeName(name))
        background = SpriteLayer_AddBitmap(background_layer, Widen(("combat\\background\\" + name + ".bmp").c_str()).c_str(), 0, 0, 0);
      else
        Report("The combat background name \"" + name + "\" is not a plain file name: no background");
    } else {
      Report("The level's combat background " + std::to_string(index) + " is not in the list of " +
             std::to_string(world->combatBg.size()) + ": no background");
    }
  }

  // 5 Enemy.
  const char* sprite_name = record->pCombatSpriteName != nullptr ? record->pCombatSpriteName : "";
  // The monster's nOffset moves the two fighters apart by the same amount: with EnemyPos x 400,
  // PlayerPos x 200 and offset 20, the enemy stands at 420 and the hero at 180.
  if (ActionPlayer_IsSafeName(sprite_name))
    enemy_sprite = SpriteLayer_AddSprite(fight_layer, Widen(sprite_name).c_str(), layout.Get("EnemyPos", 0) + record->nOffset,
                                         layout.Get("EnemyPos", 1), 1, 0, ALPHA_LAYER, 0);
  else
    Report(std::string("The monster's combat sprite \"") + sprite_name + "\" is not a plain file name: none shown");
  enemy_name = Cut(record->DispName != nullptr ? record->DispName : "");
  SetText(u"ENEMYNAME", enemy_name);
  // The enemy starts at full health, its maximum derived by the rules from the monster's health
  // and level.
  enemy_hp = enemy_max = static_cast<float>(CombatRules_EnemyHp(monster->nHth, monster->nLev));
  enemy_rate = kGaugeRate;
  fighting_type = CombatRules_FightingType(record->FightingType);

  // 6 Hero.
  IniFile_Clear(&characters);
  // Unlike the layout file, characters.ini is required: if it cannot be read, the fight ends with
  // a fatal file error.
  if (!IniFile_Load(&characters, u"characters.ini")) FatalFileError(u"characters.ini");
  // Character 2, for example, reads the section "CHARACTER_2".
  section = "CHARACTER_" + std::to_string(hero->character);
  // Without a BaseAnim key the sprite name "kamu" is used; "kamu" is also the name fallback.
  const char16_t* base_anim = IniFile_GetWString(&characters, u"kamu", "BaseAnim", section.c_str(), 0, 0);
  const std::string base_name = Narrow(base_anim);
  if (ActionPlayer_IsSafeName(base_name))
    hero_sprite = SpriteLayer_AddSprite(fight_layer, base_anim, layout.Get("PlayerPos", 0) - record->nOffset,
                                        layout.Get("PlayerPos", 1), 1, 0, 0, 0);
  else
    Report("The hero's combat sprite \"" + base_name + "\" is not a plain file name: none shown");
  // Both values are gauge levels. UpdateButtons allows a normal attack from MinimalHit upward and
  // a critical one from CriticalHit upward.
  minimal_hit = IniFile_GetInt(&characters, 0, "MinimalHit", section.c_str(), 0, 0);
  critical_hit = IniFile_GetInt(&characters, 0, "CriticalHit", section.c_str(), 0, 0);
  hero_name = Cut(IniFile_GetString(&characters, "kamu", "Name", section.c_str(), 0, 0));
  hero_hp = static_cast<float>(hero->nHth);
  hero_max = static_cast<float>(hero->nHthMax);
  hero_rate = kGaugeRate;

  // 7, 8, 9
  container = MapHero_FindHealthContainer(hero);
  // This runs before the first display, so the hero starts the fight topped up from the container
  // as far as its content allows.
  RefillFromContainer();
  weapon_damage = hero->weapon != nullptr && hero->weapon->item != nullptr ? hero->weapon->item->Effect : 0;
  armour = hero->armor != nullptr && hero->armor->item != nullptr ? hero->armor->item->Effect : 0;
  // For a boss both gauges fill at kBossGaugeRate instead of kGaugeRate.
  if (record->Boss != 0) hero_rate = enemy_rate = kBossGaugeRate;

  // 10
  SetText(u"PLAYERNAME", hero_name);

  // 11 Bars and gauge markers.
  hp_layer = new SpriteLayer();
  Scene_AddLayer(scene, hp_layer, Z_COMBAT_HP);
  auto bar = [&](CombatMarker* m, const char* key) {
    m->sprite = SpriteLayer_AddSprite(background_layer, u"combat\\hp_bg.spr", layout.Get(key, 0), layout.Get(key, 1), 0, 0, 0, 0);
    m->base_y = layout.Get(key, 1);
    // A bar's travel height is half its frame height; PlaceHpBar moves the bar vertically from
    // base_y according to the health share.
    m->height = m->sprite->frameHeight / 2;
  };
  bar(&enemy_hp_bar, "enemy_hp_bg");
  enemy_marker.sprite = SpriteLayer_AddSprite(hp_layer, u"combat\\left_mark.spr", 0, 0, 10, 0, 0, 0);
  // Subtracting half the frame height centres the marker on the layout's y. The hero's marker is
  // also right-aligned to the layout x by its frame width.
  Sprite_SetPos(enemy_marker.sprite, layout.Get("enemy_left_mark", 0),
                layout.Get("enemy_left_mark", 1) - enemy_marker.sprite->frameHeight / 2, 10);
  enemy_marker.base_y = layout.Get("enemy_left_mark", 1);
  // The third value of a mark key is the height the marker travels between an empty and a full
  // gauge.
  enemy_marker.height = layout.Get("enemy_left_mark", 2);
  bar(&hero_hp_bar, "player_hp_bg");
  hero_marker.sprite = SpriteLayer_AddSprite(hp_layer, u"combat\\right_mark.spr", 0, 0, 10, 0, 0, 0);
  Sprite_SetPos(hero_marker.sprite, layout.Get("player_right_mark", 0) - hero_marker.sprite->frameWidth,
                layout.Get("player_right_mark", 1) - hero_marker.sprite->frameHeight / 2, 10);
  hero_marker.base_y = layout.Get("player_right_mark", 1);
  hero_marker.height = layout.Get("player_right_mark", 2);

  // 12 Threshold marks and the next-move indicator.
  hero_critical_mark = SpriteLayer_AddSprite(hp_layer, u"combat\\critical_mark.spr", layout.Get("critical_mark", 0),
                                             CombatRules_ThresholdMarkY(layout.Get("critical_mark", 1), critical_hit), 0, 0, 0, 0);
  hero_minimal_mark = SpriteLayer_AddSprite(hp_layer, u"combat\\minimal_mark.spr", layout.Get("min_mark", 0),
                                            CombatRules_ThresholdMarkY(layout.Get("min_mark", 1), minimal_hit), 0, 0, 0, 0);
  enemy_critical_mark = SpriteLayer_AddSprite(hp_layer, u"combat\\critical_mark.spr", layout.Get("EnemyCritMark", 0),
                                              CombatRules_ThresholdMarkY(layout.Get("EnemyCritMark", 1), kEnemyCriticalThreshold),
                                              0, 0, 0, 0);
  enemy_minimal_mark.base_y = layout.Get("EnemyMinMark", 1);
  // The enemy's minimal mark shares the enemy marker's travel height, so it lines up with the
  // gauge levels that marker shows.
  enemy_minimal_mark.height = enemy_marker.height;
  enemy_minimal_mark.sprite = SpriteLayer_AddSprite(hp_layer, u"combat\\minimal_mark.spr", layout.Get("EnemyMinMark", 0),
                                                    enemy_minimal_mark.base_y, 0, 0, 0, 0);
  help = SpriteLayer_AddSprite(hp_layer, u"combat\\nextattack.spr", layout.Get("NextEnemyActionHelp", 0),
                               layout.Get("NextEnemyActionHelp", 1), 0, 0, ALPHA_LAYER, 0);
  // With help off the marks are hidden and the indicator is fully transparent. EnemyDecide makes
  // it visible for each enemy move, and DuelStep fades it again.
  if (!HelpOn()) {
    for (Sprite* s : {hero_critical_mark, hero_minimal_mark, enemy_critical_mark, enemy_minimal_mark.sprite}) Sprite_Show(s, 0);
    Sprite_SetAlpha(help, 0);
  }

  // 13, 14
  UpdateDisplays();
  // The first plan is drawn only after the gauges are placed, and it positions the enemy's minimal
  // mark.
  PlanEnemy();

  // 15 Weather over the fight.
  const int32_t ex = layout.Get("EffectLayer", 0), ey = layout.Get("EffectLayer", 1);
  // A negative width or height from the layout becomes 0.
  const int32_t ew = std::max(0, layout.Get("EffectLayer", 2)), eh = std::max(0, layout.Get("EffectLayer", 3));
  weather_shade = new ShadeLayer();
  Scene_AddLayerAt(scene, weather_shade, ex, ey, ew, eh, Z_COMBAT_WEATHER_SHADE);
  ShadeLayer_SetTint(weather_shade, 1, 1, 1);
  weather_layer = new SpriteLayer();
  Scene_AddLayerAt(scene, weather_layer, ex, ey, ew, eh, Z_COMBAT_WEATHER);
  weather = WeatherLayers{};
  weather.tint = weather_shade;
  weather.layer = weather_layer;
  weather.style = WeatherStyle::Combat;
  // The map's weather kind is kept so that Leave can restore it after the map weather is cleared
  // below.
  map_weather = game->weather_kind;
  // The fight shows weather only when the player has weather switched on.
  const bool weather_on = world != nullptr && world->WeatherFx != 0;
  // With weather effects switched off, kind 0 is set.
  Weather_Set(&weather, weather_on ? static_cast<uint32_t>(map_weather) : 0u, 0, 0);
  GameScreen_ClearWeather(game);
  if (game->action_player != nullptr) ActionPlayer_DeleteEffectLayer(game->action_player);

  // 16, 17, 18
  UiPageSet_Refresh(pages);
  // The pause hit box comes from the control, or from the placed sprite when the control is a
  // bitmap that has one. OnPointer tests this box directly while the enemy moves, because it
  // passes nothing else to the page set then.
  if (UiControl* c = UiPageSet_FindControl(pages, u"PAUSE")) {
    pause_x = c->hit_left;
    pause_y = c->hit_top;
    pause_w = c->hit_width;
    pause_h = c->hit_height;
    if (auto* b = dynamic_cast<UiBitmap*>(c); b != nullptr && b->placed != nullptr) {
      pause_x = b->placed->x;
      pause_y = b->placed->y;
      pause_w = b->placed->frameWidth;
      pause_h = b->placed->frameHeight;
    }
  }
  // The value is true when there is no usable container or when the container is already low. End
  // warns only when the content became low or empty during this fight.
  container_was_low = container == nullptr || container->item == nullptr ||
                      CombatRules_ContainerLow(container->usage, container->item->Usage);
  // A monster that cannot be fled from shows the FLEE button in state 1; RequestFlee refuses as
  // well.
  if (record->CantFlee != 0) SetControlState(u"FLEE", 1);
  if (auto* b = dynamic_cast<UiBitmap*>(UiPageSet_FindControl(pages, u"NEXTATTACK"))) b->basephase = 0;
  UiPageSet_Refresh(pages);
  help_hold = 0;
}

// Nothing happens without a container, with an empty container, or when the hero is already at
// full health. The rules choose an amount that is taken from the container's usage, and the added
// health is capped at the maximum.
void CombatState::RefillFromContainer() {
  if (container == nullptr || container->usage == 0 || !(hero_hp < hero_max)) return;
  const int32_t a = CombatRules_RefillAmount(container->usage, hero_hp, hero_max);
  container->usage -= static_cast<uint32_t>(a);
  hero_hp = std::min(hero_max, hero_hp + static_cast<float>(a));
}

// Called from Enter, Leave and the destructor, so it must allow a second call: the page set is
// nulled once deleted. Running actions are removed first, and the weather is cleared before its
// two layers are deleted.
void CombatState::Teardown() {
  if (game != nullptr && game->action_player != nullptr) ActionPlayer_RemoveActions(game->action_player);
  if (pages != nullptr) {
    UiPageSet_Suspend(pages);
    delete pages;
    pages = nullptr;
  }
  DeleteLayer(page_layer);
  Weather_Clear(&weather);
  weather = WeatherLayers{};
  DeleteLayer(weather_layer);
  DeleteLayer(weather_shade);
  if (game != nullptr && game->action_player != nullptr) ActionPlayer_DeleteEffectLayer(game->action_player);
  DeleteLayer(fight_layer);
  DeleteLayer(background_layer);
  DeleteLayer(hp_layer);
  hero_sprite = enemy_sprite = background = nullptr;
  enemy_hp_bar = hero_hp_bar = enemy_marker = hero_marker = enemy_minimal_mark = CombatMarker{};
  hero_critical_mark = hero_minimal_mark = enemy_critical_mark = help = nullptr;
  container = nullptr;
}

void CombatState::Leave() {
  // This covers both a state that was never entered and an Enter that failed its checks.
  if (phase == 0) return;  // never started
  // The float health goes back to the hero as a whole number.
  if (hero != nullptr) hero->nHth = Combat_ToInt(hero_hp);
  Teardown();
  monster = nullptr;
  phase = 0;
  if (game == nullptr) return;
  GameScreen_SetWeather(game, static_cast<uint32_t>(map_weather));
  GameScreen_ReloadLevelSprites(game);
  game->map_hidden = 0;
  if (game->ground_layer != nullptr) Layer_SetVisible(game->ground_layer, 1);
  if (game->object_layer != nullptr) Layer_SetVisible(game->object_layer, 1);
  game->InvalidateMapLayers();
  GameScreen_PlayLevelMusic(game);
  // Unless the music is locked, the music order saved before the fight is resumed.
  if (!game->music_lock && g_soundManager != nullptr) SoundManager_SetMusicOrder(g_soundManager, game->music_resume_order);
}

// False until the first action has started. After that it is true while the enemy's action or the
// last started action is still in the player's list.
bool CombatState::ActionRunning() const {
  if (!action_started || game == nullptr || game->action_player == nullptr) return false;
  return ActionPlayer_FindActionIndex(game->action_player, enemy_action) >= 0 ||
         ActionPlayer_FindActionIndex(game->action_player, last_action) >= 0;
}

void CombatState::Update() {
  // A pause freezes everything below: weather, fades, animations, gauges and the wait.
  if (phase == 0 || paused) return;
  // 2
  Weather_Update(&weather, 0, 0);
  Weather_Scroll(&weather, 0, 0);
  if (game->action_player != nullptr) ActionPlayer_UpdateActions(game->action_player);
  // 3 The defeated enemy blinks three times and vanishes.
  if ((blink_down || blink_up) && enemy_sprite != nullptr) {
    if (blink_down) {
      if (enemy_sprite->alpha > 16) Sprite_SetAlpha(enemy_sprite, enemy_sprite->alpha - 1);
      else {
        blink_down = false;
        blink_up = true;
      }
    } else {
      if (enemy_sprite->alpha < 32) Sprite_SetAlpha(enemy_sprite, enemy_sprite->alpha + 1);
      else {
        ++blinks;
        blink_up = false;
        blink_down = true;
      }
    }
    if (blinks >= 3) {
      blink_down = blink_up = false;
      Sprite_SetAlpha(enemy_sprite, 0);
    }
  }
  // 4, 5
  if (game->top_fade_layer != nullptr && game->top_fade_layer->darkness > 0)
    ShadeLayer_StepDarkness(game->top_fade_layer, -2);
  TickAnimation(hero_sprite, &hero_animation_steps, "hero");
  TickAnimation(enemy_sprite, &enemy_animation_steps, "enemy");
  // 6
  if (wait != 0) {
    if (--wait == 0 && next_phase != 0) {
      phase = next_phase;
      next_phase = 0;
    }
    return;
  }
  switch (phase) {
    case COMBAT_DUEL:
      if (!flee_requested) DuelStep();
      else if (!ActionRunning()) phase = COMBAT_FLEE;
      break;
    case COMBAT_ENEMY_DEFEATED:
      ShowPage(u"COMBAT_END");
      // The page switch and this check repeat each update until the hero's animation ends. Once
      // the wait is set, the early return above stops the repeats.
      if (!HasAnimation(hero_sprite)) {
        next_phase = COMBAT_REWARD;
        wait = 30;
      }
      break;
    case COMBAT_HERO_DEFEATED:
      ShowPage(u"COMBAT_END");
      if (!ActionRunning()) {
        next_phase = COMBAT_END;
        wait = 100;
        PlayAnimation(hero_sprite, "Die");
      }
      break;
    case COMBAT_REWARD:
      // This runs once, because the wait set below makes the following updates return early.
      Reward();
      next_phase = COMBAT_END;
      wait = 250;
      break;
    case COMBAT_FLEE:
      Play(u"sfx\\flee.wav");
      if (hp_layer != nullptr) Layer_SetVisible(hp_layer, 0);
      ShowPage(u"COMBAT_FLEE");
      SetText(u"FLEETEXT", "You flee from battle!");
      UiPageSet_Refresh(pages);
      next_phase = COMBAT_END;
      wait = 200;
      break;
    case COMBAT_END: End(); break;
    default: break;
  }
}

// The whole step waits while an action is playing, so the gauges stop filling during attack
// effects.
void CombatState::DuelStep() {
  if (ActionRunning()) return;
  // 1
  if (!HelpOn() && help != nullptr && help->alpha > 0) {
    if (help_hold > 0) --help_hold;
    else if ((++help_step & 1) == 0) Sprite_SetAlpha(help, help->alpha - 1);
  }
  // 2
  if (hero_gauge < kGaugeFull && hero_move == HERO_MOVE_NONE) {
    hero_gauge = CombatRules_FillGauge(hero_gauge, hero_rate);
    PlaceMarker(&hero_marker, hero_gauge);
  }
  if (enemy_gauge < kGaugeFull && enemy_move == ENEMY_MOVE_NONE) {
    enemy_gauge = CombatRules_FillGauge(enemy_gauge, enemy_rate);
    PlaceMarker(&enemy_marker, enemy_gauge);
  }
  // 3, 4
  UpdateButtons();
  // Once the hero's animation has ended, the hero's move is resolved first. The enemy's move then
  // waits for a later update.
  if (!HasAnimation(hero_sprite) && hero_move != HERO_MOVE_NONE) {
    ResolveHeroMove();
    EnemyDecide();
    return;
  }
  if (!HasAnimation(enemy_sprite) && enemy_move != ENEMY_MOVE_NONE) ResolveEnemyMove();
  EnemyDecide();
}

// Changes nothing while the hero has a move waiting. With MinimalHit 30 and CriticalHit 70, a
// gauge of 50 gives attack state 1 and 75 gives state 2. Feint is offered above 25 and heal above
// 10, but heal only while the container holds something and the hero is below full health.
void CombatState::UpdateButtons() {
  if (hero_move != HERO_MOVE_NONE || pages == nullptr) return;
  bool changed = false;
  const float g = hero_gauge;
  int32_t attack = 0;
  if (g >= static_cast<float>(critical_hit)) attack = 2;
  else if (g >= static_cast<float>(minimal_hit)) attack = 1;
  if (attack != attack_state) {
    if (attack == 2) Play(u"sfx\\combat\\critical.wav");
    else if (attack == 1) Play(u"sfx\\combat\\attack.wav");
    attack_state = attack;
    SetControlState(u"ATTACK", attack);
    changed = true;
  }
  if (g > 25.0f) {
    if (!feint_available && !InMove()) {
      feint_available = true;
      SetControlState(u"FEINT", 1);
      Play(u"sfx\\combat\\feint.wav");
      changed = true;
    }
  } else if (feint_available) {
    feint_available = false;
    SetControlState(u"FEINT", 0);
    changed = true;
  }
  if (container != nullptr && container->usage > 0) {
    if (g > 10.0f) {
      if (!heal_available && !InMove() && hero_hp < hero_max) {
        heal_available = true;
        SetControlState(u"HEAL", 1);
        Play(u"sfx\\combat\\heal.wav");
        changed = true;
      }
    } else if (heal_available) {
      heal_available = false;
      SetControlState(u"HEAL", 0);
      changed = true;
    }
  } else if (heal_available) {
    heal_available = false;
    SetControlState(u"HEAL", 0);
    changed = true;
  }
  // The page set is redrawn only when a button changed.
  if (changed) UiPageSet_Refresh(pages);
}

void CombatState::HeroAttack() {
  // The gauge must reach MinimalHit. The damage is not applied here: ResolveHeroMove applies it
  // from the gauge as it stands at that time.
  if (InMove() || hero_gauge < static_cast<float>(minimal_hit)) return;
  SetZ(hero_sprite, 1000);
  SetZ(enemy_sprite, 500);
  // Below 45 the effect plays as small damage, otherwise as big damage.
  const int32_t mask = hero_gauge < 45.0f ? PLAY_SMALLDAMAGE : PLAY_BIGDAMAGE;
  const M_ITEM* weapon = hero->weapon != nullptr ? hero->weapon->item : nullptr;
  if (weapon != nullptr && weapon->pAnimationTxt != nullptr && *weapon->pAnimationTxt != 0 && game->action_player != nullptr) {
    int32_t x = 0, y = 0;
    if (enemy_sprite != nullptr) {
      // The effect is aimed at the enemy sprite's x and at its y minus its frame height, each
      // shifted by the monster's combat sprite offsets.
      x = enemy_sprite->x + monster->monster->nCombatSprX;
      y = enemy_sprite->y - enemy_sprite->frameHeight + monster->monster->nCombatSprY;
    }
    last_action = ActionPlayer_StartAction(game->action_player, weapon->pAnimationTxt, fight_layer, hero_sprite,
                                           enemy_sprite, mask, x, y);
    action_started = true;
  }
  // The move is set even without an animation text. It is then resolved as soon as the hero sprite
  // has no animation.
  hero_move = HERO_MOVE_ATTACK;
}

void CombatState::HeroFeint() {
  if (InMove() || !feint_available) return;
  hero_move = HERO_MOVE_FEINT;
  Play(u"sfx\\weapons\\feintmove.wav");
  SetControlState(u"FEINT", 2);
  UiPageSet_Refresh(pages);
}

// The container item's action runs from the enemy sprite to the hero sprite, the reverse of an
// attack.
void CombatState::HeroHeal() {
  if (InMove() || !heal_available || container == nullptr) return;
  if (hero_sprite != nullptr) Sprite_SetFrame(hero_sprite, 0);
  SetZ(hero_sprite, 1000);
  SetZ(enemy_sprite, 500);
  const int32_t mask = hero_gauge < 45.0f ? PLAY_SMALLDAMAGE : PLAY_BIGDAMAGE;
  const M_ITEM* item = container->item;
  if (item != nullptr && item->pAnimationTxt != nullptr && *item->pAnimationTxt != 0 && game->action_player != nullptr) {
    int32_t x = 0, y = 0;
    if (enemy_sprite != nullptr) {
      x = enemy_sprite->x + monster->monster->nCombatSprX;
      y = enemy_sprite->y - enemy_sprite->frameHeight + monster->monster->nCombatSprY;
    }
    last_action = ActionPlayer_StartAction(game->action_player, item->pAnimationTxt, fight_layer, enemy_sprite,
                                           hero_sprite, mask, x, y);
    action_started = true;
  }
  hero_move = HERO_MOVE_HEAL;
  SetControlState(u"HEAL", 2);
  UiPageSet_Refresh(pages);
}

void CombatState::RequestFlee() {
  if (monster->monster->CantFlee != 0) return;
  flee_requested = true;
}

void CombatState::ResolveHeroMove() {
  const float g = hero_gauge;
  switch (hero_move) {
    case HERO_MOVE_ATTACK: {
      // The value of `g` was read before any change. A health of 1 or less counts as defeat, so a
      // fraction below 1 ends the fight as well.
      enemy_hp -= CombatRules_HeroDamage(hero->nLev, g, weapon_damage, critical_hit);
      enemy_gauge = CombatRules_EnemyGaugeAfterHit(enemy_gauge, g);
      hero_gauge = 0;
      if (enemy_hp <= 1.0f) {
        enemy_hp = 0;
        enemy_defeated = true;
        phase = COMBAT_ENEMY_DEFEATED;
        blink_down = true;
        blink_up = false;
        blinks = 0;
      } else if (plan.replan) {
        PlanEnemy();
      }
      break;
    }
    case HERO_MOVE_FEINT:
      hero_gauge = enemy_gauge = 0;
      PlanEnemy();
      PlayAnimation(hero_sprite, "Feint");
      PlayAnimation(enemy_sprite, "Damage");
      break;
    case HERO_MOVE_HEAL:
      // Against a full hero the heal does nothing, and the gauge is kept.
      if (container != nullptr && hero_hp < hero_max) {
        const int32_t a = CombatRules_HealAmount(container->usage, hero_hp, hero_max, g, critical_hit);
        container->usage -= static_cast<uint32_t>(a);
        hero_hp = std::min(hero_max, hero_hp + static_cast<float>(a));
        hero_gauge = 0;
        heal_available = false;
        SetControlState(u"HEAL", 0);
      }
      break;
    default: break;
  }
  hero_move = HERO_MOVE_NONE;
  UpdateButtons();
  UpdateDisplays();
}

// The enemy acts once its gauge reaches the plan's threshold, or when enemy_acting is set. Its
// big-damage border is 50, against the hero's 45.
void CombatState::EnemyDecide() {
  if (InMove() || HasAnimation(hero_sprite) || phase != COMBAT_DUEL) return;
  if (!enemy_acting && enemy_gauge < static_cast<float>(plan.threshold)) return;
  enemy_acting = false;
  SetZ(enemy_sprite, 1000);
  SetZ(hero_sprite, 500);
  if (plan.kind == PLAN_ATTACK) {
    const int32_t mask = enemy_gauge < 50.0f ? PLAY_SMALLDAMAGE : PLAY_BIGDAMAGE;
    enemy_move = ENEMY_MOVE_ATTACK;
    const M_ITEM* item = nullptr;
    const Inventory& items = monster->inventory;
    // A monster with a single item uses that item whatever its group. Otherwise the first weapon
    // or wand is used for small damage and the second for big damage. When none matches, no action
    // plays, but the move still counts as an attack.
    if (items.size() == 1) {
      item = items[0]->item;
    } else {
      int32_t found = 0;
      for (const auto& e : items) {
        if (e->item == nullptr || (e->item->iGroupId != ITEM_GROUP_WEAPON && e->item->iGroupId != ITEM_GROUP_WAND)) continue;
        ++found;
        if ((mask == PLAY_SMALLDAMAGE && found == 1) || (mask == PLAY_BIGDAMAGE && found == 2)) {
          item = e->item;
          break;
        }
      }
    }
    if (item != nullptr && item->pAnimationTxt != nullptr && *item->pAnimationTxt != 0 && game->action_player != nullptr) {
      enemy_action = last_action = ActionPlayer_StartAction(game->action_player, item->pAnimationTxt, fight_layer,
                                                            enemy_sprite, hero_sprite, mask, -1, -1);
      action_started = true;
    }
    if (!HelpOn() && help != nullptr) {
      // Frame 0 shows an attack and frame 1 a feint; after a feint the indicator is held for 30
      // updates before it fades.
      Sprite_SetFrame(help, 0);
      Sprite_SetAlpha(help, 32);
    }
  } else {
    enemy_move = ENEMY_MOVE_FEINT;
    PlayAnimation(enemy_sprite, "Feint");
    Play(u"sfx\\weapons\\feintmove.wav");
    if (!HelpOn() && help != nullptr) {
      Sprite_SetFrame(help, 1);
      Sprite_SetAlpha(help, 32);
      help_hold = 30;
    }
  }
}

void CombatState::ResolveEnemyMove() {
  const float e = enemy_gauge;
  switch (enemy_move) {
    case ENEMY_MOVE_ATTACK:
      // The rules reduce the damage by the worn armour's effect. Every resolved enemy move draws a
      // new plan.
      hero_hp -= CombatRules_EnemyDamage(monster->nLev, e, armour);
      hero_gauge = CombatRules_HeroGaugeAfterHit(hero_gauge, e);
      enemy_gauge = 0;
      if (hero_hp <= 1.0f) {
        hero_hp = 0;
        hero_died = true;
        phase = COMBAT_HERO_DEFEATED;
      }
      PlanEnemy();
      break;
    case ENEMY_MOVE_FEINT:
      hero_gauge = enemy_gauge = 0;
      PlayAnimation(hero_sprite, "Damage");
      PlayAnimation(enemy_sprite, "Feint");
      PlanEnemy();
      break;
    default: break;
  }
  enemy_move = ENEMY_MOVE_NONE;
  UpdateButtons();
  UpdateDisplays();
}

// A threshold at or above the enemy's critical threshold hides the minimal mark. A lower threshold
// shows it only with help on; otherwise it keeps its current visibility.
void CombatState::PlanEnemy() {
  CombatRules_Plan(&plan, fighting_type, hero_gauge, enemy_gauge, random);
  if (Sprite* mark = enemy_minimal_mark.sprite) {
    if (plan.threshold >= kEnemyCriticalThreshold) Sprite_Show(mark, 0);
    else if (HelpOn()) Sprite_Show(mark, 1);
    Sprite_SetPos(mark, mark->x, CombatRules_MinimalMarkY(enemy_minimal_mark.base_y, enemy_minimal_mark.height, plan.threshold),
                  mark->z);
  }
  if (HelpOn()) {
    // The indicator frame and the NEXTATTACK state are plan.kind minus 1, the same numbering
    // EnemyDecide uses.
    if (help != nullptr) Sprite_SetFrame(help, plan.kind - 1);
    SetControlState(u"NEXTATTACK", plan.kind - 1);
    if (pages != nullptr) UiPageSet_Refresh(pages);
  }
}

// The marker keeps its x and depth; only its height follows the gauge.
void CombatState::PlaceMarker(CombatMarker* m, float gauge) {
  if (m->sprite == nullptr) return;
  Sprite_SetPos(m->sprite, m->sprite->x, CombatRules_MarkerY(m->base_y, m->height, gauge, m->sprite->frameHeight / 2),
                m->sprite->z);
}

void CombatState::PlaceHpBar(CombatMarker* m, float hp, float max) {
  if (m->sprite == nullptr) return;
  Sprite_SetPos(m->sprite, m->sprite->x, CombatRules_HpBarY(m->base_y, m->height, hp, max), m->sprite->z);
}

// Health texts show the whole-number value of the float health.
void CombatState::UpdateDisplays() {
  PlaceMarker(&hero_marker, hero_gauge);
  PlaceMarker(&enemy_marker, enemy_gauge);
  PlaceHpBar(&hero_hp_bar, hero_hp, hero_max);
  PlaceHpBar(&enemy_hp_bar, enemy_hp, enemy_max);
  SetText(u"PLAYERHP", std::to_string(Combat_ToInt(hero_hp)));
  SetText(u"ENEMYHP", std::to_string(Combat_ToInt(enemy_hp)));
  if (pages != nullptr) UiPageSet_Refresh(pages);
}

void CombatState::Reward() {
  if (hp_layer != nullptr) Layer_SetVisible(hp_layer, 0);
  Sprite_Show(enemy_hp_bar.sprite, 0);
  Sprite_Show(hero_hp_bar.sprite, 0);
  PlayAnimation(hero_sprite, "Win");
  const int32_t level = hero->nLev;
  // Experience is added with clamping. A level-up happens when the new total reaches the
  // next-level value of the old level, so one fight raises at most one level.
  const CombatReward r = CombatRules_Reward(monster->nLev, level);
  hero->nExp = Combat_AddClamped(hero->nExp, r.experience);
  MapHero_AddMoney(hero, static_cast<uint32_t>(r.gold));
  ShowPage(u"COMBAT_END");
  if (hero->nExp < CombatRules_NextLevelExperience(level)) {
    SetText(u"REWARD", "You receive " + std::to_string(r.gold) + " gold \nand get " + std::to_string(r.experience) +
                           " experience!");
    Play(u"sfx\\winbattle.wav");
  } else {
    const int32_t health = IniFile_GetInt(&characters, 0, "Health", section.c_str(), 0, 0);
    hero->nLev = Combat_AddClamped(level, 1);
    // The new maximum health comes from the character's Health value and the old level, and the
    // hero is fully healed.
    hero->nHthMax = CombatRules_LevelUpHealth(health, level);
    hero->nHth = hero->nHthMax;
    hero_max = hero_hp = static_cast<float>(hero->nHthMax);
    if (g_soundManager != nullptr) SoundManager_StopMusic(g_soundManager);
    Play(u"sfx\\levelup.wav");
    SetText(u"REWARD", "Your level is upgraded to " + std::to_string(hero->nLev));
  }
  if (pages != nullptr) UiPageSet_Refresh(pages);
}

// The member is nulled first. The monster leaves its level's list and, when the world owns it, its
// owning entry, which deletes it. A temporary monster the world does not own is deleted directly;
// any other monster stays alive.
void CombatState::RemoveMonster() {
  MapMonster* m = monster;
  monster = nullptr;
  if (m == nullptr) return;
  if (m->level != nullptr) {
    auto& list = m->level->monsters;
    list.erase(std::remove(list.begin(), list.end(), static_cast<WorldObject*>(m)), list.end());
  }
  auto& owned = world->monsterInstances;
  for (auto it = owned.begin(); it != owned.end(); ++it) {
    if (it->get() == m) {
      owned.erase(it);  // deletes it
      return;
    }
  }
  if (m->temporary) delete m;
}

void CombatState::End() {
  // 1
  if (!hero_died && !flee_requested) {
    for (const ActionListEntry& entry : monster->monster->lKillActions.items) {
      if (entry.action == nullptr || entry.action->sActionType == 257) continue;
      GameScreen_QueueAction(game, entry.action.get());
    }
  }
  // 2
  MapActor_Detach(monster);
  if (ActionPlayer* player = game->action_player) {
    // The two tracked actions are removed one by one before the rest are cleared.
    ActionPlayer_RemoveAction(player, ActionPlayer_FindActionIndex(player, enemy_action));
    ActionPlayer_RemoveAction(player, ActionPlayer_FindActionIndex(player, last_action));
    ActionPlayer_RemoveActions(player);
  }
  // 3
  RemoveMonster();
  // 4
  if (hero_died) {
    // The input lock is released before the switch to the ending.
    GameScreen_SetInputLock(game, 0);
    GameScreen_SwitchState(game, "EndOfGame", kEndingHeroDied);
    return;
  }
  // 5
  RefillFromContainer();
  if (!container_was_low && container != nullptr && container->item != nullptr) {
    if (container->usage == 0) hero->containerWarning = 2;
    else if (CombatRules_ContainerLow(container->usage, container->item->Usage)) hero->containerWarning = 1;
  }
  GameScreen_SwitchState(game, "Walking", 3);
}

// A pause also pauses the audio, and the PAUSE button shows state 1 while paused.
void CombatState::TogglePause() {
  paused = !paused;
  SetControlState(u"PAUSE", paused ? 1 : 0);
  if (pages != nullptr) UiPageSet_Refresh(pages);
  if (g_soundManager != nullptr) {
    if (paused) SoundManager_PauseAudio(g_soundManager);
    else SoundManager_ResumeAudio(g_soundManager);
  }
}

// Only key events of kind 1 count. During the reward or the flee message, any key sets the
// remaining wait to 30. Key 8 toggles the pause even while paused or during a move, keys 0 to 3
// and 6 attack, 9 flees, 10 feints and 11 heals.
void CombatState::OnKey(int32_t kind, int32_t game_key, int32_t) {
  if (kind != 1 || phase == 0) return;
  if (phase == COMBAT_REWARD || phase == COMBAT_FLEE) {
    wait = 30;
    return;
  }
  if (hero_died || enemy_defeated || flee_requested) return;
  if (paused && game_key != 8) return;
  if (game_key != 8 && (enemy_acting || InMove())) return;
  switch (game_key) {
    case 0: case 1: case 2: case 3: case 6: HeroAttack(); break;
    case 8: TogglePause(); break;
    case 9: RequestFlee(); break;
    case 10: HeroFeint(); break;
    case 11: HeroHeal(); break;
    default: break;
  }
}

void CombatState::OnPointer(int32_t kind, int32_t x, int32_t y) {
  if (phase == 0 || pages == nullptr) return;
  if (phase == COMBAT_REWARD || phase == COMBAT_FLEE) {
    if (kind == 4) wait = 30;
    return;
  }
  if (hero_died || enemy_defeated || flee_requested) return;
  // While the enemy moves, only a kind-4 tap strictly inside the pause box is taken.
  if (enemy_move != ENEMY_MOVE_NONE) {
    if (kind == 4 && x > pause_x && x < pause_x + pause_w && y > pause_y && y < pause_y + pause_h) TogglePause();
    return;
  }
  if (kind != 4 && kind != 5) return;
  // Page controls are hit-tested in coordinates relative to the page layer.
  const int32_t px = x - (page_layer != nullptr ? page_layer->x : 0);
  const int32_t py = y - (page_layer != nullptr ? page_layer->y : 0);
  std::u16string target;
  if (UiPageSet_HandleInput(pages, UI_EV_TAP, UiPointParam(px, py), &target) != UI_RES_ACTIVATED) return;
  if (target == u"*PAUSE") {
    // Pause reacts only to kind 4, while the moves also accept kind 5.
    if (kind == 4) TogglePause();
    return;
  }
  if (paused || hero_move != HERO_MOVE_NONE) return;
  if (target == u"*ATTACK") HeroAttack();
  else if (target == u"*FEINT") { if (feint_available) HeroFeint(); }
  else if (target == u"*HEAL") { if (heal_available) HeroHeal(); }
  else if (target == u"*FLEE") {
    // Fleeing by pointer also requires that at least one of the two fighters has no animation
    // playing.
    if (monster->monster->CantFlee == 0 && (!HasAnimation(hero_sprite) || !HasAnimation(enemy_sprite))) RequestFlee();
  }
}

void CombatState::ShowPage(const char16_t* name) {
  if (pages == nullptr) return;
  const int32_t index = UiPageSet_FindPage(pages, name);
  // An unknown page or the current page is left alone. Update calls this on every update of the
  // end phases, and this check keeps it from switching pages each time.
  if (index < 0 || index == pages->current) return;
  UiPageSet_GoToPage(pages, name);
  UiPageSet_Refresh(pages);
}

void CombatState::SetControlState(const char16_t* name, int32_t state) {
  if (pages == nullptr) return;
  // The buttons live on the first page; the others are looked for on the current one.
  UiControl* c = pages->pages.count > 0 ? UiPage_FindControl(pages->pages[0], name) : nullptr;
  if (c == nullptr) c = UiPageSet_FindControl(pages, name);
  if (auto* b = dynamic_cast<UiBitmap*>(c)) {
    // A bitmap bound to a variable gets the state written to that variable; otherwise its base
    // phase is set. Controls that are not bitmaps are ignored.
    if (b->phase_var != nullptr) *b->phase_var = state;
    else b->basephase = state;
  }
}

void CombatState::SetText(const char16_t* name, const std::string& text) {
  if (pages == nullptr) return;
  const std::u16string wide = Widen(text.c_str());
  // The text goes to every page that has a control of that name, not only the current page.
  for (UiPage* page : pages->pages)
    if (UiControl* c = UiPage_FindControl(page, name)) UiControl_SetText(c, wide);
}

void CombatState::Play(const char16_t* sound) {
  if (g_soundManager != nullptr) SoundManager_PlaySound(g_soundManager, sound, 255);
}

GameState* CreateCombatState(GameScreen*) { return new CombatState(); }

// The state "Walking": the hero explores the level under the keys, taps and pen steering;
// characters and monsters act; stepping on trigger tiles fires story triggers; the action
// button talks to characters or fires button triggers in front of the hero; touching a
// monster or a random encounter starts a fight; leaving the level through an edge exit
// changes the level behind a fade; queued script actions run. Scripted sequences play here
// too: a script sends the hero or a character walking and the next actions run when each
// walk is done.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/ini.h"
#include "frame/shell.h"
#include "frame/input.h"
#include "game/actor_handle.h"
#include "game/game_screen.h"
#include "game/states.h"
#include "game/talk_state.h"
#include "game/walk_state.h"
#include "game/world_adapter.h"
#include "gfx/scene.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "sound/sound_manager.h"
#include "story/actions.h"
#include "story/conditions.h"
#include "story/script_records.h"
#include "story/story_world.h"
#include "ui/pageset.h"
#include "world/actors.h"
#include "world/collision.h"
#include "world/hero.h"
#include "world/region.h"

namespace {

// kStep is the pixels moved per axis per step, kFar a walk target far enough to keep the hero
// walking until something stops it, and kMessageWaits the timer of a message that waits for input.
constexpr int32_t kButtonLayerZ = 2010;
constexpr int32_t kMessageLayerZ = 8654;
constexpr int32_t kMarkerZ = 20000;
constexpr int32_t kStep = 10;
constexpr int32_t kFar = 10000;
constexpr int32_t kMessageWaits = 9999;

// PEN_TO_ACTION walks toward a target chosen by the action button; while PEN_STEER lasts,
// walk_timer_ does not grow.
enum : int32_t { PEN_NONE = 0, PEN_TO_ACTION = 1, PEN_STEER = 2 };

// RunQueuedActions stops after running an action of one of these types and leaves the rest queued.
bool StopsTheQueue(uint16_t type) {
  return type == 517 || type == 519 || type == 1028 || type == 1029 || type == 1030;
}

void Facing(int32_t direction, int32_t* dx, int32_t* dy) {
  static const int32_t v[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  const int32_t d = std::clamp(direction / 10, 0, 3);
  *dx = v[d][0];
  *dy = v[d][1];
}

// Straight-line distance truncated to whole pixels: (0, 0) to (3, 4) is 5, and to (1, 1) is 1.
int32_t Distance(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  const double dx = static_cast<double>(ax) - bx, dy = static_cast<double>(ay) - by;
  return static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
}

// The sound manager may be absent (no sound device, tests).
int32_t MusicOrder() { return g_soundManager != nullptr ? SoundManager_GetMusicOrder(g_soundManager) : 0; }
void PlaySound(const char16_t* name, int32_t volume) {
  if (g_soundManager != nullptr) SoundManager_PlaySound(g_soundManager, name, volume);
}
void ClearSamples() {
  if (g_soundManager != nullptr) SoundManager_ClearSamples(g_soundManager);
}

bool MayStillFire(const MS_TRIGGER* t) { return t->bFired == 0 || t->bCanReoccure != 0; }

// Condition type 6 in the low seven bits, flag bit 0 set, bound to the given level.
bool IsButtonCell(const M_CONDITION& c, uint32_t level_uid) {
  return (c.bConditionType & 0x7F) == 6 && (c.bFlag & 1) != 0 && c.nObjUID == level_uid;
}

// The cell or one of its four neighbours.
bool NextToCell(uint32_t packed, int32_t tx, int32_t ty) {
  // x is in the low 16 bits, y in the high 16; cell (5, 7) matches (5, 7), (4, 7), (6, 7), (5, 6)
  // and (5, 8), but not the diagonal (6, 8).
  const int32_t cx = static_cast<int32_t>(packed & 0xFFFF), cy = static_cast<int32_t>(packed >> 16);
  return std::abs(cx - tx) + std::abs(cy - ty) <= 1;
}

bool InWidenedRect(uint32_t r, int32_t tx, int32_t ty) {
  // The bytes, lowest first, are x1, y1, x2, y2; the rectangle grows one tile up and down or left
  // and right but not at the corners: for (2, 2)-(3, 3), tile (1, 2) matches and (1, 1) does not.
  const int32_t x1 = static_cast<int32_t>(r & 0xFF), y1 = static_cast<int32_t>((r >> 8) & 0xFF);
  const int32_t x2 = static_cast<int32_t>((r >> 16) & 0xFF), y2 = static_cast<int32_t>(r >> 24);
  const bool tall = tx >= x1 && tx <= x2 && ty >= y1 - 1 && ty <= y2 + 1;
  const bool wide = tx >= x1 - 1 && tx <= x2 + 1 && ty >= y1 && ty <= y2;
  return tall || wide;
}

}  // namespace

bool Walk_ButtonTriggerMatches(StoryWorld* world, const MS_TRIGGER* trigger, uint32_t level_uid,
                               int32_t tile_x, int32_t tile_y) {
  // First one position condition (type 6 beside a cell, or 11 in a widened rectangle) with flag
  // bit 0 on this level must match the tile; then every other condition must hold. Position
  // conditions of either type skip the second pass, even those for other levels.
  if (trigger == nullptr || !MayStillFire(trigger)) return false;
  bool matched = false;
  for (const M_CONDITION& c : trigger->Conditions.lConditions) {
    const uint32_t type = c.bConditionType & 0x7F;
    if ((type != 6 && type != 11) || (c.bFlag & 1) == 0 || c.nObjUID != level_uid) continue;
    if (type == 6 ? NextToCell(c.nValue, tile_x, tile_y) : InWidenedRect(c.nValue, tile_x, tile_y)) {
      matched = true;
      break;
    }
  }
  if (!matched) return false;
  for (const M_CONDITION& c : trigger->Conditions.lConditions) {
    const uint32_t type = c.bConditionType & 0x7F;
    if (type == 6 || type == 11) continue;
    if (!M_CONDITION_Evaluate(&c, world)) return false;
  }
  return true;
}

namespace {

class WalkingState : public GameState {
 public:
  void Enter(intptr_t param) override {
    GameState_Enter(this);
    if (game == nullptr) return;
    game->stream_all_next = 1;
    // param 1 or 2 starts a scripted sequence (Tail returns to talking after 2), 3 also plays the
    // level music, and 99 keeps the encounter countdown running instead of resetting it.
    scripted_ = (param == 1 || param == 2) ? static_cast<int32_t>(param) : 0;
    RemoveMarker();
    game->held_keys = 0;
    if (param == 3 && scripted_ == 0) GameScreen_PlayLevelMusic(game);
    // These zeros make the first Update check the hero's tile for step triggers unless tile and
    // level uid happen to equal them.
    last_tile_x_ = last_tile_y_ = 0;
    last_level_ = 0;
    level_ = CurrentLevel();
    if (param != 99) countdown_ = level_ != nullptr ? static_cast<int32_t>(level_->MinEncTime) : 200;
    walk_x_ = walk_y_ = 0;
    pen_mode_ = PEN_NONE;
    // An encounter monster whose fight fade was replaced by another fade never reaches a
    // fight: it is freed here (kept while its fade is still the pending one).
    if (encounter_monster_ != nullptr &&
        !(game->fade.code == 4 && game->fade.a == reinterpret_cast<intptr_t>(encounter_monster_.get())))
      encounter_monster_.reset();
    BuildActionButton();
    GameScreen_SetPlayTimeCounting(game, 1);
    pending_ = false;
    if (scripted_ == 0 && !game->input_lock) UpdateActionButton();
    message_timer_ = -1;
    // A worn-out message comes before, and instead of, a container warning, which stays set for a
    // later entry.
    if (hero != nullptr && (hero->armorWornOut || hero->shieldWornOut)) ShowWornOutMessage();
    else if (hero != nullptr && hero->containerWarning != 0) ShowContainerMessage();
    // ShowContainerMessage runs queued actions that may switch state, so the HUD is refreshed only
    // while this state is still current.
    if (game->current_state == this) GameScreen_RefreshWalkHud(game);
  }

  void Leave() override {
    CloseMessage();
    RemoveMarker();
    delete button_layer_;
    button_layer_ = nullptr;
    button_ = nullptr;
  }

  void Update() override {
    if (game == nullptr || world == nullptr || hero == nullptr) return;
    // 1. Death.
    if (scripted_ == 0 && hero->nHth < 1) {
      GameScreen_SwitchState(game, "EndOfGame", kEndingHeroDied);
      return;
    }
    // 2. An open message freezes the state.
    if (message_ != nullptr) {
      // While a message is open nothing else moves: a waiting message stays until input, a timed
      // one counts down a step at a time and closes at 0.
      if (message_timer_ >= kMessageWaits) return;
      if (message_timer_ == 0) CloseMessage();
      else if (message_timer_ > 0) --message_timer_;
      return;
    }
    // 3.
    level_ = CurrentLevel();
    if (level_ == nullptr) return;
    // 4. Tap marker.
    if (marker_ != nullptr) {
      Sprite_AnimationTick(marker_);
      const int32_t d = std::abs(marker_->x - (hero->x + 16)) + std::abs(marker_->y - (hero->y + 16));
      // The marker goes once its animation ends or the hero's centre is within 32 pixels of it,
      // both axes summed.
      if (marker_->animation < 0 || d < 32) RemoveMarker();
    }
    // 5.
    if (pen_mode_ == PEN_TO_ACTION) {
      // As soon as an action is pending the pen mode drops and walk_timer_ jumps to 1450, so the
      // walk is abandoned at most 51 steps later, when the timer passes 1500.
      WalkTargetFromScreen();
      if (pending_) {
        pen_mode_ = PEN_NONE;
        walk_timer_ = 1450;
      }
    }
    // 6. Queued actions.
    if (game->fade.kind != FADE_NONE || (GameScreen_PeekAction(game) != nullptr && scripted_ == 0)) {
      RunQueuedActions();
      if (game->current_state == this) Tail();
      return;
    }
    // A conversation that an action left waiting and nothing will resume: resume it now.
    if (scripted_ == 0 && TalkingState_IsSuspended(game)) {
      GameScreen_SwitchState(game, "Talking", 0);
      return;
    }
    // 7. Characters think; a monster that touches the hero starts a fight.
    for (WorldObject* o : level_->npcs) Think(dynamic_cast<MapActor*>(o));
    for (WorldObject* o : level_->monsters) {
      auto* m = dynamic_cast<MapMonster*>(o);
      if (m == nullptr) continue;
      Think(m);
      if (ActorDistance(m, hero) < 20) {
        StartFight(m, false);
        return;
      }
    }
    // 8. The next point.
    int32_t nx = hero->x, ny = hero->y;
    const uint32_t held = game->held_keys;
    const uint32_t arrows = ButtonBit(GAMEKEY_LEFT) | ButtonBit(GAMEKEY_RIGHT) | ButtonBit(GAMEKEY_UP) | ButtonBit(GAMEKEY_DOWN);
    // Arrow keys move 10 pixels per axis, both axes together for diagonals, and cancel any walk
    // target; they are ignored during scripts, a pending action or an input lock.
    if ((held & arrows) != 0 && scripted_ == 0 && !pending_ && !game->input_lock) {
      if (held & ButtonBit(GAMEKEY_LEFT)) nx -= kStep;
      if (held & ButtonBit(GAMEKEY_RIGHT)) nx += kStep;
      if (held & ButtonBit(GAMEKEY_UP)) ny -= kStep;
      if (held & ButtonBit(GAMEKEY_DOWN)) ny += kStep;
      walk_x_ = walk_y_ = 0;
    } else if (walk_x_ == 0 && walk_y_ == 0) {
      walk_timer_ = 0;
      // A pending action is done once the hero faces its target (2), or at once when the
      // hero already stands on the target point (0: there is nothing to turn toward, and
      // without this the action would stay pending and hold the arrows until the state is
      // entered again).
      if (pending_) {
        const int r = MapActor_MoveTowards(hero, action_x_, action_y_, 0);
        if (r == 0 || r == 2) {
          DoAction();
          if (game->current_state != this) return;
        }
      }
    } else {
      // Under 200 steps both axes move together; from 200 they take turns by walk_timer_ / 500:
      // 200-499 y only, 500-999 x only, 1000-1499 y only, and an axis that has arrived (within 1
      // pixel) frees the other. Past 1500 the target is dropped.
      if (pen_mode_ != PEN_STEER) ++walk_timer_;
      const bool alternate = walk_timer_ >= 200;
      const bool x_turn = (walk_timer_ / 500) % 2 == 1;
      if (walk_x_ != 0 && (walk_y_ == 0 || !alternate || x_turn)) {
        if (nx < walk_x_ - 1) nx += kStep;
        else if (nx > walk_x_ + 1) nx -= kStep;
        else walk_x_ = 0;
      }
      if (walk_y_ != 0 && (walk_x_ == 0 || !alternate || !x_turn)) {
        if (ny < walk_y_ - 1) ny += kStep;
        else if (ny > walk_y_ + 1) ny -= kStep;
        else walk_y_ = 0;
      }
      if (walk_timer_ > 1500) walk_x_ = walk_y_ = 0;
    }
    // 9. Moving.
    bool moved = false;
    if (nx != hero->x || ny != hero->y) {
      // Exits are checked before the move, so stepping off an edge starts the level-change fade
      // instead.
      if (TryExit(nx, ny)) return;
      if (scripted_ == 0) Unstick();
      // Result 0 ends the walk and runs a pending action, 2 adds 100 to walk_timer_ so a held-up
      // walk is given up sooner, and only 3 counts as a step for random encounters.
      const int r = MapActor_MoveTowards(hero, nx, ny, 1);
      if (scripted_ == 0 && !game->input_lock) UpdateActionButton();
      if (r == 0) {
        walk_x_ = walk_y_ = 0;
        if (pending_) {
          DoAction();
          if (game->current_state != this) return;
        }
      } else if (r == 2) {
        walk_timer_ += 100;
      } else if (r == 3) {
        moved = true;
      }
    }
    // 10. Step triggers.
    if (scripted_ == 0) {
      // The tile is taken at (x + 16, y + 26): hero at (100, 60) is on tile (3, 2). Triggers fire
      // only when tile or level changes, and may switch state or level, so the level is fetched
      // again.
      const int32_t tx = (hero->x + 16) / 32, ty = (hero->y + 26) / 32;
      const uint32_t uid = Actors_HeroLevelUid(hero);
      if (tx != last_tile_x_ || ty != last_tile_y_ || uid != last_level_) {
        last_tile_x_ = tx;
        last_tile_y_ = ty;
        last_level_ = uid;
        CheckTriggersAt(tx, ty, 0);
        if (game->current_state != this) return;
        level_ = CurrentLevel();
        if (level_ == nullptr) return;
      }
    }
    // 11. Random encounters.
    if (moved && game->fade.kind == FADE_NONE && scripted_ == 0 && !level_->lEncounters.empty()) {
      if (--countdown_ <= 0) {
        Encounter();
        countdown_ = static_cast<int32_t>(level_->MinEncTime);
      }
    }
    Tail();
  }

  void OnKey(int32_t kind, int32_t key, int32_t) override {
    if (game == nullptr) return;
    if (message_ != nullptr) {
      if (kind != 1) return;
      // The first key on a waiting message only starts a 60-step countdown to close it.
      if (message_timer_ >= kMessageWaits) {
        message_timer_ = 60;
        return;
      }
      UiPage* page = UiPageSet_CurrentPage(message_);
      std::u16string target;
      const int32_t r = UiPageSet_HandleInput(message_, UI_EV_KEY, key, &target);
      // A key nobody handles, with no control focused, focuses the first control so later keys
      // reach the controls.
      if (r == UI_RES_NOTHANDLED && page != nullptr && page->focus < 0) {
        UiPageSet_FocusFirst(message_);
        UiPageSet_Refresh(message_);
      } else if (r == UI_RES_ACTIVATED) {
        MessageCommand(target, false);
      } else if (r == UI_RES_FOCUSCHANGED) {
        UiPageSet_Refresh(message_);
      }
      return;
    }
    // Menus and the action answer only kind 1 keys and not during scripts, an input lock or a
    // fade; the menu also sets autosaveAtExit.
    if (scripted_ != 0 || game->input_lock || game->fade.kind != FADE_NONE || kind != 1) return;
    switch (key) {
      case GAMEKEY_APP4:
      case GAMEKEY_ESCAPE: Open("Menu", 0, true); break;
      case GAMEKEY_APP2: Open("Inventory", 0, false); break;
      case GAMEKEY_APP3: Open("Zoom", 0, false); break;
      case GAMEKEY_APP1: Open("Inventory", 2, false); break;
      case GAMEKEY_RETURN: ActionPressed(); break;
      default: break;
    }
  }

  void OnPointer(int32_t kind, int32_t x, int32_t y) override {
    if (game == nullptr || hero == nullptr) return;
    if (message_ != nullptr) {
      MessagePointer(kind, x, y);
      return;
    }
    if (scripted_ != 0 || game->input_lock || game->fade.kind != FADE_NONE) return;
    // lx and ly are the pointer in level coordinates.
    const int32_t lx = x + ScrollX(), ly = y + ScrollY();
    if (kind == 4) {
      game->held_keys = 0;
      std::u16string ignored;
      if (game->hud != nullptr) UiPageSet_HandleInput(game->hud, UI_EV_TAP, UiPointParam(x, y), &ignored);
      const int32_t scene_h = game->scene != nullptr ? game->scene->h : 240;
      // Taps in the bottom 34 pixels belong to the HUD and never steer the hero.
      if (y > scene_h - 34) return;  // the HUD strip
      int32_t dx = 0, dy = 0;
      Facing(hero->direction, &dx, &dy);
      // A tap within 32 pixels of the point just ahead of the hero first tries to talk to a
      // character near it, then checks triggers on the tile in front in mode 1; facing right from
      // (100, 64) that tile is (4, 2).
      const int32_t fx = hero->x + 32 + 16 * dx, fy = hero->y + 32 + 16 * dy;
      if (std::abs(lx - fx) <= 32 && std::abs(ly - fy) <= 32) {
        if (TalkAt(lx - 16, ly)) return;
        CheckTriggersAt((hero->x + 16 * (dx + 1)) / 32, (hero->y + 16 * dy + 24) / 32, 1);
        if (game->current_state != this) return;
        level_ = CurrentLevel();
      }
      // Every other press starts steering, handled at once as a move.
      pen_mode_ = PEN_STEER;
      pen_down_ = plat::GetTickCount();
      OnPointer(3, x, y);
      return;
    }
    if (kind == 3) {
      if (pen_mode_ != PEN_TO_ACTION && pen_mode_ != PEN_STEER) return;
      walk_timer_ = 0;
      // The screen point maps to -50..50 per axis: (300, 120) gives (43, 0). Mostly horizontal
      // walks far left or right on the hero's row, mostly vertical far up or down; otherwise the
      // hero heads along the line to the point at 100 times its distance: hero x 100 and point x
      // 150 give 5100.
      const int32_t ux = x * 100 / 320 - 50, uy = y * 100 / 240 - 50;
      if (std::abs(uy) < std::abs(ux) / 2) {
        walk_x_ = ux < 0 ? -kFar : kFar;
        walk_y_ = hero->y;
      } else if (std::abs(ux) >= std::abs(uy) / 2) {
        screen_x_ = x;
        screen_y_ = y;
        WalkTargetFromScreen();
        walk_x_ = walk_x_ * 100 - hero->x * 99;
        walk_y_ = walk_y_ * 100 - hero->y * 99;
      } else {
        walk_x_ = hero->x;
        walk_y_ = uy < 0 ? -kFar : kFar;
      }
      return;
    }
    if (kind != 5) return;
    // On release a HUD control takes the tap first; otherwise a tap shorter than 500 ms walks to
    // the point and marks it, and a longer press stops the walk.
    game->held_keys = 0;
    std::u16string target;
    if (game->hud != nullptr &&
        UiPageSet_HandleInput(game->hud, UI_EV_TAP, UiPointParam(x, y), &target) == UI_RES_ACTIVATED) {
      HudCommand(target);
      return;
    }
    pen_mode_ = PEN_NONE;
    walk_timer_ = 0;
    if (plat::TickDiff(plat::GetTickCount(), pen_down_) < 500) {
      screen_x_ = x;
      screen_y_ = y;
      WalkTargetFromScreen();
      RemoveMarker();
      if (game->object_layer != nullptr) {
        marker_ = SpriteLayer_AddSprite(game->object_layer, u"menus/main/click.spr", lx, ly, kMarkerZ, 0, 0, 0);
        Sprite_PlayAnimation(marker_, "anim");
      }
    } else {
      walk_x_ = walk_y_ = 0;
    }
  }

  int32_t OnFade(int32_t notice, intptr_t code, intptr_t a, intptr_t b) override {
    if (game == nullptr) return 1;
    // A fade-out with code 1 changes level, a and b being the level uid and packed cell from
    // TryExit; code 4 starts the fight StartFight faded out for, a being the monster.
    if (notice == FADE_NOTICE_IN) {
      game->fade = FadeEvent{};
    } else if (notice == FADE_NOTICE_STEP) {
      if (button_ != nullptr) Sprite_SetAlpha(button_, 0);
    } else if (notice == FADE_NOTICE_OUT && code == 1) {
      LevelChange(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
    } else if (notice == FADE_NOTICE_OUT && code == 4) {
      MapMonster* m = nullptr;
      // An encounter monster leaves its unique_ptr here and goes to Combat2 as a raw pointer; a
      // map monster is found through its handle, which yields null once it is gone.
      if (encounter_monster_ != nullptr && reinterpret_cast<intptr_t>(encounter_monster_.get()) == a) {
        m = encounter_monster_.release();
      } else if (fight_handle_.Get() != nullptr && reinterpret_cast<intptr_t>(fight_handle_.Get()) == a) {
        m = dynamic_cast<MapMonster*>(fight_handle_.Get());
      }
      fight_handle_.Reset();
      if (m == nullptr) {
        Report("A fight whose monster is gone: back to walking");
        GameScreen_SetFade(game, FADE_IN, 0, 0, 0);
      } else {
        GameScreen_SwitchState(game, "Combat2", reinterpret_cast<intptr_t>(m));
      }
    }
    return 1;
  }

  void SetWalkTarget(int32_t x, int32_t y) override {
    walk_x_ = x;
    walk_y_ = y;
    walk_timer_ = 0;
  }
  // Capped at 2^30 so the count fits int32_t and stays positive.
  void SetScriptWait(uint32_t steps) override { script_wait_ = static_cast<int32_t>(std::min<uint32_t>(steps, 1u << 30)); }
  // Tail pans the camera to this actor once its path is empty, then lets it go.
  void SetScriptedWalker(WorldObject* instance) override { walker_ = ActorHandle(world, instance); }
  bool ScriptedWalkerPosition(int32_t* x, int32_t* y) override {
    const MapActor* a = walker_.Actor();
    if (a == nullptr) return false;
    *x = a->x;
    *y = a->y;
    return true;
  }

  WalkView View() const {
    WalkView v;
    v.current = game != nullptr && game->current_state == this;
    v.scripted = scripted_;
    v.pen_mode = pen_mode_;
    v.walk_x = walk_x_;
    v.walk_y = walk_y_;
    v.walk_timer = walk_timer_;
    v.action_available = available_;
    v.action_pending = pending_;
    v.action_x = action_x_;
    v.action_y = action_y_;
    v.message_timer = message_timer_;
    v.message_open = message_ != nullptr;
    v.encounter_countdown = countdown_;
    v.last_encounter = last_pick_;
    v.tap_marker = marker_ != nullptr;
    v.walker = static_cast<bool>(walker_);
    v.script_wait = script_wait_;
    return v;
  }

 private:
  static void Report(const std::string& text) { plat::DebugOutput(text + "\n"); }

  // Null also when the current level is not a map level.
  MS_MAPLEVEL* CurrentLevel() const { return world != nullptr ? dynamic_cast<MS_MAPLEVEL*>(world->currentLevel) : nullptr; }
  int32_t ScrollX() const { return game->object_layer != nullptr ? game->object_layer->scrollX : 0; }
  int32_t ScrollY() const { return game->object_layer != nullptr ? game->object_layer->scrollY : 0; }

  void WalkTargetFromScreen() {
    if (game->input_lock) return;
    // 16 is taken off so the hero's centre, 16 pixels right of and below its position, lands on
    // the point.
    walk_x_ = screen_x_ - 16 + ScrollX();
    walk_y_ = screen_y_ - 16 + ScrollY();
  }

  void RemoveMarker() {
    if (marker_ != nullptr && game != nullptr && game->object_layer != nullptr) SpriteLayer_Remove(game->object_layer, marker_);
    marker_ = nullptr;
  }

  // Rebuilt on every entry; sprite name and position come from the layout's "walk" section, and
  // without them the layer stays empty. The button starts transparent on frame 1 until
  // UpdateActionButton shows it.
  void BuildActionButton() {
    delete button_layer_;
    button_layer_ = nullptr;
    button_ = nullptr;
    if (game->scene == nullptr) return;
    button_layer_ = new SpriteLayer();
    Scene_AddLayerAt(game->scene, button_layer_, 0, 0, game->scene->w, game->scene->h, kButtonLayerZ);
    IniFile* layout = world != nullptr ? world->layout : nullptr;
    if (layout == nullptr || IniFile_FindSection(layout, "walk") == nullptr) return;
    const char16_t* name = IniFile_GetWString(layout, nullptr, "actionbtn", "walk", 0, 0);
    if (name == nullptr || name[0] == 0) return;
    const int32_t x = IniFile_GetInt(layout, 0, "actionbtn", "walk", 0, 1);
    const int32_t y = IniFile_GetInt(layout, 0, "actionbtn", "walk", 0, 2);
    button_ = SpriteLayer_AddSprite(button_layer_, name, x, y, 9, 0, ALPHA_LAYER, 0);
    Sprite_SetAlpha(button_, 0);
    SpriteLayer_SetSpriteFrame(button_layer_, button_, 1);
  }

  void Think(MapActor* a) {
    if (a == nullptr) return;
    // An actor is active only when the blocks under all four points 10 pixels around its position
    // exist and hold objects; negative coordinates count as 0.
    bool visible = true;
    for (int32_t dx : {-10, 10})
      for (int32_t dy : {-10, 10}) {
        const int32_t col = std::max(0, a->x + dx) / kBlockPixels, row = std::max(0, a->y + dy) / kBlockPixels;
        if (!BlockGrid::Contains(col, row) || game->blocks.Objects(col, row) == nullptr) visible = false;
      }
    a->active = visible ? 1 : 0;
    a->Think();
  }

  void RunQueuedActions() {
    // Runs until the queue empties, the state changes, or a stopping action has run.
    while (game->current_state == this) {
      std::unique_ptr<M_ACTION> action = GameScreen_DequeueAction(game);
      if (action == nullptr) break;
      ExecuteAction(game, world, action.get());
      if (StopsTheQueue(action->sActionType)) break;
    }
  }

  void Tail() {
    if (walker_) {
      const MapActor* a = walker_.Actor();
      if (a != nullptr && a->path.empty()) {
        game->SetPanTarget(a->x, a->y);
        walker_.Reset();
      }
    }
    // The script wait counts down only on steps when the camera countdown is 0.
    if (script_wait_ > 0 && game->camera_countdown == 0) --script_wait_;
    // A sequence goes on only with no walk, walker or wait outstanding, and then only if actions
    // are queued while the camera is not on a walker, or the camera is idle.
    if (scripted_ == 0 || walk_x_ != 0 || walk_y_ != 0 || walker_ || script_wait_ > 0) return;
    const bool queued = GameScreen_PeekAction(game) != nullptr;
    if (!((queued && !game->camera_on_walker) || game->camera_countdown == 0)) return;
    const M_ACTION* next = GameScreen_PeekAction(game);
    // With type 517 at the head, actions run through the next one of that type, and scripted_ is
    // restored because those actions may change it.
    if (next != nullptr && next->sActionType == 517) {
      const int32_t mode = scripted_;
      while (game->current_state == this) {
        std::unique_ptr<M_ACTION> action = GameScreen_DequeueAction(game);
        if (action == nullptr) break;
        ExecuteAction(game, world, action.get());
        if (action->sActionType == 517) {
          scripted_ = mode;
          break;
        }
      }
      return;
    }
    // Otherwise the sequence ends; mode 2 hands back to talking with 0, which resumes a
    // conversation left suspended.
    if (scripted_ == 2) {
      scripted_ = 0;
      GameScreen_SwitchState(game, "Talking", 0);
    } else {
      scripted_ = 0;
    }
  }

  // Exits: south, west, north, east; an exit the level lacks (or one that names no level)
  // is no way out.
  bool TryExit(int32_t nx, int32_t ny) {
    const int32_t x = hero->x, y = hero->y;
    // Edges are tried south, west, north, east, the first that applies winning; a 20-tile level is
    // 640 pixels tall, so the south exit fires once y is past 612 and the step goes further down.
    const int32_t w = static_cast<int32_t>(level_->SizeX) * 32, h = static_cast<int32_t>(level_->SizeY) * 32;
    auto has = [&](uint32_t cell, uint32_t uid) { return cell != 0 && StoryWorld_FindLevelByUid(world, uid) != nullptr; };
    struct Edge {
      bool leaves;
      uint32_t cell, uid;
    } edges[4] = {
        {has(level_->ExitS, level_->UIDExitS) && y > h - 28 && ny > y, level_->ExitS, level_->UIDExitS},
        {has(level_->ExitW, level_->UIDExitW) && x < -8 && nx < x, level_->ExitW, level_->UIDExitW},
        {has(level_->ExitN, level_->UIDExitN) && y < -8 && ny < y, level_->ExitN, level_->UIDExitN},
        {has(level_->ExitE, level_->UIDExitE) && x > w - 28 && nx > x, level_->ExitE, level_->UIDExitE},
    };
    for (const Edge& e : edges) {
      if (!e.leaves) continue;
      GameScreen_SetFade(game, FADE_OUT, 1, static_cast<intptr_t>(e.uid), static_cast<intptr_t>(e.cell));
      return true;
    }
    return false;
  }

  // When the hero's centre is blocked, places 1 to 31 pixels away along the axes are tried, right,
  // left, down, up at each distance, and the first free one is taken; if none is free the hero
  // stays.
  void Unstick() {
    const Sprite* s = hero->sprite;
    auto blocked = [&](int32_t x, int32_t y) { return IsPositionBlocked(nullptr, x + 16, y + 16, s, level_, 0) != 0; };
    if (!blocked(hero->x, hero->y)) return;
    for (int32_t d = 0; d < 32; ++d) {
      const int32_t offsets[4][2] = {{d, 0}, {-d, 0}, {0, d}, {0, -d}};
      for (const auto& o : offsets) {
        if (!blocked(hero->x + o[0], hero->y + o[1])) {
          Actors_SetHeroPosition(hero, hero->x + o[0], hero->y + o[1]);
          return;
        }
      }
    }
  }

  void CheckTriggersAt(int32_t tx, int32_t ty, uint32_t mode) {
    // Mode 1 comes from the action and from taps, 0 from steps and arrival; Triggers_CheckLevel
    // reads all of this from world->check.
    world->check.mode = mode;
    world->check.x = static_cast<uint32_t>(tx);
    world->check.y = static_cast<uint32_t>(ty);
    world->check.levelUID = Actors_HeroLevelUid(hero);
    Triggers_CheckLevel(game, world);
  }

  template <class F>
  void ForEachButtonTrigger(F f) {
    // Indices outside the trigger list are skipped; f returning true stops the loop.
    if (level_ == nullptr) return;
    for (int32_t i : level_->triggerIndex) {
      if (i < 0 || static_cast<size_t>(i) >= world->triggers.size()) continue;
      const MS_TRIGGER* t = world->triggers[static_cast<size_t>(i)].get();
      if (t != nullptr && f(t)) return;
    }
  }

  void UpdateActionButton() {
    level_ = CurrentLevel();
    if (level_ == nullptr || hero == nullptr) return;
    // The button shows when a button trigger matches this tile or a character with topics stands
    // within 32 pixels; shown, its alpha is 32.
    const int32_t tx = (hero->x + 16) / 32, ty = (hero->y + 28) / 32;
    bool available = false;
    ForEachButtonTrigger([&](const MS_TRIGGER* t) {
      available = Walk_ButtonTriggerMatches(world, t, level_->UID, tx, ty);
      return available;
    });
    if (!available) {
      for (WorldObject* o : level_->npcs) {
        const auto* n = dynamic_cast<const MapNpc*>(o);
        if (n != nullptr && n->npc != nullptr && !n->npc->lTopics.empty() && ActorDistance(n, hero) <= 32) {
          available = true;
          break;
        }
      }
    }
    available_ = available;
    if (button_ != nullptr) {
      Sprite_SetAlpha(button_, available ? 32 : 0);
      Sprite_Show(button_, available ? 1 : 0);
    }
  }

  void ActionPressed() {
    if (!available_) return;
    // The target in front comes first, then a trigger cell next to the hero; pending_ makes Update
    // run DoAction once the target is reached or faced.
    if (!FindTargetInFront() && !FindTriggerNearHero()) return;
    if (std::abs(action_x_ - hero->x) + std::abs(action_y_ - hero->y) > 24) {
      // WalkTargetFromScreen takes 16 off again, so the hero walks to action_x_, action_y_ + 8.
      screen_x_ = action_x_ - ScrollX() + 16;
      screen_y_ = action_y_ - ScrollY() + 24;
      pen_mode_ = PEN_TO_ACTION;
    }
    pending_ = true;
  }

  bool FindTargetInFront() {
    int32_t dx = 0, dy = 0;
    Facing(hero->direction, &dx, &dy);
    // Looks 16 pixels ahead; any actor in the character list or button cell (tile times 32) under
    // 48 pixels from there counts, the nearest winning.
    const int32_t px = hero->x + 16 * dx, py = hero->y + 16 * dy;
    int32_t best = 50;
    bool found = false;
    auto consider = [&](int32_t x, int32_t y) {
      const int32_t d = Distance(x, y, px, py);
      if (d < 48 && d < best) {
        best = d;
        action_x_ = x;
        action_y_ = y;
        found = true;
      }
    };
    for (WorldObject* o : level_->npcs)
      if (const auto* n = dynamic_cast<const MapActor*>(o)) consider(n->x, n->y);
    ForEachButtonTrigger([&](const MS_TRIGGER* t) {
      if (!MayStillFire(t)) return false;
      for (const M_CONDITION& c : t->Conditions.lConditions)
        if (IsButtonCell(c, level_->UID))
          consider(static_cast<int32_t>(c.nValue & 0xFFFF) * 32, static_cast<int32_t>(c.nValue >> 16) * 32);
      return false;
    });
    return found;
  }

  bool FindTriggerNearHero() {
    // The first button cell of a still-fireable trigger next to the hero's tile wins.
    const int32_t tx = (hero->x + 16) / 32, ty = (hero->y + 28) / 32;
    bool found = false;
    ForEachButtonTrigger([&](const MS_TRIGGER* t) {
      if (!MayStillFire(t)) return false;
      for (const M_CONDITION& c : t->Conditions.lConditions) {
        if (IsButtonCell(c, level_->UID) && NextToCell(c.nValue, tx, ty)) {
          action_x_ = static_cast<int32_t>(c.nValue & 0xFFFF) * 32;
          action_y_ = static_cast<int32_t>(c.nValue >> 16) * 32;
          found = true;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // Talks to the character nearest to the point, when one stands within 32 pixels.
  bool TalkAt(int32_t x, int32_t y) {
    if (level_ == nullptr) return false;
    const MapNpc* best = nullptr;
    // 33 makes 32 pixels the farthest distance that still talks; instances without a record are
    // skipped.
    int32_t best_d = 33;
    for (WorldObject* o : level_->npcs) {
      const auto* n = dynamic_cast<const MapNpc*>(o);
      if (n == nullptr || n->npc == nullptr) continue;
      const int32_t d = Distance(n->x, n->y, x, y);
      if (d < best_d) {
        best_d = d;
        best = n;
      }
    }
    if (best == nullptr) return false;
    pending_ = false;
    pen_mode_ = PEN_NONE;
    GameScreen_SwitchState(game, "Talking", reinterpret_cast<intptr_t>(best->npc));
    return true;
  }

  void DoAction() {
    // With no character near the target, triggers on its tile are checked in mode 1; the pending
    // action is cleared either way.
    if (!TalkAt(action_x_, action_y_)) {
      CheckTriggersAt(action_x_ / 32, action_y_ / 32, 1);
      level_ = CurrentLevel();
    }
    pending_ = false;
    pen_mode_ = PEN_NONE;
  }

  void StartFight(MapMonster* m, bool temporary) {
    // The music order is saved for after the fight, the level's pattern standing in when it is 0;
    // an encounter monster is temporary and owned by encounter_monster_, a map monster is tracked
    // by handle. The fade's code 4 carries the monster to OnFade.
    game->music_resume_order = MusicOrder();
    if (game->music_resume_order == 0 && level_ != nullptr) game->music_resume_order = static_cast<int32_t>(level_->Pattern);
    m->temporary = temporary ? 1 : 0;
    if (!temporary) fight_handle_ = ActorHandle(world, m);
    GameScreen_SetFade(game, FADE_OUT_FAST, 4, reinterpret_cast<intptr_t>(m), 0);
    ClearSamples();
    PlaySound(u"sfx\\magic\\dispel.wav", 255);
  }

  void Encounter() {
    // An encounter qualifies when the hero's level lies from the record's nDex to its nStr; with
    // several, the draw repeats until it differs from the last pick: candidates 0 and 2 after 2
    // always give 0.
    std::vector<int32_t> candidates;
    for (size_t i = 0; i < level_->lEncounters.size(); ++i) {
      const M_MONSTER* m = StoryWorld_FindMonsterByUid(world, level_->lEncounters[i]->MonsterUID);
      if (m != nullptr && m->nDex <= hero->nLev && hero->nLev <= m->nStr) candidates.push_back(static_cast<int32_t>(i));
    }
    if (candidates.empty()) return;
    int32_t pick = 0;
    if (candidates.size() == 1) {
      pick = candidates[0];
    } else {
      do {
        pick = candidates[static_cast<size_t>(plat::Rand()) % candidates.size()];
      } while (pick == last_pick_);
    }
    last_pick_ = pick;
    M_MONSTER* record = StoryWorld_FindMonsterByUid(world, level_->lEncounters[static_cast<size_t>(pick)]->MonsterUID);
    encounter_monster_ = std::make_unique<MapMonster>(world, record);
    StartFight(encounter_monster_.get(), true);
    game->music_resume_order = MusicOrder();
  }

  void LevelChange(uint32_t level_uid, uint32_t cell) {
    walk_x_ = walk_y_ = 0;
    MS_MAPLEVEL* old = CurrentLevel();
    const std::string old_music = old != nullptr && old->Music != nullptr ? old->Music : "";
    const uint32_t old_pattern = old != nullptr ? old->Pattern : 0;
    // The arrival tile's x is in the low 15 bits of the cell and y in the high 16.
    const int32_t ax = static_cast<int32_t>(cell & 0x7FFF), ay = static_cast<int32_t>(cell >> 16);
    // The teleport's unload ends a conversation left waiting on the old level.
    GameScreen_Teleport(game, level_uid, ax * 32, ay * 32, hero->direction);
    GameScreen_RefreshWalkHud(game);
    GameScreen_SetFade(game, FADE_IN, 1, 0, 0);
    level_ = CurrentLevel();
    if (level_ == nullptr) return;
    const std::string music = level_->Music != nullptr ? level_->Music : "";
    // A new track starts the level music afresh; the same track with another pattern restarts at
    // that pattern unless music is locked.
    if (music != old_music) {
      GameScreen_PlayLevelMusic(game);
      game->music_resume_order = 0;
    } else if (level_->Pattern != old_pattern && !game->music_lock && g_soundManager != nullptr) {
      SoundManager_StopMusic(g_soundManager);
      std::u16string wide;
      // Each byte of the name is widened to one UTF-16 unit.
      for (char c : music) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
      SoundManager_PlayMusic(g_soundManager, wide.c_str(), 256);
      SoundManager_SetMusicOrder(g_soundManager, static_cast<int32_t>(level_->Pattern));
    }
    countdown_ = static_cast<int32_t>(level_->MinEncTime);
    last_pick_ = -1;
    // The arrival tile is checked once, and remembered so the next step does not check it
    // again.
    const int32_t tx = (hero->x + 16) / 32, ty = (hero->y + 26) / 32;
    last_tile_x_ = tx;
    last_tile_y_ = ty;
    last_level_ = Actors_HeroLevelUid(hero);
    CheckTriggersAt(tx, ty, 0);
  }

  void Open(const char* state, intptr_t param, bool autosave) {
    GameScreen_PlayPageSound(game);
    if (autosave && world != nullptr) world->autosaveAtExit = 1;
    GameScreen_SwitchState(game, state, param);
  }

  void HudCommand(const std::u16string& target) {
    if (target == u"*MENU") Open("Menu", 0, true);
    else if (target == u"*RUN") Actors_SetHeroRunning(hero, hero->run ? 0 : 1);
    else if (target == u"*ZOOM") Open("Zoom", 0, false);
    else if (target == u"*INV") Open("Inventory", 0, false);
    else if (target == u"*INV2") Open("Inventory", 2, false);
    else if (target == u"*SLEEP") GameScreen_SwitchState(game, "Level", 0);
    else if (target == u"*ACTION") ActionPressed();
    else if (target == u"*SAVE") GameScreen_SwitchState(game, "GameIO", 1);
  }

  // ---- the message box -------------------------------------------------------------

  bool OpenMessage(const char* text, int32_t timer) {
    // Any open message is replaced; without a scene nothing opens and false is returned.
    CloseMessage();
    if (game->scene == nullptr) return false;
    message_layer_ = new SpriteLayer();
    Scene_AddLayerAt(game->scene, message_layer_, 0, 0, game->scene->w, game->scene->h, kMessageLayerZ);
    message_ = new UiPageSet();
    UiPageSet_Init(message_, message_layer_, u"menus/io/message.def");
    UiPageSet_SetControlText(message_, u"message", text);
    message_timer_ = timer;
    UiPageSet_Refresh(message_);
    return true;
  }

  void CloseMessage() {
    if (message_ != nullptr) {
      UiPageSet_Suspend(message_);
      delete message_;
      message_ = nullptr;
    }
    delete message_layer_;
    message_layer_ = nullptr;
    message_timer_ = -1;
  }

  void MessageCommand(const std::u16string& target, bool page_sound) {
    // Key choices play the switch sound, pointer taps the page sound; *YES opens the inventory
    // with param 1.
    if (page_sound) GameScreen_PlayPageSound(game);
    else PlaySound(u"sfx\\switchon.wav", 190);
    if (target == u"*YES") GameScreen_SwitchState(game, "Inventory", 1);
    else if (target == u"*NO") CloseMessage();
  }

  void MessagePointer(int32_t kind, int32_t x, int32_t y) {
    // Coordinates become relative to the message layer; press and move only shift focus; a release
    // on a waiting message starts the 60-step countdown, otherwise focus is cleared and the tap
    // may choose.
    const intptr_t p = UiPointParam(x - message_layer_->x, y - message_layer_->y);
    if (kind == 3 || kind == 4) {
      if (UiPageSet_HandleInput(message_, UI_EV_POINTERDOWN, p, nullptr) == UI_RES_FOCUSCHANGED) UiPageSet_Refresh(message_);
      return;
    }
    if (kind != 5) return;
    if (message_timer_ >= kMessageWaits) {
      message_timer_ = 60;
      return;
    }
    if (UiPageSet_HandleInput(message_, UI_EV_CLEARFOCUS, 0, nullptr) == UI_RES_FOCUSCHANGED) UiPageSet_Refresh(message_);
    std::u16string target;
    if (UiPageSet_HandleInput(message_, UI_EV_TAP, p, &target) == UI_RES_ACTIVATED) MessageCommand(target, true);
  }

  void ShowContainerMessage() {
    RunQueuedActions();
    // The actions may have left this state (a loot popup): the warning then waits for the
    // next time walking is entered.
    if (game->current_state != this) return;
    const char* text = hero->containerWarning == 1 ? "Your Health Container is very low!" : "Your Health Container is empty.";
    // Warning 1 gets the low text, any other value the empty text; the flag is cleared only when
    // the message opened, so it retries on a later entry.
    if (OpenMessage(text, kMessageWaits)) hero->containerWarning = 0;
  }

  void ShowWornOutMessage() {
    // With AutoEquip the worn gear is replaced first; the message closes by itself after 150
    // steps.
    if (world->AutoEquip) MapHero_ReplaceWornGear(hero);
    OpenMessage(hero->armorWornOut ? "Your vest has worn out." : "Your gear has worn out.", 150);
    hero->armorWornOut = hero->shieldWornOut = 0;
  }

  MS_MAPLEVEL* level_ = nullptr;
  SpriteLayer* button_layer_ = nullptr;
  Sprite* button_ = nullptr;
  Sprite* marker_ = nullptr;
  SpriteLayer* message_layer_ = nullptr;
  UiPageSet* message_ = nullptr;
  // -1 while no message is open, kMessageWaits while one waits for input, otherwise the steps left
  // before it closes.
  int32_t message_timer_ = -1;
  int32_t last_tile_x_ = 0, last_tile_y_ = 0;
  uint32_t last_level_ = 0;
  int32_t countdown_ = 0;
  // Index into lEncounters of the last encounter, -1 for none.
  int32_t last_pick_ = -1;
  // The level point the hero walks toward; 0 on an axis means no target on that axis.
  int32_t walk_x_ = 0, walk_y_ = 0;
  int32_t screen_x_ = 0, screen_y_ = 0;
  int32_t action_x_ = -1, action_y_ = -1;
  int32_t script_wait_ = 0;
  bool available_ = false;
  bool pending_ = false;
  uint32_t pen_down_ = 0;
  ActorHandle walker_;
  int32_t pen_mode_ = PEN_NONE;
  int32_t walk_timer_ = 0;
  // 0 outside scripted sequences, else the Enter param 1 or 2.
  int32_t scripted_ = 0;
  // Owns an encounter monster from creation until OnFade hands it to the fight or Enter frees it.
  std::unique_ptr<MapMonster> encounter_monster_;
  ActorHandle fight_handle_;
};

}  // namespace

WalkView WalkingState_View(GameScreen* game) {
  const auto* w = game != nullptr ? dynamic_cast<const WalkingState*>(Screen_FindState(game, "Walking")) : nullptr;
  return w != nullptr ? w->View() : WalkView{};
}

GameState* CreateWalkingState(GameScreen*) { return new WalkingState(); }

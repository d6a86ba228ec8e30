// Placeholder for the state "Walking" until it is built: the level with the hero. While an
// arrow key is held the hero walks two pixels per update (where the collision test lets it
// stand); stepping onto a new cell and the action key (Space or Return) test the level's
// triggers; queued script actions run one per update while no fade is pending; a teleport
// fade moves the hero when the screen is black; Escape opens the menu.
#include "frame/input.h"
#include "game/game_screen.h"
#include "game/states.h"
#include "game/world_adapter.h"
#include "story/actions.h"
#include "story/script_records.h"
#include "story/story_world.h"

namespace {

constexpr int32_t kStep = 2;

class WalkingState : public GameState {
 public:
  void Enter(intptr_t) override {
    GameState_Enter(this);
    if (game != nullptr) GameScreen_SetPlayTimeCounting(game, 1);
  }

  void Leave() override {
    if (game != nullptr) GameScreen_SetPlayTimeCounting(game, 0);
  }

  void Update() override {
    if (game == nullptr || world == nullptr || hero == nullptr || game->fade.kind != FADE_NONE) return;
    if (std::unique_ptr<M_ACTION> action = GameScreen_DequeueAction(game)) {
      ExecuteAction(game, world, action.get());
      return;
    }
    if (game->input_lock) return;
    const uint32_t held = game->held_keys;
    int32_t dx = 0, dy = 0;
    if (held & ButtonBit(GAMEKEY_LEFT)) dx -= kStep;
    if (held & ButtonBit(GAMEKEY_RIGHT)) dx += kStep;
    if (held & ButtonBit(GAMEKEY_UP)) dy -= kStep;
    if (held & ButtonBit(GAMEKEY_DOWN)) dy += kStep;
    if (dx != 0 || dy != 0) Step(Actors_HeroX(hero) + dx, Actors_HeroY(hero) + dy);
  }

  void OnKey(int32_t kind, int32_t game_key, int32_t) override {
    if (kind != 1 || hero == nullptr || game == nullptr) return;
    if (game->input_lock || game->fade.kind != FADE_NONE) return;
    switch (game_key) {
      case GAMEKEY_SPACE:
      case GAMEKEY_RETURN: CheckTriggers(1); break;
      case GAMEKEY_ESCAPE: GameScreen_SwitchState(game, "Menu", 0); break;
      default: break;
    }
  }

  int32_t OnFade(int32_t notice, intptr_t code, intptr_t a, intptr_t b) override {
    if (notice == FADE_NOTICE_OUT && code == 1 && game != nullptr) {
      const uint32_t cell = static_cast<uint32_t>(b);
      GameScreen_Teleport(game, static_cast<uint32_t>(a), static_cast<int32_t>(cell & 0xFFFF) * 32,
                          static_cast<int32_t>(cell >> 16) * 32, Actors_HeroDirection(hero));
      GameScreen_RefreshWalkHud(game);
      GameScreen_SetFade(game, FADE_IN, 0, 0, 0);
    }
    return 0;
  }

 private:
  void Step(int32_t x, int32_t y) {
    const int32_t old_cx = (Actors_HeroX(hero) + 16) / 32, old_cy = (Actors_HeroY(hero) + 16) / 32;
    if (Actors_HeroBlockedAt(hero, x, y)) return;
    Actors_SetHeroPosition(hero, x, y);
    if ((x + 16) / 32 != old_cx || (y + 16) / 32 != old_cy) CheckTriggers(0);
  }

  void CheckTriggers(uint32_t mode) {
    if (world == nullptr) return;
    world->check.mode = mode;
    world->check.x = static_cast<uint32_t>((Actors_HeroX(hero) + 16) / 32);
    world->check.y = static_cast<uint32_t>((Actors_HeroY(hero) + 16) / 32);
    world->check.levelUID = Actors_HeroLevelUid(hero);
    Triggers_CheckLevel(game, world);
  }
};

}  // namespace

GameState* CreateWalkingState(GameScreen*) { return new WalkingState(); }

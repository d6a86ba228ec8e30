// Placeholder for the state "Walking" until it is built: the level with the hero; the
// arrow keys move the hero a step, Escape opens the menu.
#include "frame/input.h"
#include "game/game_screen.h"
#include "game/states.h"
#include "world/stub_actors.h"

namespace {

class WalkingState : public GameState {
 public:
  void Enter(intptr_t) override {
    GameState_Enter(this);
    if (game != nullptr) GameScreen_SetPlayTimeCounting(game, 1);
  }
  void Leave() override {
    if (game != nullptr) GameScreen_SetPlayTimeCounting(game, 0);
  }
  void OnKey(int32_t kind, int32_t game_key, int32_t) override {
    if (kind != 1 || hero == nullptr || game == nullptr) return;
    switch (game_key) {
      case GAMEKEY_LEFT: hero->posX -= 8; break;
      case GAMEKEY_RIGHT: hero->posX += 8; break;
      case GAMEKEY_UP: hero->posY -= 8; break;
      case GAMEKEY_DOWN: hero->posY += 8; break;
      case GAMEKEY_ESCAPE: GameScreen_SwitchState(game, "Menu", 0); break;
      default: break;
    }
  }
};

}  // namespace

GameState* CreateWalkingState(GameScreen*) { return new WalkingState(); }

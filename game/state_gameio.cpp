// Placeholder for the state "GameIO" until it is built: it records its number on entering
// and otherwise does nothing.
#include "game/game_screen.h"
#include "game/states.h"

namespace {

class GameIoState : public GameState {
 public:
  void Enter(intptr_t) override { GameState_Enter(this); }
};

}  // namespace

GameState* CreateGameIoState(GameScreen*) { return new GameIoState(); }

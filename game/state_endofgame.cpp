// Placeholder for the state "EndOfGame" until it is built: it records its number on entering
// and otherwise does nothing.
#include "game/game_screen.h"
#include "game/states.h"

namespace {

class EndOfGameState : public GameState {
 public:
  void Enter(intptr_t) override { GameState_Enter(this); }
};

}  // namespace

GameState* CreateEndOfGameState(GameScreen*) { return new EndOfGameState(); }

// Placeholder for the state "Zoom" until it is built: it records its number on entering
// and otherwise does nothing.
#include "game/game_screen.h"
#include "game/states.h"

namespace {

class ZoomState : public GameState {
 public:
  void Enter(intptr_t) override { GameState_Enter(this); }
};

}  // namespace

GameState* CreateZoomState(GameScreen*) { return new ZoomState(); }

// Placeholder for the state "ShowBitmap" until it is built: it records its number on entering
// and otherwise does nothing.
#include "game/game_screen.h"
#include "game/states.h"

namespace {

class ShowBitmapState : public GameState {
 public:
  void Enter(intptr_t) override { GameState_Enter(this); }
};

}  // namespace

GameState* CreateShowBitmapState(GameScreen*) { return new ShowBitmapState(); }

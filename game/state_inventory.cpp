// Placeholder for the state "Inventory" until it is built: it records its number on entering
// and otherwise does nothing.
#include "game/game_screen.h"
#include "game/states.h"

namespace {

class InventoryState : public GameState {
 public:
  void Enter(intptr_t) override { GameState_Enter(this); }
};

}  // namespace

GameState* CreateInventoryState(GameScreen*) { return new InventoryState(); }

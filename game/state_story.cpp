// Placeholder for the state "Story" until it is built: it records its number on entering
// and otherwise does nothing.
#include "game/game_screen.h"
#include "game/states.h"

namespace {

class StoryState : public GameState {
 public:
  void Enter(intptr_t) override { GameState_Enter(this); }
};

}  // namespace

GameState* CreateStoryState(GameScreen*) { return new StoryState(); }

/*
 * Maps state names to their fixed numbers and does the shared first step of every state's Enter,
 * caching the screen, world and hero pointers.
 */
#include "game/game_state.h"

#include <cstring>

#include "game/game_screen.h"

int32_t GameState_NumberOfName(const char* name) {
  if (name == nullptr) return STATE_NONE;
  for (const GameStateName& s : kGameStateNames)
    if (std::strcmp(s.name, name) == 0) return s.number;
  return STATE_NONE;
}

void GameState_Enter(GameState* state) {
  auto* game = static_cast<GameScreen*>(state->owner);
  state->game = game;
  state->world = game != nullptr ? GameScreen_World(game) : nullptr;
  state->hero = game != nullptr ? GameScreen_Hero(game) : nullptr;
  // A state without an owning screen is left with all three pointers null and sets no number.
  if (game != nullptr) game->state_number = GameState_NumberOfName(state->name.c_str());
}

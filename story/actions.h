// The action interpreter: runs one scripted action against the story world and the game
// screen (through GameHost) and the world objects (through the world's WorldModel).
#pragma once

#include <cstdint>

class GameHost;
class StoryWorld;
struct M_ACTION;

// Runs the action. 1 for code 539 (the character selection took over), 0 for every other
// code. The caller keeps the action. A null host runs what needs only the world and logs
// what it skipped; a null world or action does nothing.
int ExecuteAction(GameHost* game, StoryWorld* world, const M_ACTION* action);

// Gold amounts rounded down: above 900 to a multiple of 50, above 450 to 10, below 91 to
// 2, otherwise to 5.
uint32_t RoundGold(uint32_t amount);

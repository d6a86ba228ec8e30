// Conditions and triggers: whether one condition holds, whether an expression (all of its
// conditions) holds, whether a trigger may fire, which triggers concern a level, and the
// firing of the current level's triggers into the game screen's action queue.
#pragma once

#include <cstdint>

class GameHost;
class StoryWorld;
struct M_CONDITION;
struct M_EXPRESSION;
struct M_ACTION;
struct MS_TRIGGER;

// 1 when the condition holds (after its negation bit), else 0. Types outside 1..12 do not
// hold before negation.
int M_CONDITION_Evaluate(const M_CONDITION* condition, StoryWorld* world);
// 1 when every condition holds, in list order, stopping at the first that does not; an
// empty (or absent) expression holds.
int M_EXPRESSION_Holds(const M_EXPRESSION* expr, StoryWorld* world);
// A trigger that may recur is decided by its conditions; one that may not gives 0 once it
// has fired.
int MS_TRIGGER_MayFire(const MS_TRIGGER* trigger, StoryWorld* world);

int M_EXPRESSION_RefersToLevel(const M_EXPRESSION* expr, uint32_t level_uid);
int M_ACTION_RefersToLevel(const M_ACTION* action, uint32_t level_uid);
int MS_TRIGGER_RefersToLevel(const MS_TRIGGER* trigger, uint32_t level_uid);

// Tests every trigger of the current level's trigger index list; each that may fire is
// marked fired and its actions are queued on the game screen in Order, trigger after
// trigger in the order of the index list. Every trigger of the pass is tested before any
// action is queued. 1 when at least one fired. Without a game screen nothing is tested
// (nothing fires) and the debug log says so.
int StoryWorld_FireLevelTriggers(StoryWorld* world, GameHost* game);
// The same operation under the name the walking state calls.
int StoryWorld_CheckTriggers(StoryWorld* world, GameHost* game);

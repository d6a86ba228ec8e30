// Which triggers concern a level: a trigger refers to a level when its conditions test
// the level's cells or the hero's position on it, or one of its actions works on it.
#pragma once

#include <cstdint>

struct M_EXPRESSION;
struct M_ACTION;
struct MS_TRIGGER;

int M_EXPRESSION_RefersToLevel(const M_EXPRESSION* expr, uint32_t level_uid);
int M_ACTION_RefersToLevel(const M_ACTION* action, uint32_t level_uid);
int MS_TRIGGER_RefersToLevel(const MS_TRIGGER* trigger, uint32_t level_uid);

// What the state "Walking" shows of itself to tests and diagnostics, and the tile rules of
// its triggers.
#pragma once

#include <cstdint>

class GameScreen;
class StoryWorld;
struct MS_MAPLEVEL;
struct MS_TRIGGER;

struct WalkView {
  bool current = false;
  int32_t scripted = 0;      // 0 normal, 1 scripted sequence, 2 started from a conversation
  int32_t pen_mode = 0;      // 0 none, 1 walking to the action target, 2 steering
  int32_t walk_x = 0, walk_y = 0;
  int32_t walk_timer = 0;
  bool action_available = false;
  bool action_pending = false;
  int32_t action_x = -1, action_y = -1;
  int32_t message_timer = -1;
  bool message_open = false;
  int32_t encounter_countdown = 0;
  int32_t last_encounter = -1;
  bool tap_marker = false;
  bool walker = false;
  int32_t script_wait = 0;
};
WalkView WalkingState_View(GameScreen* game);

// Whether a button trigger (conditions of type 6 or 11 with the button bit, on the level)
// makes the action button light for the hero's tile; the trigger's other conditions are
// judged too.
bool Walk_ButtonTriggerMatches(StoryWorld* world, const MS_TRIGGER* trigger, uint32_t level_uid,
                               int32_t tile_x, int32_t tile_y);

// What the other game states need to know about the conversation the state "Talking"
// keeps while one of its topic's actions runs elsewhere (a popup, a scripted walk, a
// story text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GameScreen;

// True while a conversation waits to be resumed by entering "Talking" with 0.
bool TalkingState_IsSuspended(GameScreen* game);
// Ends a waiting conversation, releases what it kept (its balloon leaves the screen) and
// drops the actions its topic still had queued. A new game, a load and a level unload end
// the tale such a conversation belonged to. Nothing happens when no talk is waiting.
void TalkingState_EndSuspended(GameScreen* game);

// The overlays (conversation, popup, story text) do not change the level or start fights
// themselves: a level-change or fight notice that ends while one of them is current is
// kept by the screen and offered again on every animation step until "Walking", which
// carries it out, is current.
void Overlay_KeepFadeNotice(GameScreen* game, int32_t notice, intptr_t code, intptr_t a, intptr_t b);

// What a story text shows now (for tests and diagnostics).
struct StoryView {
  bool active = false;
  int32_t kind = 0;
  std::string page;
  bool last_page = false;
  int32_t alpha = 0;
  int32_t fade_target = 0;
};
StoryView StoryState_View(GameScreen* game);

// What the conversation shows now (for tests and diagnostics).
struct TalkView {
  bool active = false;     // a balloon exists
  bool suspended = false;  // waiting for "Talking" with 0
  bool visible = false;
  bool ending = false;
  int32_t mode = 0;        // 0 the character speaks, 1 the hero chooses, 2 actions run
  std::string page;        // the speech page shown
  std::vector<std::string> answers;
  size_t selected = 0;
  bool bar_in_place = true;
  int32_t layer_x = 0, layer_y = 0, layer_alpha = 0;
  int32_t balloon_left = 0, balloon_top = 0;
  bool tail_upper = false;
  int32_t tail_x = 0, tail_y = 0;
  int32_t balloon_frame = 0;
  std::vector<uint8_t> portrait_parts;  // Extra, Hair, Clothes, Nose, Mouth, Eyebrows, Eyes, Tatoo, Head
};
TalkView TalkingState_View(GameScreen* game);

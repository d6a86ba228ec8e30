// The base of the game screen's twelve states: the pointers every state uses (story
// world, hero, game screen) and the common first step of Enter that records the state's
// number in the screen. The state names and numbers are fixed; 11, 12, 14 and 15 belong
// to no state.
#pragma once

#include <cstdint>

#include "frame/screen.h"

#include <string>

class StoryWorld;
struct MapHero;
struct WorldObject;
class GameScreen;

enum GameStateNumber : int32_t {
  STATE_NONE = 0,
  STATE_WALKING = 1,
  STATE_ZOOM = 2,
  STATE_MENU = 3,
  STATE_TALKING = 4,
  STATE_STORY = 5,
  STATE_INVENTORY = 6,
  STATE_ITEM = 7,
  STATE_GAMEIO = 8,
  STATE_ENDOFGAME = 9,
  STATE_STATS = 10,
  STATE_COMBAT = 13,
  STATE_SHOWBITMAP = 16,
};

struct GameStateName {
  const char* name;
  int32_t number;
};

// In the order the screen registers them.
inline constexpr GameStateName kGameStateNames[12] = {
    {"Walking", STATE_WALKING},     {"Zoom", STATE_ZOOM},           {"Menu", STATE_MENU},
    {"Talking", STATE_TALKING},     {"Story", STATE_STORY},         {"Inventory", STATE_INVENTORY},
    {"Item", STATE_ITEM},           {"GameIO", STATE_GAMEIO},       {"EndOfGame", STATE_ENDOFGAME},
    {"Stats", STATE_STATS},         {"Combat2", STATE_COMBAT},      {"ShowBitmap", STATE_SHOWBITMAP},
};

// The number of a state name (case-sensitive), 0 for a name no state has.
int32_t GameState_NumberOfName(const char* name);

// Notices a state's OnFade receives as its first argument.
enum : int32_t { FADE_NOTICE_IN = 1, FADE_NOTICE_OUT = 2, FADE_NOTICE_STEP = 4 };

class GameState : public ScreenState {
 public:
  GameState() = default;
  ~GameState() override = default;

  // Every state's Enter(param) calls GameState_Enter(this) before anything else.
  // Enter(param), Leave, Update, Animate, OnPointer(kind, x, y), OnKey(kind, key, raw) and
  // OnFade(notice, code, a, b) -> int are those of ScreenState; the defaults are empty and
  // OnFade returns 0.

  // Hooks through which the game screen passes script requests on to the state that
  // serves them; every other state keeps the empty defaults.
  // "Walking": the scripted walker the camera follows (false when none walks), the hero's
  // scripted walk target, the script wait in update steps, the scripted walker itself
  // (kept as a handle: the instance can be deleted by a level change).
  virtual bool ScriptedWalkerPosition(int32_t* x, int32_t* y) { return false; }
  virtual void SetWalkTarget(int32_t x, int32_t y) {}
  virtual void SetScriptWait(uint32_t steps) {}
  virtual void SetScriptedWalker(WorldObject* instance) {}
  // "Talking": portrait part 1..9 and its value.
  virtual void SetPortraitPart(uint32_t part, uint32_t value) {}
  // "Menu": the character selection page.
  virtual void ShowCharacterSelect(int32_t argument) {}

  StoryWorld* world = nullptr;
  MapHero* hero = nullptr;
  GameScreen* game = nullptr;
};

// What the state "Item" is entered with: the state to return to, the item (0 for gold)
// and the amount (gold: up to the whole 32-bit purse, given or taken).
struct ItemPopupRecord {
  std::string return_state;
  uint32_t item_uid = 0;
  int64_t amount = 0;
};

// What "EndOfGame" is entered with: a script's ending kind (0 game over, 1 and 2 the two
// endings), or kEndingHeroDied when the hero has died while walking or fighting.
inline constexpr intptr_t kEndingHeroDied = -1;

// Caches world, hero and game from the owning screen and sets the screen's state number
// from the state's name.
void GameState_Enter(GameState* state);

// The two small full-screen states around the fights: "Stats", the level-up page where the
// hero's points are handed out again, and "EndOfGame", the picture of a death or an ending.
// Declared here so tests can watch them; the game creates them through CreateStatsState
// and CreateEndOfGameState.
#pragma once

#include <cstdint>

#include "game/game_state.h"

struct FillLayer;
struct InventoryEntry;
struct Sprite;
struct SpriteLayer;
struct UiPageSet;

enum : int32_t { Z_STATS_COVER = 965, Z_STATS_PAGE = 1009, Z_STATS_SPARE = 1010, Z_STATS_ICONS = 1017 };
enum : int32_t { Z_ENDING_PICTURE = 1000, Z_ENDING_FILL = 954 };

class StatsState : public GameState {
 public:
  ~StatsState() override;
  void Enter(intptr_t param) override;
  void Leave() override;
  void Update() override;
  void OnKey(int32_t kind, int32_t game_key, int32_t virtual_key) override;
  void OnPointer(int32_t kind, int32_t x, int32_t y) override;

  bool active = false;  // entered with a hero and a scene, not yet switched away
  bool done = false;    // every point spent: fading out
  int64_t points = 0;   // left to hand out (below 0 when the stats were below 1 each)
  SpriteLayer* cover = nullptr;
  SpriteLayer* page_layer = nullptr;
  SpriteLayer* spare = nullptr;
  SpriteLayer* icon_layer = nullptr;
  UiPageSet* pages = nullptr;
  Sprite* armour_icon = nullptr;
  Sprite* shield_icon = nullptr;

 private:
  bool Ready() const;
  void AddPoint(int32_t* stat);
  void FillTexts();
  Sprite* Icon(InventoryEntry* entry, const char* key, const char16_t* text_name, Sprite* icon);
  void Close();
};

class EndOfGameState : public GameState {
 public:
  ~EndOfGameState() override;
  // kEndingHeroDied: the hero has died; a script's 0: game over; 1 and 2: the two endings.
  void Enter(intptr_t kind) override;
  void Leave() override;
  void Update() override;
  void OnKey(int32_t kind, int32_t game_key, int32_t virtual_key) override;
  void OnPointer(int32_t kind, int32_t x, int32_t y) override;

  bool done = false;      // a key or tap seen: fading out
  bool finished = false;  // switched away
  intptr_t kind = 0;        // the picture and what follows: 0 game over, 1 and 2 the endings
  bool died = false;        // entered because the hero died (not by a script)
  int32_t channel = -1;   // of the sound started at Enter
  SpriteLayer* picture_layer = nullptr;
  Sprite* picture = nullptr;
  FillLayer* fill = nullptr;

 private:
  void Dismiss();
  void Close();
};

// The state "Zoom" (see game/state_zoom.cpp): the overview map of the current level.
#pragma once

#include <cstdint>
#include <vector>

#include "game/game_state.h"
#include "game/zoom_map.h"

struct Font;
struct MS_MAPLEVEL;
struct Sprite;
struct SpriteLayer;

class ZoomState : public GameState {
 public:
  // These numeric values are what CurrentPhase hands to the tests.
  enum Phase : int32_t { PHASE_FADE_IN = 0, PHASE_BUILD = 1, PHASE_FADE_OUT = 2, PHASE_SHOW = 3 };

  ~ZoomState() override;
  void Enter(intptr_t param) override;
  void Leave() override;
  void Update() override;
  void OnKey(int32_t kind, int32_t game_key, int32_t virtual_key) override;
  void OnPointer(int32_t kind, int32_t x, int32_t y) override;

  // What the tests look at.
  int32_t CurrentPhase() const { return phase_; }
  // Returns the held overview sprite itself, null while none is held.
  Sprite* Overview() const { return overview_; }
  uint32_t OverviewLevel() const { return overview_uid_; }
  Sprite* Box() const { return box_; }
  Sprite* HeroMarker() const { return hero_marker_; }
  const std::vector<Sprite*>& QuestMarkers() const { return markers_; }
  SpriteLayer* Layer() const { return layer_; }

 private:
  void Build();
  Sprite* BuildOverview(MS_MAPLEVEL* level);
  Sprite* AddMarker(const Sprite* source, int32_t x, int32_t y);
  void Close();

  // A freshly constructed state reports PHASE_SHOW until something changes it.
  int32_t phase_ = PHASE_SHOW;
  SpriteLayer* layer_ = nullptr;
  Sprite* box_ = nullptr;
  Sprite* text_ = nullptr;
  Font* font_ = nullptr;
  Sprite* hero_marker_ = nullptr;
  // QuestMarkers returns a reference to this vector, usable only while the state exists.
  std::vector<Sprite*> markers_;
  uint32_t blink_ = 0;
  // Kept between visits: the overview (owned while detached) and its level.
  Sprite* overview_ = nullptr;
  uint32_t overview_uid_ = 0;
  bool has_overview_ = false;
  // Starts as the ZoomSize defaults: scale 1 and a 0 × 0 overview.
  ZoomSize size_;
};

// The state "ShowBitmap" (see game/state_showbitmap.cpp): a full-screen picture with the
// ending text and sparks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/game_state.h"

struct Font;
struct ShadeLayer;
struct Sprite;
struct SpriteLayer;

class ShowBitmapState : public GameState {
 public:
  enum Phase : int32_t {
    PHASE_DONE = 0,
    PHASE_DARKEN = 1,
    PHASE_SCROLL = 2,
    PHASE_BRIGHTEN = 3,
    PHASE_SPARKS = 4,
    PHASE_FADEOUT = 6,
  };

  ~ShowBitmapState() override;

  // The parameter is the picture's path (narrow text); it is copied.
  void Enter(intptr_t param) override;
  void Leave() override;
  void Update() override;
  void OnKey(int32_t kind, int32_t game_key, int32_t virtual_key) override;
  void OnPointer(int32_t kind, int32_t x, int32_t y) override;

  // What the tests look at.
  int32_t CurrentPhase() const { return phase_; }
  bool Skipping() const { return skip_; }
  const std::string& Text() const { return text_; }
  const std::vector<Sprite*>& Sparks() const { return sparks_; }
  ShadeLayer* Shade() const { return shade_; }
  Sprite* TextSprite() const { return text_sprite_; }
  SpriteLayer* PictureLayer() const { return picture_layer_; }

 private:
  void Release();
  void Press();
  bool TimerRunsOut();

  std::string path_;
  std::string text_;
  SpriteLayer* picture_layer_ = nullptr;
  ShadeLayer* shade_ = nullptr;
  SpriteLayer* text_layer_ = nullptr;
  Sprite* text_sprite_ = nullptr;
  Font* font_ = nullptr;
  std::vector<Sprite*> sparks_;  // on the picture layer
  int32_t spark_countdown_ = 0;
  int32_t phase_ = PHASE_DONE;
  int32_t timer_ = 0;
  bool skip_ = false;
};

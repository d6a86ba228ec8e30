// Shade layers: darken towards black or a colour, or tint by halving channels, what the
// layers below have drawn.
#pragma once

#include <cstdint>

#include "gfx/layer.h"

struct ShadeLayer : public Layer {
  uint16_t colour = 0;
  int32_t darkness = 0;                 // 0..32
  int32_t tintDiv[3] = {1, 1, 1};       // red, green, blue
  int32_t tintOn = 0;

  ShadeLayer();  // ShadeLayer_Init
  void Draw(BlitTarget* target) override;
};

void ShadeLayer_Init(ShadeLayer* layer);
void ShadeLayer_SetColour(ShadeLayer* layer, uint16_t rgb565);
void ShadeLayer_SetDarkness(ShadeLayer* layer, int32_t darkness);
int ShadeLayer_StepDarkness(ShadeLayer* layer, int32_t delta);
void ShadeLayer_SetTint(ShadeLayer* layer, int32_t red, int32_t green, int32_t blue);
// The pixel rule of one shade over the rectangle (left, top, right, bottom) of a buffer.
void Shade_Apply(const ShadeLayer* layer, uint8_t* pixels, int32_t stride, int32_t left, int32_t top,
                 int32_t right, int32_t bottom);

// The lens layer: a 256 x 256 texture seen through a growing, rippling lens.
#pragma once

#include <cstdint>

#include "gfx/layer.h"

struct Image;

struct LensLayer : public Layer {
  uint16_t* vectorMap = nullptr;    // per pixel: low byte x, high byte y (signed)
  uint16_t* distanceMap = nullptr;  // per pixel: distance in 15/32 pixel
  int32_t mapW = 0, mapH = 0;
  int32_t radius = 0;               // -32..160
  Image* texture = nullptr;
  uint8_t textureOwned = 0;
  int32_t amplitude[512] = {};

  LensLayer();            // LensLayer_Init
  ~LensLayer() override;  // frees the maps and an owned texture
  void Draw(BlitTarget* target) override;
};

void LensLayer_Init(LensLayer* layer);
void LensLayer_SetTexture(LensLayer* layer, Image* image);
int LensLayer_Grow(LensLayer* layer);
int LensLayer_Shrink(LensLayer* layer);
void LensLayer_Reset(LensLayer* layer);
void LensLayer_Full(LensLayer* layer);
void LensLayer_BuildMaps(LensLayer* layer);

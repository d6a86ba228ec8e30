// The surface a layer draws into: the display's back buffer (moved to a scene's
// position while the scene renders) or a sprite's image.
#pragma once

#include <cstdint>

#include "frame/display.h"  // Rect

struct BlitTarget {
  int32_t bitsPerPixel = 16;
  int32_t bytesPerPixel = 2;
  int32_t stride = 0;          // bytes from one row to the next
  uint8_t* pixels = nullptr;   // pixel (x, y) is at pixels + y * stride + x * bytesPerPixel
  Rect clip{0, 0, 0, 0};       // left, top, right, bottom (exclusive)
};

// The RGB565 pixel at (x, y) of the target.
inline uint16_t* BlitTarget_Pixel(const BlitTarget* t, int32_t x, int32_t y) {
  return reinterpret_cast<uint16_t*>(t->pixels + static_cast<intptr_t>(y) * t->stride +
                                     static_cast<intptr_t>(x) * t->bytesPerPixel);
}

// A target over a whole 16-bit buffer of width x height pixels (stride width * 2),
// clipped to the buffer.
BlitTarget BlitTarget_ForBuffer(uint16_t* pixels, int32_t width, int32_t height);

/*
 * Builds a blit target over a whole 16-bit buffer, clipped to that buffer.
 */
#include "gfx/blittarget.h"

BlitTarget BlitTarget_ForBuffer(uint16_t* pixels, int32_t width, int32_t height) {
  BlitTarget t;
  t.stride = width * 2;
  t.pixels = reinterpret_cast<uint8_t*>(pixels);
  t.clip = Rect{0, 0, width, height};
  return t;
}

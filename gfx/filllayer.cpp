/*
 * Fills the clipped part of its target with one RGB565 colour. Setting the colour invalidates the
 * layer so the next Draw repaints it. Colour 0 is cleared with memset; any other colour is written
 * into the first row and copied down.
 */
#include <algorithm>
#include <cstring>

#include "gfx/layer.h"

FillLayer::FillLayer() { FillLayer_Init(this); }

void FillLayer_Init(FillLayer* layer) {
  layer->flags = LAYER_SCROLL_INVALIDATES | LAYER_SCENE_SIZE | LAYER_SCENE_SCROLL;
  layer->visibility |= 1;
}

void FillLayer_SetColour(FillLayer* layer, uint16_t rgb565) {
  layer->colour = rgb565;
  layer->Invalidate();
}

void FillLayer::Draw(BlitTarget* target) {
  const Rect& c = target->clip;
  if (c.right <= c.left || c.bottom <= c.top) return;
  const size_t span = static_cast<size_t>(c.right - c.left);
  if (colour == 0) {
    // When the clip starts at column 0 and its width fills the whole stride, the rows are
    // contiguous and one memset clears them all.
    if (c.left == 0 && static_cast<int64_t>(span) * target->bytesPerPixel == target->stride) {
      std::memset(BlitTarget_Pixel(target, 0, c.top), 0,
                  static_cast<size_t>(c.bottom - c.top) * static_cast<size_t>(target->stride));
      return;
    }
    for (int32_t y = c.top; y < c.bottom; ++y) std::memset(BlitTarget_Pixel(target, c.left, y), 0, span * 2);
    return;
  }
  // One prepared line, copied into every row.
  uint16_t* first = BlitTarget_Pixel(target, c.left, c.top);
  std::fill_n(first, span, colour);
  for (int32_t y = c.top + 1; y < c.bottom; ++y) std::memcpy(BlitTarget_Pixel(target, c.left, y), first, span * 2);
}

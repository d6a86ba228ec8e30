// A sprite layer drawn into many rectangles at once.
#pragma once

#include <cstdint>

#include "gfx/blittarget.h"

struct SpriteLayer;

// The same pixels as the layer's Draw run once per rectangle with the target's clip set
// to it, for rectangles that do not overlap, are not empty and come top to bottom (as a
// scene's dirty rectangles do, cut to the layer). Each sprite is drawn in turn into the
// rectangles its blitter reaches, and passes over those it cannot reach.
void SpriteLayer_DrawRects(SpriteLayer* layer, BlitTarget* target, const Rect* rects, int32_t count);

// The few drawing calls of the device's graphics interface the display uses: device
// contexts of the screen or a window, a pen and brush rectangle and single pixels,
// drawn into the virtual screen's frame memory in its true layout.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace plat {

using ColorRef = uint32_t;  // 0x00BBGGRR
struct Dc;
using Hdc = Dc*;

// Null hwnd: the whole screen. Every DC draws on the one device screen.
Hdc GetDC(Hwnd hwnd);
void ReleaseDC(Hwnd hwnd, Hdc dc);
void SelectPen(Hdc dc, ColorRef colour);
void SelectBrush(Hdc dc, ColorRef colour);
// Outline with the pen, inside with the brush; right and bottom exclusive; clipped to the screen.
bool Rectangle(Hdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Returns the colour set, or 0xFFFFFFFF outside the screen.
ColorRef SetPixel(Hdc dc, int32_t x, int32_t y, ColorRef colour);
// The screen pixel as RGB565/555 (tests).
uint16_t ScreenPixel(int32_t x, int32_t y);

}  // namespace plat

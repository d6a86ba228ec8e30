// The virtual screen: the device's frame memory, laid out as the current device preset
// says (pixel (x, y) at frame + x * x_pitch + y * y_pitch, pitches may be negative), and
// a read-out of it as a width x height RGB565 picture for the window and for captures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/device.h"

namespace plat {

struct ScreenMemory {
  uint8_t* memory = nullptr;  // start of the whole block
  size_t size = 0;            // bytes of the block
  uint8_t* frame = nullptr;   // address of pixel (0, 0) = memory + origin
  int32_t width = 0, height = 0;
  int32_t x_pitch = 0, y_pitch = 0;
  int32_t format = 565;  // 565 or 555
};

// (Re)builds the frame memory for a preset, cleared to black. Done by the back-end at
// start-up; the first call to GetScreenMemory builds it from CurrentDevice() if needed.
void InitScreen(const DevicePreset& preset);
const ScreenMemory& GetScreenMemory();
// True when [p, p + bytes) lies inside the frame memory.
bool ScreenContains(const void* p, size_t bytes);
// Fills every pixel with one colour.
void FillScreen(uint16_t colour);
// The picture: out[y * width + x] = pixel (x, y), as RGB565 (555 pixels are widened).
void ReadScreenPicture(std::vector<uint16_t>* out);
// Bumped by every writer of the frame memory after it wrote: the window looks at the
// memory again only when the count moved.
void ScreenTouched();
uint32_t ScreenTouchCount();

// The back buffer of the display, for captures ("capture back NAME"): the display
// registers a reader; without one the capture fails.
using BackBufferReader = bool (*)(std::vector<uint16_t>* pixels, int32_t* width, int32_t* height);
void SetBackBufferReader(BackBufferReader reader);
bool ReadBackBuffer(std::vector<uint16_t>* pixels, int32_t* width, int32_t* height);

}  // namespace plat

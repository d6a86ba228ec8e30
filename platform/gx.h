// The game API's display calls over the virtual screen, offered as "gx.dll" entries under
// their decorated names when the device preset has the library.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace plat {

struct GxDisplayProperties {
  uint32_t width = 0, height = 0;
  int32_t x_pitch = 0, y_pitch = 0;
  uint32_t bpp = 0;
  uint32_t format = 0;  // 0x80 direct 565, 0x40 direct 555, 0x20 direct, 0x08 landscape
};
enum : uint32_t { GX_FULLSCREEN = 1, GX_DIRECT565 = 0x80, GX_DIRECT555 = 0x40, GX_DIRECT = 0x20 };

using GxOpenDisplayFn = int32_t (*)(Hwnd hwnd, uint32_t flags);
using GxCloseDisplayFn = int32_t (*)();
using GxBeginDrawFn = void* (*)();
using GxEndDrawFn = int32_t (*)();
using GxGetDisplayPropertiesFn = GxDisplayProperties (*)();

extern const char* const kGxOpenDisplayName;
extern const char* const kGxCloseDisplayName;
extern const char* const kGxBeginDrawName;
extern const char* const kGxEndDrawName;
extern const char* const kGxGetDisplayPropertiesName;

// Registers the five entries when the current device has the library (else removes them).
void RegisterGxSymbols();

// Counters for tests: open displays, draws begun and ended.
struct GxCounters {
  int32_t opens = 0, closes = 0, begins = 0, ends = 0;
};
GxCounters GetGxCounters();
void ResetGxCounters();

}  // namespace plat

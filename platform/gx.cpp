/*
 * Provides the game API's display entry points over the virtual screen and registers them in
 * "gx.dll" under their decorated names. Open and close only count the call and return success.
 * Begin hands out the frame memory itself, end marks the screen touched, and the properties report
 * the screen's size, pitches and 16-bit pixel format.
 */
#include "platform/gx.h"

#include "platform/device.h"
#include "platform/screen.h"
#include "platform/symbols.h"

namespace plat {

const char* const kGxOpenDisplayName = "?GXOpenDisplay@@YAHPAUHWND__@@K@Z";
const char* const kGxCloseDisplayName = "?GXCloseDisplay@@YAHXZ";
const char* const kGxBeginDrawName = "?GXBeginDraw@@YAPAXXZ";
const char* const kGxEndDrawName = "?GXEndDraw@@YAHXZ";
const char* const kGxGetDisplayPropertiesName = "?GXGetDisplayProperties@@YA?AUGXDisplayProperties@@XZ";

namespace {

GxCounters g_counters;

int32_t GxOpen(Hwnd, uint32_t) {
  ++g_counters.opens;
  return 1;
}
int32_t GxClose() {
  ++g_counters.closes;
  return 1;
}
void* GxBegin() {
  ++g_counters.begins;
  return GetScreenMemory().frame;
}
int32_t GxEnd() {
  ++g_counters.ends;
  ScreenTouched();
  return 1;
}
GxDisplayProperties GxProps() {
  const ScreenMemory& s = GetScreenMemory();
  GxDisplayProperties p;
  p.width = uint32_t(s.width);
  p.height = uint32_t(s.height);
  p.x_pitch = s.x_pitch;
  p.y_pitch = s.y_pitch;
  p.bpp = 16;
  // A 555 screen reports 0x40 | 0x20 = 0x60, and any other screen reports 0x80 | 0x20 = 0xA0.
  p.format = (s.format == 555 ? GX_DIRECT555 : GX_DIRECT565) | GX_DIRECT;
  return p;
}

}  // namespace

void RegisterGxSymbols() {
  const char* names[5] = {kGxOpenDisplayName, kGxCloseDisplayName, kGxBeginDrawName, kGxEndDrawName,
                          kGxGetDisplayPropertiesName};
  void* entries[5] = {reinterpret_cast<void*>(&GxOpen), reinterpret_cast<void*>(&GxClose),
                      reinterpret_cast<void*>(&GxBegin), reinterpret_cast<void*>(&GxEnd),
                      reinterpret_cast<void*>(&GxProps)};
  // Running this again after the device preset changes adds or drops all five entries together, so
  // a preset without the library has none of them registered.
  for (int i = 0; i < 5; ++i) {
    if (CurrentDevice().gx_library)
      RegisterLibrarySymbol("gx.dll", names[i], entries[i]);
    else
      RemoveLibrarySymbol("gx.dll", names[i]);
  }
}

GxCounters GetGxCounters() { return g_counters; }
void ResetGxCounters() { g_counters = GxCounters{}; }

}  // namespace plat

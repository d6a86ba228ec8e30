// Prepared overview pictures ("zoom/<level>.zom"): the reader, then the speck cleaning
// the zoom state runs on what it read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/zoom_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  int32_t w = 0, h = 0;
  std::vector<uint16_t> pixels;
  std::string error;
  if (!Zoom_ParsePicture(bytes, &w, &h, &pixels, &error)) return 0;
  // A picture without pixels is no map picture (the zoom state draws the level instead).
  if (w == 0 || h == 0) return 0;
  if (w < 0 || h < 0 || pixels.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) __builtin_trap();
  Zoom_CleanSpecks(pixels.data(), w, h);
  return 0;
}

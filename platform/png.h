// PNG writing of RGB565 pictures (8-bit RGB, deflated with zlib, no filter).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

std::vector<uint8_t> EncodePngRgb565(const uint16_t* pixels, int32_t width, int32_t height);
bool WritePngRgb565(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height);
// A 64-bit FNV-1a hash of the pixels (for "capture hash").
uint64_t HashPixels(const uint16_t* pixels, size_t count);

}  // namespace plat

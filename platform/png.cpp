/*
 * Turns an RGB565 picture into PNG bytes in memory and writes them to disk. EncodePngRgb565 widens
 * each pixel to three 8-bit channels and puts filter byte 0 before every row. It deflates all rows
 * into one IDAT chunk placed between IHDR and IEND, each framed by Chunk. WritePngRgb565 writes
 * that result through a temporary file, and HashPixels feeds each pixel to the hash low byte
 * first.
 */
#include "platform/png.h"

#include <zlib.h>

#include <cstdio>

namespace plat {

namespace {
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}
// Writes the big-endian length of the data alone, then the type and data, then a CRC over type and
// data only, which is why the CRC starts at start rather than at the length.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
  Put32(out, static_cast<uint32_t>(crc));
}
}  // namespace

std::vector<uint8_t> EncodePngRgb565(const uint16_t* pixels, int32_t width, int32_t height) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0) return out;
  const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  out.assign(sig, sig + 8);
  std::vector<uint8_t> ihdr;
  Put32(ihdr, static_cast<uint32_t>(width));
  Put32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(out, "IHDR", ihdr);
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * 3));
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    const uint16_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      uint16_t p = row[x];
      uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
      // Repeating the top bits in the freed low bits reaches full scale: r = 31 gives 248 | 7 =
      // 255, g = 63 gives 252 | 3 = 255, and 0 stays 0.
      raw.push_back(static_cast<uint8_t>(r << 3 | r >> 2));
      raw.push_back(static_cast<uint8_t>(g << 2 | g >> 4));
      raw.push_back(static_cast<uint8_t>(b << 3 | b >> 2));
    }
  }
  uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(zlen);
  // A failed compression gives the same empty result as a bad size, so callers test only for
  // empty.
  if (compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return {};
  z.resize(zlen);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

bool WritePngRgb565(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height) {
  std::vector<uint8_t> png = EncodePngRgb565(pixels, width, height);
  if (png.empty()) return false;
  // The file at path is replaced whole or not at all, because the rename runs only after a full
  // write and close; on any failure the temporary is removed.
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

uint64_t HashPixels(const uint16_t* pixels, size_t count) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < count; ++i) {
    h ^= pixels[i] & 0xFF;
    h *= 1099511628211ull;
    h ^= pixels[i] >> 8;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace plat

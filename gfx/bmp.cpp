// Windows bitmap reader: 14-byte file header, an information header of at least 40
// bytes (its size is its first field: editors often write the longer versions), the
// palette right after it for depths up to 8, then the pixel rows bottom-up from the
// file header's pixel-data offset, each padded to a multiple of 4 bytes.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/mem.h"
#include "gfx/image.h"

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool DecodedDepth(uint32_t bpp) { return bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

const char* CompressionName(uint32_t c) {
  switch (c) {
    case 1: return "RLE8 compression (only uncompressed bitmaps are read)";
    case 2: return "RLE4 compression (only uncompressed bitmaps are read)";
    case 3: return "bit-field colour masks (only uncompressed bitmaps are read)";
    case 4: return "JPEG data (only uncompressed bitmaps are read)";
    case 5: return "PNG data (only uncompressed bitmaps are read)";
    default: return "an unknown compression (only uncompressed bitmaps are read)";
  }
}

}  // namespace

std::string BmpUnsupportedReason(const uint8_t* data, size_t size) {
  if (!data || size < 54 || data[0] != 'B' || data[1] != 'M') return {};
  const uint32_t infoSize = U32(data + 14);
  // The 12-byte header of the oldest bitmaps has other fields at these places.
  if (infoSize < 40) return "an information header shorter than 40 bytes";
  if (infoSize > size - 14) return {};
  const uint32_t compression = U32(data + 30);
  if (compression != 0) return CompressionName(compression);
  return {};
}

Image* LoadBmp(const uint8_t* data, size_t size, uint32_t flags, std::string* note) {
  auto refuse = [&](std::string why) -> Image* {
    if (note) *note = std::move(why);
    return nullptr;
  };
  if (size < 2 || data[0] != 'B' || data[1] != 'M') return refuse("not a Windows bitmap");
  if (size < 54) return refuse("the bitmap ends inside its headers");
  // Compressed pictures, bit fields and the oldest header are not read.
  if (const std::string why = BmpUnsupportedReason(data, size); !why.empty())
    return refuse("unsupported bitmap, " + why);
  const uint32_t dataOffset = U32(data + 10);
  const uint32_t infoSize = U32(data + 14);
  if (infoSize > size - 14) return refuse("the bitmap ends inside its headers");
  const size_t paletteStart = 14 + static_cast<size_t>(infoSize);
  const int32_t width = static_cast<int32_t>(U32(data + 18));
  const int32_t rawHeight = static_cast<int32_t>(U32(data + 22));
  const uint32_t bpp = U16(data + 28);
  const uint32_t coloursUsed = U32(data + 46);
  // Negative heights store the rows top-down.
  const bool topDown = rawHeight < 0;
  const int64_t height64 = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (width <= 0 || height64 <= 0 || width > kMaxImageSide || height64 > kMaxImageSide ||
      static_cast<int64_t>(width) * height64 > kMaxImagePixels)
    return refuse("the bitmap's size, " + std::to_string(width) + " x " + std::to_string(rawHeight) +
                  ", is out of range");
  const int32_t height = static_cast<int32_t>(height64);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (!DecodedDepth(bpp)) {
    // A depth this reader does not decode (two-colour pictures are often written with
    // 1 bit per pixel): a transparent picture of the header's size stands in for it, so
    // the game goes on; the note says which depth it was.
    if (note)
      *note = std::to_string(bpp) + " bits per pixel (only 4, 8, 16, 24 and 32 are read)";
    Image* blank = new Image();
    blank->width = width;
    blank->height = height;
    blank->pixels = static_cast<uint16_t*>(MemAlloc(count * sizeof(uint16_t)));
    std::fill_n(blank->pixels, count, kKeyColour);
    return blank;
  }

  // Palette: "colours used" entries (0 means 2^bpp); at most 2^bpp are used, but all of
  // them are stepped over. Indices beyond the palette read as black.
  uint32_t palette[256];
  std::memset(palette, 0, sizeof(palette));
  size_t pos = paletteStart;
  if (bpp <= 8) {
    const uint64_t maxEntries = bpp ? (1u << bpp) : 1u;
    const uint64_t n = coloursUsed ? coloursUsed : maxEntries;
    if (n * 4 > size - paletteStart) return refuse("the bitmap ends inside its palette");
    const uint64_t kept = std::min<uint64_t>(n, std::min<uint64_t>(maxEntries, 256));
    for (uint64_t i = 0; i < kept; ++i) palette[i] = U32(data + paletteStart + i * 4);
    pos = paletteStart + static_cast<size_t>(n * 4);
  }
  // The pixels start where the file header says. An offset inside the headers or the
  // palette (some writers leave 0 there) or past the end is not believed: the rows then
  // follow the palette directly.
  if (dataOffset >= pos && dataOffset < size) pos = dataOffset;

  Image* image = new Image();
  image->width = width;
  image->height = height;
  image->pixels = static_cast<uint16_t*>(MemAlloc(count * sizeof(uint16_t)));
  if (bpp == 32) image->alphaMap = static_cast<uint8_t*>(MemAlloc(count));

  const size_t rowBytes = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  // Rows are copied into a zeroed buffer, so a file that ends early decodes its missing
  // bytes as 0.
  uint8_t* row = static_cast<uint8_t*>(MemAlloc(rowBytes));
  for (int32_t stored = 0; stored < height; ++stored) {
    const int32_t y = topDown ? stored : height - 1 - stored;
    std::memset(row, 0, rowBytes);
    if (pos < size) std::memcpy(row, data + pos, std::min(rowBytes, size - pos));
    pos += rowBytes;
    uint16_t* out = image->pixels + static_cast<size_t>(y) * width;
    switch (bpp) {
      case 4:
        for (int32_t x = 0; x < width; ++x) {
          uint8_t b = row[x >> 1];
          uint32_t e = palette[(x & 1) ? (b & 15) : (b >> 4)];
          out[x] = PackColor(flags, (e >> 16) & 255, (e >> 8) & 255, e & 255);
        }
        break;
      case 8:
        for (int32_t x = 0; x < width; ++x) {
          uint32_t e = palette[row[x]];
          out[x] = PackColor(flags, (e >> 16) & 255, (e >> 8) & 255, e & 255);
        }
        break;
      case 16:
        for (int32_t x = 0; x < width; ++x) {
          uint16_t v = U16(row + 2 * x);
          out[x] = PackColor(flags, ((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
        }
        break;
      case 24:
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* p = row + 3 * x;
          out[x] = PackColor(flags, p[2], p[1], p[0]);
        }
        break;
      case 32: {
        uint8_t* alpha = image->alphaMap + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* p = row + 4 * x;
          out[x] = PackColor(flags, p[2], p[1], p[0]);
          alpha[x] = p[3] <= 250 ? static_cast<uint8_t>(p[3] / 8) : 32;
        }
        break;
      }
    }
  }
  MemFree(row);
  return image;
}

// Run-length palette image reader ("RL"). The packed data is validated once here, so
// the pixel lookup and the run-length blitter can walk it without further checks.
#include <algorithm>
#include <cstring>

#include "core/mem.h"
#include "gfx/image.h"

namespace {

// Reads a little-endian 16-bit value: bytes 0x40, 0x01 give 0x0140, which is 320.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Every code of the row lies inside it and names a palette entry that exists.
bool RowIsValid(const uint8_t* codes, uint32_t len, uint32_t paletteCount) {
  // Code 254 takes three bytes, and its second byte must name a palette entry. Code 255 takes two
  // bytes with no palette check. Every other code takes one byte and, unless it is 0, must be
  // below paletteCount. A code whose extra bytes would run past len fails, so a valid walk ends
  // exactly at len.
  uint32_t i = 0;
  while (i < len) {
    uint8_t c = codes[i];
    if (c == 254) {
      if (len - i < 3 || codes[i + 1] >= paletteCount) return false;
      i += 3;
    } else if (c == 255) {
      if (len - i < 2) return false;
      i += 2;
    } else {
      if (c != 0 && c >= paletteCount) return false;
      i += 1;
    }
  }
  return true;
}

}  // namespace

// The 12-byte header holds the two signature bytes, then a flag word whose bit 0 means an alpha
// table follows the palette, then width, height and palette count; bytes 10 and 11 are not read.
// Any size, table or code that fails a check returns nullptr after freeing what was allocated so
// far.
Image* RunLengthImage_Load(const uint8_t* data, size_t size, uint32_t flags) {
  (void)flags;  // run-length images ignore the load flags
  if (size < 12 || data[0] != 'R' || data[1] != 'L') return nullptr;
  const uint16_t fileFlags = U16(data + 2);
  const int32_t width = U16(data + 4);
  const int32_t height = U16(data + 6);
  const uint32_t n = U16(data + 8);
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
      static_cast<int64_t>(width) * height > kMaxImagePixels)
    return nullptr;
  const bool hasAlpha = (fileFlags & 1) != 0;
  const uint8_t* packed = data + 12;
  const size_t packedSize = size - 12;
  // Bounds the packed data so that every offset, and packedSize itself, fits the uint32_t fields
  // filled below.
  if (packedSize > 0xFFFFFFF0u) return nullptr;

  // The palette is n 16-bit entries, followed by n alpha bytes when hasAlpha is set. For example,
  // n = 16 with alpha puts the row-length table at byte 48.
  size_t pos = 2 * static_cast<size_t>(n) + (hasAlpha ? n : 0);
  if (pos > packedSize) return nullptr;
  // Row-length table.
  uint32_t* lengths = static_cast<uint32_t*>(MemAlloc(sizeof(uint32_t) * static_cast<size_t>(height)));
  for (int32_t r = 0; r < height; ++r) {
    if (pos >= packedSize) {
      MemFree(lengths);
      return nullptr;
    }
    // Each row's length takes one byte; 255 escapes to a big-endian two-byte length, so the bytes
    // 255, 0x01, 0x2C give 300.
    uint32_t len = packed[pos++];
    if (len == 255) {
      if (packedSize - pos < 2) {
        MemFree(lengths);
        return nullptr;
      }
      len = static_cast<uint32_t>(packed[pos]) << 8 | packed[pos + 1];
      pos += 2;
    }
    lengths[r] = len;
  }
  uint32_t* offsets = static_cast<uint32_t*>(MemAlloc(sizeof(uint32_t) * (static_cast<size_t>(height) + 1)));
  // Kept 64-bit and checked as lengths[r] > packedSize - at, so no sum can wrap before the row is
  // known to fit.
  uint64_t at = pos;
  for (int32_t r = 0; r < height; ++r) {
    offsets[r] = static_cast<uint32_t>(at);
    if (lengths[r] > packedSize - at || !RowIsValid(packed + at, lengths[r], n)) {
      MemFree(lengths);
      MemFree(offsets);
      return nullptr;
    }
    at += lengths[r];
  }
  // A closing entry, so row r always spans offsets[r] to offsets[r + 1], the last row included.
  offsets[height] = static_cast<uint32_t>(at);
  MemFree(lengths);

  Image* image = new Image();
  image->width = width;
  image->height = height;
  image->format = IMAGE_RLE | (hasAlpha ? IMAGE_RLE_ALPHA : 0);
  image->paletteCount = static_cast<uint16_t>(n);
  image->rowOffsets = offsets;
  image->packedSize = static_cast<uint32_t>(packedSize);
  // Rounded up to whole 16-bit units, with at least one unit, and zeroed so a padding byte after
  // odd-sized data reads as 0.
  size_t bytes = (packedSize + 1) & ~static_cast<size_t>(1);
  image->pixels = static_cast<uint16_t*>(MemAlloc(std::max<size_t>(bytes, 2)));
  std::memset(image->pixels, 0, std::max<size_t>(bytes, 2));
  std::memcpy(image->pixels, packed, packedSize);
  if (hasAlpha) {
    // Alpha levels above opaque are taken as opaque.
    uint8_t* alpha = reinterpret_cast<uint8_t*>(image->pixels) + 2 * static_cast<size_t>(n);
    for (uint32_t i = 0; i < n; ++i) alpha[i] = std::min<uint8_t>(alpha[i], 32);
  }
  return image;
}

// Picks the reader by the first two bytes. note receives a reason only for the refusals made here,
// and it is passed on to the bitmap reader.
Image* LoadImageFromMemory(const uint8_t* data, size_t size, uint32_t flags, std::string* note) {
  auto refuse = [&](const char* why) -> Image* {
    if (note) *note = why;
    return nullptr;
  };
  if (size == 0) return refuse("the file is empty");
  if (size < 2) return refuse("the file holds only 1 byte");
  // When the mask holds no format bit, RGB565 is requested.
  if ((flags & LOAD_FORMAT_MASK) == 0) flags |= LOAD_RGB565;
  if (data[0] == 'B' && data[1] == 'M') return LoadBmp(data, size, flags, note);
  if (data[0] == 'R' && data[1] == 'L') {
    Image* image = RunLengthImage_Load(data, size, flags);
    return image ? image : refuse("the run-length image is damaged (its tables or codes do not fit)");
  }
  return refuse("neither a Windows bitmap nor a run-length image");
}

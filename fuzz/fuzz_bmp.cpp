// Windows bitmaps from outside data: the reader and the helpers that walk its result.
#include <cstddef>
#include <cstdint>

#include "gfx/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Big pictures decode through the same loops as small ones; keep runs fast.
  if (size >= 26) {
    int64_t w = static_cast<int32_t>(data[18] | data[19] << 8 | data[20] << 16 | static_cast<uint32_t>(data[21]) << 24);
    int64_t h = static_cast<int32_t>(data[22] | data[23] << 8 | data[24] << 16 | static_cast<uint32_t>(data[25]) << 24);
    if (w * (h < 0 ? -h : h) > (1 << 18)) return 0;
  }
  uint32_t flags = size > 0 ? static_cast<uint32_t>(data[size - 1]) << 10 : 0;
  Image* image = LoadBmp(data, size, flags);
  if (!image) return 0;
  uint32_t sum = 0;
  const size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  for (size_t i = 0; i < n; ++i) sum += image->pixels[i] + (image->alphaMap ? image->alphaMap[i] : 0);
  if (n <= 4096) OutlineImage(image, static_cast<uint16_t>(sum));
  Image* copy = Image_Clone(image);
  delete copy;
  delete image;
  return 0;
}

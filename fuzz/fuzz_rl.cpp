// Run-length palette images from outside data: the reader, the pixel lookup over every
// pixel and the copy.
#include <cstddef>
#include <cstdint>

#include "gfx/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Image* image = RunLengthImage_Load(data, size, 0);
  if (!image) return 0;
  uint32_t sum = 0;
  const int32_t w = image->width < 512 ? image->width : 512;
  const int32_t h = image->height < 512 ? image->height : 512;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x <= w; ++x) sum += RunLengthImage_GetPixel(image, x, y);
  if (const uint8_t* alpha = RunLengthImage_AlphaTable(image)) sum += alpha[0];
  Image* copy = Image_Clone(image);
  sum += RunLengthImage_GetPixel(copy, 0, 0);
  delete copy;
  delete image;
  return static_cast<int>(sum & 0);
}

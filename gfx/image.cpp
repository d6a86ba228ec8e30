// Images in memory and the pixel helpers other parts apply to them.
#include "gfx/image.h"

#include <algorithm>
#include <cstring>

#include "core/mem.h"
#include "gfx/sprite.h"

Image::~Image() { Image_Destroy(this); }

void Image_Init(Image* image) {
  image->width = 0;
  image->height = 0;
  image->format = 0;
  image->pixels = nullptr;
  image->alphaMap = nullptr;
  image->paletteCount = 0;
  image->rowOffsets = nullptr;
  image->packedSize = 0;
  image->decoded = nullptr;
  image->decodedAlpha = nullptr;
}

// Each pointer is nulled after MemFree, so a second call, such as the destructor's after an
// explicit one, passes only nulls.
void Image_Destroy(Image* image) {
  MemFree(image->rowOffsets);
  MemFree(image->pixels);
  MemFree(image->alphaMap);
  MemFree(image->decoded);
  MemFree(image->decodedAlpha);
  image->decoded = nullptr;
  image->decodedAlpha = nullptr;
  image->rowOffsets = nullptr;
  image->pixels = nullptr;
  image->alphaMap = nullptr;
}

Image* Image_CreatePlain(int32_t width, int32_t height) {
  Image* image = new Image();
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  image->width = width;
  image->height = height;
  size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  // At least one pixel is allocated, so even a 0 x 0 image has a non-null pixel block.
  image->pixels = static_cast<uint16_t*>(MemAlloc(std::max<size_t>(n, 1) * sizeof(uint16_t)));
  std::memset(image->pixels, 0, std::max<size_t>(n, 1) * sizeof(uint16_t));
  return image;
}

// Inversion runs first, then the dropped channels, then grey: red alone with LOAD_GREY becomes
// (255 + 0 + 0) / 4 = 63 in all three. The first of 565, 555 and 444 that is set picks the
// packing; none gives 0.
uint16_t PackColor(uint32_t flags, int32_t r, int32_t g, int32_t b) {
  if (flags & (LOAD_GREY | LOAD_INVERT | LOAD_NO_RED | LOAD_NO_GREEN | LOAD_NO_BLUE)) {
    if (flags & LOAD_INVERT) {
      r = 255 - r;
      g = 255 - g;
      b = 255 - b;
    }
    if (flags & LOAD_NO_RED) r = 0;
    if (flags & LOAD_NO_GREEN) g = 0;
    if (flags & LOAD_NO_BLUE) b = 0;
    if (flags & LOAD_GREY) r = g = b = (r + 2 * g + b) / 4;
  }
  // Colour correction runs at the neutral contrast and brightness: no change.
  if (flags & LOAD_RGB565) return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
  if (flags & LOAD_RGB555) return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
  if (flags & LOAD_RGB444) return static_cast<uint16_t>((r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
  return 0;
}

uint16_t RunLengthImage_GetPixel(const Image* image, int32_t x, int32_t y) {
  if (!Image_IsRunLength(image) || y < 0 || y >= image->height || x < 0) return 0;
  uint32_t len = 0;
  const uint8_t* codes = RunLengthImage_Row(image, y, &len);
  const uint16_t* palette = RunLengthImage_Palette(image);
  int64_t p = 0;
  uint32_t i = 0;
  // Run counts are summed until one covers x. For example, codes 254 5 3, 255 2, 7 give palette
  // entry 5 for x 0 to 2, the key for 3 and 4, and entry 7 for 5.
  while (i < len) {
    const RunLengthRun run = RunLengthImage_NextRun(codes, &i);
    if (x < p + run.count) return run.index < 0 ? kKeyColour : palette[run.index];
    p += run.count;
  }
  return 0;
}

Image* Image_Clone(const Image* image) {
  Image* copy = new Image();
  copy->width = image->width;
  copy->height = image->height;
  copy->format = image->format;
  copy->paletteCount = image->paletteCount;
  if (Image_IsRunLength(image)) {
    // The packed codes and the row table are copied as they are.
    copy->packedSize = image->packedSize;
    // The packed size is rounded up to whole 16-bit units, 7 bytes to 8, and at least one unit is
    // allocated.
    size_t bytes = (static_cast<size_t>(image->packedSize) + 1) & ~static_cast<size_t>(1);
    copy->pixels = static_cast<uint16_t*>(MemAlloc(std::max<size_t>(bytes, 2)));
    if (image->pixels) std::memcpy(copy->pixels, image->pixels, bytes);
    if (image->rowOffsets) {
      // The row table has one entry past the last row, its end offset.
      size_t rows = static_cast<size_t>(image->height) + 1;
      copy->rowOffsets = static_cast<uint32_t*>(MemAlloc(rows * sizeof(uint32_t)));
      std::memcpy(copy->rowOffsets, image->rowOffsets, rows * sizeof(uint32_t));
    }
    return copy;
  }
  size_t n = static_cast<size_t>(std::max(image->width, 0)) * static_cast<size_t>(std::max(image->height, 0));
  copy->pixels = static_cast<uint16_t*>(MemAlloc(std::max<size_t>(n, 1) * sizeof(uint16_t)));
  if (image->pixels && n) std::memcpy(copy->pixels, image->pixels, n * sizeof(uint16_t));
  if (image->alphaMap) {
    copy->alphaMap = static_cast<uint8_t*>(MemAlloc(std::max<size_t>(n, 1)));
    if (n) std::memcpy(copy->alphaMap, image->alphaMap, n);
  }
  return copy;
}

void OutlineImage(Image* image, uint16_t colour) {
  if (Image_IsRunLength(image) || !image->pixels) return;
  const int32_t w = image->width, h = image->height;
  size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Results go to a new buffer while neighbours are read from the old one, so a pass never grows
  // from its own new border pixels. Font_RenderText calls it twice for two pixels.
  uint16_t* out = static_cast<uint16_t*>(MemAlloc(std::max<size_t>(n, 1) * sizeof(uint16_t)));
  const uint16_t* in = image->pixels;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint16_t p = in[static_cast<size_t>(y) * w + x];
      if (p == kKeyColour) {
        bool edge = false;
        for (int32_t dy = -1; dy <= 1 && !edge; ++dy) {
          int32_t yy = y + dy;
          if (yy < 0 || yy >= h) continue;
          for (int32_t dx = -1; dx <= 1; ++dx) {
            int32_t xx = x + dx;
            if ((dx == 0 && dy == 0) || xx < 0 || xx >= w) continue;
            if (in[static_cast<size_t>(yy) * w + xx] != kKeyColour) {
              edge = true;
              break;
            }
          }
        }
        if (edge) p = colour;
      }
      out[static_cast<size_t>(y) * w + x] = p;
    }
  }
  MemFree(image->pixels);
  image->pixels = out;
  MemFree(image->alphaMap);
  image->alphaMap = nullptr;
}

namespace {

// An alpha map for an image that has none: key pixels transparent, the rest opaque.
uint8_t* AlphaFromKey(const Image* image) {
  size_t n = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  uint8_t* map = static_cast<uint8_t*>(MemAlloc(std::max<size_t>(n, 1)));
  // Levels run 0 to 32: 0 for the key colour, 32 for any other pixel.
  for (size_t i = 0; i < n; ++i) map[i] = image->pixels[i] == kKeyColour ? 0 : 32;
  return map;
}

}  // namespace

void BlendFrameIntoImage(Sprite* dest, Sprite* src) {
  Image* di = Sprite_Image(dest);
  Image* si = Sprite_Image(src);
  if (!di || !si || Image_IsRunLength(di) || Image_IsRunLength(si) || !di->pixels || !si->pixels) return;
  if (di->width <= 0 || si->width <= 0) return;
  // A picture without an alpha map takes its key colour as transparent.
  if (!di->alphaMap) di->alphaMap = AlphaFromKey(di);
  const int64_t dTotal = static_cast<int64_t>(di->width) * di->height;
  const int64_t sTotal = static_cast<int64_t>(si->width) * si->height;
  // A frame offset outside either image stops the blend before any row is touched.
  if (dest->frameOffset < 0 || dest->frameOffset >= dTotal || src->frameOffset < 0 ||
      src->frameOffset >= sTotal)
    return;
  // Each side steps by its own row length; the area is clipped to both pictures.
  const int32_t dRow0 = dest->frameOffset / di->width, sRow0 = src->frameOffset / si->width;
  const int32_t cols = std::min({dest->frameWidth, di->width, si->width});
  const int32_t rows = std::min({dest->frameHeight, di->height - dRow0, si->height - sRow0});
  for (int32_t y = 0; y < rows; ++y) {
    uint16_t* dp = di->pixels + static_cast<size_t>(dRow0 + y) * di->width;
    uint8_t* da_row = di->alphaMap + static_cast<size_t>(dRow0 + y) * di->width;
    const uint16_t* sp = si->pixels + static_cast<size_t>(sRow0 + y) * si->width;
    const uint8_t* sa_row = si->alphaMap ? si->alphaMap + static_cast<size_t>(sRow0 + y) * si->width : nullptr;
    for (int32_t x = 0; x < cols; ++x) {
      int32_t sa = sa_row ? sa_row[x] : (sp[x] == kKeyColour ? 0 : 32);
      int32_t da = da_row[x];
      // Transparent source pixels leave the destination and opaque ones replace it. Over a
      // transparent destination the source pixel is taken with its own level.
      if (sa == 0) continue;
      if (sa == 32) {
        dp[x] = sp[x];
        da_row[x] = 32;
        continue;
      }
      if (da == 0) {
        dp[x] = sp[x];
        da_row[x] = static_cast<uint8_t>(sa);
        continue;
      }
      // Combined level a = sa + da - sa * da / 32: two half levels (16, 16) give 24.
      int32_t a = sa + da - (sa * da) / 32;
      uint16_t s = sp[x], d = dp[x];
      // Channels are widened from 5 and 6 bits to 8 by shifting, so white is 248, 252, 248.
      int32_t S[3] = {(s >> 11) << 3, ((s >> 5) & 63) << 2, (s & 31) << 3};
      int32_t D[3] = {(d >> 11) << 3, ((d >> 5) & 63) << 2, (d & 31) << 3};
      int32_t c[3];
      // Each channel is the source weighted by sa plus the destination weighted by what sa leaves
      // of da, over a. For example, red 248 over black with levels 16 and 16 gives (3968 + 0) / 24
      // = 165.
      for (int k = 0; k < 3; ++k) c[k] = (S[k] * sa + D[k] * da - (sa * da * D[k]) / 32) / a;
      // The low bits that the 5- and 6-bit channels cannot hold are masked off when repacking.
      dp[x] = static_cast<uint16_t>(((c[0] & 0xF8) << 8) | ((c[1] & 0xFC) << 3) | (c[2] >> 3));
      da_row[x] = static_cast<uint8_t>(a);
    }
  }
}

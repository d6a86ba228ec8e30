// The lens layer: a 256 x 256 texture magnified, rippled and faded through a lens
// whose radius animates it.
#include "gfx/lens.h"

#include <algorithm>
#include <cstring>

#include "core/fixed.h"
#include "core/mem.h"
#include "gfx/blit.h"
#include "gfx/image.h"

LensLayer::LensLayer() { LensLayer_Init(this); }

LensLayer::~LensLayer() {
  MemFree(vectorMap);
  MemFree(distanceMap);
  vectorMap = distanceMap = nullptr;
  if (textureOwned) delete texture;
  texture = nullptr;
}

void LensLayer_Init(LensLayer* layer) {
  // The value 48 includes LAYER_SCENE_SIZE (32) but not LAYER_SCROLL_INVALIDATES, so SetScroll
  // never invalidates this layer.
  layer->flags = 48;
  layer->visibility |= 1;
  layer->radius = 0;
  layer->mapW = layer->mapH = 0;
  // This builds the ripple table. The angle steps through 8k mod 512 scaled to degrees, so the
  // sine repeats every 64 entries. Its weight w is 32 up to k = 192, then drops by one every 8
  // entries, and is 0 from k = 441.
  for (int32_t k = 0; k < 512; ++k) {
    const int32_t theta = ((8 * k) % 512) * 360 / 512;
    const int32_t w = std::clamp((448 - k) / 8, 0, 32);
    layer->amplitude[k] = static_cast<int32_t>(static_cast<int64_t>(w) * FixSin(theta * 65536) / 65536);
  }
}

void LensLayer_SetTexture(LensLayer* layer, Image* image) {
  // A plain 256 x 256 image is borrowed as it is. Any other image is copied, centred, into black
  // and cropped or padded; for 320 x 200, dx = -32 and dy = 28, so rows 28..227 show image columns
  // 32..287.
  if (layer->textureOwned) delete layer->texture;
  layer->texture = nullptr;
  layer->textureOwned = 0;
  if (!image) return;
  if (!Image_IsRunLength(image) && image->width == 256 && image->height == 256 && image->pixels) {
    layer->texture = image;
    return;
  }
  const uint16_t* src = Image_IsRunLength(image) ? Blit_DecodedPixels(image) : image->pixels;
  Image* copy = Image_CreatePlain(256, 256);  // black
  if (src) {
    const int32_t dx = (256 - image->width) / 2, dy = (256 - image->height) / 2;
    for (int32_t Y = 0; Y < 256; ++Y) {
      const int32_t sy = Y - dy;
      if (sy < 0 || sy >= image->height) continue;
      for (int32_t X = 0; X < 256; ++X) {
        const int32_t sx = X - dx;
        if (sx < 0 || sx >= image->width) continue;
        copy->pixels[Y * 256 + X] = src[static_cast<size_t>(sy) * image->width + sx];
      }
    }
  }
  layer->texture = copy;
  layer->textureOwned = 1;
}

int LensLayer_Grow(LensLayer* layer) {
  // This returns 1 once the radius has reached 160. Shrink likewise stops at -32, since it still
  // steps down from -31.
  if (layer->radius >= 160) return 1;
  ++layer->radius;
  Layer_Invalidate(layer);
  return 0;
}

int LensLayer_Shrink(LensLayer* layer) {
  if (layer->radius < -31) return 1;
  --layer->radius;
  Layer_Invalidate(layer);
  return 0;
}

void LensLayer_Reset(LensLayer* layer) {
  layer->radius = 0;
  Layer_Invalidate(layer);
}

void LensLayer_Full(LensLayer* layer) {
  layer->radius = 160;
  Layer_Invalidate(layer);
}

void LensLayer_BuildMaps(LensLayer* layer) {
  const int32_t w = layer->w, h = layer->h;
  // The maps are rebuilt only when the size changed, or when they are missing for a positive size.
  // An empty size still records its dimensions, so the check stops there next time.
  if (w == layer->mapW && h == layer->mapH && (layer->vectorMap || w <= 0 || h <= 0)) return;
  MemFree(layer->vectorMap);
  MemFree(layer->distanceMap);
  layer->vectorMap = layer->distanceMap = nullptr;
  layer->mapW = w;
  layer->mapH = h;
  if (w <= 0 || h <= 0) return;
  const size_t n = static_cast<size_t>(w) * h;
  layer->vectorMap = static_cast<uint16_t*>(MemAlloc(n * sizeof(uint16_t)));
  layer->distanceMap = static_cast<uint16_t*>(MemAlloc(n * sizeof(uint16_t)));
  const int32_t cx = w / 2, cy = h / 2;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (x == cx && y == cy) {
        layer->vectorMap[i] = 0;
        layer->distanceMap[i] = 0;
        continue;
      }
      const int64_t D = FixDistance(cx * 65536, cy * 65536, x * 65536, y * 65536);
      // D is the distance to the centre in 16.16, since the inputs are scaled by 65536. dist
      // stores it in units of 120/256 pixel, so 60 pixels give 128.
      const int64_t dist = (D / 65536) * 256 / 120;
      layer->distanceMap[i] = static_cast<uint16_t>(std::clamp<int64_t>(dist, 0, 0xFFFF));
      // q is the distance in 1/16 pixel, so each component works out to 128 * offset / distance. A
      // pixel 10 to the right of the centre gets 128, clamped to 127, for x and 0 for y.
      const int64_t q = D / 4096;
      int64_t vx = 0, vy = 0;
      if (q != 0) {
        vx = (static_cast<int64_t>(x - cx) * (1 << 20) / q) * 128 / 65536;
        vy = (static_cast<int64_t>(y - cy) * (1 << 20) / q) * 128 / 65536;
      }
      vx = std::clamp<int64_t>(vx, -128, 127);
      vy = std::clamp<int64_t>(vy, -128, 127);
      layer->vectorMap[i] = static_cast<uint16_t>((static_cast<uint8_t>(vx)) | (static_cast<uint8_t>(vy) << 8));
    }
  }
}

void LensLayer::Draw(BlitTarget* target) {
  LensLayer_BuildMaps(this);
  if (!vectorMap || w <= 0 || h <= 0) return;
  const int32_t cw = std::min(w, 256);
  const int32_t mapCol0 = (w - cw) / 2;
  const int64_t lensLeft = static_cast<int64_t>(x) + mapCol0;
  // Radii above 128 draw as 128, and radii below 0 draw as 0. At r = 0, s = 128 and one texel
  // spans two pixels; at r = 128, s = 256 and a texel spans one.
  const int32_t r = std::clamp(radius, 0, 128);
  const int32_t s = r + 128;
  const uint16_t* tex = texture ? texture->pixels : nullptr;
  const int32_t hh = h / 2, hc = cw / 2;
  // Only pixels inside the target's clip are written, so higher layers outside the
  // current dirty rectangles stay as they are.
  const int64_t rowFirst = std::max<int64_t>(target->clip.top, y);
  const int64_t rowEnd = std::min<int64_t>(target->clip.bottom, static_cast<int64_t>(y) + 2 * hh);
  const int64_t colFirst = std::max<int64_t>(target->clip.left, lensLeft);
  const int64_t colEnd = std::min<int64_t>(target->clip.right, lensLeft + cw);
  for (int64_t ty = rowFirst; ty < rowEnd; ++ty) {
    const int32_t mapRow = static_cast<int32_t>(ty - y);
    const int32_t j = mapRow - hh;
    uint16_t* out = reinterpret_cast<uint16_t*>(target->pixels + static_cast<intptr_t>(ty) * target->stride);
    const uint16_t* dRow = distanceMap + static_cast<size_t>(mapRow) * w + mapCol0;
    const uint16_t* vRow = vectorMap + static_cast<size_t>(mapRow) * w + mapCol0;
    for (int64_t tx = colFirst; tx < colEnd; ++tx) {
      const int32_t col = static_cast<int32_t>(tx - lensLeft);
      const int32_t i = col - hc;
      const int32_t d = dRow[col];
      // f fades the edge: it stays positive while d / 4 < r - 1 and reaches full weight (32) from
      // d / 4 <= r - 33. At r = 128 the lens shows out to d = 507, about 238 pixels.
      int32_t f = r - d / 4 - 1;
      if (f <= 0) {
        out[tx] = 0;
        continue;
      }
      if (f > 32) f = 32;
      // The ripple index rises by 4 per radius step and falls with distance, so the rings move
      // outward as the lens grows.
      const int32_t a = amplitude[std::clamp(255 - d + 4 * r, 0, 511)];
      const uint16_t v = vRow[col];
      const int32_t vx = static_cast<int8_t>(v & 0xFF), vy = static_cast<int8_t>(v >> 8);
      const int32_t tc = ((vx * a) / 128 + (i * s) / 256 - 128) & 255;
      const int32_t tr = ((vy * a) / 128 + (j * s) / 256 - 128) & 255;
      const uint16_t t = tex ? tex[tr * 256 + tc] : 0;
      out[tx] = (f == 32 || t == 0) ? t : Px_Weigh(t, static_cast<uint32_t>(f));
    }
  }
}

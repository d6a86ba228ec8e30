// Shade layers: darkening towards black or a colour, and channel-halving tints.
#include "gfx/shade.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/blit.h"
#include "gfx/scene.h"

ShadeLayer::ShadeLayer() { ShadeLayer_Init(this); }

// With tint off, divisors of 1 and darkness 0 leave pixels as they are.
void ShadeLayer_Init(ShadeLayer* layer) {
  layer->flags = 120;
  // Sets bit 0 of visibility and leaves its other bits.
  layer->visibility |= 1;
  layer->colour = 0;
  layer->darkness = 0;
  layer->tintDiv[0] = layer->tintDiv[1] = layer->tintDiv[2] = 1;
  layer->tintOn = 0;
}

static void InvalidateScene(ShadeLayer* layer) {
  if (layer->scene) Scene_InvalidateAll(layer->scene);
}

// The colour and darkness setters leave tint mode and mark the whole scene, not just this layer's
// rectangle.
void ShadeLayer_SetColour(ShadeLayer* layer, uint16_t rgb565) {
  layer->colour = rgb565;
  layer->tintOn = 0;
  InvalidateScene(layer);
}

void ShadeLayer_SetDarkness(ShadeLayer* layer, int32_t darkness) {
  layer->darkness = darkness;
  layer->tintOn = 0;
  InvalidateScene(layer);
}

int ShadeLayer_StepDarkness(ShadeLayer* layer, int32_t delta) {
  // Summed in 64 bits and clamped to 0..32. For example, darkness 30 with delta 5 becomes 32 and
  // returns 1; a second such step leaves 32 and returns 0.
  const int32_t d = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(layer->darkness) + delta, 0, 32));
  if (d == layer->darkness) return 0;
  layer->darkness = d;
  layer->tintOn = 0;
  InvalidateScene(layer);
  return 1;
}

// Switches to tint mode, which Shade_Apply checks before darkness; nothing is marked dirty.
void ShadeLayer_SetTint(ShadeLayer* layer, int32_t red, int32_t green, int32_t blue) {
  layer->tintDiv[0] = red;
  layer->tintDiv[1] = green;
  layer->tintDiv[2] = blue;
  layer->tintOn = 1;
}

namespace {

// Each channel: (c * k + p * (32 - k)) >> 5, exact per channel; c = 0 darkens to black.
void DarkenRow(uint16_t* p, int32_t n, uint16_t colour, uint32_t k) {
  int32_t x = 0;
#if defined(__SSE2__)
  if (colour == 0) {
    // Towards black: each channel field times (32 - k) / 32 by one high-half multiply,
    // the field's own mask taking the floor.
    const __m128i f = _mm_set1_epi16(static_cast<short>((32 - k) << 11));
    // Each field is multiplied in place: with the factor (32 - k) << 11, the high half is field *
    // (32 - k) >> 5. For example, red 31 << 11 with k = 16 gives 0x7C00, masked to 0x7800, which
    // is 15 << 11. Blue needs no mask because its product stays below 32.
    const __m128i mr = _mm_set1_epi16(static_cast<short>(0xF800)), mg = _mm_set1_epi16(0x07E0),
                  mb = _mm_set1_epi16(0x001F);
    for (; x + 8 <= n; x += 8) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      __m128i r = _mm_and_si128(_mm_mulhi_epu16(_mm_and_si128(v, mr), f), mr);
      __m128i g = _mm_and_si128(_mm_mulhi_epu16(_mm_and_si128(v, mg), f), mg);
      __m128i b = _mm_mulhi_epu16(_mm_and_si128(v, mb), f);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm_or_si128(_mm_or_si128(r, g), b));
    }
  }
  // Per channel, the extracted value times (32 - k) plus the colour's channel times k is at most
  // 63 * 32 = 2016, which fits 16 bits before the shift by 5. When colour is 0, the loop above has
  // already taken every full group of 8, so this loop runs no iterations.
  const __m128i wp = _mm_set1_epi16(static_cast<short>(32 - k));
  const __m128i m5 = _mm_set1_epi16(0x1F), m6 = _mm_set1_epi16(0x3F);
  const __m128i cr = _mm_set1_epi16(static_cast<short>((colour >> 11) * k));
  const __m128i cg = _mm_set1_epi16(static_cast<short>(((colour >> 5) & 0x3F) * k));
  const __m128i cb = _mm_set1_epi16(static_cast<short>((colour & 0x1F) * k));
  for (; x + 8 <= n; x += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(v, 11), wp), cr), 5);
    __m128i g = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), m6), wp), cg), 5);
    __m128i b = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(v, m5), wp), cb), 5);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x),
                     _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b));
  }
#endif
  // The remaining pixels (fewer than 8 with SSE2, or all of them without it) use the same blend on
  // the Px_Spread form.
  const uint32_t c = Px_Spread(colour) * k;
  for (; x < n; ++x) p[x] = Px_Pack((c + Px_Spread(p[x]) * (32 - k)) >> 5);
}

template <class F>
void EachRow(uint8_t* pixels, int32_t stride, int32_t left, int32_t top, int32_t right, int32_t bottom, F f) {
  for (int32_t y = top; y < bottom; ++y) {
    // stride is in bytes; the row is then indexed in 16-bit pixels from left.
    uint16_t* row = reinterpret_cast<uint16_t*>(pixels + static_cast<intptr_t>(y) * stride) + left;
    f(row, right - left);
  }
}

}  // namespace

void Shade_Apply(const ShadeLayer* layer, uint8_t* pixels, int32_t stride, int32_t left, int32_t top, int32_t right,
                 int32_t bottom) {
  if (right <= left || bottom <= top) return;
  // When tint mode is on, it alone decides the result; darkness and colour are ignored.
  if (!layer->tintOn) {
    const int32_t k = layer->darkness;
    if (k <= 0 || k > 32) return;  // 0 changes nothing; values outside 0..32 draw nothing
    EachRow(pixels, stride, left, top, right, bottom,
            [&](uint16_t* p, int32_t n) { DarkenRow(p, n, layer->colour, static_cast<uint32_t>(k)); });
    return;
  }
  const int32_t rd = layer->tintDiv[0], gd = layer->tintDiv[1], bd = layer->tintDiv[2];
  // All divisors are 1, so there is nothing to change.
  if (rd == 1 && gd == 1 && bd == 1) return;
  if (rd == 2 && gd == 2 && bd == 2) {
    EachRow(pixels, stride, left, top, right, bottom, [](uint16_t* p, int32_t n) {
      for (int32_t i = 0; i < n; ++i) p[i] = static_cast<uint16_t>((p[i] & 0xE79Fu) >> 1);
    });
  } else if (rd == 2 && gd == 2 && bd == 1) {
    // The red-green case halves those two fields and keeps blue's five bits as they are; the
    // green-blue case below keeps red's bits instead.
    EachRow(pixels, stride, left, top, right, bottom, [](uint16_t* p, int32_t n) {
      for (int32_t i = 0; i < n; ++i) p[i] = static_cast<uint16_t>(((p[i] >> 1) & 0x73C0u) | (p[i] & 0x001Fu));
    });
  } else if (rd == 1 && gd == 2 && bd == 2) {
    EachRow(pixels, stride, left, top, right, bottom, [](uint16_t* p, int32_t n) {
      for (int32_t i = 0; i < n; ++i) p[i] = static_cast<uint16_t>(((p[i] >> 1) & 0x03CFu) | (p[i] & 0xF800u));
    });
  } else {
    // A divisor of 0 counts as 1.
    const uint32_t r = rd ? static_cast<uint32_t>(rd) : 1u, g = gd ? static_cast<uint32_t>(gd) : 1u,
                   b = bd ? static_cast<uint32_t>(bd) : 1u;
    EachRow(pixels, stride, left, top, right, bottom, [&](uint16_t* p, int32_t n) {
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t v = p[i];
        p[i] = static_cast<uint16_t>((((v & 0xF800u) / r) & 0xF000u) | (((v & 0x07E0u) / g) & 0x07C0u) |
                                     ((v & 0x001Fu) / b));
      }
    });
  }
}

void ShadeLayer::Draw(BlitTarget* target) {
  // The drawn area is the intersection of the clip and the layer rectangle; an empty result is
  // left to Shade_Apply's early return.
  if (w <= 0 || h <= 0) return;
  const int32_t left = std::max(target->clip.left, x), top = std::max(target->clip.top, y);
  // The far edge is summed in 64 bits so that x + w cannot overflow.
  const int32_t right = std::min<int64_t>(target->clip.right, static_cast<int64_t>(x) + w);
  const int32_t bottom = std::min<int64_t>(target->clip.bottom, static_cast<int64_t>(y) + h);
  Shade_Apply(this, target->pixels, target->stride, left, top, right, bottom);
}

// The blitters: draw one sprite's current frame into a 16-bit RGB565 target, clipped
// to one rectangle, and the pixel operations they share.
#pragma once

#include <cstdint>

#include "gfx/blittarget.h"

struct Sprite;
struct SpriteLayer;
struct Image;

struct BlitClip {
  int32_t offX, offY;                // subtracted from the sprite position
  int32_t top, left, right, bottom;  // writable rectangle, right and bottom exclusive
};

// The flag bits that choose a blitter's drawing case.
constexpr uint32_t kBlitCaseMask = 0xFFF0F7;

// Which row loops draw: the portable scalar loops, or vector loops (SSE2, always there
// on x86-64; AVX2, and AVX2 with the AVX-512 lane masks, where the processor reports
// them). Every path draws the same pixels. The first choice is the widest the processor
// runs, or what the environment variable GRANARY_BLIT_PATH names ("scalar", "sse2",
// "avx2" or "avx512").
enum class BlitPath : int { Scalar = 0, SSE2 = 1, AVX2 = 2, AVX512 = 3 };
BlitPath Blit_BestPath();
BlitPath Blit_ActivePath();
// Chooses the path, clamped to the best this processor runs; returns the path chosen.
BlitPath Blit_SetPath(BlitPath path);
const char* Blit_PathName(BlitPath path);

// The blitters a sprite layer chooses from (by the sprite's RZ kind).
enum class BlitKind : int { Plain, Zoomed, ZoomedHQ, RotoZoomed };

// The rectangle of target pixels (target coordinates, before the clip) that the blitter
// of `kind` may read or write for the sprite drawn with clip offsets offX, offY; empty
// when it draws nothing whatever the clip. A clip that misses it draws nothing.
Rect Blit_Reach(BlitKind kind, const Sprite* sprite, int32_t offX, int32_t offY);
// The lasting changes each call of the blitter of `kind` makes to the sprite's flags
// (ALPHA_PIXEL dropped for an image without alpha levels, set for a run-length image
// whose palette has them), made without drawing.
void Blit_SettleFlags(BlitKind kind, Sprite* sprite);

void BlitPlain(SpriteLayer* layer, BlitTarget* target, Sprite* sprite, const BlitClip* clip);
void BlitZoomed(SpriteLayer* layer, BlitTarget* target, Sprite* sprite, const BlitClip* clip);
void BlitZoomedHQ(SpriteLayer* layer, BlitTarget* target, Sprite* sprite, const BlitClip* clip);
void BlitRotoZoomed(SpriteLayer* layer, BlitTarget* target, Sprite* sprite, const BlitClip* clip);
void BlitRunLength(SpriteLayer* layer, BlitTarget* target, Sprite* sprite, const BlitClip* clip);

// Plain pixels of a run-length image (decoded once and kept with the image; the key
// colour where a pixel is transparent) and its alpha levels (null without an alpha
// table). The zoom and rotation blitters draw run-length images from these.
const uint16_t* Blit_DecodedPixels(Image* image);
const uint8_t* Blit_DecodedAlpha(Image* image);

// Pixel operations (RGB565). The channels are spread 5 bits apart into one word, so
// one multiplication weighs all three.
inline uint32_t Px_Spread(uint32_t p) { return (p & 0x1Fu) | ((p & 0x7E0u) << 5) | ((p & 0xF800u) << 10); }
inline uint16_t Px_Pack(uint32_t x) {
  return static_cast<uint16_t>((x & 0x1Fu) | ((x >> 5) & 0x7E0u) | ((x >> 10) & 0xF800u));
}
// w in 0..32.
inline uint16_t Px_Blend(uint16_t d, uint16_t s, uint32_t w) {
  return Px_Pack((Px_Spread(s) * w + Px_Spread(d) * (32u - w)) >> 5);
}
inline uint16_t Px_Weigh(uint16_t s, uint32_t w) { return Px_Pack((Px_Spread(s) * w) >> 5); }
inline uint16_t Px_Add(uint16_t d, uint16_t s) {
  uint32_t u = (d & 0xF7DEu) + (s & 0xF7DEu);
  if (u >= 0x10000u) u |= 0xF000u;
  if (u & 0x800u) u |= 0x7C0u;
  if (u & 0x20u) u |= 0x1Eu;
  return static_cast<uint16_t>(u & 0xF7DEu);
}
inline uint16_t Px_Sub(uint16_t d, uint16_t s) {
  uint32_t u = (d | 0x10820u) - (s & 0xF7DEu);
  if (!(u & 0x10000u)) u &= ~0xF000u;
  if (!(u & 0x800u)) u &= ~0x7C0u;
  if (!(u & 0x20u)) u &= ~0x1Eu;
  return static_cast<uint16_t>(u & 0xF7DEu);
}
inline uint16_t Px_Semi(uint16_t d, uint16_t s) {
  return static_cast<uint16_t>(((s >> 1) & 0x7BEFu) + ((d & 0xF7DFu) >> 1));
}

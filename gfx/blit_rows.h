// Row loops of the blitters: one rectangle of target rows drawn from one rectangle of
// source rows under one drawing case. Each case has a portable scalar loop and, on
// x86-64, vector loops (SSE2 always; AVX2 and AVX-512 when the processor reports them
// at run time). Every path draws the same pixels.
#pragma once

#include <cstdint>

#include "gfx/blit.h"

namespace blit {

struct RowJob {
  uint8_t* d = nullptr;        // first target pixel
  intptr_t dStride = 0;        // bytes from one target row to the next
  const uint16_t* s = nullptr; // first source pixel
  intptr_t sPitch = 0;         // pixels from one source row to the next (0: one row for all)
  const uint8_t* m = nullptr;  // alpha levels in the layout of s (cases with ALPHA_PIXEL)
  int32_t w = 0, h = 0;
  uint32_t a = 0;              // the sprite's alpha, 0..32
};
using RowsFn = void (*)(const RowJob&);

// Spans of one colour (the run-length blitter's colour runs): n target pixels filled
// with s, blended with it at weight w (0..32), or with s added or taken away.
enum : int { kSpanFill = 0, kSpanBlend = 1, kSpanAdd = 2, kSpanSub = 3 };
using SpanFn = void (*)(uint16_t* d, uint16_t s, int32_t n, uint32_t w);
SpanFn Spans_For(int kind);
SpanFn Spans_ForPath(int kind, BlitPath path);

// Source pixels of a turned row (the rotozoom blitter): for i < n, with U = u + i * ax
// and V = v + i * bx (16.16 offsets from the frame centre), out[i] is the pixel at row
// V / 65536 and column U / 65536 from centre (both truncated toward zero), and aout[i]
// its alpha level when aout is set. |U|, |V| < 2^30 and columns and rows within 16 bits,
// pitch <= 32767.
using GatherFn = void (*)(uint16_t* out, uint8_t* aout, const uint16_t* centre, const uint8_t* centreA,
                          int32_t pitch, int32_t u, int32_t v, int32_t ax, int32_t bx, int32_t n);
GatherFn Gather_For();
GatherFn Gather_ForPath(BlitPath path);

// The loop of drawing case `key` (a case of the plain blitter's list) on the active
// path; null for a key that has none.
RowsFn Rows_For(uint32_t key);
// The same on a given path (clamped to what the processor runs).
RowsFn Rows_ForPath(uint32_t key, BlitPath path);

}  // namespace blit

// Row loops of the blitters on each path, and the choice of path.
#include "gfx/blit_rows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/blit_internal.h"

#if defined(__x86_64__) && defined(__SSE2__)
// Set only on x86-64 with SSE2, and it gates every vector path below. Without it, only the scalar
// path is built.
#define GRANARY_BLIT_X86 1
#include <immintrin.h>
#endif

// Every drawing case of the plain blitter's list but the FLIP forms (drawn as 16).
#define BLIT_ROW_CASES(X)                                                                                    \
  X(0) X(1) X(2) X(3) X(16) X(17) X(18) X(19) X(20) X(4096) X(4097) X(4098) X(4099) X(4112) X(4113) X(8192) \
  X(8193) X(8194) X(8195) X(8208) X(8209)

namespace blit {
namespace rows {

// The portable loops: the pixel rule of each case, one pixel at a time.
namespace scalar {

template <uint32_t C>
inline void Row(uint16_t* d, const uint16_t* s, const uint8_t* m, int32_t n, uint32_t a) {
  // Mask levels are read only for cases with bit 2 set; other cases pass 0.
  for (int32_t x = 0; x < n; ++x) Op<C>(d + x, s[x], (C & 2u) ? m[x] : 0u, a);
}

// Draws h rows of one case. The target moves by dStride bytes per row, while source and mask move
// by sPitch pixels, so an sPitch of 0 repeats one source row.
template <uint32_t C>
void Rows(const RowJob& j) {
  // The job in locals: stores to the target could otherwise alias it.
  uint8_t* d = j.d;
  const uint16_t* s = j.s;
  const uint8_t* m = j.m;
  const intptr_t dStride = j.dStride, sPitch = j.sPitch;
  const int32_t w = j.w, h = j.h;
  const uint32_t a = j.a;
  for (int32_t y = 0; y < h; ++y, d += dStride, s += sPitch) {
    // Case 0 is a straight copy of w 16-bit pixels per row.
    if constexpr (C == 0) {
      std::memcpy(d, s, static_cast<size_t>(w) * 2);
    } else {
      Row<C>(reinterpret_cast<uint16_t*>(d), s, m, w, a);
    }
    // The mask shares the source layout, so it moves by the same pitch.
    if constexpr ((C & 2u) != 0) m += sPitch;
  }
}

// Maps a drawing case to its instantiated loop.
RowsFn For(uint32_t key) {
  switch (key) {
#define BLIT_ROWS_CASE(c) \
  case c: return &Rows<c>;
    BLIT_ROW_CASES(BLIT_ROWS_CASE)
#undef BLIT_ROWS_CASE
    case 0x10010:
    case 0x20010:
    case 0x30010: return &Rows<16>;
    // Unknown keys give null, which callers must check.
    default: return nullptr;
  }
}

template <int Kind>
void Span(uint16_t* d, uint16_t s, int32_t n, uint32_t w) {
  for (int32_t x = 0; x < n; ++x) {
    if constexpr (Kind == kSpanFill) d[x] = s;
    else if constexpr (Kind == kSpanBlend) d[x] = Px_Blend(d[x], s, w);
    else if constexpr (Kind == kSpanAdd) d[x] = Px_Add(d[x], s);
    else d[x] = Px_Sub(d[x], s);
  }
}

// Returns null for a kind outside the four span kinds.
SpanFn SpanFor(int kind) {
  switch (kind) {
    case kSpanFill: return &Span<kSpanFill>;
    case kSpanBlend: return &Span<kSpanBlend>;
    case kSpanAdd: return &Span<kSpanAdd>;
    case kSpanSub: return &Span<kSpanSub>;
    default: return nullptr;
  }
}

// Steps U and V by ax and bx per pixel and reads centre at row * pitch + column. When aout is
// null, the alpha plane is left unread.
void Gather(uint16_t* out, uint8_t* aout, const uint16_t* centre, const uint8_t* centreA, int32_t pitch, int32_t u,
            int32_t v, int32_t ax, int32_t bx, int32_t n) {
  // Whole pixels toward zero: a negative value gains 0xFFFF before the shift.
  auto whole = [](int32_t f) { return (f + ((f >> 31) & 0xFFFF)) >> 16; };
  if (aout) {
    for (int32_t i = 0; i < n; ++i, u += ax, v += bx) {
      // With pitch 100, V -0x18000 and U 0x30000: whole(V) is -1 and whole(U) is 3, so the offset
      // is -97.
      const ptrdiff_t off = static_cast<ptrdiff_t>(whole(v)) * pitch + whole(u);
      out[i] = centre[off];
      aout[i] = centreA[off];
    }
  } else {
    for (int32_t i = 0; i < n; ++i, u += ax, v += bx) out[i] = centre[static_cast<ptrdiff_t>(whole(v)) * pitch + whole(u)];
  }
}

}  // namespace scalar

#if defined(GRANARY_BLIT_X86)

namespace sse2 {

// Adapter the shared row-loop include is written against: an SSE2 register of 8 16-bit lanes.
// kMaskedTail false marks that it has no masked tail operations.
struct V {
  using R = __m128i;
  static constexpr int32_t N = 8;
  static constexpr bool kMaskedTail = false;
  static R Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint16_t* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  // Only the low 16 bits of v are kept in each lane.
  static R Set1(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static R Zero() { return _mm_setzero_si128(); }
  static R And(R a, R b) { return _mm_and_si128(a, b); }
  static R Or(R a, R b) { return _mm_or_si128(a, b); }
  static R AndNot(R a, R b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static R Add(R a, R b) { return _mm_add_epi16(a, b); }
  static R Sub(R a, R b) { return _mm_sub_epi16(a, b); }
  static R Mullo(R a, R b) { return _mm_mullo_epi16(a, b); }
  // Saturating unsigned adds and subtracts clamp lanes at 0 and 0xFFFF.
  static R AddsU(R a, R b) { return _mm_adds_epu16(a, b); }
  static R SubsU(R a, R b) { return _mm_subs_epu16(a, b); }
  static R CmpEq(R a, R b) { return _mm_cmpeq_epi16(a, b); }
  template <int k>
  static R Srli(R a) { return _mm_srli_epi16(a, k); }
  template <int k>
  static R Slli(R a) { return _mm_slli_epi16(a, k); }
  template <int k>
  static R Srai(R a) { return _mm_srai_epi16(a, k); }
  // N alpha levels widened to lanes, levels above 32 weighing as 32.
  static R LoadAlpha(const uint8_t* m) {
    // Reads 8 mask bytes, caps each at 32, and then zero-extends them to 16-bit lanes.
    const __m128i b = _mm_min_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)), _mm_set1_epi8(32));
    return _mm_unpacklo_epi8(b, _mm_setzero_si128());
  }
  // Stores s where it is not the key colour.
  static void KeyStore(uint16_t* d, R s, R key) {
    // Lanes equal to key keep the old target pixel, and all other lanes take s.
    const R k = CmpEq(s, key);
    Store(d, Or(And(k, Load(d)), AndNot(k, s)));
  }
};
using R = V::R;
namespace narrower = ::blit::rows::scalar;
#include "gfx/blit_rows_simd.inc"

// Four source offsets a step: row * pitch + column from one multiply-add of the 16-bit
// (column, row) pairs, then one load per pixel.
void Gather(uint16_t* out, uint8_t* aout, const uint16_t* centre, const uint8_t* centreA, int32_t pitch, int32_t u,
            int32_t v, int32_t ax, int32_t bx, int32_t n) {
  // Each 32-bit lane holds the 16-bit words 1 (low) and pitch (high). The multiply-add of a
  // (column, row) pair therefore gives column + row * pitch, which is why pitch must fit a signed
  // 16-bit word.
  const __m128i mul = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(pitch) << 16) | 1u));
  const __m128i low = _mm_set1_epi32(0xFFFF);
  // Lane k starts at u + k * ax, and each step adds 4 * ax.
  __m128i uv = _mm_setr_epi32(u, u + ax, u + 2 * ax, u + 3 * ax);
  __m128i vv = _mm_setr_epi32(v, v + bx, v + 2 * bx, v + 3 * bx);
  const __m128i du = _mm_set1_epi32(4 * ax), dv = _mm_set1_epi32(4 * bx);
  alignas(16) int32_t off[4];
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // Truncates toward zero as scalar::Gather does. For -0x18000, adding 0xFFFF gives -0x8001,
    // which shifts to -1.
    const __m128i tu = _mm_srai_epi32(_mm_add_epi32(uv, _mm_and_si128(_mm_srai_epi32(uv, 31), low)), 16);
    const __m128i tv = _mm_srai_epi32(_mm_add_epi32(vv, _mm_and_si128(_mm_srai_epi32(vv, 31), low)), 16);
    // Column in the low half and row in the high half. Both are read as signed 16-bit by the
    // multiply-add, so -3 with row 2 and pitch 100 gives 197.
    const __m128i pairs = _mm_or_si128(_mm_and_si128(tu, low), _mm_slli_epi32(tv, 16));
    // The aligned store relies on the alignas on off.
    _mm_store_si128(reinterpret_cast<__m128i*>(off), _mm_madd_epi16(pairs, mul));
    out[i] = centre[off[0]], out[i + 1] = centre[off[1]], out[i + 2] = centre[off[2]], out[i + 3] = centre[off[3]];
    if (aout) aout[i] = centreA[off[0]], aout[i + 1] = centreA[off[1]], aout[i + 2] = centreA[off[2]], aout[i + 3] = centreA[off[3]];
    uv = _mm_add_epi32(uv, du);
    vv = _mm_add_epi32(vv, dv);
  }
  // Lane 0 has already advanced to u + i * ax, so the scalar loop continues the same walk for the
  // last n - i pixels.
  if (i < n)
    scalar::Gather(out + i, aout ? aout + i : nullptr, centre, centreA, pitch, _mm_cvtsi128_si32(uv),
                   _mm_cvtsi128_si32(vv), ax, bx, n - i);
}

}  // namespace sse2

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2 {

// The same adapter over 256-bit registers of 16 lanes.
struct V {
  using R = __m256i;
  static constexpr int32_t N = 16;
  static constexpr bool kMaskedTail = false;
  static R Load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint16_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static R Set1(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static R Zero() { return _mm256_setzero_si256(); }
  static R And(R a, R b) { return _mm256_and_si256(a, b); }
  static R Or(R a, R b) { return _mm256_or_si256(a, b); }
  static R AndNot(R a, R b) { return _mm256_andnot_si256(a, b); }
  static R Add(R a, R b) { return _mm256_add_epi16(a, b); }
  static R Sub(R a, R b) { return _mm256_sub_epi16(a, b); }
  static R Mullo(R a, R b) { return _mm256_mullo_epi16(a, b); }
  static R AddsU(R a, R b) { return _mm256_adds_epu16(a, b); }
  static R SubsU(R a, R b) { return _mm256_subs_epu16(a, b); }
  static R CmpEq(R a, R b) { return _mm256_cmpeq_epi16(a, b); }
  template <int k>
  static R Srli(R a) { return _mm256_srli_epi16(a, k); }
  template <int k>
  static R Slli(R a) { return _mm256_slli_epi16(a, k); }
  template <int k>
  static R Srai(R a) { return _mm256_srai_epi16(a, k); }
  static R LoadAlpha(const uint8_t* m) {
    // Reads 16 mask bytes, caps them at 32, and widens them to the 16 lanes.
    const __m128i b = _mm_min_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)), _mm_set1_epi8(32));
    return _mm256_cvtepu8_epi16(b);
  }
  // blendv takes the target's bytes wherever the lane compares equal to key.
  static void KeyStore(uint16_t* d, R s, R key) { Store(d, _mm256_blendv_epi8(s, Load(d), CmpEq(s, key))); }
};
using R = V::R;
namespace narrower = ::blit::rows::sse2;
#include "gfx/blit_rows_simd.inc"

// Eight source offsets a step, as the SSE2 gather.
void Gather(uint16_t* out, uint8_t* aout, const uint16_t* centre, const uint8_t* centreA, int32_t pitch, int32_t u,
            int32_t v, int32_t ax, int32_t bx, int32_t n) {
  const __m256i mul = _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(pitch) << 16) | 1u));
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  // Lane k starts at u + k * ax and v + k * bx.
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i uv = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(steps, _mm256_set1_epi32(ax)));
  __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(steps, _mm256_set1_epi32(bx)));
  const __m256i du = _mm256_set1_epi32(8 * ax), dv = _mm256_set1_epi32(8 * bx);
  alignas(32) int32_t off[8];
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i tu = _mm256_srai_epi32(_mm256_add_epi32(uv, _mm256_and_si256(_mm256_srai_epi32(uv, 31), low)), 16);
    const __m256i tv = _mm256_srai_epi32(_mm256_add_epi32(vv, _mm256_and_si256(_mm256_srai_epi32(vv, 31), low)), 16);
    const __m256i pairs = _mm256_or_si256(_mm256_and_si256(tu, low), _mm256_slli_epi32(tv, 16));
    _mm256_store_si256(reinterpret_cast<__m256i*>(off), _mm256_madd_epi16(pairs, mul));
    for (int k = 0; k < 8; ++k) out[i + k] = centre[off[k]];
    if (aout)
      for (int k = 0; k < 8; ++k) aout[i + k] = centreA[off[k]];
    uv = _mm256_add_epi32(uv, du);
    vv = _mm256_add_epi32(vv, dv);
  }
  // Fewer than 8 remaining pixels go to the SSE2 gather, which takes groups of 4 and then hands
  // any rest to the scalar loop.
  if (i < n)
    sse2::Gather(out + i, aout ? aout + i : nullptr, centre, centreA, pitch, _mm256_cvtsi256_si32(uv),
                 _mm256_cvtsi256_si32(vv), ax, bx, n - i);
}

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl")
#endif

// The AVX2 loops with lane-masked stores: a keyed copy writes only its opaque lanes
// (the target is not read), and a row's last pixels go through masked loads and stores.
namespace avx512 {

// Reuses the AVX2 adapter and replaces only the stores. The masked tail operations below are what
// kMaskedTail true announces.
struct V : avx2::V {
  static constexpr bool kMaskedTail = true;
  static R Set1(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  // Only lanes unequal to key are written, so the target is never loaded.
  static void KeyStore(uint16_t* d, R s, R key) { _mm256_mask_storeu_epi16(d, _mm256_cmpneq_epi16_mask(s, key), s); }
  // Low n bits set, for n from 0 to 16. For example, n 5 gives 0x1F.
  static __mmask16 TailMask(int32_t n) { return static_cast<__mmask16>((1u << n) - 1u); }
  static R LoadN(const uint16_t* p, __mmask16 t) { return _mm256_maskz_loadu_epi16(t, p); }
  static R LoadAlphaN(const uint8_t* m, __mmask16 t) {
    return _mm256_cvtepu8_epi16(_mm_min_epu8(_mm_maskz_loadu_epi8(t, m), _mm_set1_epi8(32)));
  }
  static void KeyStoreN(uint16_t* d, R s, R key, __mmask16 t) {
    _mm256_mask_storeu_epi16(d, static_cast<__mmask16>(t & _mm256_cmpneq_epi16_mask(s, key)), s);
  }
  // Stores out in the lanes of t that keep does not hold.
  static void StoreN(uint16_t* d, R out, R keep, __mmask16 t) {
    // movepi16_mask takes the top bit of each keep lane. A lane is written only when it is inside
    // t and that bit is clear.
    _mm256_mask_storeu_epi16(d, static_cast<__mmask16>(t & ~_mm256_movepi16_mask(keep)), out);
  }
};
using R = V::R;
namespace narrower = ::blit::rows::avx2;
#include "gfx/blit_rows_simd.inc"

}  // namespace avx512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // GRANARY_BLIT_X86

}  // namespace rows

// ---------------------------------------------------------------------------------
// The path.

namespace {

// Picks the widest path the processor reports. AVX-512 is chosen only when AVX2, AVX512BW and
// AVX512VL are all present, and any x86-64 build falls back to SSE2.
BlitPath ProcessorBest() {
#if defined(GRANARY_BLIT_X86)
  // Initialises the feature data so the checks below hold even when this runs during static
  // initialisation.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
    return BlitPath::AVX512;
  return __builtin_cpu_supports("avx2") ? BlitPath::AVX2 : BlitPath::SSE2;
#else
  return BlitPath::Scalar;
#endif
}

// Relies on the enum order Scalar < SSE2 < AVX2 < AVX512, and lowers any request above the best
// path to that path.
BlitPath Clamp(BlitPath p) { return static_cast<int>(p) > static_cast<int>(Blit_BestPath()) ? Blit_BestPath() : p; }

// Reads GRANARY_BLIT_PATH once. An unset or empty value takes the best path, a name must match
// exactly, and a known but unsupported name is lowered with a warning.
BlitPath FirstChoice() {
  const char* env = std::getenv("GRANARY_BLIT_PATH");
  if (!env || !*env) return Blit_BestPath();
  const std::string name(env);
  for (BlitPath p : {BlitPath::Scalar, BlitPath::SSE2, BlitPath::AVX2, BlitPath::AVX512}) {
    if (name != Blit_PathName(p)) continue;
    const BlitPath got = Clamp(p);
    if (got != p)
      std::fprintf(stderr, "GRANARY_BLIT_PATH=%s: this processor does not run it; drawing with %s\n", env,
                   Blit_PathName(got));
    return got;
  }
  // Unknown names warn and fall back to the best path.
  std::fprintf(stderr, "GRANARY_BLIT_PATH=%s: unknown path (scalar, sse2, avx2 or avx512); drawing with %s\n", env,
               Blit_PathName(Blit_BestPath()));
  return Blit_BestPath();
}

// What each path draws with.
struct PathFns {
  // Lookups from drawing case or span kind, plus the path's gather.
  RowsFn (*rows)(uint32_t);
  SpanFn (*spans)(int);
  GatherFn gather;
};

const PathFns& FnsOf(BlitPath p) {
  // The entries must follow the enum order, because FnsOf indexes by the path's value. The AVX-512
  // entry reuses the AVX2 gather.
  static const PathFns fns[] = {
      {rows::scalar::For, rows::scalar::SpanFor, rows::scalar::Gather},
#if defined(GRANARY_BLIT_X86)
      {rows::sse2::For, rows::sse2::SpanFor, rows::sse2::Gather},
      {rows::avx2::For, rows::avx2::SpanFor, rows::avx2::Gather},
      {rows::avx512::For, rows::avx512::SpanFor, rows::avx2::Gather},
#endif
  };
  // Clamping keeps the index within the rows built for this processor.
  return fns[static_cast<int>(Clamp(p))];
}

struct ActiveState {
  BlitPath path;
  const PathFns* fns;
};

ActiveState& Active() {
  // Initialised on first use by a static local, so the environment is read only once.
  static ActiveState state = [] {
    const BlitPath p = FirstChoice();
    return ActiveState{p, &FnsOf(p)};
  }();
  // Returns a reference so Blit_SetPath can replace the state in place.
  return state;
}

}  // namespace

// The ForPath lookups ignore the active path and only clamp the requested one.
RowsFn Rows_ForPath(uint32_t key, BlitPath path) { return FnsOf(path).rows(key); }
RowsFn Rows_For(uint32_t key) { return Active().fns->rows(key); }
SpanFn Spans_ForPath(int kind, BlitPath path) { return FnsOf(path).spans(kind); }
SpanFn Spans_For(int kind) { return Active().fns->spans(kind); }
GatherFn Gather_ForPath(BlitPath path) { return FnsOf(path).gather; }
GatherFn Gather_For() { return Active().fns->gather; }

}  // namespace blit

BlitPath Blit_BestPath() {
  // The processor is probed once, and the result is reused.
  static const BlitPath best = blit::ProcessorBest();
  return best;
}

BlitPath Blit_ActivePath() { return blit::Active().path; }

// Clamps the request, makes it active for later *_For lookups, and returns the path that is
// actually used.
BlitPath Blit_SetPath(BlitPath path) {
  const BlitPath p = blit::Clamp(path);
  blit::Active() = blit::ActiveState{p, &blit::FnsOf(p)};
  return p;
}

const char* Blit_PathName(BlitPath path) {
  switch (path) {
    case BlitPath::Scalar: return "scalar";
    case BlitPath::SSE2: return "sse2";
    case BlitPath::AVX2: return "avx2";
    case BlitPath::AVX512: return "avx512";
  }
  // Reached only for a value outside the four paths.
  return "?";
}

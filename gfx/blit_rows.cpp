// Row loops of the blitters on each path, and the choice of path.
#include "gfx/blit_rows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/blit_internal.h"

#if defined(__x86_64__) && defined(__SSE2__)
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
  for (int32_t x = 0; x < n; ++x) Op<C>(d + x, s[x], (C & 2u) ? m[x] : 0u, a);
}

template <uint32_t C>
void Rows(const RowJob& j) {
  uint8_t* d = j.d;
  const uint16_t* s = j.s;
  const uint8_t* m = j.m;
  for (int32_t y = 0; y < j.h; ++y, d += j.dStride, s += j.sPitch) {
    if constexpr (C == 0) {
      std::memcpy(d, s, static_cast<size_t>(j.w) * 2);
    } else {
      Row<C>(reinterpret_cast<uint16_t*>(d), s, m, j.w, j.a);
    }
    if constexpr ((C & 2u) != 0) m += j.sPitch;
  }
}

RowsFn For(uint32_t key) {
  switch (key) {
#define BLIT_ROWS_CASE(c) \
  case c: return &Rows<c>;
    BLIT_ROW_CASES(BLIT_ROWS_CASE)
#undef BLIT_ROWS_CASE
    case 0x10010:
    case 0x20010:
    case 0x30010: return &Rows<16>;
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

SpanFn SpanFor(int kind) {
  switch (kind) {
    case kSpanFill: return &Span<kSpanFill>;
    case kSpanBlend: return &Span<kSpanBlend>;
    case kSpanAdd: return &Span<kSpanAdd>;
    case kSpanSub: return &Span<kSpanSub>;
    default: return nullptr;
  }
}

}  // namespace scalar

#if defined(GRANARY_BLIT_X86)

namespace sse2 {

struct V {
  using R = __m128i;
  static constexpr int32_t N = 8;
  static constexpr bool kMaskedTail = false;
  static R Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint16_t* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static R Set1(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static R Zero() { return _mm_setzero_si128(); }
  static R And(R a, R b) { return _mm_and_si128(a, b); }
  static R Or(R a, R b) { return _mm_or_si128(a, b); }
  static R AndNot(R a, R b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static R Add(R a, R b) { return _mm_add_epi16(a, b); }
  static R Sub(R a, R b) { return _mm_sub_epi16(a, b); }
  static R Mullo(R a, R b) { return _mm_mullo_epi16(a, b); }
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
    const __m128i b = _mm_min_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)), _mm_set1_epi8(32));
    return _mm_unpacklo_epi8(b, _mm_setzero_si128());
  }
  // Stores s where it is not the key colour.
  static void KeyStore(uint16_t* d, R s, R key) {
    const R k = CmpEq(s, key);
    Store(d, Or(And(k, Load(d)), AndNot(k, s)));
  }
};
using R = V::R;
namespace narrower = ::blit::rows::scalar;
#include "gfx/blit_rows_simd.inc"

}  // namespace sse2

#pragma GCC push_options
#pragma GCC target("avx2")

namespace avx2 {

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
    const __m128i b = _mm_min_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)), _mm_set1_epi8(32));
    return _mm256_cvtepu8_epi16(b);
  }
  static void KeyStore(uint16_t* d, R s, R key) { Store(d, _mm256_blendv_epi8(s, Load(d), CmpEq(s, key))); }
};
using R = V::R;
namespace narrower = ::blit::rows::sse2;
#include "gfx/blit_rows_simd.inc"

}  // namespace avx2

#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl")

// The AVX2 loops with lane-masked stores: a keyed copy writes only its opaque lanes
// (the target is not read), and a row's last pixels go through masked loads and stores.
namespace avx512 {

struct V : avx2::V {
  static constexpr bool kMaskedTail = true;
  static R Set1(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static void KeyStore(uint16_t* d, R s, R key) { _mm256_mask_storeu_epi16(d, _mm256_cmpneq_epi16_mask(s, key), s); }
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
    _mm256_mask_storeu_epi16(d, static_cast<__mmask16>(t & ~_mm256_movepi16_mask(keep)), out);
  }
};
using R = V::R;
namespace narrower = ::blit::rows::avx2;
#include "gfx/blit_rows_simd.inc"

}  // namespace avx512

#pragma GCC pop_options

#endif  // GRANARY_BLIT_X86

}  // namespace rows

// ---------------------------------------------------------------------------------
// The path.

namespace {

BlitPath ProcessorBest() {
#if defined(GRANARY_BLIT_X86)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
    return BlitPath::AVX512;
  return __builtin_cpu_supports("avx2") ? BlitPath::AVX2 : BlitPath::SSE2;
#else
  return BlitPath::Scalar;
#endif
}

BlitPath Clamp(BlitPath p) { return static_cast<int>(p) > static_cast<int>(Blit_BestPath()) ? Blit_BestPath() : p; }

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
  std::fprintf(stderr, "GRANARY_BLIT_PATH=%s: unknown path (scalar, sse2, avx2 or avx512); drawing with %s\n", env,
               Blit_PathName(Blit_BestPath()));
  return Blit_BestPath();
}

BlitPath& Active() {
  static BlitPath path = FirstChoice();
  return path;
}

}  // namespace

RowsFn Rows_ForPath(uint32_t key, BlitPath path) {
  switch (Clamp(path)) {
#if defined(GRANARY_BLIT_X86)
    case BlitPath::AVX512: return rows::avx512::For(key);
    case BlitPath::AVX2: return rows::avx2::For(key);
    case BlitPath::SSE2: return rows::sse2::For(key);
#endif
    default: return rows::scalar::For(key);
  }
}

RowsFn Rows_For(uint32_t key) { return Rows_ForPath(key, Active()); }

SpanFn Spans_ForPath(int kind, BlitPath path) {
  switch (Clamp(path)) {
#if defined(GRANARY_BLIT_X86)
    case BlitPath::AVX512: return rows::avx512::SpanFor(kind);
    case BlitPath::AVX2: return rows::avx2::SpanFor(kind);
    case BlitPath::SSE2: return rows::sse2::SpanFor(kind);
#endif
    default: return rows::scalar::SpanFor(kind);
  }
}

SpanFn Spans_For(int kind) { return Spans_ForPath(kind, Active()); }

}  // namespace blit

BlitPath Blit_BestPath() {
  static const BlitPath best = blit::ProcessorBest();
  return best;
}

BlitPath Blit_ActivePath() { return blit::Active(); }

BlitPath Blit_SetPath(BlitPath path) {
  blit::Active() = blit::Clamp(path);
  return blit::Active();
}

const char* Blit_PathName(BlitPath path) {
  switch (path) {
    case BlitPath::Scalar: return "scalar";
    case BlitPath::SSE2: return "sse2";
    case BlitPath::AVX2: return "avx2";
    case BlitPath::AVX512: return "avx512";
  }
  return "?";
}

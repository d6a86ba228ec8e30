// The drawing paths (portable scalar loops and each vector instruction set this
// processor runs) against the slow reference: row loops at every width around the
// vector sizes and at unaligned starts, and whole blits cut by clip edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "blit_reference.h"
#include "blit_test_util.h"
#include "gfx/blit.h"
#include "gfx/blit_rows.h"

namespace {

// The same 24 keys as ref::kPlain; each must have a row loop on every path.
const std::vector<uint32_t> kRowCases = {0,    1,    2,    3,    16,   17,   18,   19,      20,      4096,   4097, 4098,
                                         4099, 4112, 4113, 8192, 8193, 8194, 8195, 8208, 8209, 0x10010, 0x20010, 0x30010};

// One pixel in three comes from a fixed set that includes the key colour K, 0 and 0xFFFF, so the
// key test and saturation come up often; the rest are random.
uint16_t RandomPixel(std::mt19937& rng) {
  const uint16_t specials[] = {0xF81F, 0x0000, 0xFFFF, 0x0821, 0xF7DE, 0x8410, 0x07E0};
  return rng() % 3 == 0 ? specials[rng() % 7] : static_cast<uint16_t>(rng());
}

TEST(BlitPaths, SetPathIsClampedToTheProcessor) {
  const BlitPath saved = Blit_ActivePath();
  for (BlitPath p : {BlitPath::Scalar, BlitPath::SSE2, BlitPath::AVX2, BlitPath::AVX512}) {
    const BlitPath got = Blit_SetPath(p);
    // Comparing as ints relies on BlitPath values rising with capability: asking above
    // Blit_BestPath yields the best path, and asking at or below it yields the path asked for.
    EXPECT_EQ(static_cast<int>(got), std::min(static_cast<int>(p), static_cast<int>(Blit_BestPath())));
    EXPECT_EQ(Blit_ActivePath(), got);
  }
  EXPECT_STREQ(Blit_PathName(BlitPath::Scalar), "scalar");
  EXPECT_STREQ(Blit_PathName(BlitPath::AVX512), "avx512");
  // Puts back the path that was active before, so later tests start where they began. EXPECT
  // failures don't skip this line.
  Blit_SetPath(saved);
}

TEST(BlitPaths, UnlistedKeysHaveNoRowLoop) {
  for (BlitPath p : AllBlitPaths()) {
    for (uint32_t key : {0x30u, 5u, 21u, 4114u, 0x4000u, 0x100010u, 0x40010u}) {
      // None of these keys is among kRowCases, so every path must return nullptr for them.
      EXPECT_EQ(blit::Rows_ForPath(key, p), nullptr) << Blit_PathName(p) << " " << key;
    }
    for (uint32_t key : kRowCases) EXPECT_NE(blit::Rows_ForPath(key, p), nullptr) << Blit_PathName(p) << " " << key;
  }
}

// Every case, widths 1 to 80 (whole and broken vector steps), unaligned rows, source
// rows repeated (pitch 0) or not, alpha levels beyond 32 (weighing as 32): each path
// draws what the pixel rule says, and nothing beyond the row.
TEST(BlitPaths, RowLoopsMatchThePixelRuleAtEveryWidth) {
  std::mt19937 rng(21);
  // kGuard pixels sit on each side of every row, so any write outside the w pixels changes a guard
  // pixel and fails the whole-vector compare.
  constexpr int kGuard = 20, kRows = 3;
  for (BlitPath path : AllBlitPaths()) {
    for (uint32_t key : kRowCases) {
      const blit::RowsFn rows = blit::Rows_ForPath(key, path);
      ASSERT_NE(rows, nullptr);
      for (int w = 1; w <= 80; ++w) {
        // Start offsets of 0..3 pixels take rows off any vector alignment.
        const int dOff = static_cast<int>(rng() % 4), sOff = static_cast<int>(rng() % 4);
        const bool repeat = rng() % 4 == 0;
        // sPitch w + 5 leaves room for sOff up to 3, and the extra 8 elements are slack past the
        // last row.
        const int dStride = w + 2 * kGuard + 3, sPitch = w + 5;
        std::vector<uint16_t> src(static_cast<size_t>(sPitch) * kRows + 8);
        std::vector<uint8_t> am(src.size());
        for (auto& p : src) p = RandomPixel(rng);
        // One map value in eight lies in 33..255. The reference is fed min(m, 32), so each loop
        // must weigh those values as 32.
        for (auto& m : am) m = static_cast<uint8_t>(rng() % 8 == 0 ? 33 + rng() % 223 : rng() % 33);
        std::vector<uint16_t> dst(static_cast<size_t>(dStride) * kRows + 8);
        for (auto& p : dst) p = RandomPixel(rng);
        const uint32_t alphas[] = {0, 1, 16, 31, 32};
        const uint32_t a = alphas[rng() % 5];

        std::vector<uint16_t> want = dst;
        for (int y = 0; y < kRows; ++y)
          for (int x = 0; x < w; ++x) {
            // With repeat set, every target row reads source row 0, matching sPitch 0 in the job
            // below.
            const size_t si = static_cast<size_t>(repeat ? 0 : y) * sPitch + sOff + x;
            ref::Apply(key, &want[static_cast<size_t>(y) * dStride + kGuard + dOff + x], src[si],
                       std::min<int>(am[si], 32), static_cast<int>(a));
          }
        blit::RowJob j;
        j.d = reinterpret_cast<uint8_t*>(dst.data() + kGuard + dOff);
        // dStride is in bytes because j.d is a byte pointer, while sPitch counts pixels. The
        // reference reads map and source at the same index si, so the map shares that pitch.
        j.dStride = static_cast<intptr_t>(dStride) * 2;
        j.s = src.data() + sOff;
        j.sPitch = repeat ? 0 : sPitch;
        j.m = am.data() + sOff;
        j.w = w;
        j.h = kRows;
        j.a = a;
        rows(j);
        ASSERT_EQ(dst, want) << Blit_PathName(path) << " key " << key << " width " << w << " alpha " << a
                             << (repeat ? " repeated row" : "");
      }
    }
  }
}

// One-colour spans at every width: filled, blended, added, taken away; nothing
// written past the span.
TEST(BlitPaths, SpansMatchThePixelRuleAtEveryWidth) {
  std::mt19937 rng(5);
  constexpr int kGuard = 20;
  for (BlitPath path : AllBlitPaths()) {
    for (int kind : {blit::kSpanFill, blit::kSpanBlend, blit::kSpanAdd, blit::kSpanSub}) {
      const blit::SpanFn span = blit::Spans_ForPath(kind, path);
      ASSERT_NE(span, nullptr);
      for (int n = 1; n <= 80; ++n) {
        const uint16_t s = RandomPixel(rng);
        // The weight 0..32 matters only to blend; fill, add and take-away ignore it in the
        // expected values.
        const uint32_t w = rng() % 33;
        const int off = static_cast<int>(rng() % 4);
        std::vector<uint16_t> dst(n + 2 * kGuard);
        for (auto& p : dst) p = RandomPixel(rng);
        std::vector<uint16_t> want = dst;
        for (int x = 0; x < n; ++x) {
          uint16_t& d = want[kGuard + off + x];
          // Unlike Apply, the span reference adds or takes away even when s is 0. ref::Add(d, 0)
          // and ref::Sub(d, 0) still clear each channel's low bit of d, so the span loops must do
          // the same.
          d = kind == blit::kSpanFill ? s : kind == blit::kSpanBlend ? ref::Blend(d, s, static_cast<int>(w))
              : kind == blit::kSpanAdd                               ? ref::Add(d, s)
                                                                     : ref::Sub(d, s);
        }
        span(dst.data() + kGuard + off, s, n, w);
        ASSERT_EQ(dst, want) << Blit_PathName(path) << " kind " << kind << " width " << n << " weight " << w;
      }
    }
  }
}

// Whole blits of sprites up to 70 pixels wide whose visible part the clip cuts at
// random columns and rows, on every path, against the reference blitters.
class BlitPathsVsReference : public CachesFixture {};

TEST_F(BlitPathsVsReference, WideSpritesCutByClipEdges) {
  std::mt19937 rng(33);
  const int zooms[] = {1024, 512, 2048, 1536, 700, 3000, 1100};
  int drawn = 0;
  // Each iteration picks a mode, then a key from the list that mode's reference blitter draws, so
  // all 600 cases should draw.
  for (int it = 0; it < 600; ++it) {
    const int fw = 1 + static_cast<int>(rng() % 70), fh = 1 + static_cast<int>(rng() % 6);
    std::vector<uint16_t> px(static_cast<size_t>(fw) * fh);
    std::vector<uint8_t> am(px.size());
    for (auto& p : px) p = RandomPixel(rng);
    for (auto& m : am) m = static_cast<uint8_t>(rng() % 33);
    const bool alpha = rng() % 2;
    ref::Src src{px, alpha ? am : std::vector<uint8_t>{}, fw, fh};
    Image* img = MakeImage(fw, fh, px, alpha ? am : std::vector<uint8_t>{});
    Sprite* s = MakeSprite(img);
    const int mode = static_cast<int>(rng() % 4);  // plain, zoomed, HQ, rotozoom
    const std::vector<uint32_t>& cases = mode == 0 ? ref::kPlain : mode == 1 ? ref::kZoomed : mode == 2 ? ref::kHQ : ref::kRoto;
    const uint32_t flags = cases[rng() % cases.size()];
    s->zoom = zooms[rng() % 7];
    s->rotation = static_cast<int32_t>(rng() % 360) * 65536;
    s->alpha = static_cast<uint8_t>(rng() % 33);
    const int tw = 100, th = 24;
    s->x = static_cast<int>(rng() % 90) - 10;
    s->y = static_cast<int>(rng() % 24) - 4;
    // The clip's left and right edges fall inside the sprite's columns.
    BlitClip clip{0, 0, 0, 0, tw, th};
    // The left edge lands between 2 columns before the sprite and its far end, clamped to the
    // target. The right edge lies up to 2*fw + 1 columns further on, so cuts fall both inside and
    // beyond the sprite.
    clip.left = std::clamp(s->x + static_cast<int>(rng() % (fw + 1)) - 2, 0, tw);
    clip.right = std::clamp(clip.left + static_cast<int>(rng() % (2 * fw + 2)), clip.left, tw);
    clip.top = static_cast<int>(rng() % 6);
    clip.bottom = th - static_cast<int>(rng() % 6);

    std::vector<uint16_t> base(static_cast<size_t>(tw) * th);
    for (auto& p : base) p = RandomPixel(rng);
    ref::Target want{base, tw, th};
    // Without a map the reference gets the flags minus ALPHA_PIXEL, the same change BlitFlags
    // shows the blitters make to the sprite.
    const uint32_t refFlags = alpha ? flags : flags & ~ALPHA_PIXEL;
    switch (mode) {
      case 0: ref::Plain(want, src, s->x, s->y, refFlags, s->alpha, clip); break;
      case 1: ref::Zoomed(want, src, s->x, s->y, refFlags, s->alpha, s->zoom, clip); break;
      case 2: ref::ZoomedHQ(want, src, s->x, s->y, refFlags, s->alpha, s->zoom, clip); break;
      default: ref::Roto(want, src, s->x, s->y, refFlags, s->alpha, s->zoom, s->rotation, clip); break;
    }
    // Counts iterations where the reference changed any pixel; the final EXPECT needs more than
    // half of the 600.
    drawn += want.px != base;
    for (BlitPath path : AllBlitPaths()) {
      BlitPathScope scope(path);
      // Flags are set again for each path because a blit may change them, as when ALPHA_PIXEL is
      // dropped for lack of a map.
      s->flags = flags;
      // Every path starts from the same base copy, so all paths are held to one reference frame.
      std::vector<uint16_t> got = base;
      BlitTarget t = TargetOver(got, tw, th);
      switch (mode) {
        case 0: BlitPlain(nullptr, &t, s, &clip); break;
        case 1: BlitZoomed(nullptr, &t, s, &clip); break;
        case 2: BlitZoomedHQ(nullptr, &t, s, &clip); break;
        default: BlitRotoZoomed(nullptr, &t, s, &clip); break;
      }
      ASSERT_EQ(got, want.px) << Blit_PathName(path) << " iteration " << it << " mode " << mode << " flags "
                              << flags << " size " << fw << "x" << fh << " zoom " << s->zoom << " clip "
                              << clip.left << ".." << clip.right;
    }
    delete s;
  }
  EXPECT_GT(drawn, 300);  // the cases really draw
}

}  // namespace

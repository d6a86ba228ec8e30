// The fast blitters against the slow per-channel reference, plus the pixel-rule
// vectors and the flag side effects.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "blit_reference.h"
#include "blit_test_util.h"
#include "gfx/blit.h"

namespace {

using Blitter = void (*)(SpriteLayer*, BlitTarget*, Sprite*, const BlitClip*);

// Fixed inputs with worked results for the packed pixel functions. Px_Weigh(0x0843, 15) weighs
// channels 1, 2, 3 to 0, 0 and 45/32 = 1. Px_Add(0xFFFF, 0x0821) keeps 0xF7DE because 0x0821 holds
// only low channel bits, which the add drops.
TEST(BlitPixelRules, VectorTable) {
  EXPECT_EQ(Px_Blend(0x0000, 0xFFFF, 16), 0x7BEF);
  EXPECT_EQ(Px_Blend(0xF800, 0x001F, 8), 0xB807);
  EXPECT_EQ(Px_Blend(0x1234, 0xABCD, 5), 0x2272);
  EXPECT_EQ(Px_Weigh(0xFFFF, 16), 0x7BEF);
  EXPECT_EQ(Px_Weigh(0x0843, 15), 0x0001);
  EXPECT_EQ(Px_Weigh(0x0821, 16), 0);
  EXPECT_EQ(Px_Add(0x8410, 0x8410), 0xF7DE);
  EXPECT_EQ(Px_Add(0x1082, 0x1082), 0x2104);
  EXPECT_EQ(Px_Add(0xFFFF, 0x0821), 0xF7DE);
  EXPECT_EQ(Px_Add(0x0000, 0xF81F), 0xF01E);
  EXPECT_EQ(Px_Sub(0xFFFF, 0x0821), 0xF7DE);
  EXPECT_EQ(Px_Sub(0x0000, 0xFFFF), 0x0000);
  EXPECT_EQ(Px_Sub(0x8410, 0x4208), 0x4208);
  EXPECT_EQ(Px_Sub(0xFFFF, 0xF81F), 0x07C0);
  EXPECT_EQ(Px_Semi(0, 0xFFFF), 0x7BEF);
  EXPECT_EQ(Px_Semi(0xF800, 0x001F), 0x780F);
}

// The packed blend and weigh equal the per-channel formulas for every channel value
// and weight (channels never interact, so red/blue and green tables cover all pairs).
TEST(BlitPixelRules, PackedBlendIsPerChannelExact) {
  for (int w = 0; w <= 32; ++w) {
    for (int s = 0; s < 64; ++s) {
      for (int d = 0; d < 64; ++d) {
        // Red and blue take s & 31 with s over 0..63, so every pair of 5-bit values appears; green
        // takes the full 0..63, so every pair of 6-bit values appears too.
        uint16_t sp = ref::RGB(s & 31, s, 31 - (s & 31)), dp = ref::RGB(d & 31, 63 - d, d & 31);
        ASSERT_EQ(Px_Blend(dp, sp, w), ref::Blend(dp, sp, w)) << w << " " << s << " " << d;
      }
      uint16_t sp = ref::RGB(s & 31, s, (s * 7) & 31);
      auto r = ref::Weigh(sp, w);
      // Where the reference yields nullopt the packed result goes uncompared; the test only
      // asserts that the nullopt came from s or w being 0.
      if (r) ASSERT_EQ(Px_Weigh(sp, w), *r);
      else ASSERT_TRUE(sp == 0 || w == 0);
    }
  }
}

// A picture strip of frames stacked vertically: iw x ih pixels, frames fh rows high, and the index
// of the frame the sprite shows.
struct Case {
  std::vector<uint16_t> px;
  std::vector<uint8_t> am;
  int iw, ih, fh, frame;
};

Case RandomPicture(std::mt19937& rng, bool alpha) {
  Case c;
  // Width 1..19, frame height 1..13 and 1..3 frames, so ih is frames * fh.
  c.iw = 1 + rng() % 19;
  c.fh = 1 + rng() % 13;
  int frames = 1 + rng() % 3;
  c.ih = c.fh * frames;
  c.frame = static_cast<int>(rng() % frames);
  size_t n = static_cast<size_t>(c.iw) * c.ih;
  c.px.resize(n);
  const uint16_t specials[] = {0xF81F, 0x0000, 0xFFFF, 0x0821, 0xF7DE};
  for (auto& p : c.px) p = (rng() % 4 == 0) ? specials[rng() % 5] : static_cast<uint16_t>(rng());
  if (alpha) {
    c.am.resize(n);
    // One level in four is 0 or 32, the two weights Blend and Weigh treat specially; the rest fall
    // in 0..32.
    for (auto& a : c.am) a = (rng() % 4 == 0) ? ((rng() & 1) ? 0 : 32) : rng() % 33;
  }
  return c;
}

ref::Src FrameOf(const Case& c) {
  ref::Src s;
  s.w = c.iw;
  s.h = c.fh;
  // Frame k starts k * iw * fh pixels in, because frames stack by rows.
  size_t off = static_cast<size_t>(c.iw) * c.fh * c.frame, n = static_cast<size_t>(c.iw) * c.fh;
  s.px.assign(c.px.begin() + off, c.px.begin() + off + n);
  if (!c.am.empty()) s.am.assign(c.am.begin() + off, c.am.begin() + off + n);
  return s;
}

// Five draws in eight pick a listed key. The other three give keys no list holds (0x30, 0x4000
// with or without 0x10, and 0x100010), which must draw nothing, except that Plain resolves 0x4000
// through Dynamic into 0x1000 or 0x2000.
uint32_t RandomFlags(std::mt19937& rng, const std::vector<uint32_t>& cases) {
  uint32_t f;
  switch (rng() % 8) {
    case 0: f = 0x20 | 0x10; break;                        // never drawn
    case 1: f = 0x4000 | (rng() % 2 ? 0x10 : 0); break;   // dynamic
    case 2: f = 0x100000 | 0x10; break;                    // a rotate bit: never drawn
    default: f = cases[rng() % cases.size()]; break;
  }
  // Adds anchor bits, including the pairs 0x6000000 and 0x9000000 that Anchor treats as no shift.
  // Bit 0x8 is ORed in one time in three, and the key mask drops it.
  const uint32_t grabs[] = {0, 0x1000000, 0x2000000, 0x4000000, 0x8000000, 0xC000000, 0x6000000, 0x9000000};
  return f | grabs[rng() % 8] | ((rng() % 3 == 0) ? 0x8u : 0u);  // ALPHA_AUTO is ignored
}

struct Kind {
  const char* name;
  Blitter blit;
  const std::vector<uint32_t>* cases;
  int mode;  // 0 plain, 1 zoomed, 2 HQ, 3 roto
};

class BlitVsReference : public CachesFixture {
 protected:
  void WideRows();
  // rng is seeded inside Run, so every path replays exactly the same cases.
  void Run(const Kind& k, int iterations, uint32_t seed) {
    std::mt19937 rng(seed);
    const int zooms[] = {1024, 512, 2048, 1536, 700, 3000, 333, 1000, 1100, 4096};
    int drawn = 0;
    for (int it = 0; it < iterations; ++it) {
      const bool alpha = rng() % 2;
      Case c = RandomPicture(rng, alpha);
      ref::Src src = FrameOf(c);
      Image* img = MakeImage(c.iw, c.ih, c.px, c.am);
      Sprite* s = MakeSprite(img, c.fh, c.frame);
      s->flags = RandomFlags(rng, *k.cases);
      s->alpha = static_cast<uint8_t>((rng() % 5 == 0) ? ((rng() & 1) ? 0 : 32) : rng() % 33);
      s->zoom = zooms[rng() % 10];
      // One zoom in four is random in 100..5099; the listed values include 333 and 4096.
      if (rng() % 4 == 0) s->zoom = 100 + static_cast<int>(rng() % 5000);
      const int32_t angles[] = {0, 90, 180, 270, 45, 30, 359, -90};
      s->rotation = angles[rng() % 8] * 65536;
      // One rotation in three is any value from -360*65536 up to 360*65536.
      if (rng() % 3 == 0) s->rotation = static_cast<int32_t>(rng() % (720 * 65536)) - 360 * 65536;
      const int tw = 48, th = 40;
      s->x = static_cast<int>(rng() % 70) - 15;
      s->y = static_cast<int>(rng() % 60) - 15;
      BlitClip clip;
      // Offsets run -4..4. The clip rectangle stays inside the 48 x 40 target and may be empty
      // (right == left or bottom == top); one time in four it covers the whole target.
      clip.offX = static_cast<int>(rng() % 9) - 4;
      clip.offY = static_cast<int>(rng() % 9) - 4;
      clip.left = static_cast<int>(rng() % 30);
      clip.top = static_cast<int>(rng() % 25);
      clip.right = clip.left + static_cast<int>(rng() % (tw - clip.left + 1));
      clip.bottom = clip.top + static_cast<int>(rng() % (th - clip.top + 1));
      if (rng() % 4 == 0) clip = BlitClip{clip.offX, clip.offY, 0, 0, tw, th};

      ref::Target want{std::vector<uint16_t>(tw * th), tw, th};
      // One target pixel in three is 0 or 0xFFFF, which pushes Dynamic's mean to both sides of
      // 128.
      for (auto& p : want.px) p = (rng() % 3 == 0) ? static_cast<uint16_t>(rng() % 2 ? 0 : 0xFFFF) : static_cast<uint16_t>(rng());
      std::vector<uint16_t> got = want.px;
      const std::vector<uint16_t> before = want.px;
      const uint32_t flagsBefore = s->flags;
      uint32_t refFlags = flagsBefore;
      // Without a map ALPHA_PIXEL is dropped from the reference flags, and the assert after the
      // blit requires the sprite's flags to end up the same.
      if (c.am.empty()) refFlags &= ~ALPHA_PIXEL;
      switch (k.mode) {
        case 0: ref::Plain(want, src, s->x, s->y, refFlags, s->alpha, clip); break;
        case 1: ref::Zoomed(want, src, s->x, s->y, refFlags, s->alpha, s->zoom, clip); break;
        case 2: ref::ZoomedHQ(want, src, s->x, s->y, refFlags, s->alpha, s->zoom, clip); break;
        default: ref::Roto(want, src, s->x, s->y, refFlags, s->alpha, s->zoom, s->rotation, clip); break;
      }
      BlitTarget t = TargetOver(got, tw, th);
      k.blit(nullptr, &t, s, &clip);
      ASSERT_EQ(got, want.px) << k.name << " iteration " << it << " flags 0x" << std::hex << flagsBefore
                              << std::dec << " zoom " << s->zoom << " rot " << s->rotation << " frame "
                              << c.frame << " size " << c.iw << "x" << c.fh;
      // ALPHA_PIXEL goes for good without an alpha map; every other bit stays.
      ASSERT_EQ(s->flags, refFlags) << k.name << " iteration " << it;
      // drawn counts cases where the fast blit changed pixels; the EXPECT after the loop needs
      // more than one in eight.
      drawn += got != before;
      delete s;
    }
    EXPECT_GT(drawn, iterations / 8) << k.name;  // the cases really draw
  }
};

// Each on every drawing path.
#define ON_EVERY_PATH(body)                     \
  for (BlitPath path : AllBlitPaths()) {       \
    BlitPathScope scope(path);                 \
    SCOPED_TRACE(Blit_PathName(path));         \
    body;                                      \
  }

// Each kind has its own seed, so the four tests draw different pictures.
TEST_F(BlitVsReference, Plain) { ON_EVERY_PATH(Run({"plain", BlitPlain, &ref::kPlain, 0}, 3000, 1)) }
TEST_F(BlitVsReference, Zoomed) { ON_EVERY_PATH(Run({"zoomed", BlitZoomed, &ref::kZoomed, 1}, 3000, 2)) }
TEST_F(BlitVsReference, ZoomedHQ) { ON_EVERY_PATH(Run({"hq", BlitZoomedHQ, &ref::kHQ, 2}, 3000, 3)) }
TEST_F(BlitVsReference, RotoZoomed) { ON_EVERY_PATH(Run({"roto", BlitRotoZoomed, &ref::kRoto, 3}, 3000, 4)) }

// Long rows exercise the vector loops of the keyed copy and the one-weight blends.
TEST_F(BlitVsReference, WideRowsEveryCase) {
  ON_EVERY_PATH(WideRows())
}

// Covers every kPlain key at alpha 0, 1, 16, 31 and 32 on a 61-wide, 3-row frame with a full map
// and one pixel in three the key colour, placed at x 2, y 1. The clip keeps columns 1..68 of the
// 70 x 5 target, so whole rows reach the loops uncut.
void BlitVsReference::WideRows() {
  std::mt19937 rng(7);
  for (uint32_t key : ref::kPlain) {
    for (int alphaV : {0, 1, 16, 31, 32}) {
      Case c;
      c.iw = 61;
      c.fh = c.ih = 3;
      c.frame = 0;
      c.px.resize(61 * 3);
      c.am.resize(61 * 3);
      for (auto& p : c.px) p = rng() % 3 == 0 ? 0xF81F : static_cast<uint16_t>(rng());
      for (auto& a : c.am) a = rng() % 33;
      Sprite* s = MakeSprite(MakeImage(c.iw, c.ih, c.px, c.am));
      s->flags = key;
      s->alpha = static_cast<uint8_t>(alphaV);
      s->x = 2;
      s->y = 1;
      ref::Target want{std::vector<uint16_t>(70 * 5), 70, 5};
      for (auto& p : want.px) p = static_cast<uint16_t>(rng());
      std::vector<uint16_t> got = want.px;
      BlitClip clip{0, 0, 0, 1, 69, 5};
      ref::Plain(want, FrameOf(c), s->x, s->y, key, alphaV, clip);
      BlitTarget t = TargetOver(got, 70, 5);
      BlitPlain(nullptr, &t, s, &clip);
      ASSERT_EQ(got, want.px) << "key " << key << " alpha " << alphaV;
      delete s;
    }
  }
}

class BlitFlags : public CachesFixture {};

TEST_F(BlitFlags, AlphaPixelWithoutMapDrawsKeyedAndIsDropped) {
  Sprite* s = MakeSprite(MakeImage(2, 1, {0xF81F, 0x1234}));
  s->flags = ALPHA_PIXEL | TRANS_COLOR;
  std::vector<uint16_t> buf(4, 0x5555);
  BlitTarget t = TargetOver(buf, 4, 1);
  BlitClip clip{0, 0, 0, 0, 4, 1};
  BlitPlain(nullptr, &t, s, &clip);
  // The first pixel is K and is skipped under the key, while the second is copied; ALPHA_PIXEL is
  // removed because the image has no map.
  EXPECT_EQ(buf, (std::vector<uint16_t>{0x5555, 0x1234, 0x5555, 0x5555}));
  EXPECT_EQ(s->flags, TRANS_COLOR);
  delete s;
}

TEST_F(BlitFlags, LayerAlphaAndDynamicArePutBack) {
  // 0x0841 holds red 1, green 2, blue 1.
  Sprite* s = MakeSprite(MakeImage(2, 1, {0x0841, 0x0841}));
  BlitClip clip{0, 0, 0, 0, 2, 1};
  // Alpha 32 with ALPHA_LAYER draws opaque and keeps the flag.
  s->flags = ALPHA_LAYER;
  s->alpha = 32;
  std::vector<uint16_t> buf(2, 0xFFFF);
  BlitTarget t = TargetOver(buf, 2, 1);
  BlitPlain(nullptr, &t, s, &clip);
  EXPECT_EQ(buf[0], 0x0841);
  // ALPHA_LAYER stays set even though alpha 32 drew an opaque copy.
  EXPECT_EQ(s->flags, ALPHA_LAYER);
  // Dynamic over black lightens, over white darkens; the flag word is unchanged.
  s->flags = BLT_DYNAMIC;
  buf.assign(2, 0x0000);
  // Over black, Dynamic's mean is 0, below 128, so the pixel is added.
  BlitPlain(nullptr, &t, s, &clip);
  EXPECT_EQ(buf[0], Px_Add(0, 0x0841));
  // Over white the mean is (248 + 252 + 248) / 3 = 249, so the pixel is taken away.
  buf.assign(2, 0xFFFF);
  BlitPlain(nullptr, &t, s, &clip);
  EXPECT_EQ(buf[0], Px_Sub(0xFFFF, 0x0841));
  EXPECT_EQ(s->flags, BLT_DYNAMIC);
  delete s;
}

TEST_F(BlitFlags, UnlistedKeysDrawNothingInEveryBlitter) {
  Sprite* s = MakeSprite(MakeImage(2, 2, {1, 2, 3, 4}));
  BlitClip clip{0, 0, 0, 0, 4, 4};
  // Each flag word must leave the 4 x 4 target at 0x7777 in every blitter.
  for (uint32_t flags : {TRANS_COLOR | 0x20u, ALPHA_SEMI, TRANS_COLOR | ROTATE_90, BLT_DYNAMIC | 0u}) {
    for (Blitter b : {BlitPlain, BlitZoomed, BlitZoomedHQ, BlitRotoZoomed}) {
      // Plain turns dynamic alone into an add or take-away and draws, so it is left out.
      if (flags == BLT_DYNAMIC && b == BlitPlain) continue;  // the plain blitter resolves it
      s->flags = flags;
      s->zoom = 2048;
      s->x = s->y = 2;
      std::vector<uint16_t> buf(16, 0x7777);
      BlitTarget t = TargetOver(buf, 4, 4);
      b(nullptr, &t, s, &clip);
      EXPECT_EQ(buf, std::vector<uint16_t>(16, 0x7777)) << std::hex << flags;
    }
  }
  delete s;
}

// A zoomed sprite redrawn in two pieces matches the whole draw: no seam.
TEST_F(BlitFlags, ZoomedPiecesMatchWholeDraw) {
  std::vector<uint16_t> px(7 * 5);
  // i * 977 + 1 gives each of the 35 pixels its own value, so any wrong source pixel shows.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint16_t>(i * 977 + 1);
  Sprite* s = MakeSprite(MakeImage(7, 5, px));
  for (Blitter b : {BlitZoomed, BlitZoomedHQ}) {
    for (int zoom : {2048, 1536, 3000, 700}) {
      s->zoom = zoom;
      s->flags = 0;
      s->x = 3;
      s->y = 2;
      std::vector<uint16_t> whole(40 * 30, 0), pieces(40 * 30, 0);
      BlitTarget tw = TargetOver(whole, 40, 30), tp = TargetOver(pieces, 40, 30);
      BlitClip all{0, 0, 0, 0, 40, 30};
      b(nullptr, &tw, s, &all);
      for (int cut = 4; cut < 20; ++cut) {
        std::fill(pieces.begin(), pieces.end(), 0);
        // The fields run offX, offY, top, left, right, bottom: r keeps columns from cut on, top
        // keeps rows above cut / 2, and rest keeps the rows below that, left of cut. Together they
        // cover the target; top overlaps r, which repeats the same pixels with flags 0.
        BlitClip l{0, 0, 0, 0, cut, 30}, r{0, 0, 0, cut, 40, 30};
        b(nullptr, &tp, s, &r);
        BlitClip top{0, 0, 0, 0, 40, cut / 2}, rest{0, 0, cut / 2, 0, cut, 30};
        b(nullptr, &tp, s, &top);
        b(nullptr, &tp, s, &rest);
        (void)l;
        ASSERT_EQ(pieces, whole) << "zoom " << zoom << " cut " << cut;
      }
    }
  }
  delete s;
}

TEST_F(BlitFlags, ZoomGeometry) {
  Sprite* s = MakeSprite(MakeImage(2, 2, {1, 2, 3, 4}));
  s->zoom = 2048;
  std::vector<uint16_t> buf(16, 0);
  BlitTarget t = TargetOver(buf, 4, 4);
  BlitClip clip{0, 0, 0, 0, 4, 4};
  BlitZoomed(nullptr, &t, s, &clip);
  // Zoom 2048 turns each source pixel into a 2 x 2 block, since step is 512.
  EXPECT_EQ(buf, (std::vector<uint16_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
  delete s;
  // HQ at 512 averages each 2 x 2 block.
  s = MakeSprite(MakeImage(2, 2, {0xFFFF, 0, 0, 0}));
  s->zoom = 512;
  buf.assign(16, 0x1111);
  BlitZoomedHQ(nullptr, &t, s, &clip);
  // At zoom 512 the 2 x 2 frame shrinks to (1024 + 512) >> 10 = 1 pixel, mixing 0xFFFF with three
  // zeros into 0x39E8; buf[1] lies outside it.
  EXPECT_EQ(buf[0], 0x39E8);
  EXPECT_EQ(buf[1], 0x1111);
  delete s;
}

TEST_F(BlitFlags, RotoZoomQuirksAtOneToOne) {
  // Even width at zoom 1024, rotation 0: column 0 and row 0 never drawn, centre twice.
  std::vector<uint16_t> px(16);
  for (int i = 0; i < 16; ++i) px[i] = static_cast<uint16_t>(100 + i);
  Sprite* s = MakeSprite(MakeImage(4, 4, px));
  s->x = 4;
  s->y = 4;
  std::vector<uint16_t> buf(64, 0);
  BlitTarget t = TargetOver(buf, 8, 8);
  BlitClip clip{0, 0, 0, 0, 8, 8};
  BlitRotoZoomed(nullptr, &t, s, &clip);
  // Target row 4 is source row 2; columns 3..5 show source columns 1..3.
  for (int x = 0; x < 8; ++x) {
    // Source values are 100 + row * 4 + column, so target row 4, which shows source row 2, holds
    // 108 + column.
    const uint16_t want = (x >= 3 && x <= 5) ? static_cast<uint16_t>(100 + 2 * 4 + (x - 2)) : 0;
    EXPECT_EQ(buf[4 * 8 + x], want) << x;
  }
  // No source value is 0, so 0 marks untouched pixels, and (p - 100) % 4 and p - 100 give each
  // drawn pixel's source column and row.
  for (uint16_t p : buf) {
    if (p == 0) continue;
    EXPECT_NE((p - 100) % 4, 0) << p;  // source column 0
    EXPECT_GE(p - 100, 4) << p;        // source row 0
  }
  delete s;
}

}  // namespace

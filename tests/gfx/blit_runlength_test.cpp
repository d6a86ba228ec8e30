// The run-length blitter against a reference decoded from the codes, the fixture of
// the file layout, and zoom/rotation of run-length images.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "blit_reference.h"
#include "blit_test_util.h"

namespace {

using Bytes = std::string;

// A run-length file: header, colour table, alpha table, row lengths, row codes.
Bytes RleFile(int w, const std::vector<uint16_t>& palette, const std::vector<uint8_t>& alpha,
              const std::vector<std::vector<uint8_t>>& rows) {
  // Header fields follow the magic in this order: alpha-table flag (1 only when alpha is
  // non-empty), width, row count, palette size and a zero field. The row count covers every row
  // passed in, so a multi-frame image stores its frames as consecutive rows.
  Bytes b = "RL";
  Put16(b, alpha.empty() ? 0 : 1);
  Put16(b, static_cast<uint32_t>(w));
  Put16(b, static_cast<uint32_t>(rows.size()));
  Put16(b, static_cast<uint32_t>(palette.size()));
  Put16(b, 0);
  for (uint16_t p : palette) Put16(b, p);
  for (uint8_t a : alpha) b.push_back(static_cast<char>(a));
  // Row lengths count code bytes, not pixels. Below 255 a length is one byte; otherwise it is 255
  // followed by the high byte and the low byte, so a 300-byte row writes 255, 1, 44.
  for (const auto& r : rows) {
    if (r.size() < 255) {
      b.push_back(static_cast<char>(r.size()));
    } else {
      b.push_back(static_cast<char>(255));
      b.push_back(static_cast<char>(r.size() >> 8));
      b.push_back(static_cast<char>(r.size() & 255));
    }
  }
  // All code bytes come after all the lengths, in row order, with no separator between rows.
  for (const auto& r : rows) b.append(r.begin(), r.end());
  return b;
}

// Palette index per pixel from the codes (-1 transparent or past the row's end).
std::vector<int> DecodeIndices(int w, const std::vector<std::vector<uint8_t>>& rows) {
  // Every cell starts at -1, so pixels that a row's codes never reach stay transparent.
  std::vector<int> out(static_cast<size_t>(w) * rows.size(), -1);
  for (size_t y = 0; y < rows.size(); ++y) {
    int x = 0;
    const auto& r = rows[y];
    for (size_t i = 0; i < r.size();) {
      int count = 1, index = -1;
      // Code 254 is a colour run (index, then count), 255 is a transparent run of count pixels, 0
      // is one transparent pixel, and any other byte is one pixel of that palette index. A 254 run
      // may carry index 0, which decodes as palette entry 0 rather than -1.
      if (r[i] == 254) { index = r[i + 1]; count = r[i + 2]; i += 3; }
      else if (r[i] == 255) { count = r[i + 1]; i += 2; }
      else { if (r[i]) index = r[i]; i += 1; }
      // x keeps advancing past w, so a row that overruns is cut at the width. For example, with w
      // 4 the codes 254,1,6 fill x 0..3 and drop x 4..5.
      for (int k = 0; k < count; ++k, ++x)
        if (x < w) out[y * w + x] = index;
    }
  }
  return out;
}

Image* Load(const Bytes& b) {
  return LoadImageFromMemory(reinterpret_cast<const uint8_t*>(b.data()), b.size(), 0);
}

// RandomImages is a member so that a failed ASSERT returns only from that pass, and the caller's
// path loop reports it under its scoped trace.
class RunLengthBlit : public CachesFixture {
 protected:
  void RandomImages();
};

TEST_F(RunLengthBlit, FileFixtureDraws) {
  const uint8_t file[] = {0x52, 0x4c, 0x00, 0x00, 0x04, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0xf8, 0xe0, 0x07, 0x03, 0x04, 0xfe, 0x01, 0x04, 0x00, 0x02, 0xff, 0x02};
  Image* img = LoadImageFromMemory(file, sizeof file, 0);
  ASSERT_NE(img, nullptr);
  Sprite* s = MakeSprite(img);
  // Every cell starts at 0x1111, so any cell the sprite does not touch keeps that value in the
  // expected buffer.
  std::vector<uint16_t> buf(6 * 3, 0x1111);
  BlitTarget t = TargetOver(buf, 6, 3);
  BlitClip clip{0, 0, 0, 0, 6, 3};
  s->x = 1;
  s->y = 1;
  BlitPlain(nullptr, &t, s, &clip);  // run-length images go to the run-length blitter
  const uint16_t o = 0x1111, r = 0xF800, g = 0x07E0;
  // The sprite is placed at (1, 1): row 1 gets red at x 1..4, row 2 gets green at x 2, and every
  // other cell keeps 0x1111.
  EXPECT_EQ(buf, (std::vector<uint16_t>{o, o, o, o, o, o, o, r, r, r, r, o, o, o, g, o, o, o}));
  delete s;
}

TEST_F(RunLengthBlit, LeftClipInsideAColourRun) {
  // One row: 3 transparent, a 20-pixel run of colour 1, one pixel of colour 2.
  Image* img = Load(RleFile(24, {0, 0x001F, 0x07E0}, {}, {{255, 3, 254, 1, 20, 2}}));
  ASSERT_NE(img, nullptr);
  Sprite* s = MakeSprite(img);
  std::vector<uint16_t> buf(30, 0);
  BlitTarget t = TargetOver(buf, 30, 1);
  // Column 10 falls inside the run covering x 3..22, so drawing must start partway into a run. The
  // clip ends before x 22, which cuts the last run pixel and the colour-2 pixel.
  BlitClip clip{0, 0, 0, 10, 22, 1};
  BlitPlain(nullptr, &t, s, &clip);
  for (int x = 0; x < 30; ++x) EXPECT_EQ(buf[x], (x >= 10 && x < 22) ? 0x001F : 0) << x;
  // Widening the clip to 30 draws x 22 (the end of the run) and x 23 (colour 2). x 24 lies past
  // the 24-pixel width and stays 0.
  clip = BlitClip{0, 0, 0, 10, 30, 1};
  BlitPlain(nullptr, &t, s, &clip);
  EXPECT_EQ(buf[22], 0x001F);
  EXPECT_EQ(buf[23], 0x07E0);
  EXPECT_EQ(buf[24], 0);
  delete s;
}

TEST_F(RunLengthBlit, PaletteAlphaSticksAndDarkenClamps) {
  // Palette entry 1 has alpha 16 out of the 0..32 range, so the pixel is blended with the white
  // target rather than copied; only buf[0] is checked.
  Image* img = Load(RleFile(2, {0, 0x8410}, {0, 16}, {{1, 1}}));
  ASSERT_NE(img, nullptr);
  Sprite* s = MakeSprite(img);
  std::vector<uint16_t> buf(2, 0xFFFF);
  BlitTarget t = TargetOver(buf, 2, 1);
  BlitClip clip{0, 0, 0, 0, 2, 1};
  BlitPlain(nullptr, &t, s, &clip);
  // After the call the sprite's flags include ALPHA_PIXEL.
  EXPECT_EQ(s->flags & ALPHA_PIXEL, ALPHA_PIXEL);
  EXPECT_EQ(buf[0], Px_Blend(0xFFFF, 0x8410, 16));
  delete s;
  img = Load(RleFile(2, {0, 0xFFFF}, {}, {{1, 1}}));
  s = MakeSprite(img);
  s->flags = BLT_DARKEN | ALPHA_PIXEL;  // no alpha table: ALPHA_PIXEL ignored for the call
  // With BLT_DARKEN and a white source, both target values are expected to end at 0.
  buf = {0x4208, 0x8410};
  BlitPlain(nullptr, &t, s, &clip);
  EXPECT_EQ(buf, (std::vector<uint16_t>{0, 0}));
  // Without an alpha table the call leaves the flags exactly as they were set, ALPHA_PIXEL
  // included.
  EXPECT_EQ(s->flags, BLT_DARKEN | ALPHA_PIXEL);
  delete s;
}

// fh is the height of one frame in rows and frames is the number of frames stacked; rows holds
// fh*frames code rows.
struct RandomRle {
  int w, fh, frames;
  std::vector<uint16_t> palette;
  std::vector<uint8_t> alpha;
  std::vector<std::vector<uint8_t>> rows;
};

RandomRle MakeRandomRle(std::mt19937& rng) {
  RandomRle r;
  // Widths are 1..40, frame heights 1..6, frame counts 1..3, and palettes have 2..31 entries.
  r.w = 1 + rng() % 40;
  r.fh = 1 + rng() % 6;
  r.frames = 1 + rng() % 3;
  const int n = 2 + rng() % 30;
  // Every seventh palette entry, starting with entry 0, is colour 0.
  for (int i = 0; i < n; ++i) r.palette.push_back(i % 7 == 0 ? 0 : static_cast<uint16_t>(rng()));
  // Half of the images get an alpha table holding one value in 0..32 per palette entry.
  if (rng() % 2)
    for (int i = 0; i < n; ++i) r.alpha.push_back(static_cast<uint8_t>(rng() % 33));
  for (int y = 0; y < r.fh * r.frames; ++y) {
    std::vector<uint8_t> codes;
    int covered = 0;
    // The loop stops only once covered reaches target, so a final run can overshoot it further;
    // for example, covered 9 of target 10 followed by a 12-pixel run ends at 21.
    const int target = r.w + static_cast<int>(rng() % 5) - 2;  // rows may fall short or run over
    while (covered < target) {
      switch (rng() % 4) {
        case 0: codes.push_back(0); covered += 1; break;
        // Single-pixel codes use indices 1..n-1, at most 30, so they never clash with codes 0, 254
        // or 255.
        case 1: codes.push_back(static_cast<uint8_t>(1 + rng() % (n - 1))); covered += 1; break;
        case 2: {
          int c = 1 + rng() % 12;
          // Run counts stay within 1..12 here and 1..6 below, so each fits in one byte.
          codes.insert(codes.end(), {254, static_cast<uint8_t>(rng() % n), static_cast<uint8_t>(c)});
          covered += c;
          break;
        }
        default: {
          int c = 1 + rng() % 6;
          codes.insert(codes.end(), {255, static_cast<uint8_t>(c)});
          covered += c;
          break;
        }
      }
    }
    r.rows.push_back(codes);
  }
  return r;
}

TEST_F(RunLengthBlit, MatchesReferenceOnRandomImages) {
  for (BlitPath path : AllBlitPaths()) {
    // Each path reruns RandomImages, which reseeds with 11, so every path faces the same 2000
    // images and parameters.
    BlitPathScope scope(path);
    SCOPED_TRACE(Blit_PathName(path));
    RandomImages();
  }
}

void RunLengthBlit::RandomImages() {
  std::mt19937 rng(11);
  const std::vector<uint32_t> flagsList = {0, 16, 1, 17, 2, 18, 3, 19, 4096, 8192, 4112, 0x4000, 0x4002};
  int drawn = 0;
  for (int it = 0; it < 2000; ++it) {
    RandomRle r = MakeRandomRle(rng);
    Image* img = Load(RleFile(r.w, r.palette, r.alpha, r.rows));
    ASSERT_NE(img, nullptr) << it;
    const int frame = static_cast<int>(rng() % r.frames);
    Sprite* s = MakeSprite(img, r.fh, frame);
    // Each sprite takes one flag value from the fixed list, OR-ed with one of the grab values.
    uint32_t flags = flagsList[rng() % flagsList.size()];
    const uint32_t grabs[] = {0, 0x2000000, 0x4000000, 0x1000000, 0x8000000};
    flags |= grabs[rng() % 5];
    s->flags = flags;
    s->alpha = static_cast<uint8_t>(rng() % 33);
    // x ranges over -10..49 and y over -4..11, so a sprite can start off the target.
    s->x = static_cast<int>(rng() % 60) - 10;
    s->y = static_cast<int>(rng() % 16) - 4;
    const int tw = 50, th = 12;
    // Offsets range over -2..2. Lines below draw the right edge from left up to tw and the bottom
    // from top up to th, so empty clips can occur.
    BlitClip clip{static_cast<int>(rng() % 5) - 2, static_cast<int>(rng() % 5) - 2, static_cast<int>(rng() % 6),
                  static_cast<int>(rng() % 25), 0, 0};
    clip.right = clip.left + static_cast<int>(rng() % (tw - clip.left + 1));
    clip.bottom = clip.top + static_cast<int>(rng() % (th - clip.top + 1));
    ref::Target want{std::vector<uint16_t>(tw * th), tw, th};
    // A random background makes it unlikely that a skipped pixel matches a drawn one by chance.
    for (auto& p : want.px) p = static_cast<uint16_t>(rng());
    std::vector<uint16_t> got = want.px;

    // Reference.
    const std::vector<int> idx = DecodeIndices(r.w, r.rows);
    uint32_t f = flags;
    // The reference flags get ALPHA_PIXEL exactly when the image has an alpha table, which is how
    // the blitter must treat them for the call.
    if (!r.alpha.empty()) f |= ALPHA_PIXEL; else f &= ~ALPHA_PIXEL;
    // The reference origin is the sprite position minus the clip offset, which ref::Anchor then
    // moves according to the flags, the width and the frame height.
    int64_t x0 = s->x - clip.offX, y0 = s->y - clip.offY;
    ref::Anchor(f, r.w, r.fh, &x0, &y0);
    // The drawn area is the intersection of the sprite rectangle and the clip. It is computed in
    // 64 bits and narrowed to int only after clamping.
    int l = static_cast<int>(std::max<int64_t>(x0, clip.left)), tp = static_cast<int>(std::max<int64_t>(y0, clip.top));
    int rr = static_cast<int>(std::min<int64_t>(x0 + r.w, clip.right));
    int bb = static_cast<int>(std::min<int64_t>(y0 + r.fh, clip.bottom));
    if (rr > l && bb > tp) {
      // Only when bit 0x4000 is set does ref::Dynamic choose the flags to use, from the target
      // area.
      if (f & 0x4000) f = ref::Dynamic(want, l, tp, rr, bb, f);
      // The mask removes the grab values, which all lie at or above 0x1000000, so the switch sees
      // only the remaining bits.
      const uint32_t key = f & 0xFFF0F7;
      for (int y = tp; y < bb; ++y)
        for (int x = l; x < rr; ++x) {
          // The chosen frame's rows start at row frame*fh of the decoded index grid.
          int i = idx[static_cast<size_t>(frame * r.fh + (y - y0)) * r.w + (x - x0)];
          if (i < 0) continue;
          uint16_t sp = r.palette[i];
          // Without an alpha table, every palette entry counts as fully opaque (32).
          int pa = r.alpha.empty() ? 32 : r.alpha[i];
          uint16_t& d = want.at(x, y);
          int tt = -1;
          // Keys 0 and 16 copy the source. Keys 1 and 17 weight it by the sprite alpha, 2 and 18
          // by the palette alpha, and 3 by their product shifted down by 5 (16*16>>5 = 8). Keys
          // 4096 and 8192 add or subtract non-zero colours; any other key leaves the pixel
          // unchanged.
          switch (key) {
            case 0: case 16: d = sp; break;
            case 1: case 17: tt = s->alpha; break;
            case 2: case 18: tt = pa; break;
            case 3: tt = (pa * s->alpha) >> 5; break;
            case 4096: if (sp) d = ref::Add(d, sp); break;
            case 8192: if (sp) d = ref::Sub(d, sp); break;
            default: break;
          }
          // A weight of exactly 32 copies the source instead of blending.
          if (tt >= 0) d = tt == 32 ? sp : ref::Blend(d, sp, tt);
        }
    }
    BlitTarget t = TargetOver(got, tw, th);
    BlitPlain(nullptr, &t, s, &clip);
    ASSERT_EQ(got, want.px) << "iteration " << it << " flags " << std::hex << flags;
    // The flags that last after the call: unchanged without an alpha table, with ALPHA_PIXEL added
    // when there is one.
    const uint32_t kept = r.alpha.empty() ? flags : (flags | ALPHA_PIXEL);
    ASSERT_EQ(s->flags, kept) << it;
    drawn += got != std::vector<uint16_t>(want.px.size()) ? 1 : 0;
    delete s;
  }
}

// Zoom and rotation draw a run-length image from its decoded pixels: the same as a
// keyed plain image of those pixels.
TEST_F(RunLengthBlit, ZoomAndRotationUseDecodedPixels) {
  std::mt19937 rng(5);
  for (int it = 0; it < 200; ++it) {
    RandomRle r = MakeRandomRle(rng);
    // Alpha is dropped because the keyed plain image built below has no alpha map.
    r.alpha.clear();
    // A palette colour equal to 0xF81F would be keyed out of the plain image but drawn from the
    // run-length one, so it is replaced with 0.
    for (auto& p : r.palette) if (p == 0xF81F) p = 0;
    Image* rle = Load(RleFile(r.w, r.palette, {}, r.rows));
    ASSERT_NE(rle, nullptr);
    const std::vector<int> idx = DecodeIndices(r.w, r.rows);
    std::vector<uint16_t> px(idx.size());
    // Decoded transparent pixels (-1) become 0xF81F, which TRANS_COLOR keys out on sprite b.
    for (size_t i = 0; i < idx.size(); ++i) px[i] = idx[i] < 0 ? 0xF81F : r.palette[idx[i]];
    Image* plain = MakeImage(r.w, r.fh * r.frames, px);
    const int frame = static_cast<int>(rng() % r.frames);
    Sprite* a = MakeSprite(rle, r.fh, frame);
    Sprite* b = MakeSprite(plain, r.fh, frame);
    const uint32_t base[] = {0, 1, 4096};
    // Both sprites get the same flags from {0, 1, 4096}, plus the same zoom, rotation, alpha and
    // position; b adds only TRANS_COLOR.
    a->flags = base[rng() % 3];
    b->flags = a->flags | TRANS_COLOR;
    a->zoom = b->zoom = 300 + static_cast<int>(rng() % 3000);
    a->rotation = b->rotation = static_cast<int32_t>(rng() % (360 * 65536));
    a->alpha = b->alpha = static_cast<uint8_t>(rng() % 33);
    a->x = b->x = 20;
    a->y = b->y = 20;
    for (auto blit : {BlitZoomed, BlitZoomedHQ, BlitRotoZoomed}) {
      // Fresh buffers for each blitter keep one blitter's output out of the next comparison.
      std::vector<uint16_t> ga(40 * 40, 0x1234), gb(40 * 40, 0x1234);
      BlitTarget ta = TargetOver(ga, 40, 40), tb = TargetOver(gb, 40, 40);
      BlitClip clip{0, 0, 0, 0, 40, 40};
      blit(nullptr, &ta, a, &clip);
      blit(nullptr, &tb, b, &clip);
      ASSERT_EQ(ga, gb) << it;
    }
    delete a;
    delete b;
  }
}

// Colour runs of every length up to 70 (drawn by the span loops of each path), cut by
// the clip, equal a keyed plain image of the decoded pixels under the matching case.
TEST_F(RunLengthBlit, LongRunsOnEveryPathMatchKeyedPlainImage) {
  std::mt19937 rng(17);
  struct Pair {
    uint32_t rle, plain;
    bool alphaTable;
  };
  // In each pair the plain flags are the run-length flags plus 16; only the pair flagged
  // alphaTable gives both images per-pixel alpha.
  const Pair pairs[] = {{0, 16, false}, {1, 17, false}, {2, 18, true}, {3, 19, true}, {4096, 4112, false},
                        {8192, 8208, false}};
  for (int it = 0; it < 300; ++it) {
    const Pair& pr = pairs[rng() % 6];
    const int w = 20 + static_cast<int>(rng() % 120), h = 1 + static_cast<int>(rng() % 4);
    std::vector<uint16_t> palette = {0};
    std::vector<uint8_t> alpha = {0};
    for (int i = 1; i < 12; ++i) {
      uint16_t c = static_cast<uint16_t>(rng());
      // 0xF81F is nudged to 0xF81E so that no palette colour matches the key used for transparent
      // pixels in the plain image.
      if (c == 0xF81F) c = 0xF81E;
      palette.push_back(i == 5 ? 0 : c);  // colour 0: nothing to add or take away
      // About a quarter of the alpha values are exactly 32; the rest fall in 0..32.
      alpha.push_back(static_cast<uint8_t>(rng() % 4 == 0 ? 32 : rng() % 33));
    }
    if (!pr.alphaTable) alpha.clear();
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < h; ++y) {
      std::vector<uint8_t> codes;
      for (int x = 0; x < w;) {
        // Runs are capped at w - x, so each row covers exactly w pixels. About one run in five is
        // transparent; the others use indices 1..11.
        const int n = std::min(w - x, 1 + static_cast<int>(rng() % 70));
        if (rng() % 5 == 0) codes.insert(codes.end(), {255, static_cast<uint8_t>(n)});
        else codes.insert(codes.end(), {254, static_cast<uint8_t>(1 + rng() % 11), static_cast<uint8_t>(n)});
        x += n;
      }
      rows.push_back(codes);
    }
    const std::vector<int> idx = DecodeIndices(w, rows);
    std::vector<uint16_t> px(idx.size());
    std::vector<uint8_t> am(idx.size());
    for (size_t i = 0; i < idx.size(); ++i) {
      px[i] = idx[i] < 0 ? 0xF81F : palette[idx[i]];
      // The alpha map holds 0 for transparent pixels and the palette alpha elsewhere.
      am[i] = idx[i] < 0 || alpha.empty() ? 0 : alpha[idx[i]];
    }
    Sprite* plain = MakeSprite(MakeImage(w, h, px, pr.alphaTable ? am : std::vector<uint8_t>{}));
    plain->flags = pr.plain;
    plain->alpha = static_cast<uint8_t>(rng() % 32 + 1);  // not 32: the plain blitter would drop ALPHA_LAYER
    plain->x = static_cast<int>(rng() % 20) - 10;
    const int tw = 150;
    // The clip trims up to 29 columns from each side of the 150-wide target, with zero offsets.
    BlitClip clip{0, 0, 0, static_cast<int>(rng() % 30), tw - static_cast<int>(rng() % 30), h};
    std::vector<uint16_t> base(static_cast<size_t>(tw) * h);
    for (auto& p : base) p = static_cast<uint16_t>(rng());
    std::vector<uint16_t> want = base;
    BlitTarget tw0 = TargetOver(want, tw, h);
    {
      BlitPathScope scalar(BlitPath::Scalar);
      BlitPlain(nullptr, &tw0, plain, &clip);
    }
    for (BlitPath path : AllBlitPaths()) {
      BlitPathScope scope(path);
      // A new run-length sprite is made for each path, so flag changes made by one path's call do
      // not reach the next.
      Sprite* s = MakeSprite(Load(RleFile(w, palette, alpha, rows)));
      s->flags = pr.rle;
      s->alpha = plain->alpha;
      s->x = plain->x;
      std::vector<uint16_t> got = base;
      BlitTarget t = TargetOver(got, tw, h);
      BlitPlain(nullptr, &t, s, &clip);
      ASSERT_EQ(got, want) << Blit_PathName(path) << " iteration " << it << " case " << pr.rle;
      delete s;
    }
    delete plain;
  }
}

TEST_F(RunLengthBlit, LongRowsUseThreeByteLengths) {
  std::vector<uint8_t> row;
  // 300 one-byte codes alternating 1 and 2 make a 300-byte row, so its length needs the 255, high,
  // low form.
  for (int i = 0; i < 300; ++i) row.push_back(static_cast<uint8_t>(1 + (i % 2)));
  Image* img = Load(RleFile(300, {0, 0x0001, 0x0002}, {}, {row}));
  ASSERT_NE(img, nullptr);
  Sprite* s = MakeSprite(img);
  std::vector<uint16_t> buf(300, 0);
  BlitTarget t = TargetOver(buf, 300, 1);
  BlitClip clip{0, 0, 0, 0, 300, 1};
  BlitPlain(nullptr, &t, s, &clip);
  // Palette entries 1 and 2 equal their own indices, so pixel i should equal 1 + (i % 2).
  for (int i = 0; i < 300; ++i) ASSERT_EQ(buf[i], 1 + (i % 2));
  delete s;
}

}  // namespace

// Golden frames where the picture is the behaviour: rotated and zoomed sprites, and a
// wrapped text page. Set GRANARY_REWRITE_GOLDEN=1 to rewrite them after a deliberate
// change (then look at the .ppm files before committing them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "blit_test_util.h"
#include "gfx/font.h"

namespace {

// Writes a binary P6 PPM header, then three bytes per pixel in row order. Each 5-6-5 channel is
// widened to 8 bits by repeating its top bits, so full scale stays full scale: red 31 gives 248 |
// 7 = 255, red 16 gives 128 | 4 = 132, and green 63 gives 252 | 3 = 255.
std::string ToPpm(const uint16_t* px, int w, int h) {
  std::ostringstream out;
  out << "P6\n" << w << " " << h << "\n255\n";
  for (int i = 0; i < w * h; ++i) {
    const uint16_t p = px[i];
    const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    out.put(static_cast<char>(r << 3 | r >> 2));
    out.put(static_cast<char>(g << 2 | g >> 4));
    out.put(static_cast<char>(b << 3 | b >> 2));
  }
  return out.str();
}

// Compares the frame, encoded as PPM bytes, with the stored file under SOURCE_DIR. The ASSERT on a
// missing file ends only this helper, and the byte compare is an EXPECT, so the caller carries on
// either way.
void CheckGolden(const std::string& name, const uint16_t* px, int w, int h) {
  const std::string path = std::string(SOURCE_DIR) + "/tests/gfx/golden/" + name;
  const std::string now = ToPpm(px, w, h);
  const char* rewrite = std::getenv("GRANARY_REWRITE_GOLDEN");
  // Any value starting with '1' writes the file and returns without comparing, so a rewrite run
  // always passes.
  if (rewrite && rewrite[0] == '1') {
    std::ofstream(path, std::ios::binary) << now;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing golden frame " << path << " (GRANARY_REWRITE_GOLDEN=1 writes it)";
  std::string was((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(was == now) << "frame differs from " << path;
}

class GoldenFrames : public CachesFixture {
 protected:
  void RotatedAndZoomed();
};

// Every path draws into a fresh buffer and is checked against the same file, so all paths must
// give byte-identical frames; the trace names the failing path.
TEST_F(GoldenFrames, RotatedAndZoomedSprites) {
  for (BlitPath path : AllBlitPaths()) {
    BlitPathScope scope(path);
    SCOPED_TRACE(Blit_PathName(path));
    RotatedAndZoomed();
  }
}

void GoldenFrames::RotatedAndZoomed() {
  // Background gradient: red x*31/W runs 0..30 across, green y*63/H runs 0..62 down, and blue
  // stays 8, so every blend lands on a different pixel.
  const int W = 128, H = 96;
  std::vector<uint16_t> buf(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) buf[y * W + x] = static_cast<uint16_t>(((x * 31 / W) << 11) | ((y * 63 / H) << 5) | 8);
  // A 24 x 16 arrow-like picture with a key-coloured surround and an alpha ramp.
  std::vector<uint16_t> px(24 * 16);
  std::vector<uint8_t> am(24 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      // Inside is a shaft for x < 14 (rows 5..11) and a head that narrows from |y-8| <= 10 at x =
      // 14 to |y-8| <= 1 at x = 23. Columns 0 and 1 always stay outside.
      const bool inside = std::abs(y - 8) <= (x < 14 ? 3 : 24 - x) && x > 1;
      // Inside pixels start at 0xFFE0, flip blue where x & 4 is set and red where y & 4 is set,
      // which gives 4-pixel bands. Outside pixels take the key colour 0xF81F.
      px[y * 24 + x] = inside ? static_cast<uint16_t>(0xFFE0 ^ ((x & 4) ? 0x001F : 0) ^ ((y & 4) ? 0xF800 : 0)) : 0xF81F;
      // The map ramps from 10 at x = 2 to 31 at x = 23 and is 0 outside.
      am[y * 24 + x] = static_cast<uint8_t>(inside ? 8 + x : 0);
    }
  Sprite* s = MakeSprite(MakeImage(24, 16, px, am));
  BlitTarget t = TargetOver(buf, W, H);
  BlitClip clip{0, 0, 0, 0, W, H};
  struct Pose {
    int x, y, zoom, deg;
    uint32_t flags;
    int alpha;
  };
  // Each pose draws over the frame left by the earlier ones. Zoom counts 1024ths and rotation is
  // degrees times 65536, as in the other blit tests.
  const Pose poses[] = {{30, 30, 1536, 30, TRANS_COLOR | ALPHA_LAYER, 24}, {90, 28, 700, 200, TRANS_COLOR, 32},
                        {40, 72, 2048, 90, ALPHA_PIXEL | TRANS_COLOR, 32}, {100, 70, 1024, 315, BLT_LIGHTEN | TRANS_COLOR, 32}};
  for (const Pose& p : poses) {
    s->x = p.x;
    s->y = p.y;
    s->zoom = p.zoom;
    s->rotation = p.deg * 65536;
    s->flags = p.flags;
    s->alpha = static_cast<uint8_t>(p.alpha);
    BlitRotoZoomed(nullptr, &t, s, &clip);
  }
  // A zoomed and a smoothed copy along the bottom edge, cut by the clip.
  s->flags = TRANS_COLOR;
  s->x = 2;
  s->y = 80;
  // Both copies use zoom 1700 and keep the last pose's rotation and alpha fields. At 1700 the 24 x
  // 16 frame grows to 40 x 27 by the reference rounding, so the copy at x 110 runs past the right
  // edge at 128, and both run past the bottom at 96.
  s->zoom = 1700;
  BlitZoomed(nullptr, &t, s, &clip);
  s->x = 110;
  s->y = 84;
  BlitZoomedHQ(nullptr, &t, s, &clip);
  CheckGolden("rotozoom.ppm", buf.data(), W, H);
  delete s;
}

TEST_F(GoldenFrames, WrappedTextPage) {
  // A font of 12 glyphs 'a'..'l', each 3 to 5 columns wide with its own pattern, 7 rows.
  const std::string chars = "abcdefghijkl";
  // Every row starts with one '.' column; each glyph then adds w columns and one '.' after them,
  // so '.' columns bound every glyph.
  std::vector<std::string> rows(7, std::string(1, '.'));
  for (size_t g = 0; g < chars.size(); ++g) {
    // Widths cycle 3, 4, 5 over 'a'..'l', 48 columns in all, so the strip is 1 + 48 + 12 = 61
    // wide.
    const int w = 3 + static_cast<int>(g % 3);
    for (int c = 0; c < w; ++c)
      for (int y = 0; y < 7; ++y) rows[y].push_back((((g * 7 + c * 3 + y * 5) % 4) != 0 && y < 6) ? '#' : '.');
    for (int y = 0; y < 7; ++y) rows[y] += ".";
  }
  // Little-endian byte writers for the BMP header fields.
  auto u16 = [](uint32_t v) {
    std::string s;
    s.push_back(static_cast<char>(v & 255));
    s.push_back(static_cast<char>((v >> 8) & 255));
    return s;
  };
  auto u32 = [&](uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  const int iw = static_cast<int>(rows[0].size());
  // BMP file header and 40-byte info header: size and reserved fields 0, pixels at offset 54,
  // width iw, height 7 (positive, so rows are stored bottom-up), 1 plane, 24 bits. The six zero
  // words below fill out the 40 bytes.
  std::string bmp = "BM" + u32(0) + u32(0) + u32(54) + u32(40) + u32(iw) + u32(7) + u16(1) + u16(24);
  for (int i = 0; i < 6; ++i) bmp += u32(0);
  // Each 24-bit row is padded to a multiple of 4 bytes: 61 pixels take 183 bytes and pad to 184.
  const size_t rowBytes = ((static_cast<size_t>(iw) * 24 + 31) / 32) * 4;
  for (int y = 6; y >= 0; --y) {
    std::string row;
    // The second colour is built with an explicit length of 3 because it holds a zero byte, where
    // the C-string constructor would stop.
    for (int x = 0; x < iw; ++x) row += rows[y][x] == '#' ? std::string("\xff\xff\xff") : std::string("\xff\x00\xff", 3);
    row.resize(rowBytes, '\0');
    bmp += row;
  }
  mfs.Add(u"fonts/page.bmp", bmp);
  mfs.Add(u"fonts/page.spr", "bmp = \"fonts/page.bmp\"\nDefFlags = TRANS_COLOR\n");
  mfs.Add(u"fonts/page.txt", chars);
  mfs.Add(u"fonts/page.fnt", "Chars = \"fonts/page.txt\"\nMode = MAGENTA\nCharDist = 1\nSprite = \"fonts/page.spr\"\n");
  Font font;
  ASSERT_EQ(Font_Load(&font, u"page", 0), 1);
  std::u16string text = u"abc defg hi jkl abcdefghijkl ab cd ef gh ij kl\nlkj ihg fed cba abc def ghi jkl";
  // Every render argument is fixed, so the golden frame pins how both lines wrap, including the
  // forced break at '\n'.
  Sprite* s = Font_RenderText(&font, text.data(), 90, 1, 0x00FFC040, 3, 2, 1, 0);
  const Image* img = Sprite_Image(s);
  CheckGolden("textpage.ppm", img->pixels, img->width, img->height);
  delete s;
}

}  // namespace

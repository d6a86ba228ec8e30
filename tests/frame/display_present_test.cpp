// The present's picture mapping per screen geometry, the copy methods' arithmetic and the
// dirty-rectangle rule, over plain frame memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/display.h"
#include "frame/input.h"

namespace {

constexpr uint16_t kSentinel = 0xFFFF;  // never a pattern value (x < 320, y < 240)

// Plain frame memory of w x h 16-bit pixels with kGuard sentinel pixels on each side, so a write
// before the first pixel or after the last one shows in GuardsIntact.
struct Screen {
  int32_t w, h;
  std::vector<uint16_t> mem;  // with guard rows before and after
  static constexpr int32_t kGuard = 64;
  Screen(int32_t w_, int32_t h_) : w(w_), h(h_), mem(size_t(w_) * size_t(h_) + 2 * kGuard, kSentinel) {}
  // Passes the pixel start just past the front guard, the size, 2 bytes per pixel and a row pitch
  // of w * 2 bytes. The rows are packed with no padding, which At relies on.
  PresentTarget Target() {
    return {reinterpret_cast<uint8_t*>(mem.data() + kGuard), w, h, 2, w * 2};
  }
  // Reads with the same packed layout: kGuard + y * w + x.
  uint16_t At(int32_t x, int32_t y) const { return mem[size_t(kGuard) + size_t(y) * size_t(w) + size_t(x)]; }
  // Checks the front guard from index 0 and the back guard from the end of the vector.
  bool GuardsIntact() const {
    for (int32_t i = 0; i < kGuard; ++i)
      if (mem[size_t(i)] != kSentinel || mem[mem.size() - 1 - size_t(i)] != kSentinel) return false;
    return true;
  }
};

// A Display with a 320 x 240 back buffer of 2-byte pixels and the mode chosen for a w x h screen.
// The global orientation code is set here and restored to 4 on destruction.
struct DisplayFixture {
  Display d;
  DisplayFixture(int32_t w, int32_t h, int32_t code) {
    d.back = static_cast<uint16_t*>(MemAlloc(320 * 240 * 2));
    // The orientation global is set after the mode is applied; the present reads it, as the
    // effective rotation checks after Display_PresentTo show.
    Display_ApplyMode(&d, Display_ChooseMode(w, h), w, h);
    g_deviceOrientation = code;
  }
  ~DisplayFixture() { g_deviceOrientation = 4; }
  void Fill(uint16_t (*f)(int32_t x, int32_t y)) {
    for (int32_t y = 0; y < 240; ++y)
      for (int32_t x = 0; x < 320; ++x) d.back[y * 320 + x] = f(x, y);
  }
};

struct Geometry {
  const char* name;
  int32_t w, h;
};
// Sizes whose modes do no square blending, so every covered device pixel must equal its mapped
// picture pixel exactly.
const Geometry kExactGeometries[] = {
    {"320x240", 320, 240}, {"240x320", 240, 320}, {"640x480", 640, 480}, {"480x640", 480, 640},
    {"240x400 tall", 240, 400}, {"176x220 small", 176, 220}, {"800x600 other", 800, 600},
};

// Every device pixel shows the picture pixel the stylus mapping names; the rest stays untouched.
TEST(DisplayPresent, EachDevicePixelShowsThePicturePixelTheStylusMapsTo) {
  // For each size, orientation code and x- or y-coded picture: presents onto a sentinel-filled
  // screen and checks every device pixel.
  for (const Geometry& g : kExactGeometries) {
    for (int32_t code : {4, 2}) {
      const DisplayMode mode = Display_ChooseMode(g.w, g.h);
      const bool portrait = mode.rotation == 90;
      const int32_t scale = mode.doubling ? 2 : 1;
      // The covered rectangle: 480 x 640 turns 90 and doubles, giving (240 * 2) x (320 * 2) = 480
      // x 640.
      const int32_t pw = (portrait ? 240 : 320) * scale, ph = (portrait ? 320 : 240) * scale;
      for (int pass = 0; pass < 2; ++pass) {
        DisplayFixture f(g.w, g.h, code);  // a fresh doubling cache for a fresh screen
        Screen s(g.w, g.h);
        if (pass == 0)
          f.Fill([](int32_t x, int32_t) { return uint16_t(x); });
        else
          f.Fill([](int32_t, int32_t y) { return uint16_t(y); });
        Display_PresentTo(&f.d, s.Target(), nullptr);
        // Code 2 adds 180 to the mode's rotation; for 240 x 320 that is 90 + 180 = 270.
        EXPECT_EQ(g_effectiveRotation, mode.rotation + (code == 2 ? 180 : 0)) << g.name;
        ASSERT_TRUE(s.GuardsIntact()) << g.name << " code " << code;
        int bad = 0;
        for (int32_t Y = 0; Y < g.h; ++Y)
          for (int32_t X = 0; X < g.w; ++X) {
            const bool covered = X >= g_displayOffsetX && X < g_displayOffsetX + pw && Y >= g_displayOffsetY &&
                                 Y < g_displayOffsetY + ph;
            int32_t x = X, y = Y;
            MapPointToScreen(&x, &y);
            // Every device pixel maps inside the picture, whether or not it is covered.
            ASSERT_TRUE(x >= 0 && x < 320 && y >= 0 && y < 240);
            // Uncovered pixels must keep the sentinel, so the present may not touch anything
            // outside the picture's rectangle.
            const uint16_t want = covered ? uint16_t(pass == 0 ? x : y) : kSentinel;
            if (s.At(X, Y) != want && bad++ < 3)
              ADD_FAILURE() << g.name << " code " << code << " pass " << pass << " device (" << X << "," << Y
                            << ") holds " << s.At(X, Y) << ", mapping says " << want;
          }
      }
    }
  }
}

// Puts 1, 2 and 3 at picture corners (0,0), (319,0) and (0,239) of a zero picture and checks where
// each one lands. In the doubled 640 x 480 case, corner (319,0) starts its 2 x 2 block at device x
// 638.
TEST(DisplayPresent, CornersOfTurnedPicturesLandWhereTheTableSays) {
  struct Case {
    int32_t w, h, code;
    // Device positions of picture corners (0,0), (319,0), (0,239).
    int32_t x00, y00, x10, y10, x01, y01;
  } cases[] = {
      {320, 240, 4, 0, 0, 319, 0, 0, 239},   {320, 240, 2, 319, 239, 0, 239, 319, 0},
      {240, 320, 4, 0, 319, 0, 0, 239, 319}, {240, 320, 2, 239, 0, 239, 319, 0, 0},
      {640, 480, 4, 0, 0, 638, 0, 0, 478},   {480, 640, 2, 478, 0, 478, 638, 0, 0},
  };
  for (const Case& c : cases) {
    DisplayFixture f(c.w, c.h, c.code);
    f.Fill([](int32_t, int32_t) { return uint16_t(0); });
    // In y * 320 + x terms, 319 is (319,0) and 239 * 320 is (0,239).
    f.d.back[0] = 1;
    f.d.back[319] = 2;
    f.d.back[239 * 320] = 3;
    Screen s(c.w, c.h);
    Display_PresentTo(&f.d, s.Target(), nullptr);
    EXPECT_EQ(s.At(c.x00, c.y00), 1) << c.w << "x" << c.h << " code " << c.code;
    EXPECT_EQ(s.At(c.x10, c.y10), 2) << c.w << "x" << c.h << " code " << c.code;
    EXPECT_EQ(s.At(c.x01, c.y01), 3) << c.w << "x" << c.h << " code " << c.code;
  }
}

// Packs 5 bits of red at bit 11, 6 of green at bit 5 and 5 of blue at bit 0 without masking, so
// each argument must be within its field.
uint16_t Rgb(int32_t r, int32_t g, int32_t b) { return uint16_t(r << 11 | g << 5 | b); }

// On 240 x 240, every 4 picture columns shrink to 3 device columns, using weights 3:1, 1:1 and 1:3
// per channel with truncating division. On 320 x 320, every 3 picture rows stretch to 4.
TEST(DisplayPresent, SquareModesBlendPerChannel) {
  // 4:3: pixels p0..p3 = (r 0, 4, 8, 31), (g 63, 0, 20, 1), (b 1, 2, 3, 30).
  {
    DisplayFixture f(240, 240, 4);
    f.Fill([](int32_t, int32_t) { return uint16_t(0); });
    const uint16_t p[4] = {Rgb(0, 63, 1), Rgb(4, 0, 2), Rgb(8, 20, 3), Rgb(31, 1, 30)};
    // Columns 4..7 of row 5 form one group of four, which becomes device columns 3..5.
    for (int i = 0; i < 4; ++i) f.d.back[5 * 320 + 4 + i] = p[i];
    Screen s(240, 240);
    Display_PresentTo(&f.d, s.Target(), nullptr);
    EXPECT_EQ(s.At(3, 5), Rgb(1, 47, 1));   // (3*0+4)/4, (3*63+0)/4, (3*1+2)/4
    EXPECT_EQ(s.At(4, 5), Rgb(6, 10, 2));   // (4+8)/2, (0+20)/2, (2+3)/2
    EXPECT_EQ(s.At(5, 5), Rgb(25, 5, 23));  // (8+93)/4, (20+3)/4, (3+90)/4
    // Turned 180: the whole reduced picture turns (no mirror image).
    g_deviceOrientation = 2;
    Screen t(240, 240);
    Display_PresentTo(&f.d, t.Target(), nullptr);
    // Code 2 moves device (3,5) to (239 - 3, 239 - 5) = (236,234) with the value unchanged.
    EXPECT_EQ(t.At(239 - 3, 239 - 5), Rgb(1, 47, 1));
    EXPECT_EQ(t.At(239 - 5, 239 - 5), Rgb(25, 5, 23));
  }
  // 3:4: rows 3k..3k+2 = a, b, c -> a, (a + 2b)/3, (2b + c)/3, c.
  {
    DisplayFixture f(320, 320, 4);
    f.Fill([](int32_t, int32_t) { return uint16_t(0); });
    const uint16_t a = Rgb(0, 60, 3), b = Rgb(9, 0, 30), c = Rgb(30, 30, 0);
    // Rows 6..8 are group k = 2, which lands on device rows 4k = 8 to 11.
    f.d.back[6 * 320 + 7] = a;
    f.d.back[7 * 320 + 7] = b;
    f.d.back[8 * 320 + 7] = c;
    Screen s(320, 320);
    Display_PresentTo(&f.d, s.Target(), nullptr);
    EXPECT_EQ(s.At(7, 8), a);
    EXPECT_EQ(s.At(7, 9), Rgb(6, 20, 21));   // (0+18)/3, (60+0)/3, (3+60)/3
    EXPECT_EQ(s.At(7, 10), Rgb(16, 10, 20)); // (18+30)/3, (0+30)/3, (60+0)/3
    EXPECT_EQ(s.At(7, 11), c);
    g_deviceOrientation = 2;
    Screen t(320, 320);
    Display_PresentTo(&f.d, t.Target(), nullptr);
    // In the turned copy, device row 9 sits at 319 - 9 = 310.
    EXPECT_EQ(t.At(319 - 7, 319 - 9), Rgb(6, 20, 21));
  }
}

TEST(DisplayPresent, SquareModeStylusLandsOnThePictureShown) {
  // The unscaled axis maps exactly; the scaled one to a picture pixel whose value the device pixel holds
  // (a flat-coloured band of 4 columns or 3 rows makes the blend exact).
  for (int32_t side : {240, 320}) {
    for (int32_t code : {4, 2}) {
      DisplayFixture f(side, side, code);
      // The band index sits on the scaled axis: x / 4 for 240, y / 3 for 320. For 320, x << 7
      // peaks at 319 << 7 = 40832, and y / 3 stays below 128, so it fits in 16 bits.
      if (side == 240)
        f.Fill([](int32_t x, int32_t y) { return uint16_t((x / 4) << 8 | y); });
      else
        f.Fill([](int32_t x, int32_t y) { return uint16_t(x << 7 | (y / 3)); });
      Screen s(side, side);
      Display_PresentTo(&f.d, s.Target(), nullptr);
      for (int32_t Y = 0; Y < side; ++Y)
        for (int32_t X = 0; X < side; ++X) {
          int32_t x = X, y = Y;
          MapPointToScreen(&x, &y);
          // Even on the blended axis, the device pixel holds exactly the picture pixel the stylus
          // mapping names.
          ASSERT_EQ(s.At(X, Y), f.d.back[y * 320 + x]) << side << " code " << code << " at " << X << "," << Y;
        }
    }
  }
}

// A fake grid: a fixed list of rectangles and an area.
struct FakeGrid {
  // Handed out in order by extract_rects, unclipped.
  std::vector<Rect> rects;
  // Returned as dirty_area independently of rects, so a case can claim any area.
  int64_t area = 0;
  // Counts mark_all calls.
  int marked = 0;
};
// These casts are only used on pointers that were made from a FakeGrid through AsGrid.
FakeGrid* AsFake(DirtyGrid* g) { return reinterpret_cast<FakeGrid*>(g); }
DirtyGrid* AsGrid(FakeGrid* g) { return reinterpret_cast<DirtyGrid*>(g); }

class RectRuleTest : public ::testing::Test {
 protected:
  // extract_rects ignores clip and adds every rectangle. TearDown installs empty ops, so later
  // tests do not see these.
  void SetUp() override {
    DirtyGridOps ops;
    ops.extract_rects = [](DirtyGrid* g, RectList* out, const Rect* clip) {
      for (const Rect& r : AsFake(g)->rects) RectList_Add(out, r);
    };
    ops.dirty_area = [](DirtyGrid* g) { return AsFake(g)->area; };
    ops.mark_all = [](DirtyGrid* g) { AsFake(g)->marked++; };
    Display_SetDirtyGridOps(ops);
  }
  void TearDown() override { Display_SetDirtyGridOps(DirtyGridOps{}); }
  // Device pixels written by a present of `grid` onto 320 x 240.
  int64_t Written(FakeGrid& grid) {
    // Presents an all-1 picture onto a sentinel screen; counting device pixels that hold 1 counts
    // the pixels written.
    DisplayFixture f(320, 240, 4);
    f.Fill([](int32_t, int32_t) { return uint16_t(1); });
    Screen s(320, 240);
    Display_PresentTo(&f.d, s.Target(), AsGrid(&grid));
    EXPECT_TRUE(s.GuardsIntact());
    int64_t n = 0;
    for (int32_t y = 0; y < 240; ++y)
      for (int32_t x = 0; x < 320; ++x) n += s.At(x, y) == 1;
    return n;
  }
};

// Rectangles are copied as given while they are few and the claimed area is at most three quarters
// of 76800. Above 57600, or with eleven rectangles, the whole picture is copied once. Empty and
// inverted rectangles write nothing.
TEST_F(RectRuleTest, FewRectanglesAreCopiedManyOrLargeOnesBecomeOneFullCopy) {
  // Each quadrant is 160 x 120 = 19200 pixels; three make 57600, exactly three quarters. With area
  // 57600, four rectangles are still copied singly, which covers 76800 pixels when they tile the
  // screen.
  const Rect a{0, 0, 160, 120}, b{160, 0, 320, 120}, c{0, 120, 160, 240}, d{160, 120, 320, 240};
  const Rect small{10, 10, 20, 20};
  struct Case {
    const char* what;
    FakeGrid grid;
    int64_t written;
  } cases[] = {
      {"nothing dirty", {{}, 0}, 0},
      {"one rectangle", {{small}, 100}, 100},
      {"one whole rectangle", {{{0, 0, 320, 240}}, 76800}, 76800},
      {"two rectangles", {{small, {100, 100, 110, 105}}, 150}, 150},
      {"four at exactly three quarters", {{a, b, c, {160, 120, 320, 240}}, 57600}, 76800},
      {"four within three quarters", {{a, b, c, {300, 230, 310, 240}}, 57600}, 3 * 19200 + 100},
      {"four over three quarters", {{a, b, c, {300, 230, 310, 240}}, 57601}, 76800},
      {"eleven small", {std::vector<Rect>(11, small), 1100}, 76800},
      {"empty and inverted skipped", {{{5, 5, 5, 50}, {30, 30, 10, 10}, {0, 248, 320, 240}}, 0}, 0},
  };
  (void)d;
  for (Case& cs : cases) EXPECT_EQ(Written(cs.grid), cs.written) << cs.what;
}

TEST_F(RectRuleTest, DoubledModeWritesChangedPixelsAndRefreshesEvery300thPresent) {
  // 480 x 640 turns 90 and doubles, so picture (0,0) lands at device (0,638).
  DisplayFixture f(480, 640, 4);
  f.Fill([](int32_t x, int32_t y) { return uint16_t(x + y); });
  Screen s(480, 640);
  FakeGrid grid{{{0, 0, 320, 240}}, 76800};
  // Starting from 1, the loop stops once the counter reads 299 mod 300, so the present after it
  // takes the counter to a multiple of 300, the refresh present.
  g_presentCounter = 1;
  Display_PresentTo(&f.d, s.Target(), AsGrid(&grid));  // first use: everything
  // Picture (0,0) holds 0 + 0 = 0.
  ASSERT_EQ(s.At(0, 638), 0);
  // Corrupt the device behind the cache: unchanged pixels are skipped.
  for (auto& v : s.mem) v = (v == kSentinel) ? v : 0x1234;
  FakeGrid some{{{0, 0, 8, 8}}, 64};
  while (g_presentCounter % 300 != 299) Display_PresentTo(&f.d, s.Target(), AsGrid(&some));
  // The pixel did not change, so no present before the refresh rewrote it.
  EXPECT_EQ(s.At(0, 638), 0x1234);
  f.d.back[0] = 77;  // a changed pixel inside the dirty rectangle is written as a 2 x 2 block
  Display_PresentTo(&f.d, s.Target(), AsGrid(&some));
  EXPECT_EQ(g_presentCounter % 300, 0);
  // The refresh also calls mark_all on the grid, exactly once.
  EXPECT_EQ(some.marked, 1);
  EXPECT_EQ(s.At(0, 638), 77);
  EXPECT_EQ(s.At(1, 639), 77);
  // The refresh wrote every pixel of the dirty rectangle again.
  EXPECT_EQ(s.At(2, 638), 1);
}

}  // namespace

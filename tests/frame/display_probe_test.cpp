// The corner probe over frame memory in a known true layout, reported in other ways.
#include <gtest/gtest.h>

#include <vector>

#include "frame/display.h"

namespace {

// Frame memory in a chosen true layout: pixel (x,y) is at byte origin + x * xp + y * yp, stored
// low byte first. Negative pitches are allowed as long as every pixel stays within the w * h * 2
// bytes.
struct Memory {
  int32_t w, h;
  int32_t origin, xp, yp;  // true layout
  std::vector<uint8_t> bytes;
  Memory(int32_t w_, int32_t h_, int32_t origin_, int32_t xp_, int32_t yp_)
      : w(w_), h(h_), origin(origin_), xp(xp_), yp(yp_), bytes(size_t(w_) * size_t(h_) * 2, 0) {}
  void Set(int32_t x, int32_t y, uint16_t v) {
    uint8_t* p = bytes.data() + origin + x * xp + y * yp;
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  }
  // Writes the four corner markers the probe looks for, in their 555 or 565 form chosen by rgb555.
  // The far corner gets every bit of the format set.
  void PaintMarkers(bool rgb555) {
    Set(0, 0, rgb555 ? 0x7C00 : 0xF800);
    Set(w - 1, 0, rgb555 ? 0x03E0 : 0x07E0);
    Set(0, h - 1, 0x001F);
    Set(w - 1, h - 1, rgb555 ? 0x7FFF : 0xFFFF);
  }
};

// Each case gives the true layout and what is reported, with the frame pointer at the start of
// memory. The probe must recover the true origin, size and pitches. In these cases, mirrored is
// set exactly when a true pitch is negative; e.g. an origin of 638 with xp -2 is a first row
// stored right to left.
TEST(DisplayProbe, FindsTheTrueLayoutBehindTheReport) {
  struct Case {
    const char* what;
    int32_t w, h, origin, xp, yp;            // true layout
    int32_t rw, rh, rxp, ryp;                // reported (frame pointer: the memory's start)
    bool ok;
    bool mirrored;
  } cases[] = {
      {"as reported", 320, 240, 0, 2, 640, 320, 240, 2, 640, true, false},
      {"pitches reported swapped", 320, 240, 0, 2, 640, 320, 240, 640, 2, true, false},
      {"mirrored columns", 320, 240, 638, -2, 640, 320, 240, 2, 640, true, true},
      {"mirrored rows", 320, 240, 239 * 640, 2, -640, 320, 240, 2, 640, true, true},
      {"turned half way", 320, 240, 239 * 640 + 638, -2, -640, 320, 240, 2, 640, true, true},
      {"stored in rows of 320, reported with positive swapped pitches", 240, 320, 239 * 640, -640, 2, 240, 320, 2,
       640, true, true},
      {"rows and columns exchanged", 240, 320, 0, 640, 2, 320, 240, 2, 640, true, false},
      {"pitches that fit no layout", 320, 240, 0, 2, 640, 320, 240, 4, 700, false, false},
  };
  for (const Case& c : cases) {
    Memory m(c.w, c.h, c.origin, c.xp, c.yp);
    m.PaintMarkers(false);
    ProbeResult r;
    // Reported size and pitches, 16 bits per pixel, format 1 and true, the format kind read as a
    // raw format number as in the 555 checks below.
    bool ok = Display_ProbeLayout(m.bytes.data(), c.rw, c.rh, c.rxp, c.ryp, 16, 1, true, &r);
    ASSERT_EQ(ok, c.ok) << c.what;
    if (!ok) continue;
    EXPECT_TRUE(r.valid) << c.what;
    // The result must point at true pixel (0,0), e.g. 239 * 640 bytes in when rows are stored
    // bottom up.
    EXPECT_EQ(r.frame, m.bytes.data() + c.origin) << c.what;
    EXPECT_EQ(r.width, c.w) << c.what;
    EXPECT_EQ(r.height, c.h) << c.what;
    EXPECT_EQ(r.x_pitch, c.xp) << c.what;
    EXPECT_EQ(r.y_pitch, c.yp) << c.what;
    EXPECT_EQ(r.mirrored, c.mirrored) << c.what;
  }
}

// Fails on blank memory, on a far corner holding the wrong value, and at a depth of 8. 555 markers
// match only when the format says 555.
TEST(DisplayProbe, FailsOnMemoryWithoutTheMarkersAndReadsTheColourFormat) {
  Memory blank(320, 240, 0, 2, 640);
  ProbeResult r;
  EXPECT_FALSE(Display_ProbeLayout(blank.bytes.data(), 320, 240, 2, 640, 16, 1, true, &r));
  Memory wrong_corner(320, 240, 0, 2, 640);
  wrong_corner.PaintMarkers(false);
  wrong_corner.Set(319, 239, 0x07E0);  // far corner not the opposite colour
  EXPECT_FALSE(Display_ProbeLayout(wrong_corner.bytes.data(), 320, 240, 2, 640, 16, 1, true, &r));
  EXPECT_FALSE(Display_ProbeLayout(blank.bytes.data(), 320, 240, 2, 640, 8, 1, true, &r));
  // RGB555: raw format 2, or the game API's 0x40 flag; 565 otherwise.
  Memory m555(320, 240, 0, 2, 640);
  m555.PaintMarkers(true);
  EXPECT_TRUE(Display_ProbeLayout(m555.bytes.data(), 320, 240, 2, 640, 16, 2, true, &r));
  EXPECT_TRUE(Display_ProbeLayout(m555.bytes.data(), 320, 240, 2, 640, 16, 0x40 | 0x08, false, &r));
  // 0x80 without the 0x40 flag reads as 565, so 555 markers do not match.
  EXPECT_FALSE(Display_ProbeLayout(m555.bytes.data(), 320, 240, 2, 640, 16, 0x80, false, &r));
  EXPECT_FALSE(Display_ProbeLayout(m555.bytes.data(), 320, 240, 2, 640, 16, 1, true, &r));
}

// Exact sizes pick their rows: portrait sizes turn 90, twice-size screens double, 240 x 240 is
// square 1 and 320 x 320 is square 2. Near misses show the edges: 319 x 320 still turns 90, while
// 239 x 320 and 240 x 319 do not. Other sizes, and a negative width, get rotation 0 with neither
// doubling nor square.
TEST(DisplayMode, TableRowsInOrder) {
  struct Case {
    int32_t w, h, rotation;
    bool doubling;
    int32_t square;
  } cases[] = {
      {320, 240, 0, false, 0}, {240, 320, 90, false, 0}, {640, 480, 0, true, 0},  {480, 640, 90, true, 0},
      {240, 240, 0, false, 1}, {320, 320, 0, false, 2},  {240, 400, 90, false, 0}, {319, 320, 90, false, 0},
      {239, 320, 0, false, 0}, {240, 319, 0, false, 0},  {176, 220, 0, false, 0}, {800, 600, 0, false, 0},
      {-240, 320, 0, false, 0},
  };
  for (const Case& c : cases) {
    DisplayMode m = Display_ChooseMode(c.w, c.h);
    EXPECT_EQ(m.rotation, c.rotation) << c.w << "x" << c.h;
    EXPECT_EQ(m.doubling, c.doubling) << c.w << "x" << c.h;
    EXPECT_EQ(m.square, c.square) << c.w << "x" << c.h;
  }
  // Only code 2 adds 180; codes 4 and 1 leave the mode's rotation as it is.
  EXPECT_EQ(Display_EffectiveRotation(0, 4), 0);
  EXPECT_EQ(Display_EffectiveRotation(0, 2), 180);
  EXPECT_EQ(Display_EffectiveRotation(0, 1), 0);
  EXPECT_EQ(Display_EffectiveRotation(90, 4), 90);
  EXPECT_EQ(Display_EffectiveRotation(90, 2), 270);
}

}  // namespace

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/fixed.h"

namespace {

constexpr int32_t kDeg = 65536;

TEST(FixedTables, ListedEntriesAndChecksums) {
  EXPECT_EQ(kFixSinTable[0], 0);
  EXPECT_EQ(kFixSinTable[300], 8192);
  EXPECT_EQ(kFixSinTable[900], 16384);
  EXPECT_EQ(kFixSinTable[1500], 8191);
  EXPECT_EQ(kFixSinTable[2700], -16384);
  EXPECT_EQ(kFixSinTable[3300], -8191);
  EXPECT_EQ(kFixSqrtTable[0], 181);
  EXPECT_EQ(kFixSqrtTable[1], 313);
  EXPECT_EQ(kFixSqrtTable[4095], 16382);
  EXPECT_EQ(kFixAcosTable[0], 179);
  EXPECT_EQ(kFixAcosTable[250], 119);
  EXPECT_EQ(kFixAcosTable[500], 89);
  EXPECT_EQ(kFixAcosTable[750], 59);
  EXPECT_EQ(kFixAcosTable[1000], 0);
  // Whole-table checksums (little-endian entries), so no single entry can drift.
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(kFixSinTable), sizeof kFixSinTable), 2213904897u);
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(kFixSqrtTable), sizeof kFixSqrtTable), 2127819439u);
  EXPECT_EQ(crc32(0, kFixAcosTable, sizeof kFixAcosTable), 1959555949u);
}

TEST(Fixed, Sine) {
  struct { int32_t angle, want; } cases[] = {
      {90 * kDeg, 65536},   {30 * kDeg, 32768},  {150 * kDeg, 32764}, {-90 * kDeg, -65536},
      {-360 * kDeg, 0},     {-3277, 0} /* -0.05 deg */, {360 * kDeg, 0}, {5898 /* 0.09 deg */, 0},
      {270 * kDeg, -65536}, {450 * kDeg, 65536}, {-270 * kDeg, 65536}, {0, 0},
      {INT32_MIN, -9120} /* -32768 deg: tenth 327680, 80 past a whole turn, entry 3520 = -2280 */,
  };
  for (auto& c : cases) EXPECT_EQ(FixSin(c.angle), c.want) << c.angle;
  // Cosine is the sine a quarter turn on.
  EXPECT_EQ(FixSin(0 + kFixDeg90), 65536);
  EXPECT_EQ(FixSin(180 * kDeg + kFixDeg90), -65536);
}

TEST(Fixed, SquareRoot) {
  struct { int32_t v, want; } cases[] = {
      {65536, 66496}, {255, 4091}, {256, 4156}, {0, 181}, {-1, 0}, {INT32_MIN, 0},
      {16777215, 16382 * 64}, {16777216, kFixSqrtTable[16] * 1024},
      {INT32_MAX, kFixSqrtTable[INT32_MAX >> 20] * 1024},
  };
  for (auto& c : cases) EXPECT_EQ(FixSqrt(c.v), c.want) << c.v;
}

TEST(Fixed, Distance) {
  EXPECT_EQ(FixDistance(0, 0, 3 * kDeg, 4 * kDeg), 327872);
  EXPECT_EQ(FixDistance(200 * kDeg, 0, 0, 0), 13111296);
  EXPECT_EQ(FixDistance(0, 0, 0, 2000 * kDeg), 131055616);
  EXPECT_EQ(FixDistance(5 * kDeg, 7 * kDeg, 5 * kDeg, 7 * kDeg), 181);
  // Exactly 120.0 and 1200.0 lie inside the nearer range (bounds included).
  EXPECT_EQ(FixDistance(120 * kDeg, 0, 0, 0), FixSqrt(static_cast<int32_t>(int64_t{120 * kDeg} * (120 * kDeg) / 65536)));
  EXPECT_EQ(FixDistance(1200 * kDeg, 0, 0, 0), FixSqrt(static_cast<int32_t>(int64_t{1200 * kDeg / 32} * (1200 * kDeg / 32) / 65536)) << 5);
  // Extreme coordinates neither trap nor overflow.
  (void)FixDistance(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
}

TEST(Fixed, ArcCosine) {
  EXPECT_EQ(FixAcos(-65536), 179 * kDeg);
  EXPECT_EQ(FixAcos(0), 89 * kDeg);
  EXPECT_EQ(FixAcos(65536), 0);
  EXPECT_EQ(FixAcos(2 * 65536), 0);
  EXPECT_EQ(FixAcos(-2 * 65536), 179 * kDeg);
  // Far outside the range the product would overflow 32 bits; it still clamps.
  EXPECT_EQ(FixAcos(INT32_MAX), 0);
  EXPECT_EQ(FixAcos(INT32_MIN), 179 * kDeg);
}

TEST(Fixed, ParseLiteral) {
  struct { const char* text; int32_t want; } cases[] = {
      {"1.5", 98304},     {"-0.25", -16384}, {"12", 786432},  {"3.", 196608},
      {"5.", 327680},     {".", 0},          {"-1.5", -98304}, {"1.05", 68812},
      {"", 0},            {"abc", 0},        {"1_5", 983040} /* '_' skipped */,
      {"2.5.5", 1671168} /* the last point counts: 25.5 */,
      // Five or more digits: the whole value is divided (the device divided only its
      // low 32 bits and gave -21104, -4991 and -1673527296 here).
      {"0.33333", 21845}, {"1.23456", 80908}, {"-0.33333", -21845},
      {"40000", INT32_MAX}, {"-40000", -INT32_MAX},
      {"32767", 32767 * 65536}, {"1.0000001", 65536},
      {"0.000000000000000000000001", 0},
      {"99999999999999999999999", INT32_MAX},
  };
  for (auto& c : cases) EXPECT_EQ(ParseFixed16(c.text), c.want) << c.text;
}

}  // namespace

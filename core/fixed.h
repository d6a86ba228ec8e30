// 16.16 fixed-point maths: table-driven sine, arc cosine, square root and distance,
// and the parser of 16.16 literals. A value is a signed 32-bit integer holding
// value x 65536; angles are degrees in 16.16 (90 degrees = 5898240).
// Cosine is FixSin of the angle plus 90 degrees.
#pragma once

#include <cstdint>
#include <string_view>

// 3600 entries, one per tenth of a degree: trunc(16384 * sin(i * 3.141592654 / 1800)).
extern const int16_t kFixSinTable[3600];
// 4096 entries: floor(256 * sqrt(i + 0.5)).
extern const uint16_t kFixSqrtTable[4096];
// 1001 entries: trunc(acos((i - 500) / 500) * 180 / 3.141592654).
extern const uint8_t kFixAcosTable[1001];

constexpr int32_t kFixOne = 65536;
constexpr int32_t kFixDeg90 = 90 * 65536;

// Sine of a 16.16 angle in degrees, 16.16 (-65536 .. 65536).
int32_t FixSin(int32_t angle);
// Square root of a 16.16 value in 16.16 (about 8 significant bits; 0 for negative v).
int32_t FixSqrt(int32_t v);
// Distance between (x0, y0) and (x1, y1), 16.16.
int32_t FixDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Arc cosine of v (meant for -1 .. 1) in whole degrees, as 16.16.
int32_t FixAcos(int32_t v);
// The 16.16 value of a literal (the text after the leading "_" of a configuration value).
int32_t ParseFixed16(std::string_view text);

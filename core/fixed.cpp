// Table-driven 16.16 fixed-point maths and the 16.16 literal parser.
#include "core/fixed.h"

#include <limits>

namespace {

// Two's-complement truncation of a wide intermediate to 32 bits.
inline int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
inline int32_t Shl(int32_t v, int bits) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) << bits);
}

}  // namespace

int32_t FixSin(int32_t angle) {
  int32_t a = angle >> 8;
  if (a >= 0) {
    int32_t t = (a * 10) >> 8;
    return kFixSinTable[t % 3600] * 4;
  }
  int32_t t = (a * -10) >> 8;
  int32_t i = t % 3600;
  return kFixSinTable[(3600 - i) % 3600] * 4;
}

int32_t FixSqrt(int32_t v) {
  if (v < 0) return 0;
  if (v < 256) return kFixSqrtTable[v];
  if (v < 65536) return kFixSqrtTable[v >> 4] * 4;
  if (v < 16777216) return kFixSqrtTable[v >> 12] * 64;
  return kFixSqrtTable[v >> 20] * 1024;
}

int32_t FixDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The differences wrap like the device's 32-bit arithmetic.
  int32_t dx = Low32(static_cast<int64_t>(x0) - x1);
  int32_t dy = Low32(static_cast<int64_t>(y0) - y1);
  int shift = 0;
  const int32_t kFar = 78643200, kMid = 7864320;  // 1200.0 and 120.0
  if (dx < -kFar || dx > kFar || dy < -kFar || dy > kFar) {
    dx /= 256;
    dy /= 256;
    shift = 8;
  } else if (dx < -kMid || dx > kMid || dy < -kMid || dy > kMid) {
    dx /= 32;
    dy /= 32;
    shift = 5;
  }
  int64_t s = static_cast<int64_t>(dy) * dy / 65536 + static_cast<int64_t>(dx) * dx / 65536;
  return Shl(FixSqrt(Low32(s)), shift);
}

int32_t FixAcos(int32_t v) {
  int64_t i = ((static_cast<int64_t>(v) * 500) >> 16) + 500;
  if (i < 0) i = 0;
  if (i > 1000) i = 1000;
  return static_cast<int32_t>(kFixAcosTable[i]) * 65536;
}

int32_t ParseFixed16(std::string_view text) {
  // The device formed acc << 16 in 64 bits but divided only its low 32 bits, which
  // broke every literal of five or more significant digits; here the whole value is
  // divided and the result saturates to 32 bits. Literals of up to four digits give
  // the same values as before.
  const int64_t kAccLimit = 1000000000000LL;  // keeps acc << 16 inside 64 bits
  bool negative = false, overflow = false;
  int64_t acc = 0;
  int64_t point = -1, last_digit = -1;
  for (size_t pos = 0; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '-') {
      negative = true;
    } else if (c == '.') {
      point = static_cast<int64_t>(pos);
    } else if (c >= '0' && c <= '9') {
      if (acc < kAccLimit) {
        acc = acc * 10 + (c - '0');
        last_digit = static_cast<int64_t>(pos);
      } else if (point >= 0) {
        // Digits this far past the point no longer change a 16.16 value: ignored.
      } else {
        overflow = true;
        last_digit = static_cast<int64_t>(pos);
      }
    }
  }
  int64_t value = acc * 65536;
  if (point >= 0) {
    int64_t k = last_digit > point ? last_digit - point : 0;
    if (k > 18) {
      value = 0;
    } else {
      int64_t div = 1;
      for (int64_t j = 0; j < k; ++j) div *= 10;
      value /= div;
    }
  }
  if (overflow) value = std::numeric_limits<int32_t>::max();
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  if (negative) value = -value;
  return static_cast<int32_t>(value);
}

// Time and the C run-time random generator of the device.
#pragma once

#include <cstdint>

namespace plat {

// Milliseconds as an unsigned 32-bit count that wraps. Compare two ticks only through
// TickBefore / TickDiff.
uint32_t GetTickCount();
// SDL: waits; headless: advances the virtual clock.
void Sleep(uint32_t ms);

// Signed difference a - b of two tick counts, valid across the 2^32 wrap.
inline int32_t TickDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
// True when tick a lies before tick b.
inline bool TickBefore(uint32_t a, uint32_t b) { return TickDiff(a, b) < 0; }

// The device's run-time generator: state = state * 214013 + 2531011, result bits 16..30.
struct CrtRandom {
  uint32_t state = 1;
  void Seed(uint32_t seed) { state = seed; }
  int32_t Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
  }
};
// The one process-wide generator behind srand / rand (0..32767).
void Srand(uint32_t seed);
int32_t Rand();
constexpr int32_t kRandMax = 32767;

}  // namespace plat

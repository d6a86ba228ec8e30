// Byte-built audio fixtures: RIFF/WAVE images and a small two-pattern XM module.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures {

inline void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
inline void PutText(std::vector<uint8_t>& v, const char* s, size_t width) {
  size_t n = std::strlen(s);
  for (size_t i = 0; i < width; ++i) v.push_back(i < n ? uint8_t(s[i]) : 0);
}

// A WAV file: "RIFF", size, "WAVE", a "fmt " chunk and a "data" chunk.
inline std::vector<uint8_t> Wav(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data,
                                uint16_t format = 1) {
  std::vector<uint8_t> v;
  PutText(v, "RIFF", 4);
  Put32(v, uint32_t(4 + 8 + 16 + 8 + data.size() + (data.size() & 1)));
  PutText(v, "WAVE", 4);
  PutText(v, "fmt ", 4);
  Put32(v, 16);
  Put16(v, format);
  Put16(v, channels);
  Put32(v, rate);
  Put32(v, rate * channels * bits / 8);
  Put16(v, uint16_t(channels * bits / 8));
  Put16(v, bits);
  PutText(v, "data", 4);
  Put32(v, uint32_t(data.size()));
  v.insert(v.end(), data.begin(), data.end());
  if (data.size() & 1) v.push_back(0);
  return v;
}

// 16-bit mono frames of a constant value.
inline std::vector<uint8_t> Pcm16(const std::vector<int16_t>& frames) {
  std::vector<uint8_t> v;
  for (int16_t f : frames) Put16(v, uint16_t(f));
  return v;
}

// XM: one instrument with a looping square sample, two 16-row patterns in orders 0, 1.
inline std::vector<uint8_t> Xm() {
  std::vector<uint8_t> v;
  PutText(v, "Extended Module: ", 17);
  PutText(v, "fixture", 20);
  v.push_back(0x1A);
  PutText(v, "tests", 20);
  Put16(v, 0x0104);
  Put32(v, 276);
  Put16(v, 2);    // song length
  Put16(v, 0);    // restart
  Put16(v, 1);    // channels
  Put16(v, 2);    // patterns
  Put16(v, 1);    // instruments
  Put16(v, 1);    // linear frequencies
  Put16(v, 3);    // speed
  Put16(v, 125);  // BPM
  std::vector<uint8_t> orders(256, 0);
  orders[1] = 1;
  v.insert(v.end(), orders.begin(), orders.end());
  for (int p = 0; p < 2; ++p) {
    std::vector<uint8_t> cells;
    for (int r = 0; r < 16; ++r) {
      if (r % 4 == 0) {
        cells.push_back(0x83);  // note and instrument follow
        cells.push_back(uint8_t(49 + p * 5 + r / 4));
        cells.push_back(1);
      } else {
        cells.push_back(0x80);
      }
    }
    Put32(v, 9);
    v.push_back(0);
    Put16(v, 16);
    Put16(v, uint16_t(cells.size()));
    v.insert(v.end(), cells.begin(), cells.end());
  }
  // Instrument header (263 bytes) and one sample header (40 bytes).
  size_t start = v.size();
  Put32(v, 263);
  PutText(v, "square", 22);
  v.push_back(0);
  Put16(v, 1);
  Put32(v, 40);
  v.resize(v.size() + 96 + 48 + 48, 0);
  v.resize(start + 263, 0);
  Put32(v, 32);  // length
  Put32(v, 0);   // loop start
  Put32(v, 32);  // loop length
  v.push_back(64);
  v.push_back(0);
  v.push_back(1);  // forward loop, 8-bit
  v.push_back(128);
  v.push_back(0);
  v.push_back(0);
  PutText(v, "square", 22);
  int prev = 0;
  for (int i = 0; i < 32; ++i) {
    int s = i < 16 ? 60 : -60;
    v.push_back(uint8_t((s - prev) & 0xFF));
    prev = s;
  }
  return v;
}

inline double Rms(const int16_t* s, size_t n) {
  if (n == 0) return 0;
  double acc = 0;
  for (size_t i = 0; i < n; ++i) acc += double(s[i]) * s[i];
  return std::sqrt(acc / double(n));
}

}  // namespace fixtures

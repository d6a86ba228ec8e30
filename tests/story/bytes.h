// Byte-by-byte fixture building for record archive files (little-endian, as the layouts
// give them). Independent of the archive writer on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
  Bytes& u16(uint32_t v) { u8(v); u8(v >> 8); return *this; }
  Bytes& u32(uint32_t v) { u16(v); u16(v >> 16); return *this; }
  // A string: u16 length counting the NUL, the text, the NUL. Null gives 00 00.
  Bytes& str(const char* s) {
    if (!s) return u16(0);
    size_t n = std::strlen(s) + 1;
    u16(static_cast<uint32_t>(n));
    b.insert(b.end(), s, s + n);
    return *this;
  }
  Bytes& raw(std::initializer_list<uint8_t> v) { b.insert(b.end(), v); return *this; }
  Bytes& raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
  Bytes& zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
  size_t size() const { return b.size(); }
  std::string text() const { return std::string(b.begin(), b.end()); }
};

// Minimal services until the device layer lands.
#include "platform/services.h"

#include <cstdio>
#include <cstdlib>

namespace plat {

void DebugOutput(const std::string& text) { std::fputs(text.c_str(), stderr); }

int MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t) {
  // Each UTF-16 code unit is cut to one char as it stands; the flags are ignored and OK is always
  // returned.
  std::string t(text.begin(), text.end()), c(caption.begin(), caption.end());
  std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
  return 1;
}

// A fixed 64 MB (64 << 20 = 67108864 bytes).
uint64_t AvailablePhysicalMemory() { return 64ull << 20; }

void Exit(int code) { std::exit(code); }

}  // namespace plat

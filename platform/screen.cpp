/*
 * Owns the single virtual frame buffer and reads it back as a packed RGB565 picture. InitScreen
 * sizes one heap block to cover every pixel address the preset's pitches can produce and points
 * frame at pixel (0, 0) inside it. GetScreenMemory builds that block lazily from CurrentDevice()
 * on first use. InitScreen and FillScreen bump the touch count like any writer, and captures can
 * go through a plugged-in back-buffer reader.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace plat {

namespace {
struct VirtualScreen {
  bool built = false;
  std::unique_ptr<uint8_t[]> block;
  ScreenMemory mem;
  uint32_t touches = 0;
  BackBufferReader back_reader = nullptr;
};
VirtualScreen& V() {
  static VirtualScreen* v = new VirtualScreen;
  return *v;
}

inline uint16_t Load(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
}  // namespace

void InitScreen(const DevicePreset& preset) {
  VirtualScreen& v = V();
  const int32_t w = std::max(1, preset.width), h = std::max(1, preset.height);
  const int64_t xp = preset.layout.x_pitch;
  // A zero y pitch falls back to packed rows of w two-byte pixels.
  const int64_t yp = preset.layout.y_pitch != 0 ? preset.layout.y_pitch : int64_t(w) * 2;
  // Offsets of the four corners from pixel (0, 0) bound the block.
  int64_t lo = 0, hi = 0;
  for (int64_t cx : {int64_t(0), int64_t(w - 1)})
    for (int64_t cy : {int64_t(0), int64_t(h - 1)}) {
      int64_t off = cx * xp + cy * yp;
      lo = std::min(lo, off);
      hi = std::max(hi, off);
    }
  // The extreme corner offsets bound every pixel, plus 2 bytes for the pixel at the highest one.
  // Example: 320 x 240 with y pitch -640 gives offsets 0, 638, -152960 and -152322, so lo =
  // -152960, hi = 638, size 153600, and frame lies 152960 bytes into the block.
  const size_t size = static_cast<size_t>(hi - lo + 2);
  v.block = std::make_unique<uint8_t[]>(size);
  std::memset(v.block.get(), 0, size);
  v.mem.memory = v.block.get();
  v.mem.size = size;
  v.mem.frame = v.block.get() + (-lo);
  v.mem.width = w;
  v.mem.height = h;
  v.mem.x_pitch = static_cast<int32_t>(xp);
  v.mem.y_pitch = static_cast<int32_t>(yp);
  v.mem.format = preset.format == 555 ? 555 : 565;
  v.built = true;
  ++v.touches;
}

const ScreenMemory& GetScreenMemory() {
  if (!V().built) InitScreen(CurrentDevice());
  return V().mem;
}

bool ScreenContains(const void* p, size_t bytes) {
  const ScreenMemory& m = GetScreenMemory();
  const auto* b = static_cast<const uint8_t*>(p);
  if (b < m.memory || b > m.memory + m.size) return false;
  return bytes <= static_cast<size_t>(m.memory + m.size - b);
}

void FillScreen(uint16_t colour) {
  const ScreenMemory& m = GetScreenMemory();
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x)
      std::memcpy(m.frame + int64_t(x) * m.x_pitch + int64_t(y) * m.y_pitch, &colour, 2);
  ++V().touches;
}

void ReadScreenPicture(std::vector<uint16_t>* out) {
  const ScreenMemory& m = GetScreenMemory();
  out->resize(static_cast<size_t>(m.width) * static_cast<size_t>(m.height));
  uint16_t* dst = out->data();
  // Packed rows are copied in one memcpy; any other layout is read pixel by pixel, with Load
  // avoiding unaligned 16-bit reads.
  const bool plain = m.x_pitch == 2 && m.y_pitch == m.width * 2;
  if (plain) {
    std::memcpy(dst, m.frame, out->size() * 2);
  } else {
    for (int32_t y = 0; y < m.height; ++y) {
      const uint8_t* row = m.frame + int64_t(y) * m.y_pitch;
      for (int32_t x = 0; x < m.width; ++x) *dst++ = Load(row + int64_t(x) * m.x_pitch);
    }
  }
  if (m.format == 555) {
    for (uint16_t& p : *out) {
      uint16_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
      // Green gains a sixth bit by repeating its top bit (31 becomes 63), while red and blue keep
      // their 5 bits in the 565 places.
      p = static_cast<uint16_t>(r << 11 | (g << 1 | g >> 4) << 5 | b);
    }
  }
}

void ScreenTouched() { ++V().touches; }
uint32_t ScreenTouchCount() { return V().touches; }

void SetBackBufferReader(BackBufferReader reader) { V().back_reader = reader; }
bool ReadBackBuffer(std::vector<uint16_t>* pixels, int32_t* width, int32_t* height) {
  if (V().back_reader == nullptr) return false;
  return V().back_reader(pixels, width, height);
}

}  // namespace plat

/*
 * Computes the Zoom overview's scale and pixel size from a level's cell counts, maps a level UID
 * to the UID whose prepared picture it shows and to that picture's file name, and reads such a
 * file into RGB565 pixels after checking its header against its length. Zoom_SampleBlock writes
 * one rendered block's share of overview pixels at positions taken from the block's level offset,
 * so blocks can be sampled in any order. Zoom_CleanSpecks then works over a finished overview in
 * place. No function keeps state between calls.
 */
#include "game/zoom_map.h"

#include <algorithm>
#include <cstdlib>

ZoomSize Zoom_Size(uint32_t size_x, uint32_t size_y) {
  const int64_t px = static_cast<int64_t>(size_x) * 32, py = static_cast<int64_t>(size_y) * 32;
  // Cell counts become level pixels (32 per cell) in 64 bits, so no product overflows, and the
  // scale never drops below 1. Example: 100 × 50 cells give 3200 × 1600 pixels, (3200 + 319) / 300
  // = 11 and (1600 + 239) / 190 = 9, so scale 11 and an overview of 3200 / 11 = 290 by 1600 / 11 =
  // 145.
  const int64_t scale = std::max<int64_t>({(px + 319) / 300, (py + 239) / 190, 1});
  ZoomSize z;
  z.scale = static_cast<int32_t>(std::min<int64_t>(scale, INT32_MAX));
  z.width = static_cast<int32_t>(std::min<int64_t>(px / scale, INT32_MAX));
  z.height = static_cast<int32_t>(std::min<int64_t>(py / scale, INT32_MAX));
  return z;
}

uint32_t Zoom_PictureUid(uint32_t level_uid) {
  static constexpr uint32_t kShared[5][2] = {{1697429784u, 586871863u}, {154700444u, 585893857u},
                                             {1459293422u, 586605126u}, {1726193718u, 592268732u},
                                             {1727386511u, 401597236u}};
  // A linear search of the five pairs: a UID found in the first column yields its partner, and any
  // other UID is its own picture.
  for (const auto& pair : kShared)
    if (pair[0] == level_uid) return pair[1];
  return level_uid;
}

std::string Zoom_FileName(uint32_t level_uid) {
  // The cast prints UIDs above INT32_MAX as negative numbers, so 4294967295 gives "zoom/-1.zom".
  return "zoom/" + std::to_string(static_cast<int32_t>(Zoom_PictureUid(level_uid))) + ".zom";
}

namespace {
// Assembles four bytes from o on, least significant first; the caller must already know that o + 3
// lies inside b.
uint32_t Le32(const std::vector<uint8_t>& b, size_t o) {
  return static_cast<uint32_t>(b[o]) | static_cast<uint32_t>(b[o + 1]) << 8 | static_cast<uint32_t>(b[o + 2]) << 16 |
         static_cast<uint32_t>(b[o + 3]) << 24;
}
}  // namespace

bool Zoom_ParsePicture(const std::vector<uint8_t>& bytes, int32_t* width, int32_t* height,
                       std::vector<uint16_t>* pixels, std::string* error) {
  if (bytes.size() < 8) {
    *error = "shorter than its 8-byte header";
    return false;
  }
  const uint32_t w = Le32(bytes, 0), h = Le32(bytes, 4);
  if (w > kZoomPictureMaxSide || h > kZoomPictureMaxSide) {
    *error = "a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is larger than " +
             std::to_string(kZoomPictureMaxSide) + " x " + std::to_string(kZoomPictureMaxSide);
    return false;
  }
  // Sides were checked first, so need is at most 8 + 2 × 1024 × 1024 bytes. Example: a 2 × 1
  // picture needs 12 bytes, so an 11-byte file fails and a longer one passes.
  const uint64_t need = 8 + static_cast<uint64_t>(w) * h * 2;
  if (bytes.size() < need) {
    *error = "holds " + std::to_string(bytes.size()) + " bytes, " + std::to_string(need) + " needed for " +
             std::to_string(w) + " x " + std::to_string(h) + " pixels";
    return false;
  }
  // Outputs are written only on success; after a failure width, height and pixels keep what they
  // held.
  pixels->resize(static_cast<size_t>(w) * h);
  // Pixel i is the little-endian pair at bytes 8 + 2i and 9 + 2i, stored row by row.
  for (size_t i = 0; i < pixels->size(); ++i)
    (*pixels)[i] = static_cast<uint16_t>(bytes[8 + 2 * i] | bytes[9 + 2 * i] << 8);
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

int32_t Rgb565Distance(uint16_t a, uint16_t b) {
  // Each channel is widened to 8 bits with its low bits zero, so white against black gives 248 +
  // 252 + 248 = 748.
  auto r = [](uint16_t c) { return (c >> 8) & 0xF8; };
  auto g = [](uint16_t c) { return (c >> 3) & 0xFC; };
  auto bl = [](uint16_t c) { return (c << 3) & 0xFF; };
  return std::abs(r(a) - r(b)) + std::abs(g(a) - g(b)) + std::abs(bl(a) - bl(b));
}

void Zoom_SampleBlock(const uint16_t* work, int32_t stride, int32_t block_w, int32_t block_h, int32_t x0,
                      int32_t y0, int32_t scale, uint16_t* overview, int32_t width, int32_t height) {
  // A block wider than a work row is cut to the row; a scale below 1 or an empty block samples
  // nothing.
  block_w = std::min(block_w, stride);
  if (scale < 1 || block_w <= 0 || block_h <= 0) return;
  // Reads clamp to the block's last row and column, so an edge pixel's half-step neighbour repeats
  // the edge instead of reading past the block.
  auto at = [&](int32_t x, int32_t y) {
    return work[static_cast<size_t>(std::min(y, block_h - 1)) * static_cast<size_t>(stride) +
                static_cast<size_t>(std::min(x, block_w - 1))];
  };
  // Walks at most 160 work pixels each way, one sample every scale pixels, stopping once the
  // overview row or column would pass the overview's size.
  for (int32_t yy = 0; yy < 160 && (y0 + yy) / scale < height; yy += scale) {
    const int32_t row = (y0 + yy) / scale;
    for (int32_t xx = 0; xx < 160 && (x0 + xx) / scale < width; xx += scale) {
      // Example: scale 11, x0 = 160 and xx = 22 give column 14 + 2 = 16; a negative column or one
      // at or past width is skipped.
      const int32_t column = x0 / scale + xx / scale;
      if (row < 0 || column < 0 || column >= width) continue;
      // Masking with 0xF7DF clears each channel's lowest bit before halving, so adding the two
      // halves never carries from one channel into the next.
      const uint16_t a = at(xx, yy), b = at(xx + scale / 2, yy);
      overview[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)] =
          static_cast<uint16_t>(((a & 0xF7DF) >> 1) + ((b & 0xF7DF) >> 1));
    }
  }
}

void Zoom_CleanSpecks(uint16_t* p, int32_t width, int32_t height) {
  // The outer rows and columns are only read, never written; a picture with a side under 3 stays
  // as it is.
  const size_t w = static_cast<size_t>(std::max(width, 0));
  for (int32_t y = 1; y + 1 < height; ++y) {
    for (int32_t x = 1; x + 1 < width; ++x) {
      const size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(x);
      // Work runs in place from the top left, so u and l may already hold values this pass has
      // replaced.
      const uint16_t c = p[i], u = p[i - w], d = p[i + w], l = p[i - 1], r = p[i + 1];
      const int32_t far = Rgb565Distance(c, u) + Rgb565Distance(c, d) + Rgb565Distance(c, l) + Rgb565Distance(c, r);
      const int32_t alike = Rgb565Distance(u, d) + Rgb565Distance(l, r) + Rgb565Distance(u, l);
      if (far > 300 && alike < 100) p[i] = u;
    }
  }
}

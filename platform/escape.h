// The display escapes of the device: the raw frame buffer and the game-API information
// record, answered from the virtual screen as the device preset reports it.
#pragma once

#include <cstdint>

#include "platform/gdi.h"

namespace plat {

enum : uint32_t { ESC_GETGXINFO = 0x20000, ESC_GETRAWFRAMEBUFFER = 0x20001 };
enum : uint16_t { RAW_FORMAT_565 = 1, RAW_FORMAT_555 = 2, RAW_FORMAT_OTHER = 3 };

struct RawFrameBufferInfo {
  uint16_t format = 0;
  uint16_t bpp = 0;
  void* frame = nullptr;
  int32_t x_stride = 0, y_stride = 0;
  int32_t width = 0, height = 0;
};

struct GxInfoRecord {
  uint32_t version = 100;  // in
  void* frame = nullptr;
  uint32_t width = 0, height = 0;
  uint32_t bpp = 0;
  int32_t row_stride = 0;
  uint32_t format = 0;  // game-API format flags (0x80 direct 565, 0x40 direct 555)
};

// > 0 when answered; 0 when the device does not know the escape; < 0 on a bad request.
int32_t ExtEscape(Hdc dc, uint32_t escape, uint32_t in_size, const void* in, uint32_t out_size, void* out);

}  // namespace plat

/*
 * Answers the two display escapes from the virtual screen memory, shaped by the current device
 * preset. The preset decides whether each escape answers and how honestly its layout is reported.
 * Reported picks the frame pointer and pitches that both records are filled from.
 */
#include "platform/escape.h"

#include <cstdlib>

#include "platform/device.h"
#include "platform/screen.h"

namespace plat {

namespace {

// The layout the device reports: its true one, or with the pitches swapped or unsigned
// and the frame pointer at the start of the block (the probe must then find the truth).
void Reported(const ScreenMemory& s, ReportedLayout how, void** frame, int32_t* xp, int32_t* yp) {
  // For the transposed preset (x_pitch -640, y_pitch 2), PitchesSwapped reports x 2 and y 640,
  // pointing at the block start rather than at the true origin.
  switch (how) {
    case ReportedLayout::True:
      *frame = s.frame;
      *xp = s.x_pitch;
      *yp = s.y_pitch;
      break;
    case ReportedLayout::PitchesSwapped:
      *frame = s.memory;
      *xp = std::abs(s.y_pitch);
      *yp = std::abs(s.x_pitch);
      break;
    case ReportedLayout::SignsLost:
      *frame = s.memory;
      *xp = std::abs(s.x_pitch);
      *yp = std::abs(s.y_pitch);
      break;
  }
}

}  // namespace

int32_t ExtEscape(Hdc dc, uint32_t escape, uint32_t in_size, const void* in, uint32_t out_size, void* out) {
  const DevicePreset& dev = CurrentDevice();
  const ScreenMemory& s = GetScreenMemory();
  // Returns 0 when the preset lacks the escape, before the buffer is looked at; -1 when the output
  // buffer is null or too small.
  if (escape == ESC_GETRAWFRAMEBUFFER) {
    if (!dev.raw_escape) return 0;
    if (!out || out_size < sizeof(RawFrameBufferInfo)) return -1;
    auto* r = static_cast<RawFrameBufferInfo*>(out);
    *r = RawFrameBufferInfo{};
    r->format = s.format == 555 ? RAW_FORMAT_555 : RAW_FORMAT_565;
    r->bpp = 16;
    Reported(s, dev.reported, &r->frame, &r->x_stride, &r->y_stride);
    r->width = s.width;
    r->height = s.height;
    return 1;
  }
  if (escape == ESC_GETGXINFO) {
    if (!dev.gx_info_escape) return 0;
    // The caller must put version 100 in the record beforehand; any other version is refused with
    // -1.
    if (!out || out_size < sizeof(GxInfoRecord) || static_cast<GxInfoRecord*>(out)->version != 100) return -1;
    auto* g = static_cast<GxInfoRecord*>(out);
    int32_t xp = 0, yp = 0;
    Reported(s, dev.reported, &g->frame, &xp, &yp);
    g->width = uint32_t(s.width);
    g->height = uint32_t(s.height);
    g->bpp = 16;
    // Only the reported row pitch is passed on; the column pitch from Reported is dropped.
    g->row_stride = yp;
    g->format = s.format == 555 ? 0x40 : 0x80;
    return 1;
  }
  return 0;
}

}  // namespace plat

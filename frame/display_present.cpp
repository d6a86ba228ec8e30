// The present: which rectangles are copied, and by which method.
#include <cstring>

#include "frame/display.h"

// Code 4 means not turned further: Display_EffectiveRotation keeps the base rotation for any code
// other than 2.
int32_t g_deviceOrientation = 4;
int32_t g_effectiveRotation = 0;
int32_t g_squareMode = 0;
int32_t g_presentCounter = 0;
int32_t g_displayDoubled = 0;
int32_t g_displayOffsetX = 0, g_displayOffsetY = 0;
int32_t g_displayDeviceWidth = 320, g_displayDeviceHeight = 240;

namespace {
// All operations are null until Display_SetDirtyGridOps; each use checks its pointer, and without
// extract_rects every present copies the whole picture.
DirtyGridOps g_gridOps;
}

void Display_SetDirtyGridOps(const DirtyGridOps& ops) { g_gridOps = ops; }

int32_t RectList_Add(RectList* list, const Rect& rect) { return list->Append(rect); }
int32_t ReturnZero() { return 0; }

void Display_Released(Display* display);

// Display_Released runs before the buffers are freed.
Display::~Display() {
  Display_Released(this);
  MemFree(back);
  MemFree(cache);
}

void Display_GetBackBuffer(Display* display, uint16_t** pixels) { *pixels = display->back; }

void Display_ApplyMode(Display* d, const DisplayMode& mode, int32_t device_w, int32_t device_h) {
  d->doubling = mode.doubling;
  d->square = mode.square;
  d->base_rotation = mode.rotation;
  g_squareMode = mode.square;
  g_effectiveRotation = mode.rotation;
  g_displayDoubled = mode.doubling ? 1 : 0;
  g_displayDeviceWidth = device_w;
  g_displayDeviceHeight = device_h;
  // The doubled picture is centred on the screen.
  const bool portrait = mode.rotation == 90 || mode.rotation == 270;
  // Example: a 320 x 240 picture doubled at rotation 0 is 640 x 480; on an 800 x 480 device the
  // offsets are 80 and 0. At 90 or 270 the doubled size is 480 x 640.
  const int32_t pw = (portrait ? d->height : d->width) * 2, ph = (portrait ? d->width : d->height) * 2;
  g_displayOffsetX = mode.doubling && device_w > pw ? (device_w - pw) / 2 : 0;
  g_displayOffsetY = mode.doubling && device_h > ph ? (device_h - ph) / 2 : 0;
}

int32_t Display_PresentTo(Display* d, const PresentTarget& dst, DirtyGrid* grid) {
  const int32_t w = d->width, h = d->height;
  // Recomputed on every present and published, so input mapping follows the rotation that was last
  // drawn.
  const int32_t rotation = Display_EffectiveRotation(d->base_rotation, g_deviceOrientation);
  g_effectiveRotation = rotation;

  ++g_presentCounter;
  // Every 300th present fills the cache with 0x11 bytes and marks the grid fully dirty, so every
  // pixel whose value is not 0x1111 is rewritten.
  if (d->doubling && d->cache && w == 320 && h == 240 && g_presentCounter % 300 == 0) {
    std::memset(d->cache, 0x11, size_t(w) * size_t(h) * 2);
    if (grid && g_gridOps.mark_all) g_gridOps.mark_all(grid);
  }

  // The first doubled present writes the whole picture (the new cache holds nothing yet).
  const bool doubled_cached = d->doubling && w == 320;
  // Keeps the old pointer: on the first doubled present it is null, so nothing is skipped against
  // the freshly allocated cache.
  const uint16_t* compare = d->cache;
  if (doubled_cached && !d->cache) d->cache = static_cast<uint16_t*>(MemAlloc(size_t(w) * size_t(h) * 2));

  const Rect whole{0, 0, w, h};
  RectList rects;
  bool full = false;
  if (!grid || !g_gridOps.extract_rects || (doubled_cached && !compare)) {
    full = true;
  } else {
    g_gridOps.extract_rects(grid, &rects, &whole);
    const int32_t n = rects.count;
    if (n == 0) return 0;  // nothing dirty
    if (n == 1) {
      const Rect& r = rects.items[0];
      full = r.left <= 0 && r.top <= 0 && r.right >= w && r.bottom >= h;
    } else if (n == 2) {
      full = false;
    } else if (n <= 10) {
      // Example for 320 x 240: the threshold is 57600 of 76800 pixels. Without dirty_area, the
      // whole picture counts as dirty.
      const int64_t area = g_gridOps.dirty_area ? g_gridOps.dirty_area(grid) : int64_t(w) * h;
      full = area > int64_t(w) * h * 3 / 4;
    } else {
      full = true;
    }
  }
  if (full) {
    // A full copy replaces whatever was extracted with one whole-picture rectangle.
    rects.count = 0;
    RectList_Add(&rects, whole);
  }

  for (int32_t i = 0; i < rects.count; ++i) {
    const Rect& r = rects.items[i];
    if (d->square == 1)
      Present_Reduce43(d->back, dst, r, rotation);
    else if (d->square == 2)
      Present_Stretch34(d->back, dst, r, rotation);
    else if (doubled_cached)
      Present_DoubledCopy(d->back, compare, dst, r, rotation, g_displayOffsetX, g_displayOffsetY);
    else
      Present_GeneralCopy(d->back, dst, r, rotation, full);
  }
  // Snapshots the back buffer so the next doubled present compares against what was just drawn.
  if (doubled_cached) std::memcpy(d->cache, d->back, size_t(w) * size_t(h) * 2);
  return rects.count;
}

// The display: the 320 x 240 RGB565 back buffer every screen draws into, and the
// present that copies the changed regions to the device's frame memory, turned,
// doubled or rescaled to fit the screen.
#pragma once

#include <cstdint>

#include "core/mem.h"

// A rectangle, right and bottom exclusive.
struct Rect {
  int32_t left, top, right, bottom;
};
using RectList = DynArray<Rect>;
int32_t RectList_Add(RectList* list, const Rect& rect);
int32_t ReturnZero();

// The dirty grid lives with the layers above; it reaches the present through these
// operations, installed at start-up by the layer code.
struct DirtyGrid;
struct DirtyGridOps {
  // Appends the dirty rectangles, clipped to `clip`, to `out`.
  void (*extract_rects)(DirtyGrid* grid, RectList* out, const Rect* clip) = nullptr;
  int64_t (*dirty_area)(DirtyGrid* grid) = nullptr;
  void (*mark_all)(DirtyGrid* grid) = nullptr;
};
void Display_SetDirtyGridOps(const DirtyGridOps& ops);

// Where the present writes: pixel (x, y) of the device is at frame + x * x_pitch + y * y_pitch.
struct PresentTarget {
  uint8_t* frame = nullptr;
  int32_t width = 0, height = 0;
  int32_t x_pitch = 0, y_pitch = 0;
};

struct RawFrameBuffer {
  uint16_t format = 0;
  uint16_t bpp = 0;
  uint8_t* frame = nullptr;
  int32_t x_stride = 0, y_stride = 0;
  int32_t width = 0, height = 0;
};

struct DisplayProps {
  int32_t width = 0, height = 0;
  int32_t x_pitch = 0, y_pitch = 0;
  int32_t bpp = 0;
  uint32_t format = 0;
};

struct ProbeResult {
  bool valid = false;
  uint8_t* frame = nullptr;
  int32_t width = 0, height = 0;
  int32_t x_pitch = 0, y_pitch = 0;
  int32_t bpp = 0;
  uint32_t format = 0;
  bool mirrored = false;
};

struct Display {
  uint16_t* back = nullptr;  // owned, width * height
  int32_t width = 320, height = 240;
  // Target surface handed to renderers.
  int32_t surface_bpp = 16, surface_bytes_pp = 2, surface_stride = 640;
  void* window = nullptr;
  bool direct = false;
  bool raw_is_gx_format = false;  // the raw record came from the game-API information escape
  bool escape_in_use = false;
  bool gapi = false;
  RawFrameBuffer raw;
  DisplayProps props;
  uint32_t probe_colours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
  ProbeResult probe;
  int32_t gx_width = 0, gx_height = 0;  // the game API's own size, before its properties are replaced
  int32_t device_width = 320, device_height = 240;  // the physical size the mode was chosen from
  int32_t base_rotation = 0;
  bool doubling = false;
  int32_t square = 0;
  uint16_t* cache = nullptr;  // owned, doubled modes

  ~Display();
};

// Process-wide state read by input translation and the screens.
extern int32_t g_deviceOrientation;  // 4 normal, 2 turned a further 180 degrees, 1 locked
extern int32_t g_effectiveRotation;  // 0, 90, 180, 270
extern int32_t g_squareMode;         // 0 none, 1 for 240 x 240, 2 for 320 x 320
extern int32_t g_presentCounter;
// How the picture sits on the device (for the stylus mapping): doubled, its offset, the device size.
extern int32_t g_displayDoubled;
extern int32_t g_displayOffsetX, g_displayOffsetY;
extern int32_t g_displayDeviceWidth, g_displayDeviceHeight;

Display* CreateDisplay(int32_t orientation_code);
Display* Display_Init(Display* display, int32_t orientation_code, int32_t width, int32_t height);
void Display_GetBackBuffer(Display* display, uint16_t** pixels);
// 1 when the grid's regions reached the device (or nothing was dirty); 0 when nothing
// could be presented (another window in front, no way to the frame memory): the grid
// is then left as it is.
int32_t Display_Present(Display* display, DirtyGrid* grid);

// The mode for a physical size.
struct DisplayMode {
  int32_t rotation;
  bool doubling;
  int32_t square;
};
// Stores the mode in the display and the process-wide mapping state.
void Display_ApplyMode(Display* display, const DisplayMode& mode, int32_t device_width, int32_t device_height);
// Steps 3 to 11 of the present onto a known destination (the present finds it first).
// Returns the number of rectangles copied (0 when nothing was dirty).
int32_t Display_PresentTo(Display* display, const PresentTarget& dst, DirtyGrid* grid);
DisplayMode Display_ChooseMode(int32_t width, int32_t height);
// The effective rotation for a base rotation and an orientation code.
int32_t Display_EffectiveRotation(int32_t base_rotation, int32_t orientation_code);

// Corner probe over frame memory already painted with the four markers. `report` gives
// the starting layout; on success `out` holds the true one.
bool Display_ProbeLayout(uint8_t* frame, int32_t width, int32_t height, int32_t x_pitch, int32_t y_pitch,
                         int32_t bpp, uint32_t format, bool raw_format, ProbeResult* out);

// The copy methods, over a 320 x 240 source. Every write is clipped to the target.
// General copy: the rectangle (picture coordinates) turned by `rotation`.
void Present_GeneralCopy(const uint16_t* src, const PresentTarget& dst, const Rect& rect, int32_t rotation,
                         bool full);
// 4:3 reduction onto 240 x 240 (rotation 0 or 180).
void Present_Reduce43(const uint16_t* src, const PresentTarget& dst, const Rect& rect, int32_t rotation);
// 3:4 stretch onto 320 x 320 (rotation 0 or 180).
void Present_Stretch34(const uint16_t* src, const PresentTarget& dst, const Rect& rect, int32_t rotation);
// Doubled copy: changed pixels (against `cache`) as 2 x 2 blocks of the turned picture,
// placed at (off_x, off_y).
void Present_DoubledCopy(const uint16_t* src, const uint16_t* cache, const PresentTarget& dst, const Rect& rect,
                         int32_t rotation, int32_t off_x, int32_t off_y);

// Device pixel -> picture pixel, the exact inverse of the present, clamped to the picture.
void Display_DeviceToPicture(int32_t* x, int32_t* y);

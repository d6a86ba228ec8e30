// Creating the display: reaching the frame memory (escapes, then the game API), the
// corner probe, the mode; and the present over the chosen access method.
#include "frame/display.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/escape.h"
#include "platform/gdi.h"
#include "platform/gx.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/symbols.h"
#include "platform/window.h"

namespace {

// Entry points from gx.dll. All five must resolve before d->gapi can become true, so
// Display_Present may call them whenever d->gapi is set.
struct GxEntries {
  plat::GxOpenDisplayFn open = nullptr;
  plat::GxCloseDisplayFn close = nullptr;
  plat::GxBeginDrawFn begin = nullptr;
  plat::GxEndDrawFn end = nullptr;
  plat::GxGetDisplayPropertiesFn props = nullptr;
};
GxEntries g_gx;
// Set by Display_Init and read by ReadBack; Display_Released and CreateDisplay clear it.
Display* g_captureDisplay = nullptr;  // the one the captures read

DisplayProps FromGx(const plat::GxDisplayProperties& p) {
  return {int32_t(p.width), int32_t(p.height), p.x_pitch, p.y_pitch, int32_t(p.bpp), p.format};
}
// The constants the game API's properties are replaced by.
void ReplaceProps(DisplayProps* p) {
  // 320 by 240 pixels at 16 bits: x_pitch is 2 bytes per pixel, and y_pitch is 640 = 320 × 2 bytes
  // per row.
  p->width = 320;
  p->height = 240;
  p->x_pitch = 2;
  p->y_pitch = 640;
  p->bpp = 16;
  p->format = 24;
}

// Black screen and the four marker pixels, drawn through the window's device context.
void PaintMarkers(Display* d) {
  // Paints the whole screen black, then one pixel in each corner in probe_colours[0..3].
  // Display_Init calls this right before Display_ProbeLayout reads the frame memory.
  const int32_t cx = plat::GetSystemMetrics(plat::SM_CXSCREEN), cy = plat::GetSystemMetrics(plat::SM_CYSCREEN);
  plat::Hdc dc = plat::GetDC(static_cast<plat::Hwnd>(d->window));
  plat::SelectPen(dc, 0);
  plat::SelectBrush(dc, 0);
  plat::Rectangle(dc, 0, 0, cx, cy);
  plat::SetPixel(dc, 0, 0, d->probe_colours[0]);
  plat::SetPixel(dc, cx - 1, 0, d->probe_colours[1]);
  plat::SetPixel(dc, 0, cy - 1, d->probe_colours[2]);
  plat::SetPixel(dc, cx - 1, cy - 1, d->probe_colours[3]);
  plat::ReleaseDC(static_cast<plat::Hwnd>(d->window), dc);
}

// Copies width × height pixels of the captured display's back buffer, or returns false while none
// is registered.
bool ReadBack(std::vector<uint16_t>* pixels, int32_t* w, int32_t* h) {
  if (!g_captureDisplay || !g_captureDisplay->back) return false;
  *w = g_captureDisplay->width;
  *h = g_captureDisplay->height;
  pixels->assign(g_captureDisplay->back, g_captureDisplay->back + size_t(*w) * size_t(*h));
  return true;
}

}  // namespace

void Display_Released(Display* display);
void Display_Released(Display* display) {
  // Only the display the captures read is unregistered; any other is ignored.
  if (g_captureDisplay != display) return;
  g_captureDisplay = nullptr;
  plat::SetBackBufferReader(nullptr);
}

Display* CreateDisplay(int32_t orientation_code) {
  // Every display is created at 320 × 240, which is the back buffer's size whatever the device's
  // size.
  plat::RegisterGxSymbols();
  // Nothing refers to an earlier display after a restart: it is released.
  delete g_captureDisplay;
  g_captureDisplay = nullptr;
  auto* d = new Display;
  return Display_Init(d, orientation_code, 320, 240);
}

Display* Display_Init(Display* d, int32_t orientation_code, int32_t width, int32_t height) {
  g_deviceOrientation = orientation_code;
  d->width = width;
  d->height = height;
  d->window = plat::FindWindow("Granary", u"Dunmar 'Iron Meadow'");

  // 1. The raw frame-buffer escape, then the game-API information escape.
  plat::Hdc screen = plat::GetDC(nullptr);
  plat::RawFrameBufferInfo raw;
  // The raw escape is taken only with a frame address, nonzero strides and sizes, and 16 bits per
  // pixel.
  if (plat::ExtEscape(screen, plat::ESC_GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw, &raw) > 0 && raw.frame &&
      raw.x_stride && raw.y_stride && raw.width && raw.height && raw.bpp == 16) {
    d->raw = {raw.format, raw.bpp, static_cast<uint8_t*>(raw.frame), raw.x_stride, raw.y_stride, raw.width, raw.height};
    d->direct = d->escape_in_use = true;
  } else {
    plat::GxInfoRecord info;
    info.version = 100;
    if (plat::ExtEscape(screen, plat::ESC_GETGXINFO, 0, nullptr, sizeof info, &info) > 0 && info.frame) {
      // The pixel stride is taken as bpp / 8 bytes: 2 for 16 bits.
      d->raw = {uint16_t(info.format), uint16_t(info.bpp), static_cast<uint8_t*>(info.frame), int32_t(info.bpp / 8),
                info.row_stride, int32_t(info.width), int32_t(info.height)};
      d->direct = d->escape_in_use = true;
      // Passed negated to Display_ProbeLayout, so the information-escape path probes as the
      // game-API path does.
      d->raw_is_gx_format = true;
    }
  }
  plat::ReleaseDC(nullptr, screen);

  // 2. Without direct access, the game API after a test cycle.
  if (!d->direct) {
    plat::Library* lib = plat::LoadLibrary("gx.dll");
    if (lib) {
      g_gx.open = reinterpret_cast<plat::GxOpenDisplayFn>(plat::GetProcAddress(lib, plat::kGxOpenDisplayName));
      g_gx.close = reinterpret_cast<plat::GxCloseDisplayFn>(plat::GetProcAddress(lib, plat::kGxCloseDisplayName));
      g_gx.begin = reinterpret_cast<plat::GxBeginDrawFn>(plat::GetProcAddress(lib, plat::kGxBeginDrawName));
      g_gx.end = reinterpret_cast<plat::GxEndDrawFn>(plat::GetProcAddress(lib, plat::kGxEndDrawName));
      g_gx.props = reinterpret_cast<plat::GxGetDisplayPropertiesFn>(
          plat::GetProcAddress(lib, plat::kGxGetDisplayPropertiesName));
      if (g_gx.open && g_gx.close && g_gx.begin && g_gx.end && g_gx.props) {
        // A test cycle: d->gapi is true only if the begin call returned memory, and the display is
        // closed again before probing.
        g_gx.open(nullptr, 0);
        void* p = g_gx.begin();
        g_gx.end();
        g_gx.close();
        d->gapi = p != nullptr;
      }
    }
  }

  // 3. The corner probe on the chosen memory.
  if (d->direct) {
    PaintMarkers(d);
    Display_ProbeLayout(d->raw.frame, d->raw.width, d->raw.height, d->raw.x_stride, d->raw.y_stride, d->raw.bpp,
                        d->raw.format, !d->raw_is_gx_format, &d->probe);
  } else if (d->gapi) {
    // The size reported before opening is kept in gx_width and gx_height as the present's upper
    // bound, and the props are then replaced by the constants. The probe uses the properties read
    // after the full-screen open.
    d->props = FromGx(g_gx.props());
    d->gx_width = d->props.width;
    d->gx_height = d->props.height;
    ReplaceProps(&d->props);
    g_gx.open(static_cast<plat::Hwnd>(d->window), plat::GX_FULLSCREEN);
    DisplayProps real = FromGx(g_gx.props());
    PaintMarkers(d);
    uint8_t* frame = static_cast<uint8_t*>(g_gx.begin());
    if (!Display_ProbeLayout(frame, real.width, real.height, real.x_pitch, real.y_pitch, real.bpp, real.format,
                             false, &d->probe))
      g_gx.end();
    g_gx.close();
  }

  // The markers would stay visible outside the picture on a screen larger than it.
  if (d->direct || d->gapi) {
    plat::Hdc dc = plat::GetDC(static_cast<plat::Hwnd>(d->window));
    plat::SelectPen(dc, 0);
    plat::SelectBrush(dc, 0);
    plat::Rectangle(dc, 0, 0, plat::GetSystemMetrics(plat::SM_CXSCREEN), plat::GetSystemMetrics(plat::SM_CYSCREEN));
    plat::ReleaseDC(static_cast<plat::Hwnd>(d->window), dc);
  }

  // 4. The mode from the physical size.
  int32_t pw = 320, ph = 240;
  // Mode size: the probed size, else the raw escape's, else 320 × 240. For example, a failed probe
  // on a 480 × 640 raw frame gives 480 × 640.
  if (d->probe.valid)
    pw = d->probe.width, ph = d->probe.height;
  else if (d->direct)
    pw = d->raw.width, ph = d->raw.height;
  d->device_width = pw;
  d->device_height = ph;
  Display_ApplyMode(d, Display_ChooseMode(pw, ph), pw, ph);
  // The game API is opened full-screen again and left open for Display_Present's draw calls.
  if (!d->direct && d->gapi) {
    d->props = FromGx(g_gx.props());
    ReplaceProps(&d->props);
    g_gx.open(static_cast<plat::Hwnd>(d->window), plat::GX_FULLSCREEN);
  }
  d->surface_bpp = 16;
  d->surface_bytes_pp = 2;
  // The back buffer is always 16-bit at the logical size, so 320 wide gives a 640-byte stride; any
  // old buffer is freed first.
  d->surface_stride = width * 2;
  MemFree(d->back);
  d->back = static_cast<uint16_t*>(MemAlloc(size_t(width) * size_t(height) * 2));
  std::memset(d->back, 0, size_t(width) * size_t(height) * 2);
  // Registering the capture display makes ReadBack serve this display's back buffer.
  g_captureDisplay = d;
  plat::SetBackBufferReader(&ReadBack);

  if (d->window) {
    plat::SetFocus(static_cast<plat::Hwnd>(d->window));
    plat::SetForegroundWindow(static_cast<plat::Hwnd>(d->window));
  }
  // The display is still returned, and Display_Present then returns 0.
  if (!d->direct && !d->gapi) plat::DebugOutput("Display: no way to reach the frame memory; nothing is presented\n");
  return d;
}

int32_t Display_Present(Display* d, DirtyGrid* grid) {
  if (!d || !d->back) return 0;
  // Nothing is drawn while another window is in front.
  if (plat::GetForegroundWindow() != static_cast<plat::Hwnd>(d->window)) return 0;
  PresentTarget dst;
  bool gapi_draw = false;
  // Target order: the probed layout, then the raw escape, then the game API with the replaced
  // properties. gapi_draw pairs every begin call here with the end call below.
  if (d->probe.valid) {
    dst = {d->probe.frame, d->probe.width, d->probe.height, d->probe.x_pitch, d->probe.y_pitch};
    if (!d->direct && d->gapi) {
      g_gx.begin();
      gapi_draw = true;
    }
  } else if (d->direct) {
    dst = {d->raw.frame, d->raw.width, d->raw.height, d->raw.x_stride, d->raw.y_stride};
  } else if (d->gapi) {
    uint8_t* frame = static_cast<uint8_t*>(g_gx.begin());
    // Example for the clamp below: a replaced width of 320 and a reported width of 240 give 240.
    gapi_draw = true;
    // The replaced properties, never past what the device itself reported.
    dst = {frame, std::min(d->props.width, d->gx_width), std::min(d->props.height, d->gx_height), d->props.x_pitch,
           d->props.y_pitch};
  } else {
    return 0;
  }
  const int32_t bpp = d->probe.valid ? d->probe.bpp : d->direct ? d->raw.bpp : d->props.bpp;
  // Only 16-bit targets are drawn, and the result is 1 whenever drawing happened, even with
  // nothing copied.
  const bool drawn = dst.frame && bpp == 16;
  const int32_t copied = drawn ? Display_PresentTo(d, dst, grid) : 0;
  // The game API's draw is ended either way; direct writes call ScreenTouched only when
  // Display_PresentTo reported something copied.
  if (gapi_draw)
    g_gx.end();
  else if (copied > 0)
    plat::ScreenTouched();
  return drawn ? 1 : 0;
}

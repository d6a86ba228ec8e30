// Virtual-device presets: everything device-specific the program can observe
// (screen geometry and frame-memory layout, the access methods the device offers,
// OEM name, touch screen, memory). Chosen by `--device NAME`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Frame memory: pixel (x, y) lives at base + origin + x * x_pitch + y * y_pitch (bytes).
struct FrameLayout {
  int32_t origin = 0;
  int32_t x_pitch = 2;
  int32_t y_pitch = 0;
};

// How the raw frame-buffer escape reports the layout.
enum class ReportedLayout : uint8_t { True, PitchesSwapped, SignsLost };

struct DevicePreset {
  std::string name;
  std::string oem_name;
  int32_t width = 320;
  int32_t height = 240;
  int32_t format = 565;  // 565 or 555
  FrameLayout layout;    // true layout; y_pitch 0 means width * 2
  bool raw_escape = true;       // the raw frame-buffer escape answers
  ReportedLayout reported = ReportedLayout::True;
  bool gx_info_escape = false;  // the display-information escape answers
  bool gx_library = true;       // the game API library and its display calls exist
  bool touch = true;            // "/Windows/touch.dll" exists
  uint64_t ram_bytes = 32ull << 20;
  // PC key code -> raw device virtual key, for presets that emulate a device's keys.
  std::vector<std::pair<int32_t, int32_t>> key_codes;
};

// All presets; the first is the default (a 320 x 240 touch device).
const std::vector<DevicePreset>& DevicePresets();
// The preset with this name, or null.
const DevicePreset* FindDevicePreset(const std::string& name);

// The preset the running program emulates (settable by the back-end and by tests).
const DevicePreset& CurrentDevice();
void SetCurrentDevice(const DevicePreset& preset);

}  // namespace plat

/*
 * Builds the fixed list of device presets and keeps a copy of the one being emulated. The first
 * preset is both the list's default and the starting current device. Lookups match the name
 * exactly.
 */
#include "platform/device.h"

namespace plat {

namespace {
DevicePreset Make(const char* name, const char* oem, int w, int h, bool touch) {
  DevicePreset p;
  p.name = name;
  p.oem_name = oem;
  p.width = w;
  p.height = h;
  p.touch = touch;
  // Rows follow one another with no gap: one 16-bit pixel per column gives width * 2 bytes, e.g.
  // 640 for a 320-wide screen.
  p.layout.y_pitch = w * 2;
  return p;
}

std::vector<DevicePreset> BuildPresets() {
  std::vector<DevicePreset> v;
  v.push_back(Make("desktop", "GRANARY DESKTOP", 320, 240, true));
  v.push_back(Make("qvga-portrait", "Dell Axim X30", 240, 320, true));
  v.push_back(Make("vga-landscape", "Generic VGA", 640, 480, true));
  v.push_back(Make("vga-portrait", "HP iPAQ hx4700", 480, 640, true));
  v.push_back(Make("square-240", "Generic Square", 240, 240, true));
  v.push_back(Make("square-320", "Generic Square VGA", 320, 320, true));
  v.push_back(Make("tall-portrait", "Generic Tall", 240, 400, true));
  v.push_back(Make("small", "Samsung SGH", 176, 220, false));
  {
    // Frame memory stored in rows of 320 (the panel is mounted turned), reported with
    // positive, swapped pitches: the display probe must find the true layout.
    DevicePreset p = Make("probe-transposed", "Generic Transposed", 240, 320, true);
    // Worked example: pixel (x, y) is at 239 * 640 - x * 640 + 2y, so pixel (239, y) lands at byte
    // 2y of the first stored row of 320.
    p.layout.x_pitch = -640;
    p.layout.y_pitch = 2;
    p.layout.origin = (240 - 1) * 640;
    p.reported = ReportedLayout::PitchesSwapped;
    v.push_back(p);
  }
  return v;
}

// A copy of the first preset; SetCurrentDevice overwrites this copy, never the list.
DevicePreset g_current = BuildPresets().front();
}  // namespace

const std::vector<DevicePreset>& DevicePresets() {
  static const std::vector<DevicePreset> presets = BuildPresets();
  return presets;
}

const DevicePreset* FindDevicePreset(const std::string& name) {
  for (const auto& p : DevicePresets())
    if (p.name == name) return &p;
  return nullptr;
}

const DevicePreset& CurrentDevice() { return g_current; }
void SetCurrentDevice(const DevicePreset& preset) { g_current = preset; }

}  // namespace plat

// Menu layout files (".def"): parsing, then focus keys, taps and page switches on the
// pages they describe.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gfx/spritelayer.h"
#include "ui/pageset.h"
#include "ui/ui_gfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UiGfx_SetWithoutData(true);
  SpriteLayer layer;
  // The 320 x 240 layer is the area the tap grid below covers, with x stepping by 23 and y by 7.
  layer.w = 320;
  layer.h = 240;
  UiPageSet set;
  set.layer = &layer;
  set.language = UiLanguage();
  UiPageSet_ParseDef(&set, std::string_view(reinterpret_cast<const char*>(data), size));
  UiPageSet_Resume(&set);
  UiPageSet_Refresh(&set);
  UiPageSet_FocusFirst(&set);
  // A fixed sequence of codes is sent as input kind 1, and the pages are refreshed after each one.
  const int32_t keys[] = {3, 3, 2, 0, 1, 6, 8, 11, 1, 0, 6};
  for (int32_t k : keys) {
    std::u16string out;
    UiPageSet_HandleInput(&set, 1, k, &out);
    UiPageSet_Refresh(&set);
  }
  for (int32_t y = 0; y < 240; y += 7) {
    for (int32_t x = 0; x < 320; x += 23) {
      // Each grid point gets kind 5 and then kind 4, and the pages are refreshed once per row.
      UiPageSet_HandleInput(&set, 5, UiPointParam(x, y), nullptr);
      UiPageSet_HandleInput(&set, 4, UiPointParam(x, y), nullptr);
    }
    UiPageSet_Refresh(&set);
  }
  // A last input of kind 6 with parameter 0 comes before Destroy.
  UiPageSet_HandleInput(&set, 6, 0, nullptr);
  UiPageSet_Destroy(&set);
  return 0;
}

// Action and effect scripts through the combat action player: an action "a" that starts
// the effect "e" twice (on either sprite, with and without its own position), the input's
// own action lines after them, and the input's effect script; then the frames of a fight
// until the action ends. Pictures the scripts name are always there (fuzz_support.h).
// Input: mask byte, flags byte, then the extra action lines, a NUL, the effect script
// (without a NUL: all of it is the effect script).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "game/action_player.h"
#include "gfx/blittarget.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t mask = data[0] & 0x3F;
  const uint8_t flags = data[1];
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t nul = text.find('\0');
  const std::string actionLines = nul == std::string::npos ? std::string() : text.substr(0, nul);
  const std::string effect = nul == std::string::npos ? text : text.substr(nul + 1);

  fuzz::AnyPictureFileSystem files;
  files.source->Add(u"actions/a.txt", "[a]\r\nShowResult = 10\r\n"
                                      "Effect = ON_SPRITE2, 0, 30, \"e\", PLAY_ALWAYS, 0\r\n"
                                      "Effect = ON_SPRITE1, 3, 12, \"e\", PLAY_ALWAYS, 1\r\n"
                                      "Animation = ON_SPRITE1, 0, \"Strike\", PLAY_ALWAYS\r\n" +
                                          actionLines + "\r\n");
  files.source->Add(u"effects/e.txt", "[e]\r\n" + effect);
  plat::Srand(flags);
  Caches_Create(&files.fs);
  {
    Scene scene;
    Scene_SetSize(&scene, 320, 240);
    auto* layer = new SpriteLayer();
    Scene_AddLayer(&scene, layer, 1001);
    Sprite* a = SpriteLayer_AddSprite(layer, u"fx\\one.spr", 50, 120, 10, 0, 0, 0);
    Sprite* b = (flags & 1) ? SpriteLayer_AddSprite(layer, u"fx\\two.spr", 230, 110, 10, 0, 0, 0) : nullptr;
    {
      ActionPlayer player(320, 240, nullptr);
      const int32_t x = (flags & 2) ? -1 : 200, y = (flags & 2) ? -1 : 100;
      std::vector<uint16_t> pixels(320 * 240);
      BlitTarget target = BlitTarget_ForBuffer(pixels.data(), 320, 240);
      const int32_t id = ActionPlayer_StartAction(&player, "a", layer, a, b, mask, x, y);
      // The watchdog of the action player ends any action well before this.
      for (int frame = 0; frame < 2000 && ActionPlayer_FindActionIndex(&player, id) >= 0; ++frame) {
        ActionPlayer_UpdateActions(&player);
        if ((frame & 7) == 0) Scene_Render(&scene, &target);  // every effect drawn
      }
      ActionPlayer_RemoveActions(&player);
    }
    Scene_DeleteLayer(&scene, layer);
  }
  Caches_Destroy();
  return 0;
}

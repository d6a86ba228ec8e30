// Sprite definitions from outside data: the ".spr" reader, then a sprite over the
// result run through frames, animations, bounds and hit tests.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memsource.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/sprite.h"
#include "gfx/spritedef.h"

namespace {

// Builds a 32-bit bitmap with a 54-byte header and a zero size field. Counting from pixel 0, every
// third pixel is FF 00 FF 00 and the others are 10 20 30 80. Pixels of 4 bytes need no row
// padding.
std::string SmallBmp(int w, int h) {
  std::string b = "BM";
  auto put32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 255));
  };
  put32(0);
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<uint32_t>(w));
  put32(static_cast<uint32_t>(h));
  b += std::string("\x01\x00\x20\x00", 4);  // planes 1, 32 bits
  for (int i = 0; i < 6; ++i) put32(0);
  for (int i = 0; i < w * h; ++i) b += std::string(i % 3 ? "\x10\x20\x30\x80" : "\xFF\x00\xFF\x00", 4);
  return b;
}

// Holds two bitmaps a parsed definition can name, 6 x 12 under "gfx/" and 3 x 5 under "dir/", and
// creates the caches over that file system.
struct World {
  MemoryFileSystem mfs;
  World() {
    mfs.Add(u"gfx/pic.bmp", SmallBmp(6, 12));
    mfs.Add(u"dir/pic.bmp", SmallBmp(3, 5));
    Caches_Create(&mfs.fs);
    g_imageCache->keep = 1;
    g_spriteDefCache->keep = 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The world is built once, on the first input, and never destroyed, so its files and caches
  // carry over from run to run.
  static World* world = new World();
  (void)world;
  // The definition is given the name "dir/x.spr", the folder of the 3 x 5 bitmap.
  SpriteDef* def = SpriteDef_ParseSprText(reinterpret_cast<const char*>(data), size, u"dir/x.spr", false);
  if (!def) return 0;
  {
    Sprite sprite;
    sprite.def = def;  // not cached: the sprite's release deletes it
    Sprite_ResetFromDefinition(&sprite);
    // Up to eight animations are played for 40 ticks each, then told to stop after their cycle and
    // ticked 40 more times.
    for (int32_t i = 0; i < def->animations.count && i < 8; ++i) {
      Sprite_PlayAnimation(&sprite, def->animations[i].name);
      for (int t = 0; t < 40; ++t) Sprite_AnimationTick(&sprite);
      Sprite_StopAnimationAfterCycle(&sprite);
      for (int t = 0; t < 40; ++t) Sprite_AnimationTick(&sprite);
    }
    Sprite_SetFrame(&sprite, -1);
    Rect r;
    Sprite_GetBounds(&sprite, &r, 0, 0);
    // The hit tests cover at most 16 x 16 pixels from the top left of the bounds.
    for (int y = r.top; y < r.bottom && y < r.top + 16; ++y)
      for (int x = r.left; x < r.right && x < r.left + 16; ++x) Sprite_HitTestPixel(&sprite, x, y, 0, 0);
    sprite.flags |= RZ_ROTOZOOMED;
    Sprite_GetBounds(&sprite, &r, 0, 0);
  }
  // The sprite, and with it the definition, is gone by this point, so the images it used can now
  // be purged.
  ImageCache_PurgeUnused(g_imageCache);
  return 0;
}

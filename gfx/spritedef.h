// Sprite definitions (".spr" files): the picture holding all frames stacked
// vertically, the frame height, defaults and named animations. Also the sprite flag
// names the ".spr" reader resolves.
#pragma once

#include <cstdint>

#include <cstddef>
#include <string>

#include "core/mem.h"

struct Image;
struct FileHandle;
struct SpriteDefCache;

// Sprite flags.
constexpr uint32_t ALPHA_NONE = 0;
constexpr uint32_t ALPHA_LAYER = 0x1;
constexpr uint32_t ALPHA_PIXEL = 0x2;
constexpr uint32_t ALPHA_SEMI = 0x4;
constexpr uint32_t ALPHA_AUTO = 0x8;
constexpr uint32_t TRANS_NONE = 0;
constexpr uint32_t TRANS_COLOR = 0x10;
constexpr uint32_t RZ_NONE = 0;
constexpr uint32_t RZ_ZOOMED = 0x100;
constexpr uint32_t RZ_ROTOZOOMED = 0x200;
constexpr uint32_t RZ_HQZOOMED = 0x800;
constexpr uint32_t RZ_MASK = 0xF00;
constexpr uint32_t BLT_NORMAL = 0;
constexpr uint32_t BLT_LIGHTEN = 0x1000;
constexpr uint32_t BLT_DARKEN = 0x2000;
constexpr uint32_t BLT_DYNAMIC = 0x4000;
constexpr uint32_t FLIP_NONE = 0;
constexpr uint32_t FLIP_HORIZONTAL = 0x10000;
constexpr uint32_t FLIP_VERTICAL = 0x20000;
constexpr uint32_t FLIP_BOTH = 0x30000;
constexpr uint32_t ROTATE_NONE = 0;
constexpr uint32_t ROTATE_90 = 0x100000;
constexpr uint32_t ROTATE_180 = 0x200000;
constexpr uint32_t ROTATE_270 = 0x300000;
constexpr uint32_t GRAB_TOP = 0;
constexpr uint32_t GRAB_LEFT = 0;
constexpr uint32_t GRAB_BOTTOM = 0x1000000;
constexpr uint32_t GRAB_RIGHT = 0x2000000;
constexpr uint32_t GRAB_HCENTER = 0x4000000;
constexpr uint32_t GRAB_VCENTER = 0x8000000;
constexpr uint32_t GRAB_TOPLEFT = 0;
constexpr uint32_t GRAB_CENTER = 0xC000000;
constexpr uint32_t INVISIBLE = 0x80000000u;
constexpr uint32_t COLORCORRECT = 0x200000;
constexpr uint32_t GRAYSCALE = 0x10000;
constexpr uint32_t FLIPHORZ = 0x10;
constexpr uint32_t FLIPVERT = 0x20;
// Hit bits set by the map code and read by the sprite-group hit tests.
constexpr uint32_t SPRITE_OBSTACLE = 0x40000000;
constexpr uint32_t SPRITE_HITPIXEL = 0x20000000;
constexpr uint32_t SPRITE_HITDIAMOND = 0x10000000;

struct SpriteFlagName {
  const char* name;
  uint32_t value;
};
// The 36 names ".spr" files may use in "bmpflags" and "DefFlags".
extern const SpriteFlagName kSpriteFlagNames[36];

struct SpriteAnimation {
  char* name;    // never null (an animation without a name has "")
  int32_t delay; // a frame is shown for delay + 1 ticks
  char* intro;   // frame letters ("A" = frame 0), or null
  char* loop;
  char* outro;
};

struct SpriteDef {
  Image* image = nullptr;  // one ImageCache reference is held for it
  DynArray<SpriteAnimation> animations;
  int32_t stripes = 0;       // frame height; 0 = one frame, the whole image
  uint32_t defFlags = 0;
  int32_t defRotation = 0;   // 16.16 degrees
  int32_t defZoom = 1024;
  int32_t defFrame = 0;
  uint8_t defAlpha = 32;

  SpriteDef() = default;
  SpriteDef(const SpriteDef&) = delete;
  SpriteDef& operator=(const SpriteDef&) = delete;
  ~SpriteDef();  // SpriteDef_Destroy
};

void SpriteDef_Init(SpriteDef* def);
// Releases the image through the ImageCache, frees the animations.
void SpriteDef_Destroy(SpriteDef* def);
SpriteDef* SpriteDef_Clone(const SpriteDef* def);
// Frames in the definition: image height / stripes, or 1 without stripes; 0 when the
// frame height exceeds the image (such a definition has no usable frame).
int32_t SpriteDef_FrameCount(const SpriteDef* def);
// Index of the animation named `name` (ASCII case-insensitive), or -1.
int32_t SpriteDef_FindAnimation(const SpriteDef* def, const char* name);

// Reads a ".spr" file (the rest of the open file). Null when no picture can be had
// (no "bmp" key, or the picture is unreadable); *missingImage then names the picture
// looked for last (empty without "bmp") so a required load can report it.
SpriteDef* SpriteDef_ParseSpr(SpriteDefCache* cache, FileHandle* file, std::u16string* missingImage = nullptr);
// The same over ".spr" text in memory; `sprName` is the definition's own file name
// (its folder is where the picture is looked for second). `fatal` makes a missing
// picture end the program through the fatal file error.
SpriteDef* SpriteDef_ParseSprText(const char* text, size_t size, const std::u16string& sprName,
                                  bool fatal, std::u16string* missingImage = nullptr);

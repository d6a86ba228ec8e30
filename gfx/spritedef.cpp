// Sprite definitions and the ".spr" reader.
#include "gfx/spritedef.h"

#include <algorithm>
#include <cstring>

#include "core/fatal.h"
#include "core/filesystem.h"
#include "core/ini.h"
#include "core/text.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"

// Maps each flag name a ".spr" file may use to its bit value. Names worth 0 (ALPHA_NONE,
// TRANS_NONE, GRAB_TOPLEFT and others) add no bits when named. SprSymbols copies the rows in this
// order.
const SpriteFlagName kSpriteFlagNames[36] = {
    {"ALPHA_NONE", 0},           {"ALPHA_LAYER", 0x1},         {"ALPHA_PIXEL", 0x2},
    {"ALPHA_SEMI", 0x4},         {"ALPHA_AUTO", 0x8},          {"TRANS_NONE", 0},
    {"TRANS_COLOR", 0x10},       {"RZ_NONE", 0},               {"RZ_ZOOMED", 0x100},
    {"RZ_ROTOZOOMED", 0x200},    {"RZ_HQZOOMED", 0x800},       {"BLT_NORMAL", 0},
    {"BLT_LIGHTEN", 0x1000},     {"BLT_DYNAMIC", 0x4000},      {"BLT_DARKEN", 0x2000},
    {"FLIP_NONE", 0},            {"FLIP_HORIZONTAL", 0x10000}, {"FLIP_VERTICAL", 0x20000},
    {"FLIP_BOTH", 0x30000},      {"ROTATE_NONE", 0},           {"ROTATE_90", 0x100000},
    {"ROTATE_180", 0x200000},    {"ROTATE_270", 0x300000},     {"GRAB_TOP", 0},
    {"GRAB_LEFT", 0},            {"GRAB_BOTTOM", 0x1000000},   {"GRAB_RIGHT", 0x2000000},
    {"GRAB_HCENTER", 0x4000000}, {"GRAB_VCENTER", 0x8000000},  {"GRAB_TOPLEFT", 0},
    {"GRAB_CENTER", 0xC000000},  {"INVISIBLE", 0x80000000u},   {"COLORCORRECT", 0x200000},
    {"GRAYSCALE", 0x10000},      {"FLIPHORZ", 0x10},           {"FLIPVERT", 0x20},
};

namespace {

// Largest remainder of a ".spr" file SpriteDef_ParseSpr will read (16 MiB). Anything longer yields
// null before any memory is allocated.
constexpr uint32_t kMaxSprFileSize = 16u << 20;

// The flag names as the configuration reader's symbol table (ends with a null row).
const IniSymbol* SprSymbols() {
  static IniSymbol table[37];
  static bool built = false;
  // The symbol table is built on the first call and reused afterwards. Its 37th row is the null
  // terminator the configuration reader stops at.
  if (!built) {
    for (int i = 0; i < 36; ++i)
      table[i] = IniSymbol{kSpriteFlagNames[i].name, static_cast<int32_t>(kSpriteFlagNames[i].value),
                           0xFFFFFFFFu};
    table[36] = IniSymbol{nullptr, 0, 0};
    built = true;
  }
  return table;
}

// Both a missing string and an empty one give null, so an animation part written as "" reads the
// same as one left out.
char* DupOrNull(const char* text) { return (text && *text) ? StrDup(text) : nullptr; }

void FreeAnimation(SpriteAnimation& a) {
  MemFree(a.name);
  MemFree(a.intro);
  MemFree(a.loop);
  MemFree(a.outro);
  // Resetting the pointers leaves the record with no pointers to freed strings.
  a.name = a.intro = a.loop = a.outro = nullptr;
}

}  // namespace

SpriteDef::~SpriteDef() { SpriteDef_Destroy(this); }

// Restores the same defaults as the member initializers. The image pointer is overwritten without
// a release, so this expects a definition that holds no image reference.
void SpriteDef_Init(SpriteDef* def) {
  def->image = nullptr;
  def->animations.Free();
  def->stripes = 0;
  def->defFlags = 0;
  def->defRotation = 0;
  def->defZoom = 1024;
  def->defFrame = 0;
  def->defAlpha = 32;
}

void SpriteDef_Destroy(SpriteDef* def) {
  // Returns the definition's one image reference to the cache before the animation strings are
  // freed.
  if (def->image) ImageCache_Release(g_imageCache, def->image);
  def->image = nullptr;
  for (SpriteAnimation& a : def->animations) FreeAnimation(a);
  def->animations.Free();
}

SpriteDef* SpriteDef_Clone(const SpriteDef* def) {
  SpriteDef* copy = new SpriteDef();
  copy->stripes = def->stripes;
  copy->defFlags = def->defFlags;
  copy->defRotation = def->defRotation;
  copy->defZoom = def->defZoom;
  copy->defFrame = def->defFrame;
  copy->defAlpha = def->defAlpha;
  // The clone shares the picture and takes its own cache reference. Every animation string is
  // duplicated, so each definition frees only its own. A null name becomes "" to keep names
  // non-null.
  copy->image = def->image;
  if (copy->image) ImageCache_AddRef(g_imageCache, copy->image);
  for (const SpriteAnimation& a : def->animations) {
    SpriteAnimation c{StrDup(a.name ? a.name : ""), a.delay, DupOrNull(a.intro), DupOrNull(a.loop),
                      DupOrNull(a.outro)};
    copy->animations.Append(c);
  }
  return copy;
}

// Example: an image 96 pixels high with stripes 32 gives 3 frames. With stripes 0 it gives 1
// frame, and with no image it gives 0.
int32_t SpriteDef_FrameCount(const SpriteDef* def) {
  if (!def->image) return 0;
  if (def->stripes <= 0) return 1;
  return def->image->height / def->stripes;
}

// Linear search in which the first match wins, so a duplicated name always resolves to its earlier
// animation.
int32_t SpriteDef_FindAnimation(const SpriteDef* def, const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < def->animations.count; ++i)
    if (StrIEq(def->animations[i].name, name)) return i;
  return -1;
}

SpriteDef* SpriteDef_ParseSprText(const char* text, size_t size, const std::u16string& sprName, bool fatal,
                                  std::u16string* missingImage) {
  IniFile ini;
  IniFile_Init(&ini);
  // The flag names must be registered before parsing so that keys such as DefFlags and bmpflags
  // can name flags instead of numbers.
  IniFile_SetSymbolTable(&ini, SprSymbols());
  IniFile_Parse(&ini, std::string_view(text, size));

  SpriteDef* def = new SpriteDef();
  // Only the low 8 bits are kept. For example, DefAlpha = 300 is stored as 44.
  def->defAlpha = static_cast<uint8_t>(IniFile_GetInt(&ini, 32, "DefAlpha", nullptr, 0, 0) & 0xFF);
  def->defFlags = static_cast<uint32_t>(IniFile_GetInt(&ini, 0, "DefFlags", nullptr, 0, 0));
  def->defFrame = IniFile_GetInt(&ini, 0, "DefPhase", nullptr, 0, 0);
  def->defRotation = IniFile_GetInt(&ini, 0, "DefRotate", nullptr, 0, 0);
  def->defZoom = IniFile_GetInt(&ini, 1024, "DefZoom", nullptr, 0, 0);
  // A negative frame height is no frame height.
  def->stripes = std::max(IniFile_GetInt(&ini, 0, "Stripes", nullptr, 0, 0), 0);

  uint32_t loadFlags = static_cast<uint32_t>(IniFile_GetInt(&ini, 0, "bmpflags", nullptr, 0, 0));
  // The picture is loaded with COLORCORRECT unless the definition draws with BLT_LIGHTEN or
  // BLT_DARKEN.
  if (!(def->defFlags & (BLT_LIGHTEN | BLT_DARKEN))) loadFlags |= COLORCORRECT;

  const char* bmp = IniFile_GetString(&ini, nullptr, "bmp", nullptr, 0, 0);
  // Cleared up front so it is empty whenever a picture is found or no "bmp" key exists.
  if (missingImage) missingImage->clear();
  if (bmp) {
    // A stop for the picture says which definition named it.
    const FatalFileOrigin origin(sprName);
    std::u16string name = NarrowToWide(bmp);
    // The first lookup uses the path exactly as written and never stops the program. Only the
    // second lookup passes `fatal`.
    def->image = ImageCache_Get(g_imageCache, name.c_str(), loadFlags, false);
    if (!def->image) {
      // The picture next to the definition, whatever folder "bmp" names.
      size_t cut = sprName.find_last_of(u"\\/");
      std::u16string folder = cut == std::u16string::npos ? std::u16string() : sprName.substr(0, cut + 1);
      size_t part = name.find_last_of(u"\\/");
      // Example: sprName "gfx/hero.spr" with bmp "art\hero.png" gives "gfx/hero.png".
      std::u16string rebuilt = folder + (part == std::u16string::npos ? name : name.substr(part + 1));
      def->image = ImageCache_Get(g_imageCache, rebuilt.c_str(), loadFlags, fatal);
      if (!def->image && missingImage) *missingImage = rebuilt;
    }
  }
  if (!def->image) {
    // No drawing code accepts a definition without a picture.
    delete def;
    IniFile_Destroy(&ini);
    return nullptr;
  }
  // ALPHA_PIXEL is cleared when the picture has neither run-length data nor an alpha map.
  if (!Image_IsRunLength(def->image) && !def->image->alphaMap) def->defFlags &= ~ALPHA_PIXEL;

  // Reads every repeated "Animation" key in turn. Fields 0 to 4 are the name, the delay (default
  // 1), and the intro, loop and outro letter strings.
  for (uint32_t n = 0; IniFile_FindKey(&ini, nullptr, n, "Animation"); ++n) {
    SpriteAnimation a;
    const char* name = IniFile_GetString(&ini, nullptr, "Animation", nullptr, n, 0);
    a.name = StrDup(name ? name : "");
    a.delay = IniFile_GetInt(&ini, 1, "Animation", nullptr, n, 1);
    a.intro = DupOrNull(IniFile_GetString(&ini, nullptr, "Animation", nullptr, n, 2));
    a.loop = DupOrNull(IniFile_GetString(&ini, nullptr, "Animation", nullptr, n, 3));
    a.outro = DupOrNull(IniFile_GetString(&ini, nullptr, "Animation", nullptr, n, 4));
    def->animations.Append(a);
  }
  IniFile_Destroy(&ini);
  return def;
}

SpriteDef* SpriteDef_ParseSpr(SpriteDefCache* cache, FileHandle* file, std::u16string* missingImage) {
  // Reads through the cache's own file system when it has one, otherwise through the global one.
  FileSystem* fs = (cache && cache->fileSystem) ? cache->fileSystem : g_fileSystem;
  // Only the part of the file after the current position is read. A position at or past the end
  // gives 0 bytes.
  const uint32_t rest = file->size > file->position ? file->size - file->position : 0;
  if (rest > kMaxSprFileSize) return nullptr;
  // One extra byte holds the terminator, so an empty remainder still yields a valid empty string.
  char* text = static_cast<char*>(MemAlloc(static_cast<size_t>(rest) + 1));
  uint32_t got = rest ? FileSystem_ReadFile(fs, file, text, rest) : 0;
  if (got > rest) got = rest;
  text[got] = 0;
  // The file's own name guides the second picture lookup, and a picture missing there is always
  // fatal on this path.
  SpriteDef* def = SpriteDef_ParseSprText(text, got, file->name, true, missingImage);
  MemFree(text);
  return def;
}

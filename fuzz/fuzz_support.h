// Shared by the fuzz targets of the game layer: an in-memory file source that gives
// every picture a reader asks for (so a name taken from the input never ends the run
// as a missing required file), and a small bitmap to serve.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/memsource.h"

namespace fuzz {

// A 24-bit bitmap of w x h pixels, the rows bottom-up, each padded to 4 bytes.
inline std::string SmallBmp(int32_t w, int32_t h) {
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t data = row * static_cast<uint32_t>(h);
  std::string b = "BM";
  auto u16 = [&](uint32_t v) {
    b.push_back(static_cast<char>(v & 255));
    b.push_back(static_cast<char>((v >> 8) & 255));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  u32(54 + data);
  u32(0);
  u32(54);
  u32(40);
  u32(static_cast<uint32_t>(w));
  u32(static_cast<uint32_t>(h));
  u16(1);
  u16(24);
  u32(0);
  u32(data);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      b.push_back(static_cast<char>(x * 40));
      b.push_back(static_cast<char>(y * 30));
      b.push_back(static_cast<char>(0x80));
    }
    b.append(row - static_cast<uint32_t>(w) * 3, '\0');
  }
  return b;
}

// What an AnyPictureSource serves for a name it does not hold.
enum class Serve {
  kAll,          // a ".bmp" name a 12 x 24 bitmap, any other a sprite definition
  kImages,       // behind the data, for the image cache: a bitmap
  kDefinitions,  // behind the data, for the sprite definition cache: a sprite definition
  kLayouts,      // behind the data, for the rest: a ".def" as one bare page, a ".fnt" as
                 // the demo's first font, nothing else
};

// Serves what MemorySource holds, and for another name (other than the scripts of
// "actions\\" and "effects\\") what its Serve says. The sprite definition has three
// 12 x 8 frames over "fuzz.bmp" and the animations the combat scripts name. Behind the
// data, names of the story, saves, sounds and configuration files are never served.
class AnyPictureSource : public MemorySource {
 public:
  explicit AnyPictureSource(Serve serve = Serve::kAll) : serve_(serve) {}

  int LoadFile(std::u16string_view name, uint8_t** buffer, uint32_t* size) override {
    Provide(name);
    return MemorySource::LoadFile(name, buffer, size);
  }
  int OpenStream(std::u16string_view name, FileHandle** handle) override {
    Provide(name);
    return MemorySource::OpenStream(name, handle);
  }

 private:
  static std::u16string Folded(std::u16string_view name) {
    std::u16string f(name);
    for (char16_t& c : f) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c == u'\\') c = u'/';
    }
    return f;
  }
  static bool Ends(const std::u16string& f, std::u16string_view tail) {
    return f.size() >= tail.size() && f.compare(f.size() - tail.size(), tail.size(), tail) == 0;
  }
  void AddDefinition(std::u16string_view name) {
    if (Find(u"fuzz.bmp") == nullptr) Add(u"fuzz.bmp", SmallBmp(12, 24));
    Add(name,
        "bmp = \"fuzz.bmp\"\r\nStripes = 8\r\nAnimation = \"Strike\", 0, \"ABCB\", \"\", \"\"\r\n"
        "Animation = \"Damage\", 0, \"CBA\", \"\", \"\"\r\nAnimation = \"Anim\", 0, \"ABC\", \"\", \"\"\r\n");
  }
  void Provide(std::u16string_view name) {
    if (Find(name) != nullptr) return;
    const std::u16string f = Folded(name);
    // Scripts stay missing (a missing effect script has defaults of its own).
    if ((f.rfind(u"actions/", 0) == 0 || f.rfind(u"effects/", 0) == 0) && Ends(f, u".txt")) return;
    if (serve_ == Serve::kAll) {
      if (Ends(f, u".bmp")) Add(name, SmallBmp(12, 24));
      else AddDefinition(name);
      return;
    }
    if (f.rfind(u"story/", 0) == 0 || f.rfind(u"savegame/", 0) == 0) return;
    for (std::u16string_view ext : {u".ini", u".txt", u".rpg", u".itm", u".mon", u".npc", u".trg", u".rgn", u".gam",
                                    u".dat", u".zom", u".wav", u".xm", u".zip"})
      if (Ends(f, ext)) return;
    if (serve_ == Serve::kImages) {
      Add(name, SmallBmp(12, 24));
    } else if (serve_ == Serve::kDefinitions) {
      AddDefinition(name);
    } else if (Ends(f, u".def")) {
      Add(name, "<PAGE NAME=\"MAIN\">\r\n");
    } else if (Ends(f, u".fnt")) {
      Add(name, "Chars = \"fonts\\\\chars.txt\"\r\nSprite = \"fonts\\\\font1.spr\"\r\nMode = MAGENTA\r\n");
    }
  }

  Serve serve_;
};

// A FileSystem of one AnyPictureSource, installed as g_fileSystem while it lives.
class AnyPictureFileSystem {
 public:
  AnyPictureFileSystem() : source(new AnyPictureSource), previous_(g_fileSystem) {
    FileSystem_AddSource(&fs, source);
    g_fileSystem = &fs;
  }
  ~AnyPictureFileSystem() {
    if (g_fileSystem == &fs) g_fileSystem = previous_;
    FileSystem_Destroy(&fs);
  }
  AnyPictureFileSystem(const AnyPictureFileSystem&) = delete;
  AnyPictureFileSystem& operator=(const AnyPictureFileSystem&) = delete;

  FileSystem fs;
  AnyPictureSource* source;  // owned by fs

 private:
  FileSystem* previous_;
};

}  // namespace fuzz

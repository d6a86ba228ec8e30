// Test helpers for the graphics tests: caches over an in-memory file system, bitmap
// files written field by field, sprites over images made in memory, and a target buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/memsource.h"
#include "gfx/blit.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/sprite.h"
#include "gfx/spritedef.h"

struct CachesFixture : ::testing::Test {
  MemoryFileSystem mfs;
  ImageCache* savedImages = g_imageCache;
  SpriteDefCache* savedDefs = g_spriteDefCache;
  void SetUp() override { Caches_Create(&mfs.fs); }
  void TearDown() override {
    Caches_Destroy();
    g_imageCache = savedImages;
    g_spriteDefCache = savedDefs;
  }
};

// The same with keep set, as at start-up: an object let go stays cached until a purge.
struct KeepingCachesFixture : CachesFixture {
  void SetUp() override {
    CachesFixture::SetUp();
    g_imageCache->keep = 1;
    g_spriteDefCache->keep = 1;
  }
};

// Little-endian fields of the file layouts.
inline void Put16(std::string& b, uint32_t v) {
  b.push_back(static_cast<char>(v & 255));
  b.push_back(static_cast<char>((v >> 8) & 255));
}
inline void Put32(std::string& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A w x h Windows bitmap of 24 or 32 bits, its headers written field by field;
// argb(x, y) gives 0xAARRGGBB with y counted from the top (the alpha byte is written
// at 32 bits only). Rows are stored bottom-up, each padded to 4 bytes.
template <class F>
std::string BmpFile(int32_t w, int32_t h, uint16_t bpp, F argb) {
  std::string b = "BM";
  Put32(b, 0);   // file size (not read)
  Put32(b, 0);   // reserved
  Put32(b, 54);  // pixel offset
  Put32(b, 40);  // information header size
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);   // planes
  Put16(b, bpp);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  const size_t rowBytes = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  for (int32_t y = h - 1; y >= 0; --y) {
    std::string row;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = argb(x, y);
      row.push_back(static_cast<char>(c & 255));
      row.push_back(static_cast<char>((c >> 8) & 255));
      row.push_back(static_cast<char>((c >> 16) & 255));
      if (bpp == 32) row.push_back(static_cast<char>(c >> 24));
    }
    row.resize(rowBytes, 0);
    b += row;
  }
  return b;
}

// A plain image of w x h from pixels (and optional alpha levels).
inline Image* MakeImage(int w, int h, const std::vector<uint16_t>& px, const std::vector<uint8_t>& am = {}) {
  Image* img = Image_CreatePlain(w, h);
  std::memcpy(img->pixels, px.data(), px.size() * 2);
  if (!am.empty()) {
    img->alphaMap = static_cast<uint8_t*>(MemAlloc(am.size()));
    std::memcpy(img->alphaMap, am.data(), am.size());
  }
  return img;
}

// A sprite showing frame `frame` of an image cut into frames `fh` pixels high.
inline Sprite* MakeSprite(Image* img, int fh = 0, int frame = 0) {
  ImageCache_Adopt(g_imageCache, img);
  Sprite* s = new Sprite();
  Sprite_SetImage(s, img);
  ImageCache_Release(g_imageCache, img);
  if (fh > 0) {
    s->def->stripes = fh;
    s->frameHeight = fh;
  }
  if (frame) Sprite_SetFrame(s, frame);
  return s;
}

inline BlitTarget TargetOver(std::vector<uint16_t>& buf, int w, int h) {
  return BlitTarget_ForBuffer(buf.data(), w, h);
}

// Every drawing path this processor runs, the portable scalar one first.
inline std::vector<BlitPath> AllBlitPaths() {
  std::vector<BlitPath> paths;
  for (int p = 0; p <= static_cast<int>(Blit_BestPath()); ++p) paths.push_back(static_cast<BlitPath>(p));
  return paths;
}

// Draws with one path until the scope ends.
struct BlitPathScope {
  BlitPath saved = Blit_ActivePath();
  explicit BlitPathScope(BlitPath p) { Blit_SetPath(p); }
  ~BlitPathScope() { Blit_SetPath(saved); }
  BlitPathScope(const BlitPathScope&) = delete;
  BlitPathScope& operator=(const BlitPathScope&) = delete;
};

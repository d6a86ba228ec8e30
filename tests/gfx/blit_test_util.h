// Test helpers for the drawing tests: caches over an in-memory file system, sprites
// over images made in memory, and a target buffer.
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

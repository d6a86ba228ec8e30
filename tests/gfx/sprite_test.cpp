// Sprites: frames, animation timing, geometry, bounds and hit tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blit_test_util.h"
#include "core/memsource.h"
#include "gfx/blit.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"

namespace {

using Bytes = std::string;

// A 24-bit bitmap whose pixel (x, y) is magenta where key(x, y), else white.
template <class Key>
Bytes Bmp24(int32_t w, int32_t h, Key key) {
  // Writes magenta where key is true and white elsewhere; tests use magenta as the transparent key
  // colour.
  return BmpFile(w, h, 24, [&key](int x, int y) { return key(x, y) ? 0xFF00FFu : 0xFFFFFFu; });
}
Bytes Solid(int32_t w, int32_t h) {
  return Bmp24(w, h, [](int, int) { return false; });
}

struct SpriteFixture : KeepingCachesFixture {
  void SetUp() override {
    KeepingCachesFixture::SetUp();
    // The definition uses the 8 x 32 picture with 8-row frames and starts at frame 2; each
    // Animation line gives a name, a number the timing test shows as extra ticks per frame, then
    // intro, loop and outro frame letters, where A is frame 0.
    mfs.Add(u"strip.bmp", Solid(8, 32));
    mfs.Add(u"strip.spr",
            "bmp = \"strip.bmp\"\nStripes = 8\nDefPhase = 2\n"
            "Animation = \"abc\", 1, \"\", \"ABC\", \"\"\n"
            "Animation = \"walk\", 0, \"\", \"AB\", \"D\"\n"
            "Animation = \"jump\", 0, \"C\", \"D\", \"\"\n"
            "Animation = \"loop\", 0, \"\", \"AB\", \"\"\n");
  }
};

TEST_F(SpriteFixture, FramesFromTheDefinition) {
  Sprite s;
  // Load returns 1 on success; 32 rows / 8 = 4 frames, and frameOffset is the start of frame 2 in
  // pixels, 8 x 8 x 2 = 128.
  ASSERT_EQ(Sprite_Load(&s, u"strip.spr", true), 1);
  EXPECT_EQ(s.frameWidth, 8);
  EXPECT_EQ(s.frameHeight, 8);
  EXPECT_EQ(s.frame, 2);
  EXPECT_EQ(s.frameOffset, 8 * 8 * 2);
  EXPECT_EQ(Sprite_FrameCount(&s), 4);
  // Frames outside 0..3 are ignored, except -1, which picks a random frame (see below).
  Sprite_SetFrame(&s, 4);  // out of range: ignored
  Sprite_SetFrame(&s, -2);
  EXPECT_EQ(s.frame, 2);
  Sprite_SetFrame(&s, 3);
  EXPECT_EQ(s.frameOffset, 8 * 8 * 3);
  // A copy shows the same frame.
  Sprite copy;
  Sprite_CopyFrom(&copy, &s);
  EXPECT_EQ(copy.frame, 3);
  EXPECT_EQ(copy.frameOffset, s.frameOffset);
  EXPECT_EQ(copy.def, s.def);
  // A random frame is one of 0..3; picking the current frame invalidates nothing.
  plat::Srand(1234);
  for (int i = 0; i < 40; ++i) {
    s.dirty = 0;
    int32_t before = s.frame;
    Sprite_SetFrame(&s, -1);
    EXPECT_GE(s.frame, 0);
    EXPECT_LT(s.frame, 4);
    EXPECT_EQ(s.dirty, s.frame != before ? 1 : 0);
  }
}

TEST_F(SpriteFixture, FrameHeightLargerThanThePictureIsHarmless) {
  mfs.Add(u"tall.spr", "bmp = \"strip.bmp\"\nStripes = 100\nDefPhase = 1\n");
  Sprite s;
  ASSERT_EQ(Sprite_Load(&s, u"tall.spr", true), 1);
  // 100-row stripes exceed the 32-row picture: the frame height is capped at 32, yet the frame
  // count is 0.
  EXPECT_EQ(s.frameHeight, 32);  // never taller than the picture
  EXPECT_EQ(Sprite_FrameCount(&s), 0);
  Sprite_SetFrame(&s, -1);  // no division by zero
  EXPECT_EQ(s.frameOffset, 0);
  // The hit test covers the single 8 x 32 frame: (0, 0) hits the white picture, and (100, 100)
  // lies outside it.
  EXPECT_FALSE(Sprite_HitTestPixel(&s, 100, 100, 0, 0));
  EXPECT_TRUE(Sprite_HitTestPixel(&s, 0, 0, 0, 0));

  // A sprite built straight from the bitmap also caps its frame height at the picture's 32 rows,
  // and a random frame then does not fail.
  Sprite* fromBitmap = Sprite_CreateFromBitmap(u"strip.bmp", TRANS_COLOR, 500);
  EXPECT_EQ(fromBitmap->frameHeight, 32);
  Sprite_SetFrame(fromBitmap, -1);
  delete fromBitmap;
}

// Frame after each tick.
std::vector<int32_t> Ticks(Sprite* s, int ticks) {
  std::vector<int32_t> frames;
  for (int i = 0; i < ticks; ++i) {
    Sprite_AnimationTick(s);
    frames.push_back(s->frame);
  }
  return frames;
}

TEST_F(SpriteFixture, AnimationTiming) {
  Sprite s;
  Sprite_Load(&s, u"strip.spr", true);
  EXPECT_EQ(Sprite_PlayAnimation(&s, "ABC"), -1);
  // abc's number is 1, so each letter shows for two ticks and the loop wraps back to A on the
  // seventh tick.
  EXPECT_EQ(Ticks(&s, 7), (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 0}));
  // An unknown name clears the queue and leaves the animation running.
  s.queued = 3;
  EXPECT_EQ(Sprite_PlayAnimation(&s, "nothing"), -1);
  EXPECT_EQ(s.queued, -1);
  EXPECT_EQ(s.animation, 0);
}

TEST_F(SpriteFixture, QueuedAnimationFollowsTheOutro) {
  Sprite s;
  Sprite_Load(&s, u"strip.spr", true);
  Sprite_PlayAnimation(&s, "walk");
  EXPECT_EQ(Ticks(&s, 1), (std::vector<int32_t>{0}));
  // PlayAnimation returns 0 and queues jump (index 2) instead of switching at once, so walk first
  // finishes its loop.
  EXPECT_EQ(Sprite_PlayAnimation(&s, "jump"), 0);  // queued with its delay
  // walk's loop ends (B), its outro (D) plays, then jump from its intro (C), loop (D).
  EXPECT_EQ(Ticks(&s, 5), (std::vector<int32_t>{1, 3, 2, 3, 3}));
  EXPECT_EQ(s.animation, 2);
}

TEST_F(SpriteFixture, StopAfterCycle) {
  Sprite s;
  Sprite_Load(&s, u"strip.spr", true);
  Sprite_PlayAnimation(&s, "loop");
  Ticks(&s, 1);
  // The current loop is allowed to finish: animation reads -2 while its last frame B is shown and
  // -1 once it stops, and further ticks leave frame 1 in place.
  Sprite_StopAnimationAfterCycle(&s);
  Sprite_AnimationTick(&s);  // B ends the cycle
  EXPECT_EQ(s.frame, 1);
  EXPECT_EQ(s.animation, -2);
  Sprite_AnimationTick(&s);
  EXPECT_EQ(s.animation, -1);
  Sprite_AnimationTick(&s);
  EXPECT_EQ(s.frame, 1);
}

TEST(SpriteBounds, Table) {
  struct Case {
    int32_t fw, fh;
    uint32_t flags;
    int32_t zoom, rotation;
    Rect want;
  } cases[] = {
      {20, 10, GRAB_CENTER, 1024, 0, {90, 45, 111, 56}},
      {20, 10, 0, 1024, 0, {100, 50, 120, 60}},
      {20, 10, GRAB_RIGHT | GRAB_BOTTOM, 1024, 0, {80, 40, 100, 50}},
      {20, 10, GRAB_LEFT | GRAB_RIGHT | GRAB_HCENTER, 1024, 0, {100, 50, 120, 60}},  // both bits: no anchor
      {20, 10, RZ_ZOOMED, 2048, 0, {100, 50, 142, 72}},                              // 42 x 22
      {20, 10, RZ_HQZOOMED | GRAB_CENTER, 2048, 0, {79, 39, 122, 62}},
      {20, 20, RZ_ROTOZOOMED | GRAB_RIGHT, 1024, 45 << 16, {84, 34, 117, 67}},         // 33 x 33 centred
      {20, 20, RZ_ROTOZOOMED, 1024, 0, {86, 36, 115, 65}},                             // 29 x 29
      {20, 20, RZ_ROTOZOOMED, 1024, -(45 << 16), {86, 36, 115, 65}},
  };
  // Each case puts a frame at (100, 50); the grab flags move the box, the case that sets opposing
  // bits leaves it at the sprite's position, and RZ_ZOOMED at 2048 gives 42 x 22 bounds for a 20 x
  // 10 frame.
  for (const Case& c : cases) {
    Sprite s;
    s.frameWidth = c.fw;
    s.frameHeight = c.fh;
    s.flags = c.flags;
    s.zoom = c.zoom;
    s.rotation = c.rotation;
    s.x = 100;
    s.y = 50;
    Rect r;
    Sprite_GetBounds(&s, &r, 0, 0);
    EXPECT_EQ(r.left, c.want.left) << std::hex << c.flags << std::dec << " rot " << (c.rotation >> 16);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
    // The origin is subtracted.
    Sprite_GetBounds(&s, &r, 30, -5);
    EXPECT_EQ(r.left, c.want.left - 30);
    EXPECT_EQ(r.top, c.want.top + 5);
  }
}

TEST_F(SpriteFixture, RotatedBoundsHoldEverythingDrawn) {
  mfs.Add(u"bar.bmp", Solid(40, 10));
  // Every angle from -360 to 360 in 15-degree steps at four zooms, drawn with BlitRotoZoomed into
  // a 200 x 200 buffer filled with 0x1234.
  for (int32_t zoom : {1024, 512, 1536, 3000}) {
    for (int deg = -360; deg <= 360; deg += 15) {
      Sprite s;
      ASSERT_EQ(Sprite_LoadBitmap(&s, u"bar.bmp", true), 1);
      s.flags = RZ_ROTOZOOMED;
      s.zoom = zoom;
      s.rotation = deg << 16;
      s.x = 100;
      s.y = 100;
      std::vector<uint16_t> buf(200 * 200, 0x1234);
      BlitTarget t = BlitTarget_ForBuffer(buf.data(), 200, 200);
      BlitClip clip{0, 0, 0, 0, 200, 200};
      BlitRotoZoomed(nullptr, &t, &s, &clip);
      Rect r;
      Sprite_GetBounds(&s, &r, 0, 0);
      int drawn = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
          if (buf[y * 200 + x] != 0x1234) {
            ++drawn;
            // Every changed pixel must lie inside the half-open bounds, and at least one pixel
            // must change, so a blit that draws nothing cannot pass.
            ASSERT_TRUE(x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                << "zoom " << zoom << " deg " << deg << " pixel " << x << "," << y;
          }
      EXPECT_GT(drawn, 0) << deg;
    }
  }
}

TEST(SpriteAppearance, FadeAlphaAndFlags) {
  Sprite s;
  s.alpha = 30;
  // FadeAlpha clamps to 0..32 and returns 1 only when alpha changed: 30 + 5 stops at 32, the next
  // step changes nothing, and -40 stops at 0.
  EXPECT_EQ(Sprite_FadeAlpha(&s, 5), 1);
  EXPECT_EQ(s.alpha, 32);
  EXPECT_EQ(Sprite_FadeAlpha(&s, 5), 0);
  EXPECT_EQ(Sprite_FadeAlpha(&s, -40), 1);
  EXPECT_EQ(s.alpha, 0);
  s.dirty = 0;
  // Flag calls mark the sprite only when the flags change: adding none, or removing a flag that is
  // not set, leaves dirty at 0.
  Sprite_AddFlags(&s, 0);
  EXPECT_EQ(s.dirty, 0);
  Sprite_RemoveFlags(&s, TRANS_COLOR);
  EXPECT_EQ(s.dirty, 0);
  // Hiding sets INVISIBLE, the only flag left here, and marks the sprite.
  Sprite_Show(&s, 0);
  EXPECT_EQ(s.flags, INVISIBLE);
  EXPECT_EQ(s.dirty, 1);
  Sprite_SetAlpha(&s, 0x120);  // low 8 bits
  EXPECT_EQ(s.alpha, 0x20);
  // The keep value leaves a coordinate as it is; nothing changed, nothing marked.
  s.x = 3;
  s.y = 4;
  s.dirty = 0;
  Sprite_SetPos(&s, kKeepPos, kKeepPos, kKeepPos);
  EXPECT_EQ(s.dirty, 0);
  Sprite_SetPos(&s, kKeepPos, 9, kKeepPos);
  EXPECT_EQ(s.x, 3);
  EXPECT_EQ(s.y, 9);
  // Without a layer, alignment takes the values as they are.
  Sprite_SetPosAligned(&s, 0x22, 7, 8);
  EXPECT_EQ(s.x, 7);
  EXPECT_EQ(s.y, 8);
}

TEST_F(SpriteFixture, PixelHitTests) {
  // 4 x 4 picture, transparent at column 0.
  mfs.Add(u"hit.bmp", Bmp24(4, 4, [](int x, int) { return x == 0; }));
  Sprite s;
  ASSERT_EQ(Sprite_LoadBitmap(&s, u"hit.bmp", true), 1);
  s.x = 10;
  s.y = 10;
  // Pixel tests read the picture: (10, 11) is local (0, 1), which is transparent, (11, 11) hits,
  // and x 14 lies past the 4-pixel width.
  EXPECT_FALSE(Sprite_HitTestPixel(&s, 10, 11, 0, 0));
  EXPECT_TRUE(Sprite_HitTestPixel(&s, 11, 11, 0, 0));
  EXPECT_FALSE(Sprite_HitTestPixel(&s, 14, 11, 0, 0));
  // The box test ignores transparency, so the transparent column still hits.
  EXPECT_TRUE(Sprite_HitTestBox(&s, 10, 11, 0, 0));
  s.flags = RZ_ZOOMED;
  // With RZ_ZOOMED, the transparent column also counts as a hit.
  EXPECT_TRUE(Sprite_HitTestPixel(&s, 10, 11, 0, 0));
  // ALPHA_PIXEL without an alpha map reads the key colour alone.
  s.flags = ALPHA_PIXEL;
  EXPECT_TRUE(Sprite_HitTestPixel(&s, 11, 11, 0, 0));
}

TEST_F(SpriteFixture, RunLengthHitTestsUseTheFrameRows) {
  // 2 x 4 run-length image in two frames of 2 rows: frame 1's rows are transparent
  // at column 0.
  Bytes rl = "RL";
  Put16(rl, 0);
  Put16(rl, 2);
  Put16(rl, 4);
  Put16(rl, 2);
  Put16(rl, 0);
  Put16(rl, 0);
  Put16(rl, 0xFFFF);
  rl += std::string("\x02\x02\x02\x02", 4);
  rl += std::string("\x01\x01\x01\x01\x00\x01\x00\x01", 8);
  mfs.Add(u"rl.rl", rl);
  // Splits the 4-row image into frames of 2 rows, so frame 1 reads image rows 2..3.
  mfs.Add(u"rl.spr", "bmp = \"rl.rl\"\nStripes = 2\n");
  Sprite s;
  ASSERT_EQ(Sprite_Load(&s, u"rl.spr", true), 1);
  // Frame 0 hits at column 0; after SetFrame(1), column 0 reads transparent from frame 1's rows,
  // while column 1 still hits.
  EXPECT_TRUE(Sprite_HitTestPixel(&s, 0, 1, 0, 0));
  Sprite_SetFrame(&s, 1);
  EXPECT_FALSE(Sprite_HitTestPixel(&s, 0, 1, 0, 0));
  EXPECT_TRUE(Sprite_HitTestPixel(&s, 1, 1, 0, 0));
}

TEST_F(SpriteFixture, SettingTheImageTheSpriteAlreadyShows) {
  // Returns the cache reference count of image, or -1 when the cache has no entry for it.
  auto refs = [](const Image* image) {
    const CacheEntry* e = ImageCache_EntryOf(g_imageCache, image);
    return e ? e->refCount : -1;
  };
  // A canvas whose definition holds the only reference to its picture, and a loaded
  // picture that another sprite shares.
  Sprite canvas, loaded, other;
  // A 4 x 3 picture held only by the canvas's definition; pixel 5 is written so a rebuilt picture
  // would show up in the final check.
  Sprite_CreateBlank(&canvas, 4, 3);
  Sprite_Image(&canvas)->pixels[5] = 0x1234;
  // Loading the same file twice shares one cached image, which therefore holds two references.
  ASSERT_EQ(Sprite_LoadBitmap(&loaded, u"strip.bmp", true), 1);
  ASSERT_EQ(Sprite_LoadBitmap(&other, u"strip.bmp", true), 1);
  struct Case {
    Sprite* sprite;
    int32_t w, h, refs;
  } cases[] = {{&canvas, 4, 3, 1}, {&loaded, 8, 32, 2}};
  for (const Case& c : cases) {
    Image* image = Sprite_Image(c.sprite);
    ASSERT_EQ(refs(image), c.refs);
    // Setting the image the sprite already shows keeps its reference count and pixels, and gives
    // the sprite a definition with one reference whose stripes equal the image height.
    Sprite_SetImage(c.sprite, image);
    ASSERT_EQ(Sprite_Image(c.sprite), image);
    EXPECT_EQ(refs(image), c.refs) << c.w;
    EXPECT_EQ(c.sprite->frameWidth, c.w);
    EXPECT_EQ(c.sprite->frameHeight, c.h);
    EXPECT_EQ(c.sprite->def->stripes, c.h);
    const CacheEntry* e = SpriteDefCache_EntryOf(g_spriteDefCache, c.sprite->def);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->refCount, 1);
  }
  EXPECT_EQ(Sprite_Image(&canvas)->pixels[5], 0x1234);
  EXPECT_EQ(Sprite_Image(&other), Sprite_Image(&loaded));
  // The replaced definitions are gone: one for each sprite is left.
  EXPECT_EQ(g_spriteDefCache->objects.count, 3);
}

struct LayerFixture : SpriteFixture {
  DirtyGrid screenGrid;
  Scene* scene = nullptr;
  SpriteLayer* layer = nullptr;
  void SetUp() override {
    SpriteFixture::SetUp();
    DirtyGrid_Reset(&screenGrid, Rect{0, 0, 320, 240});
    scene = Scene_CreateForScreen(nullptr, &screenGrid, 320, 240);
    layer = new SpriteLayer();
    Scene_AddLayer(scene, layer, 0);
    // Drops the marks made while the layer was added, so each test starts clean.
    Settle();
  }
  void TearDown() override {
    delete scene;
    SpriteFixture::TearDown();
  }
  // One render's worth of collection, then clean grids.
  void Settle() {
    // Moves the sprites' pending new rectangles into the scene grid; clearing afterwards leaves
    // the grids clean.
    layer->CollectDirty();
    Scene_ClearDirty(scene);
  }
  int DirtyCells() {
    int n = 0;
    // Each set bit is one dirty cell.
    for (uint32_t r : scene->grid.rows) n += __builtin_popcount(r);
    return n;
  }
};

TEST_F(LayerFixture, MovesMarkTheOldRectangleOnceAndTheNewAtTheNextRender) {
  Sprite* s = SpriteLayer_AddSprite(layer, u"strip.spr", 100, 100, 0, 0, 0, 0);
  Settle();
  EXPECT_EQ(DirtyCells(), 0);
  // A move marks the old rectangle at once; a second move before the next collection adds nothing.
  Sprite_SetPos(s, 200, 100, 0);
  const int afterFirst = DirtyCells();
  EXPECT_GT(afterFirst, 0);
  Sprite_SetPos(s, 250, 150, 0);
  EXPECT_EQ(DirtyCells(), afterFirst);  // the rectangle before the first change only
  // Row 18 (150 / 8) holds the new position's cells and is still clean here; only CollectDirty
  // marks x 250, which is column 25.
  EXPECT_EQ(scene->grid.rows[150 / 8], 0u);
  layer->CollectDirty();  // the new rectangle
  EXPECT_NE(scene->grid.rows[150 / 8] & (1u << 25), 0u);
}

TEST_F(LayerFixture, KeepPositionsWithANewZOnlyResorts) {
  Sprite* a = SpriteLayer_AddSprite(layer, u"strip.spr", 10, 10, 5, 0, 0, 0);
  Sprite* b = SpriteLayer_AddSprite(layer, u"strip.spr", 50, 50, 6, 0, 0, 0);
  Settle();
  // kKeepPos keeps x and y; only z changes from 5 to 7, which marks the sprite and re-sorts the
  // list so b (z 6) comes first.
  Sprite_SetPos(a, kKeepPos, kKeepPos, 7);
  EXPECT_EQ(a->x, 10);
  EXPECT_EQ(a->y, 10);
  EXPECT_EQ(a->z, 7);
  EXPECT_EQ(a->dirty, 1);
  ASSERT_EQ(layer->sprites.count(), 2);
  EXPECT_EQ(layer->sprites[0], b);
  EXPECT_EQ(layer->sprites[1], a);
  // Centring uses the layer's size.
  Sprite_SetPosAligned(b, 0x22, 0, 0);
  // The layer is 320 x 240 and the frame 8 x 8, so centring gives (156, 116).
  EXPECT_EQ(b->x, (320 - 8) / 2);
  EXPECT_EQ(b->y, (240 - 8) / 2);
  // A sprite deleted directly leaves its layer.
  delete a;
  EXPECT_EQ(layer->sprites.count(), 1);
}

}  // namespace

// Sprite layers: ordering, marking, blitter choice, fading, rendering into images,
// and sprite-group hit tests.
#include <gtest/gtest.h>

#include <vector>

#include "blit_test_util.h"
#include "gfx/scene.h"
#include "gfx/spritelayer.h"

namespace {

class SpriteLayerTest : public CachesFixture {
 protected:
  Sprite* Solid(int w, int h, uint16_t colour) {
    return MakeSprite(MakeImage(w, h, std::vector<uint16_t>(static_cast<size_t>(w) * h, colour)));
  }
  // Draws the layer (320 x 240 at the origin) into a fresh buffer.
  std::vector<uint16_t> Draw(SpriteLayer& layer, uint16_t fill = 0) {
    std::vector<uint16_t> buf(320 * 240, fill);
    BlitTarget t = TargetOver(buf, 320, 240);
    layer.Draw(&t);
    return buf;
  }
};

TEST_F(SpriteLayerTest, EqualZKeepsInsertionOrder) {
  SpriteLayer layer;
  Sprite* a = Solid(1, 1, 1);
  Sprite* b = Solid(1, 1, 2);
  Sprite* c = Solid(1, 1, 3);
  SpriteLayer_Attach(&layer, a, 0, 0, 5, 0, 0, 0);
  SpriteLayer_Attach(&layer, b, 0, 0, 5, 0, 0, 0);
  SpriteLayer_Attach(&layer, c, 0, 0, 3, 0, 0, 0);
  ASSERT_EQ(layer.sprites.count(), 3);
  EXPECT_EQ(layer.sprites[0], c);
  EXPECT_EQ(layer.sprites[1], a);
  EXPECT_EQ(layer.sprites[2], b);
  layer.SetSize(320, 240);
  EXPECT_EQ(Draw(layer)[0], 2);  // the later of the two z 5 sprites is on top
  // A z change re-sorts the sprite.
  Sprite_SetPos(c, 0, 0, 9);
  EXPECT_EQ(layer.sprites[2], c);
}

TEST_F(SpriteLayerTest, LayerAlphaZeroSkipsAndThirtyTwoIsOpaque) {
  SpriteLayer layer;
  layer.SetSize(320, 240);
  Sprite* s = Solid(2, 2, 0xFFFF);
  SpriteLayer_Attach(&layer, s, 0, 0, 0, 0, ALPHA_LAYER, 0);
  s->alpha = 0;
  EXPECT_EQ(Draw(layer, 0x1234)[0], 0x1234);
  s->alpha = 32;
  EXPECT_EQ(Draw(layer, 0x1234)[0], 0xFFFF);
  // Whether the blitter ran shows in the flags too: drawing drops ALPHA_PIXEL for good
  // from a sprite whose picture has no alpha map. A skipped sprite keeps it.
  for (int32_t alpha : {0, 1, 32}) {
    s->flags = ALPHA_LAYER | ALPHA_PIXEL;
    s->alpha = static_cast<uint8_t>(alpha);
    const uint16_t drawn = Draw(layer, 0x1234)[0];
    EXPECT_EQ((s->flags & ALPHA_PIXEL) != 0, alpha == 0) << alpha;
    if (alpha == 0) EXPECT_EQ(drawn, 0x1234);
    else if (alpha == 32) EXPECT_EQ(drawn, 0xFFFF);
    else EXPECT_NE(drawn, 0x1234);
  }
}

TEST_F(SpriteLayerTest, RotozoomAtOneToOneIsCentredPlain) {
  SpriteLayer layer;
  layer.SetSize(320, 240);
  std::vector<uint16_t> px(4 * 4);
  for (int i = 0; i < 16; ++i) px[i] = static_cast<uint16_t>(i + 1);
  Sprite* s = MakeSprite(MakeImage(4, 4, px));
  SpriteLayer_Attach(&layer, s, 10, 10, 0, 0, RZ_ROTOZOOMED | GRAB_BOTTOM, 0);
  auto buf = Draw(layer);
  EXPECT_EQ(buf[8 * 320 + 8], 1);    // top-left of the frame at (10 - 2, 10 - 2)
  EXPECT_EQ(buf[11 * 320 + 11], 16);
  EXPECT_EQ(s->flags, RZ_ROTOZOOMED | GRAB_BOTTOM);
}

TEST_F(SpriteLayerTest, HighQualityZoomChoice) {
  SpriteLayer layer;
  layer.SetSize(320, 240);
  Sprite* s = MakeSprite(MakeImage(2, 2, {0xFFFF, 0, 0, 0}));
  SpriteLayer_Attach(&layer, s, 0, 0, 0, 0, RZ_HQZOOMED, 0);
  auto buf = Draw(layer, 0x1111);
  EXPECT_EQ(buf[0], 0xFFFF);  // zoom 1024: plain
  EXPECT_EQ(buf[1], 0);
  s->zoom = 512;
  buf = Draw(layer, 0x1111);
  EXPECT_EQ(buf[0], 0x39E8);  // the 2 x 2 mean
  EXPECT_EQ(buf[1], 0x1111);
  // Rendering into an image leaves high-quality zoomed sprites out.
  Sprite* canvas = new Sprite();
  Sprite_CreateBlank(canvas, 4, 4);
  SpriteLayer_RenderSpriteTo(&layer, canvas, s);
  EXPECT_EQ(Sprite_Image(canvas)->pixels[0], 0);
  s->flags = RZ_ZOOMED;
  s->zoom = 2048;
  SpriteLayer_RenderSpriteTo(&layer, canvas, s);
  EXPECT_EQ(Sprite_Image(canvas)->pixels[1], 0xFFFF);
  EXPECT_EQ(Sprite_Image(canvas)->pixels[2], 0);
  delete canvas;
}

TEST_F(SpriteLayerTest, RenderToStaysInsideTheImage) {
  SpriteLayer layer;
  Sprite* s = Solid(50, 50, 0x0F0F);
  SpriteLayer_Attach(&layer, s, -5, -5, 0, 0, 0, 0);
  Sprite* canvas = new Sprite();
  Sprite_CreateBlank(canvas, 8, 6);
  SpriteLayer_RenderTo(&layer, canvas, -100, -100, 1000, 1000);  // far larger than the canvas
  const Image* img = Sprite_Image(canvas);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(img->pixels[i], 0x0F0F);
  // A window inside the canvas.
  std::fill(img->pixels, img->pixels + 48, 0);
  SpriteLayer_RenderTo(&layer, canvas, 2, 1, 3, 2);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(img->pixels[y * 8 + x], (x >= 2 && x < 5 && y >= 1 && y < 3) ? 0x0F0F : 0);
  delete canvas;
}

TEST_F(SpriteLayerTest, FadeReportsChangeUntilAllAtZero) {
  SpriteLayer layer;
  Sprite* a = Solid(1, 1, 1);
  Sprite* b = Solid(1, 1, 1);
  SpriteLayer_Attach(&layer, a, 0, 0, 0, 0, ALPHA_AUTO, 0);
  SpriteLayer_Attach(&layer, b, 0, 0, 0, 0, 0, 0);
  layer.alpha = 2;
  a->alpha = 6;
  EXPECT_EQ(SpriteLayer_Fade(&layer, -4), 1);
  EXPECT_EQ(layer.alpha, 0);
  EXPECT_EQ(a->alpha, 2);
  EXPECT_EQ(SpriteLayer_Fade(&layer, -4), 1);
  EXPECT_EQ(SpriteLayer_Fade(&layer, -4), 0);
  EXPECT_EQ(b->alpha, 32);  // not ALPHA_AUTO
  EXPECT_EQ(SpriteLayer_SetAlpha(&layer, 0x120), 0x20);
  EXPECT_EQ(a->alpha, 0x20);
}

TEST_F(SpriteLayerTest, ClearMarksEachSpriteBelowTwentyElseTheLayer) {
  for (int n : {19, 20}) {
    Scene scene;
    Scene_SetSize(&scene, 320, 240);
    SpriteLayer* layer = new SpriteLayer();
    Scene_AddLayer(&scene, layer, 0);
    for (int i = 0; i < n; ++i) SpriteLayer_Attach(layer, Solid(4, 4, 1), 0, 0, 0, 0, 0, 0);
    layer->CollectDirty();
    Scene_ClearDirty(&scene);
    SpriteLayer_Clear(layer);
    EXPECT_EQ(layer->sprites.count(), 0);
    const int64_t area = DirtyGrid_DirtyArea(&scene.grid);
    if (n == 19) EXPECT_LT(area, 320 * 240 / 4) << n;
    else EXPECT_GE(area, 320 * 240) << n;
  }
}

TEST_F(SpriteLayerTest, DirtySpritesAreMarkedAtCollection) {
  Scene scene;
  Scene_SetSize(&scene, 320, 240);
  SpriteLayer* layer = new SpriteLayer();
  Scene_AddLayer(&scene, layer, 0);
  layer->CollectDirty();  // the whole layer was marked: clears it
  Scene_ClearDirty(&scene);
  Sprite* proto = Solid(4, 4, 1);
  Sprite* s = SpriteLayer_AddCopy(layer, proto, 100, 100, 0, 0, 0, 0);
  delete proto;
  EXPECT_TRUE(DirtyGrid_IsClean(&scene.grid));
  layer->CollectDirty();
  EXPECT_FALSE(DirtyGrid_IsClean(&scene.grid));
  EXPECT_EQ(s->dirty, 0);
}

TEST_F(SpriteLayerTest, RemoveGroupDeletesOnlyItsOwnSprites) {
  SpriteLayer layer, other;
  Sprite* a = Solid(1, 1, 1);
  Sprite* b = Solid(1, 1, 1);
  Sprite* loose = Solid(1, 1, 1);
  SpriteLayer_Attach(&layer, a, 0, 0, 0, 0, 0, 0);
  SpriteLayer_Attach(&other, b, 0, 0, 0, 0, 0, 0);
  SpriteGroup* g = new SpriteGroup();
  SpriteGroup_Add(g, a, 0, 0, 0, 1024);
  SpriteGroup_Add(g, b, 0, 0, 1, 1024);
  SpriteGroup_Add(g, loose, 0, 0, 2, 1024);
  SpriteLayer_RemoveGroup(&layer, g);
  EXPECT_EQ(layer.sprites.count(), 0);
  EXPECT_EQ(other.sprites.count(), 1);  // b still belongs to the other layer
  delete loose;
}

TEST_F(SpriteLayerTest, GroupHitTests) {
  SpriteLayer layer;
  layer.x = 10;
  layer.y = 5;
  Sprite* diamond = Solid(32, 16, 1);
  Sprite* box = Solid(8, 8, 1);
  Sprite* none = Solid(8, 8, 1);
  Sprite* self = Solid(1, 1, 1);
  SpriteLayer_Attach(&layer, diamond, 100, 100, 0, 0, SPRITE_HITDIAMOND, 0);
  SpriteLayer_Attach(&layer, box, 200, 100, 0, 0, SPRITE_OBSTACLE, 0);
  SpriteLayer_Attach(&layer, none, 300, 100, 0, 0, 0, 0);
  SpriteLayer_Attach(&layer, self, 0, 0, 0, 0, SPRITE_OBSTACLE, 0);
  SpriteGroup g;
  SpriteGroup_Add(&g, diamond, 0, 0, 0, 1024);
  SpriteGroup_Add(&g, box, 0, 0, 1, 1024);
  SpriteGroup_Add(&g, none, 0, 0, 2, 1024);
  SpriteGroup_Add(&g, self, 0, 0, 3, 1024);
  // The diamond test takes the caller's coordinates.
  EXPECT_EQ(SpriteGroup_HitTest(&g, 116, 108, self), diamond);
  EXPECT_EQ(SpriteGroup_HitTest(&g, 100, 108, self), nullptr);  // |dx| + |dy| = 16, not below 16
  // Box tests take the point in the layer's content coordinates.
  EXPECT_EQ(SpriteGroup_HitTest(&g, 212, 107, self), box);
  EXPECT_EQ(SpriteGroup_HitTestBox(&g, 212, 107, self), box);
  EXPECT_EQ(SpriteGroup_HitTestBox(&g, 202, 102, self), nullptr);
  EXPECT_EQ(SpriteGroup_HitTest(&g, 312, 107, self), nullptr);  // no hit bits
  EXPECT_EQ(SpriteGroup_HitTestBox(&g, 10, 5, self), nullptr);   // the excepted sprite
  EXPECT_EQ(SpriteGroup_HitTestBox(&g, 10, 5, nullptr), nullptr); // no layer: no offset
  EXPECT_EQ(SpriteGroup_HitTestBox(&g, 0, 0, nullptr), self);
}

}  // namespace

namespace {

// A red 32-bit bitmap whose every pixel has alpha `alpha`.
std::string Bmp32(int w, int h, uint8_t alpha) {
  return BmpFile(w, h, 32, [alpha](int, int) { return static_cast<uint32_t>(alpha) << 24 | 0xFF0000u; });
}

TEST_F(SpriteLayerTest, AddedSpritesTakeFlagsFramesAndAlphaMaps) {
  mfs.Add(u"pics/glass.bmp", Bmp32(2, 4, 128));
  mfs.Add(u"pics/strip.spr", "bmp = \"glass.bmp\"\nStripes = 2\nDefFlags = TRANS_COLOR\n");
  SpriteLayer layer;
  Sprite* b = SpriteLayer_AddBitmap(&layer, u"pics/glass.bmp", 3, 4, 7);
  EXPECT_EQ(b->flags & ALPHA_PIXEL, ALPHA_PIXEL);
  EXPECT_EQ(b->def->defFlags & ALPHA_PIXEL, ALPHA_PIXEL);
  EXPECT_EQ(b->x, 3);
  EXPECT_EQ(b->z, 7);
  EXPECT_EQ(b->layer, &layer);
  EXPECT_EQ(b->dirty, 1);
  Sprite* s = SpriteLayer_AddSprite(&layer, u"pics/strip.spr", 0, 0, 1, 1, ALPHA_LAYER, TRANS_COLOR);
  EXPECT_EQ(s->flags, ALPHA_LAYER);
  EXPECT_EQ(s->frame, 1);
  EXPECT_EQ(layer.sprites[0], s);
  // A frame of 0 keeps the frame as loaded.
  Sprite* c = SpriteLayer_AddCopy(&layer, s, 0, 0, 2, 0, 0, 0);
  EXPECT_EQ(c->frame, s->frame);
  // Removing or detaching a sprite of another layer does nothing.
  SpriteLayer other;
  EXPECT_EQ(SpriteLayer_Remove(&other, c), 0);
  EXPECT_EQ(SpriteLayer_Detach(&other, c), 0);
  EXPECT_EQ(SpriteLayer_Detach(&layer, c), 1);
  EXPECT_EQ(c->layer, nullptr);
  delete c;
  EXPECT_EQ(layer.sprites.count(), 2);
}

}  // namespace

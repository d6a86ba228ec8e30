// A scene's sprite layers drawn once over all the dirty rectangles give the pixels and
// the sprite flags of the layer's Draw run rectangle by rectangle, for every blitter,
// anchor, scroll and layer position, frame after frame of moving sprites.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "blit_test_util.h"
#include "gfx/blit.h"
#include "gfx/layer.h"
#include "gfx/scene.h"
#include "gfx/spritelayer.h"
#include "gfx/spritelayer_draw.h"

namespace {

// The screen size is shared by the scene, the targets and the clamp in RenderRectByRect.
constexpr int kW = 160, kH = 120;

// A run-length file of one colour run per row (the rest transparent).
std::string RleBytes(int w, int h, bool alpha) {
  // Three palette entries, with optional alpha values 0, 20 and 32 for them in order.
  std::string b = "RL";
  Put16(b, alpha ? 1 : 0);
  Put16(b, static_cast<uint32_t>(w));
  Put16(b, static_cast<uint32_t>(h));
  Put16(b, 3);
  Put16(b, 0);
  for (uint16_t p : {0x0000, 0x07E0, 0xF81F}) Put16(b, p);  // a palette colour equal to the key
  if (alpha)
    for (uint8_t a : {0, 20, 32}) b.push_back(static_cast<char>(a));
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string r;
    // Each row starts with y % 3 transparent pixels (a 255 code), then a run of index 1 or 2 that
    // stops one pixel short of the width. For example, w 9 and y 2 give gap 2 and run 6, covering
    // x 2..7 and leaving x 8 empty.
    const int gap = y % 3, run = std::max(1, w - gap - 1);
    if (gap) r += '\xff', r += static_cast<char>(gap);
    r += '\xfe', r += static_cast<char>(1 + y % 2), r += static_cast<char>(run);
    rows.push_back(r);
  }
  // Each row's codes take at most five bytes, so the one-byte length form always applies.
  for (const auto& r : rows) b.push_back(static_cast<char>(r.size()));
  for (const auto& r : rows) b += r;
  return b;
}

struct World {
  // The scene is created at kW by kH. The destructor deletes only the scene; the layers and
  // sprites are kept as plain pointers so the test can reach them.
  Scene* scene = Scene_CreateForScreen(nullptr, nullptr, kW, kH);
  std::vector<SpriteLayer*> layers;
  std::vector<Sprite*> sprites;
  ~World() { delete scene; }
};

// The same scene for the same seed.
void Build(World* w, uint32_t seed) {
  // All randomness comes from this one generator, so two Build calls with the same seed produce
  // identical scenes.
  std::mt19937 rng(seed);
  auto* fill = new FillLayer();
  Scene_AddLayer(w->scene, fill, 0);
  FillLayer_SetColour(fill, 0x2104);
  std::vector<Image*> images;
  for (int i = 0; i < 6; ++i) {
    // Six plain images of 3..32 by 2..21 pixels, about a quarter of their pixels 0xF81F; the
    // odd-numbered ones get an alpha map.
    const int iw = 3 + static_cast<int>(rng() % 30), ih = 2 + static_cast<int>(rng() % 20);
    std::vector<uint16_t> px(static_cast<size_t>(iw) * ih);
    std::vector<uint8_t> am(px.size());
    for (auto& p : px) p = rng() % 4 == 0 ? 0xF81F : static_cast<uint16_t>(rng());
    for (auto& a : am) a = static_cast<uint8_t>(rng() % 33);
    images.push_back(MakeImage(iw, ih, px, i % 2 ? am : std::vector<uint8_t>{}));
  }
  for (bool alpha : {false, true}) {
    // Two run-length images: 9 by 6 without an alpha table and 16 by 9 with one.
    const std::string f = RleBytes(9 + alpha * 7, 6 + alpha * 3, alpha);
    images.push_back(LoadImageFromMemory(reinterpret_cast<const uint8_t*>(f.data()), f.size(), 0));
  }
  for (Image* img : images) ImageCache_Adopt(g_imageCache, img);  // held here until the sprites have them
  const uint32_t kinds[] = {TRANS_COLOR, 0, ALPHA_LAYER | TRANS_COLOR, ALPHA_PIXEL | TRANS_COLOR, ALPHA_PIXEL,
                            BLT_DYNAMIC | TRANS_COLOR, BLT_LIGHTEN | TRANS_COLOR, BLT_DARKEN | ALPHA_LAYER,
                            TRANS_COLOR | RZ_ZOOMED, ALPHA_PIXEL | RZ_ZOOMED, TRANS_COLOR | RZ_HQZOOMED,
                            TRANS_COLOR | RZ_ROTOZOOMED, ALPHA_LAYER | RZ_ROTOZOOMED, 0x400 | TRANS_COLOR,
                            TRANS_COLOR | INVISIBLE, ALPHA_SEMI | TRANS_COLOR};
  const uint32_t grabs[] = {0, GRAB_BOTTOM, GRAB_RIGHT, GRAB_HCENTER, GRAB_VCENTER, GRAB_CENTER};
  for (int l = 0; l < 2; ++l) {
    auto* layer = new SpriteLayer();
    if (l == 0) Scene_AddLayer(w->scene, layer, 10);
    else Scene_AddLayerAt(w->scene, layer, 7, 5, kW - 20, kH - 15, 20);  // placed, so the clip offsets differ
    // Each layer gets 45 sprites at coordinates from -20 to kW+19 and from -20 to kH+19, so some
    // lie partly or wholly off screen.
    for (int i = 0; i < 45; ++i) {
      Sprite* s = new Sprite();
      Sprite_SetImage(s, images[rng() % images.size()]);
      const uint32_t flags = kinds[rng() % std::size(kinds)] | grabs[rng() % std::size(grabs)];
      const int zooms[] = {1024, 512, 2048, 1536, 700};
      SpriteLayer_Attach(layer, s, static_cast<int>(rng() % (kW + 40)) - 20, static_cast<int>(rng() % (kH + 40)) - 20,
                         static_cast<int>(rng() % 50), 0, 0, 0);
      // Flags are set after attaching: one kind from the list combined with one grab.
      s->flags = flags;
      // About a fifth of the sprites get alpha 0; the rest get 0..32.
      s->alpha = static_cast<uint8_t>(rng() % 5 == 0 ? 0 : rng() % 33);
      s->zoom = zooms[rng() % 5];
      s->rotation = rng() % 3 == 0 ? 0 : static_cast<int32_t>(rng() % 360) * 65536;
      w->sprites.push_back(s);
    }
    w->layers.push_back(layer);
  }
  // The release comes only after every sprite has been given its image.
  for (Image* img : images) ImageCache_Release(g_imageCache, img);
  Scene_SetScroll(w->scene, 3, -2);
}

// The render as the layers' Draw does it, one dirty rectangle at a time.
void RenderRectByRect(Scene* scene, BlitTarget* t) {
  // Dirty areas are collected from every visible layer first, so the grid holds all of them before
  // the rectangles are extracted.
  for (int32_t i = 0; i < scene->layers.count(); ++i)
    if (scene->layers[i]->IsVisible()) scene->layers[i]->CollectDirty();
  RectList rects;
  DirtyGrid_ExtractRects(&scene->grid, &rects, Rect{0, 0, scene->w, scene->h});
  for (int32_t i = 0; i < scene->layers.count(); ++i) {
    Layer* layer = scene->layers[i];
    if (!layer->IsVisible()) continue;
    // Layers form the outer loop and rectangles the inner one: each layer draws all its rectangles
    // before the next layer starts.
    for (const Rect& r : rects) {
      // Each rectangle is cut to the layer's bounds and to the screen; an empty result skips Draw.
      Rect c{std::max({layer->x, r.left, 0}), std::max({layer->y, r.top, 0}),
             std::min({layer->x + layer->w, r.right, kW}), std::min({layer->y + layer->h, r.bottom, kH})};
      if (c.right <= c.left || c.bottom <= c.top) continue;
      t->clip = c;
      layer->Draw(t);
    }
  }
  RectList_Free(&rects);
}

class SceneRects : public CachesFixture {};

TEST_F(SceneRects, OnePassPerLayerEqualsRectangleByRectangle) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    // Two identical worlds: a is rendered by Scene_Render, b rectangle by rectangle.
    World a, b;
    Build(&a, seed);
    Build(&b, seed);
    std::vector<uint16_t> pa(kW * kH, 0x1111), pb = pa;
    BlitTarget ta = TargetOver(pa, kW, kH), tb = TargetOver(pb, kW, kH);
    // A separate generator drives the moves, so applying each draw to both worlds keeps them in
    // step.
    std::mt19937 rng(seed * 77);
    for (int frame = 0; frame < 12; ++frame) {
      // Moves and marks, the same in both.
      const int moves = frame == 0 ? 0 : 1 + static_cast<int>(rng() % 40);
      for (int m = 0; m < moves; ++m) {
        const size_t i = rng() % a.sprites.size();
        // dx is -3..3 and dy is -2..2, and the same index and deltas are applied to both worlds.
        const int dx = static_cast<int>(rng() % 7) - 3, dy = static_cast<int>(rng() % 5) - 2;
        Sprite_SetPos(a.sprites[i], a.sprites[i]->x + dx, a.sprites[i]->y + dy, a.sprites[i]->z);
        Sprite_SetPos(b.sprites[i], b.sprites[i]->x + dx, b.sprites[i]->y + dy, b.sprites[i]->z);
      }
      // Frame 0 and about a quarter of later frames invalidate everything; otherwise only the
      // moved sprites and the mark are dirty.
      if (frame == 0 || rng() % 4 == 0) {
        Scene_InvalidateAll(a.scene);
        Scene_InvalidateAll(b.scene);
      }
      // The mark is up to 60 by 40, with its corner on screen; it may run past the edge.
      const Rect extra{static_cast<int>(rng() % kW), static_cast<int>(rng() % kH), 0, 0};
      const Rect mark{extra.left, extra.top, extra.left + 1 + static_cast<int>(rng() % 60),
                      extra.top + 1 + static_cast<int>(rng() % 40)};
      Scene_AddDirty(a.scene, mark);
      Scene_AddDirty(b.scene, mark);
      Scene_Render(a.scene, &ta, kW, kH);
      RenderRectByRect(b.scene, &tb);
      // Dirty state is cleared after each frame, so the next frame's dirty set comes only from
      // that frame's changes.
      Scene_ClearDirty(a.scene);
      Scene_ClearDirty(b.scene);
      ASSERT_EQ(pa, pb) << "seed " << seed << " frame " << frame;
      // The flag changes made by the blitters must also match, sprite by sprite.
      for (size_t i = 0; i < a.sprites.size(); ++i)
        ASSERT_EQ(a.sprites[i]->flags, b.sprites[i]->flags) << "seed " << seed << " frame " << frame << " sprite " << i;
    }
    // Fails the seed if nothing was drawn over the whole run.
    EXPECT_NE(pa, std::vector<uint16_t>(kW * kH, 0x1111));
  }
}

// Rectangles out of row order (a caller other than the scene) are still all drawn.
TEST_F(SceneRects, RectanglesInAnyOrder) {
  World a, b;
  Build(&a, 9);
  Build(&b, 9);
  std::vector<uint16_t> pa(kW * kH, 0x2222), pb = pa;
  BlitTarget ta = TargetOver(pa, kW, kH), tb = TargetOver(pb, kW, kH);
  // Four rectangles that do not overlap, listed out of row order.
  const Rect rects[] = {{60, 50, 100, 90}, {0, 0, 40, 30}, {100, 0, 160, 20}, {10, 90, 70, 120}};
  for (size_t l = 0; l < a.layers.size(); ++l) {
    // a draws each layer over all four rectangles in one call; b draws the same layer once per
    // rectangle before moving to the next layer.
    SpriteLayer_DrawRects(a.layers[l], &ta, rects, 4);
    for (const Rect& r : rects) {
      tb.clip = r;
      b.layers[l]->Draw(&tb);
    }
  }
  EXPECT_EQ(pa, pb);
  EXPECT_NE(pa, std::vector<uint16_t>(kW * kH, 0x2222));
}

// What a blitter reaches: a clip that misses it leaves the target and, but for the
// lasting flag changes, the sprite alone; the flag changes are those a call makes.
TEST_F(SceneRects, ReachBoundsEveryBlitterAndSettleMatchesACall) {
  std::mt19937 rng(4);
  const BlitKind kinds[] = {BlitKind::Plain, BlitKind::Zoomed, BlitKind::ZoomedHQ, BlitKind::RotoZoomed};
  for (int it = 0; it < 400; ++it) {
    const int iw = 1 + static_cast<int>(rng() % 20), ih = 1 + static_cast<int>(rng() % 12);
    std::vector<uint16_t> px(static_cast<size_t>(iw) * ih);
    for (auto& p : px) p = static_cast<uint16_t>(rng() | 1);  // no key colour: every pixel draws
    std::vector<uint8_t> am(px.size(), 32);
    Image* img;
    // About a quarter of the images are run-length, and about half of those have an alpha table.
    if (rng() % 4 == 0) {
      const std::string f = RleBytes(iw, ih, rng() % 2);
      img = LoadImageFromMemory(reinterpret_cast<const uint8_t*>(f.data()), f.size(), 0);
    } else {
      img = MakeImage(iw, ih, px, rng() % 2 ? am : std::vector<uint8_t>{});
    }
    Sprite* s = MakeSprite(img);
    const BlitKind kind = kinds[rng() % 4];
    const uint32_t grabs[] = {0, GRAB_BOTTOM, GRAB_RIGHT, GRAB_CENTER};
    s->flags = (rng() % 2 ? ALPHA_PIXEL : 0) | grabs[rng() % 4];
    // Zoom ranges over -200..3799, so zero and negative values occur.
    s->zoom = static_cast<int32_t>(rng() % 4000) - 200;
    s->rotation = static_cast<int32_t>(rng() % 360) * 65536;
    s->x = static_cast<int>(rng() % 40) - 10;
    s->y = static_cast<int>(rng() % 40) - 10;
    const int offX = static_cast<int>(rng() % 9) - 4, offY = static_cast<int>(rng() % 9) - 4;
    // The reach is computed before the call, from the kind, the sprite and the clip offsets.
    const Rect reach = Blit_Reach(kind, s, offX, offY);
    // The pre-call flags are saved so the settle check can start from the same state.
    const uint32_t before = s->flags;
    // A whole-target clip: every drawn pixel lies inside the reach.
    constexpr int T = 200, O = 80;  // target coordinates -80 .. 120
    std::vector<uint16_t> buf(T * T, 0);
    BlitTarget t = BlitTarget_ForBuffer(buf.data(), T, T);
    // Pixels are 16 bits, so cell (80, 80) lies at byte offset (80*200+80)*2.
    t.pixels += (O * T + O) * 2;  // target (0, 0) is the buffer's (80, 80)
    // The clip covers the whole buffer, -80..119 in target coordinates, with the random offsets
    // applied.
    BlitClip all{offX, offY, -O, -O, T - O, T - O};
    auto blit = [&](const BlitClip* c) {
      switch (kind) {
        case BlitKind::Plain: BlitPlain(nullptr, &t, s, c); break;
        case BlitKind::Zoomed: BlitZoomed(nullptr, &t, s, c); break;
        case BlitKind::ZoomedHQ: BlitZoomedHQ(nullptr, &t, s, c); break;
        case BlitKind::RotoZoomed: BlitRotoZoomed(nullptr, &t, s, c); break;
      }
    };
    blit(&all);
    const uint32_t afterCall = s->flags;
    for (int y = 0; y < T; ++y)
      for (int x = 0; x < T; ++x)
        if (buf[static_cast<size_t>(y) * T + x] != 0) {
          ASSERT_TRUE(x - O >= reach.left && x - O < reach.right && y - O >= reach.top && y - O < reach.bottom)
              << "iteration " << it << " kind " << static_cast<int>(kind) << " pixel " << x - O << "," << y - O;
        }
    // Restoring the pre-call flags and then settling must give the same flags the blit call left.
    s->flags = before;
    Blit_SettleFlags(kind, s);
    EXPECT_EQ(s->flags, afterCall) << "iteration " << it;
    delete s;
  }
}

}  // namespace

// Tile sprites: which bitmap and frame a picture index names for each kind, one template
// per bitmap, and copies that outlive the template cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/services.h"
#include "tiles_fixture.h"

namespace {

using TileSprites = TilesFixture;

struct PictureCase {
  int32_t kind, index;
  const char16_t* file;
  int32_t frame, frameHeight;
  bool keyed;  // TRANS_COLOR
};

TEST_F(TileSprites, PictureIndexNamesBitmapAndFrame) {
  const PictureCase cases[] = {
      {TILE_BACKGROUND, 0, u"tiles/background_0.bmp", 0, 32, true},
      {TILE_BACKGROUND, 5, u"tiles/background_1.bmp", 2, 32, true},
      {TILE_TILE, 6, u"tiles/tiles_1.bmp", 2, 32, true},
      {TILE_DECOR, 3, u"tiles/tiledecors_1.bmp", 1, 32, true},
      {TILE_SHADE, 2, u"tiles/shade_2.bmp", 0, 32, false},
      {TILE_TREES, 7, u"tiles/trees_1.bmp", 3, 32, true},
      {TILE_WALLS, 4, u"tiles/walls_1.bmp", 0, 32, true},
      {TILE_WALLS16, 17, u"tiles/walls16_1.bmp", 2, 16, false},
      {TILE_OBJECTS, 3, u"tiles/objects_3.bmp", 0, 32, true},
      {TILE_ANIMOBJECTS, 9, u"tiles/animobjects_1.bmp", 1, 32, true},
      {TILE_ITEM, 2, u"tiles/item_2.bmp", 0, 32, true},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.kind * 100 + c.index);
    EXPECT_EQ(TileKind_BitmapName(c.kind, TileKind_BitmapOf(c.kind, c.index)), c.file);
    AddTileBitmap(c.kind, TileKind_BitmapOf(c.kind, c.index));
    SpriteLayer layer;
    Sprite* s = CreateTileSprite(&world, c.kind, &layer, 40, 50, 7, c.index);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frame, c.frame);
    EXPECT_EQ(s->frameHeight, c.frameHeight);
    EXPECT_EQ(s->def->stripes, c.frameHeight);
    EXPECT_EQ((s->flags & TRANS_COLOR) != 0, c.keyed);
    EXPECT_EQ(s->x, 40);
    EXPECT_EQ(s->y, 50);
    EXPECT_EQ(s->z, 7);
    // The frame shown is the picture's own colour.
    const Image* img = Sprite_Image(s);
    EXPECT_EQ(img->pixels[s->frameOffset], PictureColour(c.kind, c.index));
    CacheEntry* e = ImageCache_EntryOf(g_imageCache, img);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::u16string(e->name), c.file);
    // The template is cached and in no layer; only the copy is drawn.
    Sprite* templ = TileCache_Find(&world, c.kind, TileKind_BitmapOf(c.kind, c.index));
    ASSERT_NE(templ, nullptr);
    EXPECT_EQ(templ->layer, nullptr);
    EXPECT_EQ(templ->def->defFlags, templ->flags);
    ASSERT_EQ(layer.sprites.count(), 1);
    EXPECT_EQ(layer.sprites[0], s);
  }
}

TEST_F(TileSprites, OneTemplatePerBitmapSharedByCopies) {
  AddTileBitmap(TILE_TREES, 0);
  AddTileBitmap(TILE_TREES, 1);
  SpriteLayer layer;
  Sprite* a = CreateTileSprite(&world, TILE_TREES, &layer, 0, 0, 0, 0);
  Sprite* b = CreateTileSprite(&world, TILE_TREES, &layer, 0, 0, 0, 3);
  Sprite* c = CreateTileSprite(&world, TILE_TREES, &layer, 0, 0, 0, 4);
  EXPECT_EQ(a->def, b->def);
  EXPECT_NE(a->def, c->def);
  EXPECT_EQ(StoryWorld_TileCache(&world)->lists[TILE_TREES].size(), 2u);
  EXPECT_EQ(b->frame, 3);
  EXPECT_EQ(c->frame, 0);
  // The same bitmap of another kind is another template.
  EXPECT_EQ(TileCache_Find(&world, TILE_WALLS, 0), nullptr);
}

TEST_F(TileSprites, CopiesOutliveTheCache) {
  AddTileBitmap(TILE_OBJECTS, 0, [](int32_t x, int32_t) { return x >= 8; });
  SpriteLayer layer;
  layer.SetSize(64, 32);
  Sprite* s = CreateTileSprite(&world, TILE_OBJECTS, &layer, 0, 0, 0, 0);
  ClearTileCache(&world);
  EXPECT_EQ(TileCache_Find(&world, TILE_OBJECTS, 0), nullptr);
  std::vector<uint16_t> buf(64 * 32, 0x1111);
  BlitTarget t = TargetOver(buf, 64, 32);
  layer.Draw(&t);
  EXPECT_EQ(buf[0], 0x1111);  // the keyed column stays transparent
  EXPECT_EQ(buf[8], PictureColour(TILE_OBJECTS, 0));
  EXPECT_EQ(s->layer, &layer);
  // A new sprite after the clear loads a new template.
  CreateTileSprite(&world, TILE_OBJECTS, &layer, 0, 0, 0, 0);
  EXPECT_NE(TileCache_Find(&world, TILE_OBJECTS, 0), nullptr);
}

TEST_F(TileSprites, UndersizedBitmapIsReadOnlyWithinItsPixels) {
  // An 8 x 8 object picture where 32 x 32 is expected: drawing and hit tests stay inside it.
  mfs.Add(u"tiles/objects_0.bmp", BmpFile(8, 8, 24, [](int32_t, int32_t) { return 0x00FF00u; }));
  SpriteLayer layer;
  layer.SetSize(64, 64);
  Sprite* s = CreateTileSprite(&world, TILE_OBJECTS, &layer, 0, 0, 0, 0);
  ASSERT_NE(s, nullptr);
  Sprite_AddFlags(s, SPRITE_OBSTACLE | SPRITE_HITPIXEL);
  std::vector<uint16_t> buf(64 * 64, 0x1111);
  BlitTarget t = TargetOver(buf, 64, 64);
  layer.Draw(&t);
  EXPECT_EQ(buf[20 * 64 + 20], 0x1111);
  SpriteGroup group;
  SpriteGroup_Add(&group, s, 0, 0, 0, 1024);
  EXPECT_EQ(SpriteGroup_HitTest(&group, 20, 20, nullptr), nullptr);
}

TEST_F(TileSprites, UnknownKindOrPictureMakesNoSprite) {
  SpriteLayer layer;
  for (auto [kind, index] : {std::pair{0, 0}, {11, 0}, {-1, 3}, {TILE_TREES, -1}})
    EXPECT_EQ(CreateTileSprite(&world, kind, &layer, 0, 0, 0, index), nullptr);
  AddTileBitmap(TILE_TREES, 0);
  EXPECT_EQ(CreateTileSprite(nullptr, TILE_TREES, &layer, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(layer.sprites.count(), 0);
  TileCache_Add(&world, new Sprite(), 12, 0);  // refused and deleted, not kept
  EXPECT_EQ(TileCache_Find(&world, 12, 0), nullptr);
}

// On the way out, the message boxes shown go to stderr, where the death test reads them.
void PrintBoxes() {
  for (const auto& b : plat::RecordedMessageBoxes())
    std::fprintf(stderr, "%s\n", std::string(b.text.begin(), b.text.end()).c_str());
}

TEST_F(TileSprites, MissingBitmapIsFatalAndNamesTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SpriteLayer layer;
  const std::string folder = ::testing::TempDir();
  EXPECT_EXIT((plat::SetProgramFolder(folder), plat::AddExitHook(PrintBoxes),
               CreateTileSprite(&world, TILE_TREES, &layer, 0, 0, 0, 36)),
              ::testing::ExitedWithCode(1), "Failed to open file:\ntiles/trees_9.bmp");
}

TEST_F(TileSprites, PreloadLoadsEveryBitmapTheCellsUse) {
  MakeLevel(4, 2, 1);
  At(0, 0).tile = 5;            // tiles_1
  At(1, 0).decor = 3;           // tiledecors_1
  At(2, 0).shade = 0x80 | 3;    // shade_2
  At(3, 0).trees = 0x40 | 2;    // trees_1
  At(0, 1).wall = 9;            // walls_2
  At(1, 1).wall = 2u << 30 | 2u << 24 | 1;  // set 2: walls16_2 and walls16_3
  At(2, 1).object = 4;          // objects_3
  At(3, 1).animObject = 1;      // not preloaded
  const std::pair<int32_t, int32_t> used[] = {
      {TILE_BACKGROUND, 0}, {TILE_TILE, 1}, {TILE_DECOR, 1}, {TILE_SHADE, 2}, {TILE_TREES, 1},
      {TILE_WALLS, 2}, {TILE_WALLS16, 2}, {TILE_WALLS16, 3}, {TILE_OBJECTS, 3}};
  for (auto [kind, bitmap] : used) AddTileBitmap(kind, bitmap);
  AddTileBitmap(TILE_ANIMOBJECTS, 0);
  g_imageCache->keep = 1;  // as at start-up: preloaded pictures stay cached
  PreloadLevelImages(&world, &level);
  for (auto [kind, bitmap] : used)
    EXPECT_GE(ImageCache_Find(g_imageCache, TileKind_BitmapName(kind, bitmap).c_str(), 0), 0)
        << kind << " " << bitmap;
  EXPECT_LT(ImageCache_Find(g_imageCache, u"tiles/animobjects_0.bmp", 0), 0);
}

}  // namespace

// Image and sprite-definition caches and the ".spr" reader.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "blit_test_util.h"
#include "core/memsource.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "gfx/sprite.h"
#include "gfx/spritedef.h"
#include "support/box_probe.h"

namespace {

using Bytes = std::string;

// A w x h bitmap of one colour, 24 or 32 bits.
Bytes Bmp(int32_t w, int32_t h, uint16_t bpp, uint8_t r = 10, uint8_t g = 20, uint8_t bl = 30, uint8_t a = 255) {
  const uint32_t argb = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | g << 8 | bl;
  return BmpFile(w, h, bpp, [argb](int, int) { return argb; });
}

struct CacheFixture : KeepingCachesFixture {
  int32_t Refs(Image* image) {
    CacheEntry* e = ImageCache_EntryOf(g_imageCache, image);
    return e ? e->refCount : -100;
  }
  int32_t Refs(SpriteDef* def) {
    CacheEntry* e = SpriteDefCache_EntryOf(g_spriteDefCache, def);
    return e ? e->refCount : -100;
  }
};

TEST_F(CacheFixture, KeysAreNameAndFlags) {
  mfs.Add(u"gfx/Tile.bmp", Bmp(2, 2, 24));
  Image* a = ImageCache_Get(g_imageCache, u"gfx/Tile.bmp", 0, false);
  ASSERT_NE(a, nullptr);
  Image* b = ImageCache_Get(g_imageCache, u"gfx/Tile.bmp", GRAYSCALE, false);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // Another case in the rest of the name finds the first object.
  EXPECT_EQ(ImageCache_Get(g_imageCache, u"gfx/TILE.BMP", 0, false), a);
  EXPECT_EQ(Refs(a), 2);
  // A first letter differing in case is another key (the file itself is found).
  Image* c = ImageCache_Get(g_imageCache, u"Gfx/Tile.bmp", 0, false);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, a);
  EXPECT_EQ(ImageCache_Find(g_imageCache, u"gfx/tile.bmp", 0), 0);
  EXPECT_EQ(ImageCache_Find(g_imageCache, u"gfx/tile.bmp", 1), -1);
  // A missing file without fatal: nothing.
  EXPECT_EQ(ImageCache_Get(g_imageCache, u"gfx/none.bmp", 0, false), nullptr);
  // A file that is not an image: nothing, even with fatal set.
  mfs.Add(u"gfx/bad.bmp", "XXnot an image");
  EXPECT_EQ(ImageCache_Get(g_imageCache, u"gfx/bad.bmp", 0, true), nullptr);
  EXPECT_EQ(g_imageCache->objects.count, 3);
}

TEST_F(CacheFixture, KeepPurgeAndAtNames) {
  mfs.Add(u"a.bmp", Bmp(1, 1, 24));
  Image* a = ImageCache_Get(g_imageCache, u"a.bmp", 0, false);
  ImageCache_Release(g_imageCache, a);
  EXPECT_EQ(Refs(a), 0);  // kept unused
  EXPECT_EQ(ImageCache_Get(g_imageCache, u"a.bmp", 0, false), a);
  EXPECT_EQ(Refs(a), 1);
  ImageCache_PurgeUnused(g_imageCache);
  EXPECT_EQ(Refs(a), 1);  // in use: survives
  ImageCache_Release(g_imageCache, a);
  // A second release of the same reference is ignored, not counted below 0.
  ImageCache_Release(g_imageCache, a);
  EXPECT_EQ(Refs(a), 0);
  ImageCache_PurgeUnused(g_imageCache);
  EXPECT_EQ(g_imageCache->objects.count, 0);

  // "@" names go at their last release even with keep set.
  Image* gen = Image_CreatePlain(4, 4);
  ImageCache_Adopt(g_imageCache, gen);
  ImageCache_SetName(g_imageCache, gen, u"@block@1@2@");
  EXPECT_EQ(ImageCache_Find(g_imageCache, u"@block@1@2@", 0), 0);
  ImageCache_Release(g_imageCache, gen);
  EXPECT_EQ(g_imageCache->objects.count, 0);

  // Nameless (adopted) objects go at their last release.
  Image* adopted = Image_CreatePlain(1, 1);
  ImageCache_Adopt(g_imageCache, adopted);
  ImageCache_Release(g_imageCache, adopted);
  EXPECT_EQ(g_imageCache->objects.count, 0);

  // With keep 0 nothing rests at 0.
  g_imageCache->keep = 0;
  a = ImageCache_Get(g_imageCache, u"a.bmp", 0, false);
  ImageCache_Release(g_imageCache, a);
  EXPECT_EQ(g_imageCache->objects.count, 0);
}

TEST_F(CacheFixture, MakeUniqueCopiesShared) {
  mfs.Add(u"a.bmp", Bmp(2, 1, 24));
  Image* a = ImageCache_Get(g_imageCache, u"a.bmp", 0, false);
  ImageCache_AddRef(g_imageCache, a);
  ImageCache_AddRef(g_imageCache, a);
  EXPECT_EQ(Refs(a), 3);
  Image* copy = ImageCache_MakeUnique(g_imageCache, a);
  ASSERT_NE(copy, a);
  EXPECT_EQ(copy->pixels[1], a->pixels[1]);
  EXPECT_EQ(Refs(a), 2);
  // The copy is counted under no name: its holder's reference is the only one.
  ASSERT_NE(ImageCache_EntryOf(g_imageCache, copy), nullptr);
  EXPECT_EQ(ImageCache_EntryOf(g_imageCache, copy)->name, nullptr);
  EXPECT_EQ(Refs(copy), 1);
  EXPECT_EQ(ImageCache_Find(g_imageCache, u"a.bmp", 0), -1);   // unreachable by name
  Image* fresh = ImageCache_Get(g_imageCache, u"a.bmp", 0, false);
  EXPECT_NE(fresh, a);
  ImageCache_AddRef(g_imageCache, copy);
  EXPECT_EQ(Refs(copy), 2);
  ImageCache_Release(g_imageCache, copy);
  EXPECT_EQ(Refs(copy), 1);
  ImageCache_Release(g_imageCache, copy);  // the last holder: deleted at once
  EXPECT_EQ(ImageCache_EntryOf(g_imageCache, copy), nullptr);
  // The only user gets the object itself, now nameless.
  Image* self = ImageCache_MakeUnique(g_imageCache, fresh);
  EXPECT_EQ(self, fresh);
  EXPECT_EQ(ImageCache_EntryOf(g_imageCache, fresh)->name, nullptr);
  ImageCache_Release(g_imageCache, fresh);
  EXPECT_EQ(ImageCache_EntryOf(g_imageCache, fresh), nullptr);
  ImageCache_Release(g_imageCache, a);
  ImageCache_Release(g_imageCache, a);
}

TEST_F(CacheFixture, PreloadAndLowMemoryPurge) {
  mfs.Add(u"p.bmp", Bmp(1, 1, 24));
  mfs.Add(u"q.bmp", Bmp(1, 1, 24));
  ImageCache_Preload(g_imageCache, u"p.bmp", 0);
  int32_t i = ImageCache_Find(g_imageCache, u"p.bmp", 0);
  ASSERT_GE(i, 0);
  EXPECT_EQ(g_imageCache->entries[i]->refCount, 0);
  Image* q = ImageCache_Get(g_imageCache, u"q.bmp", 0, false);
  // The allocator's low-memory path: the first event gives up the reserve, a later one
  // purges the caches' unused entries.
  ReleaseMemoryReserve();
  ReleaseMemoryReserve();
  RestoreMemoryReserve();
  EXPECT_EQ(ImageCache_Find(g_imageCache, u"p.bmp", 0), -1);
  EXPECT_GE(ImageCache_Find(g_imageCache, u"q.bmp", 0), 0);
  ImageCache_Release(g_imageCache, q);
}

TEST_F(CacheFixture, SprDefaultsAndColourCorrection) {
  mfs.Add(u"gfx/hero.bmp", Bmp(8, 32, 24));
  mfs.Add(u"gfx/plain.spr", "bmp = \"gfx/hero.bmp\"\n");
  mfs.Add(u"gfx/dark.spr", "bmp = \"gfx/hero.bmp\"\nbmpflags = GRAYSCALE\nDefFlags = BLT_DARKEN | TRANS_COLOR\n");
  SpriteDef* d = SpriteDefCache_Get(g_spriteDefCache, u"gfx/plain.spr", 0, false);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->defAlpha, 32);
  EXPECT_EQ(d->defFlags, 0u);
  EXPECT_EQ(d->defFrame, 0);
  EXPECT_EQ(d->defRotation, 0);
  EXPECT_EQ(d->defZoom, 1024);
  EXPECT_EQ(d->stripes, 0);
  EXPECT_EQ(d->animations.count, 0);
  EXPECT_EQ(Refs(d->image), 1);
  // Loaded with COLORCORRECT added: a direct load with flags 0 is another object.
  EXPECT_GE(ImageCache_Find(g_imageCache, u"gfx/hero.bmp", COLORCORRECT), 0);
  EXPECT_EQ(ImageCache_Find(g_imageCache, u"gfx/hero.bmp", 0), -1);
  SpriteDef* dark = SpriteDefCache_Get(g_spriteDefCache, u"gfx/dark.spr", 0, false);
  ASSERT_NE(dark, nullptr);
  EXPECT_EQ(dark->defFlags, BLT_DARKEN | TRANS_COLOR);
  EXPECT_GE(ImageCache_Find(g_imageCache, u"gfx/hero.bmp", GRAYSCALE), 0);
  // The same definition again: shared.
  SpriteDef* other = SpriteDefCache_Get(g_spriteDefCache, u"GFX/PLAIN.SPR", 0, false);  // other first letter
  EXPECT_NE(other, d);
  SpriteDefCache_Release(g_spriteDefCache, other);
  EXPECT_EQ(SpriteDefCache_Get(g_spriteDefCache, u"gfx/PLAIN.SPR", 0, false), d);
  EXPECT_EQ(Refs(d), 2);
  SpriteDefCache_Release(g_spriteDefCache, d);
  SpriteDefCache_Release(g_spriteDefCache, d);
  SpriteDefCache_Release(g_spriteDefCache, dark);
  // Purging definitions releases their images to 0.
  SpriteDefCache_PurgeUnused(g_spriteDefCache);
  EXPECT_EQ(g_spriteDefCache->objects.count, 0);
  for (CacheEntry* e : g_imageCache->entries) EXPECT_EQ(e->refCount, 0);
}

TEST_F(CacheFixture, SprKeysAnimationsAndAlphaPixel) {
  mfs.Add(u"a24.bmp", Bmp(4, 8, 24));
  mfs.Add(u"a32.bmp", Bmp(4, 8, 32));
  const char* body =
      "Stripes = 2\nDefZoom = 512\nDefRotate = 2949120\nDefPhase = 3\nDefAlpha = 300\n"
      "DefFlags = ALPHA_PIXEL | GRAB_CENTER\n"
      "Animation = \"walk\", 2, \"\", \"AB\", \"\"\n"
      "Animation = \"idle\", 10, \"A\", \"B\", \"CD\"\n"
      "Animation = \"nodelay\"\n";
  mfs.Add(u"s24.spr", std::string("bmp = \"a24.bmp\"\n") + body);
  mfs.Add(u"s32.spr", std::string("bmp = \"a32.bmp\"\n") + body);
  SpriteDef* d24 = SpriteDefCache_Get(g_spriteDefCache, u"s24.spr", 0, false);
  SpriteDef* d32 = SpriteDefCache_Get(g_spriteDefCache, u"s32.spr", 0, false);
  ASSERT_NE(d24, nullptr);
  ASSERT_NE(d32, nullptr);
  EXPECT_EQ(d24->defFlags, GRAB_CENTER);                // no alpha map: ALPHA_PIXEL dropped
  EXPECT_EQ(d32->defFlags, GRAB_CENTER | ALPHA_PIXEL);  // kept over 32 bits
  EXPECT_EQ(d24->stripes, 2);
  EXPECT_EQ(d24->defZoom, 512);
  EXPECT_EQ(d24->defRotation, 0x2D0000);
  EXPECT_EQ(d24->defFrame, 3);
  EXPECT_EQ(d24->defAlpha, 300 & 255);
  ASSERT_EQ(d24->animations.count, 3);
  const SpriteAnimation& walk = d24->animations[0];
  EXPECT_STREQ(walk.name, "walk");
  EXPECT_EQ(walk.delay, 2);
  EXPECT_EQ(walk.intro, nullptr);
  EXPECT_STREQ(walk.loop, "AB");
  EXPECT_EQ(walk.outro, nullptr);
  EXPECT_STREQ(d24->animations[1].name, "idle");
  EXPECT_STREQ(d24->animations[1].outro, "CD");
  EXPECT_EQ(d24->animations[2].delay, 1);
  EXPECT_EQ(d24->animations[2].loop, nullptr);
  EXPECT_EQ(SpriteDef_FindAnimation(d24, "IDLE"), 1);
  // A clone has its own copies.
  SpriteDef* clone = SpriteDef_Clone(d24);
  EXPECT_NE(clone->animations[0].loop, walk.loop);
  EXPECT_STREQ(clone->animations[0].loop, "AB");
  EXPECT_EQ(clone->image, d24->image);
  EXPECT_EQ(Refs(d24->image), 2);
  delete clone;
  EXPECT_EQ(Refs(d24->image), 1);
  SpriteDefCache_Release(g_spriteDefCache, d24);
  SpriteDefCache_Release(g_spriteDefCache, d32);
}

TEST_F(CacheFixture, SprFindsThePictureNextToIt) {
  mfs.Add(u"chars/hero.bmp", Bmp(2, 2, 24));
  mfs.Add(u"chars/x.spr", "bmp = \"gfx\\\\hero.bmp\"\n");
  SpriteDef* d = SpriteDefCache_Get(g_spriteDefCache, u"chars/x.spr", 0, false);
  ASSERT_NE(d, nullptr);
  EXPECT_GE(ImageCache_Find(g_imageCache, u"chars/hero.bmp", COLORCORRECT), 0);
  SpriteDefCache_Release(g_spriteDefCache, d);
}

TEST_F(CacheFixture, SprWithoutPicture) {
  mfs.Add(u"nobmp.spr", "Stripes = 4\n");
  mfs.Add(u"junk.bmp", "BMjunk");
  mfs.Add(u"junk.spr", "bmp = \"junk.bmp\"\n");
  EXPECT_EQ(SpriteDefCache_Get(g_spriteDefCache, u"nobmp.spr", 0, false), nullptr);
  EXPECT_EQ(SpriteDefCache_Get(g_spriteDefCache, u"junk.spr", 0, false), nullptr);
  EXPECT_EQ(g_spriteDefCache->objects.count, 0);
  Sprite s;
  EXPECT_EQ(Sprite_Load(&s, u"junk.spr", false), 0);
  EXPECT_EQ(s.def, nullptr);
}

using CacheDeathTest = CacheFixture;

TEST_F(CacheDeathTest, RequiredFilesEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testsupport::ScopedBoxProbe boxes;
  // The box names the file that was looked for last.
  auto fatal = [](const std::string& name, const std::string& origin = "") {
    return testsupport::BoxLine("Dunmar 'Iron Meadow'", 0x30,
                                "Failed to open file:\n" + name + "\n" + origin + "exiting application.");
  };
  mfs.Add(u"chars/y.spr", "bmp = \"gfx\\\\gone.bmp\"\n");
  mfs.Add(u"nobmp.spr", "Stripes = 4\n");
  // Neither gfx\gone.bmp nor the picture next to the definition: the second name.
  EXPECT_EXIT(SpriteDefCache_Get(g_spriteDefCache, u"chars/y.spr", 0, false), ::testing::ExitedWithCode(1),
              fatal("chars/gone.bmp", "named in chars/y.spr\n"));
  EXPECT_EXIT(SpriteDefCache_Get(g_spriteDefCache, u"missing.spr", 0, true), ::testing::ExitedWithCode(1),
              fatal("missing.spr"));
  EXPECT_EXIT(SpriteDefCache_Get(g_spriteDefCache, u"nobmp.spr", 0, true), ::testing::ExitedWithCode(1),
              fatal("nobmp.spr"));
  EXPECT_EXIT(ImageCache_Get(g_imageCache, u"missing.bmp", 0, true), ::testing::ExitedWithCode(1),
              fatal("missing.bmp"));
}

TEST_F(CacheFixture, MakeDefinitionUniqueGivesPrivatePixels) {
  mfs.Add(u"pic.bmp", Bmp(2, 2, 24));
  mfs.Add(u"pic.spr", "bmp = \"pic.bmp\"\n");
  Sprite a, b;
  ASSERT_EQ(Sprite_Load(&a, u"pic.spr", true), 1);
  ASSERT_EQ(Sprite_Load(&b, u"pic.spr", true), 1);
  ASSERT_EQ(a.def, b.def);
  Sprite_MakeDefinitionUnique(&a);
  EXPECT_NE(a.def, b.def);
  EXPECT_NE(a.def->image, b.def->image);
  a.def->image->pixels[0] = 0x1234;
  EXPECT_NE(b.def->image->pixels[0], 0x1234);
  EXPECT_EQ(Refs(b.def), 1);
  EXPECT_EQ(Refs(b.def->image), 1);
}

TEST_F(CacheFixture, APictureMadeInMemoryIsCountedOnceASpriteShowsIt) {
  // A picture the caches have never seen, handed to a sprite, which now owns it.
  Image* image = Image_CreatePlain(3, 2);
  image->pixels[4] = 0x4321;
  Sprite* a = new Sprite();
  Sprite_SetImage(a, image);
  EXPECT_EQ(Refs(image), 1);
  // A copy made unique gets its own pixels; both let go without touching the other's.
  Sprite* b = new Sprite();
  Sprite_CopyFrom(b, a);
  Sprite_MakeDefinitionUnique(b);
  ASSERT_NE(b->def, a->def);
  ASSERT_NE(Sprite_Image(b), image);
  EXPECT_EQ(Sprite_Image(b)->pixels[4], 0x4321);
  EXPECT_EQ(Refs(image), 1);
  EXPECT_EQ(Refs(Sprite_Image(b)), 1);
  delete a;
  EXPECT_EQ(ImageCache_EntryOf(g_imageCache, image), nullptr);
  EXPECT_EQ(Sprite_Image(b)->pixels[4], 0x4321);
  delete b;
  EXPECT_EQ(g_imageCache->objects.count, 0);
  EXPECT_EQ(g_spriteDefCache->objects.count, 0);
}

// Two sprites of one ".spr"; the first is made unique. Its private definition and image
// are counted like any other cached object, only never found by name.
struct UniqueFixture : CacheFixture {
  Sprite* shared = nullptr;
  Sprite* unique = nullptr;
  void SetUp() override {
    CacheFixture::SetUp();
    mfs.Add(u"pic.bmp", Bmp(2, 2, 24));
    mfs.Add(u"pic.spr", "bmp = \"pic.bmp\"\nAnimation = \"walk\", 1, \"\", \"A\", \"\"\n");
    shared = new Sprite();
    unique = new Sprite();
    ASSERT_EQ(Sprite_Load(shared, u"pic.spr", true), 1);
    ASSERT_EQ(Sprite_Load(unique, u"pic.spr", true), 1);
    Sprite_MakeDefinitionUnique(unique);
    ASSERT_NE(unique->def, shared->def);
    ASSERT_NE(unique->def->image, shared->def->image);
  }
  void TearDown() override {
    delete unique;
    delete shared;
    CacheFixture::TearDown();
  }
};

TEST_F(UniqueFixture, CopiesOfAUniqueSpriteShareItsCountedDefinition) {
  SpriteDef* def = unique->def;
  Image* image = def->image;
  EXPECT_EQ(Refs(def), 1);
  EXPECT_EQ(Refs(image), 1);
  // Copies, let go of in either order: the definition lives while any of them holds it.
  for (bool copyFirst : {true, false}) {
    Sprite* copy = new Sprite();
    Sprite_CopyFrom(copy, unique);
    EXPECT_EQ(copy->def, def);
    EXPECT_EQ(Refs(def), 2);
    Sprite* again = new Sprite();
    Sprite_CopyFrom(again, copy);
    EXPECT_EQ(Refs(def), 3);
    delete again;
    if (copyFirst) {
      delete copy;
      EXPECT_EQ(Refs(def), 1);
      EXPECT_EQ(Refs(image), 1);
    } else {
      std::swap(copy, unique);
      delete copy;  // the first holder goes; the copy keeps showing the pixels
      EXPECT_EQ(Refs(def), 1);
      EXPECT_EQ(unique->def->image->pixels[3], shared->def->image->pixels[3]);
    }
  }
  // Counted under no name.
  const CacheEntry* defEntry = SpriteDefCache_EntryOf(g_spriteDefCache, def);
  const CacheEntry* imageEntry = ImageCache_EntryOf(g_imageCache, image);
  ASSERT_NE(defEntry, nullptr);
  ASSERT_NE(imageEntry, nullptr);
  EXPECT_EQ(defEntry->name, nullptr);
  EXPECT_EQ(imageEntry->name, nullptr);
  delete unique;
  unique = nullptr;
  EXPECT_EQ(SpriteDefCache_EntryOf(g_spriteDefCache, def), nullptr);
  EXPECT_EQ(ImageCache_EntryOf(g_imageCache, image), nullptr);
  // The shared sprite is untouched.
  EXPECT_EQ(Refs(shared->def), 1);
  EXPECT_EQ(Refs(shared->def->image), 1);
}

TEST_F(UniqueFixture, ClonesOfAUniqueDefinitionCountItsImage) {
  Image* image = unique->def->image;
  SpriteDef* clone = SpriteDef_Clone(unique->def);
  EXPECT_EQ(clone->image, image);
  EXPECT_EQ(Refs(image), 2);
  SpriteDef* second = SpriteDef_Clone(clone);
  EXPECT_EQ(Refs(image), 3);
  delete clone;
  delete unique;
  unique = nullptr;
  EXPECT_EQ(Refs(image), 1);
  EXPECT_EQ(second->image->pixels[0], shared->def->image->pixels[0]);
  delete second;
  EXPECT_EQ(ImageCache_EntryOf(g_imageCache, image), nullptr);
}

TEST_F(UniqueFixture, AUniqueCopyTakesAGeneratedName) {
  // Composed pictures are made unique, then registered under an "@" name so that
  // look-alikes share them while they are in use.
  SpriteDef* def = unique->def;
  Image* image = def->image;
  SpriteDefCache_SetName(g_spriteDefCache, def, u"@npc@1@2@3@1");
  ImageCache_SetName(g_imageCache, image, u"@npc@1@2@3@1");
  Sprite look;
  ASSERT_EQ(Sprite_Load(&look, u"@npc@1@2@3@1", false), 1);
  EXPECT_EQ(look.def, def);
  EXPECT_EQ(Refs(def), 2);
  // The image keeps the load flags it was read with through the definition.
  EXPECT_EQ(ImageCache_Get(g_imageCache, u"@npc@1@2@3@1", COLORCORRECT, false), image);
  ImageCache_Release(g_imageCache, image);
  delete unique;
  unique = nullptr;
  EXPECT_EQ(Refs(def), 1);
  Sprite_Load(&look, u"pic.spr", true);  // the last user lets go: "@" names are not kept
  EXPECT_EQ(SpriteDefCache_Find(g_spriteDefCache, u"@npc@1@2@3@1", 0), -1);
  EXPECT_EQ(ImageCache_Find(g_imageCache, u"@npc@1@2@3@1", 0), -1);
}

TEST_F(UniqueFixture, MakingUniqueAgainKeepsThePrivateCopy) {
  SpriteDef* def = unique->def;
  Image* image = def->image;
  Sprite_MakeDefinitionUnique(unique);
  EXPECT_EQ(unique->def, def);
  EXPECT_EQ(unique->def->image, image);
  EXPECT_EQ(Refs(def), 1);
  EXPECT_EQ(Refs(image), 1);
  // A copy made unique gets its own pair; the first keeps its own.
  Sprite copy;
  Sprite_CopyFrom(&copy, unique);
  Sprite_MakeDefinitionUnique(&copy);
  EXPECT_NE(copy.def, def);
  EXPECT_NE(copy.def->image, image);
  EXPECT_EQ(Refs(def), 1);
  EXPECT_EQ(Refs(image), 1);
  EXPECT_EQ(Refs(copy.def), 1);
  EXPECT_EQ(Refs(copy.def->image), 1);
  EXPECT_EQ(copy.def->animations.count, 1);
}

TEST_F(UniqueFixture, EverythingGoesWhenTheLastHolderLetsGo) {
  delete unique;
  unique = nullptr;
  delete shared;
  shared = nullptr;
  // The shared pair lost its name when a copy was taken from it, so nothing rests.
  EXPECT_EQ(g_spriteDefCache->objects.count, 0);
  EXPECT_EQ(g_imageCache->objects.count, 0);
}

}  // namespace

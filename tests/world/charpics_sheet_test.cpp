#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/ini.h"
#include "gfx/imagecache.h"
#include "world/actors_fixture.h"
#include "world/charpics.h"
#include "world/gfxlists.h"

namespace {

struct CharPics : ActorsFixture {
  SpriteLayer scratch;
  std::unique_ptr<Sprite> Build(uint32_t premade, uint32_t body, uint32_t head, uint32_t hair,
                                int full) {
    return std::unique_ptr<Sprite>(
        BuildWalkSheet(world.get(), &scratch, premade, body, head, hair, full));
  }
  // The colour at the middle of picture k.
  uint16_t Centre(const Sprite* s, int32_t k) { return SheetPixel(s, 16, 32 * k + 16); }
};

TEST_F(CharPics, PremadeSheetsAreChosenFromTheList) {
  const struct {
    uint32_t premade, body, head, hair;
    int32_t sheet;  // colour family of the p<sheet - 1> bitmap
  } cases[] = {
      {2, 0, 0, 0, 2},  // premade 2: the second name
      {1, 5, 5, 5, 1},  // premade wins over the layers
      {0, 0, 0, 0, 1},  // no look at all: the first name
      {3, 0, 0, 0, 3},
      {4, 0, 0, 0, 1},  // past the end of the list: the first name
      {900, 1, 0, 0, 1},
  };
  for (const auto& c : cases) {
    auto s = Build(c.premade, c.body, c.head, c.hair, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Sprite_FrameCount(s.get()), 24);
    EXPECT_NE(s->flags & TRANS_COLOR, 0u);
    EXPECT_EQ(Centre(s.get(), 13), SheetColour(c.sheet, 13)) << c.premade;
  }
}

TEST_F(CharPics, StandingSheetHoldsTheStandingPictureOfEachDirection) {
  auto s = Build(2, 0, 0, 0, 0);
  ASSERT_EQ(Sprite_FrameCount(s.get()), 8);
  EXPECT_EQ(s->frameHeight, 32);
  EXPECT_NE(s->flags & TRANS_COLOR, 0u);
  for (int32_t d = 0; d < 8; ++d) EXPECT_EQ(Centre(s.get(), d), SheetColour(2, 3 * d + 1)) << d;
}

TEST_F(CharPics, LayersAreComposedBodyThenHeadThenHair) {
  // Body fills its pictures; the head covers the top half, the hair the top quarter, and
  // outside their shapes both are transparent.
  world->npcHead = {"h0", "h1"};
  world->npcHair = {"r0", "r1"};
  mfs.Add(u"npc/walk_parts/h1.bmp", SheetBmp(20, 24, [](int32_t, int32_t y) { return y < 16; }));
  mfs.Add(u"npc/walk_parts/r1.bmp", SheetBmp(21, 24, [](int32_t, int32_t y) { return y < 8; }));
  const struct {
    uint32_t body, head, hair;
    int32_t sheet_at[3];  // colour family at rows 4, 12 and 24 of a picture (0: transparent)
  } cases[] = {
      {1, 1, 1, {21, 20, 9}},  // body 1 of three names: "b1"
      {4, 3, 3, {21, 20, 9}},  // 4 mod 3 = 1, 3 mod 2 = 1
      {3, 0, 0, {8, 8, 8}},    // 3 mod 3 = 0: the first body; no head, no hair
      {0, 1, 0, {20, 20, 0}},  // no body: transparent below the head
      {2, 0, 1, {21, 10, 10}},
  };
  for (const auto& c : cases) {
    auto s = Build(0, c.body, c.head, c.hair, 1);
    ASSERT_EQ(Sprite_FrameCount(s.get()), 24);
    const int32_t rows[3] = {4, 12, 24};
    for (int i = 0; i < 3; ++i) {
      const uint16_t want = c.sheet_at[i] ? SheetColour(c.sheet_at[i], 7) : kKeyColour;
      EXPECT_EQ(SheetPixel(s.get(), 3, 32 * 7 + rows[i]), want)
          << c.body << "/" << c.head << "/" << c.hair << " row " << rows[i];
    }
  }
}

TEST_F(CharPics, ComposedSheetsAreSharedByLook) {
  auto a = Build(0, 1, 0, 0, 1);
  auto b = Build(0, 1, 0, 0, 1);
  auto c = Build(0, 2, 0, 0, 1);
  auto stand = Build(0, 1, 0, 0, 0);
  EXPECT_EQ(Sprite_Image(a.get()), Sprite_Image(b.get()));
  EXPECT_NE(Sprite_Image(a.get()), Sprite_Image(c.get()));
  EXPECT_NE(Sprite_Image(a.get()), Sprite_Image(stand.get()));
  EXPECT_EQ(b->frameHeight, 32);
  EXPECT_NE(b->flags & TRANS_COLOR, 0u);
  const std::u16string key = u"@npc@1@0@0@1";
  EXPECT_GE(ImageCache_Find(g_imageCache, key.c_str(), 0), 0);
  EXPECT_GE(SpriteDefCache_Find(g_spriteDefCache, u"@npc@1@0@0@0", 0), 0);
  EXPECT_EQ(WalkSheetCacheKey(3, 1, 2, 0), "@npc@3@1@2@0");
  // Two characters that look alike on the map share the one sheet.
  MapActor* x = Place<MapActor>(100, 100, 0u, 1u, 0u, 0u, 1);
  MapActor* y = Place<MapActor>(200, 100, 0u, 1u, 0u, 0u, 1);
  EXPECT_EQ(Sprite_Image(x->sprite), Sprite_Image(a.get()));
  EXPECT_EQ(Sprite_Image(y->sprite), Sprite_Image(a.get()));
}

TEST_F(CharPics, EmptyListsAreLeftOutOrDrawnTransparent) {
  world->npcHead.clear();
  auto s = Build(0, 1, 5, 0, 1);  // the head list is empty: the body alone
  EXPECT_EQ(Centre(s.get(), 2), SheetColour(9, 2));
  world->npcPremade.clear();
  auto blank = Build(1, 0, 0, 0, 1);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(Sprite_FrameCount(blank.get()), 24);
  EXPECT_EQ(Centre(blank.get(), 5), kKeyColour);
  auto blank_stand = Build(0, 0, 0, 0, 0);
  EXPECT_EQ(Sprite_FrameCount(blank_stand.get()), 8);
}

TEST_F(CharPics, HeadPortraitBlendsTheFacialLayersInOrder) {
  // Each layer covers one more row band than the next: later layers land on top.
  const char* parts[9] = {"head", "tatoo", "eyes", "eyebrow", "mouth", "nose",
                          "clothes", "hair", "extra"};
  for (int i = 0; i < 9; ++i) {
    const std::string name = std::string("npc/heads/") + parts[i] + "_" + std::to_string(i) + ".bmp";
    const int32_t limit = 18 - 2 * i;  // head: rows 0..17, tatoo 0..15, ..., extra 0..1
    mfs.Add(std::u16string(name.begin(), name.end()),
            BmpFile(4, 18, 24, [&](int32_t, int32_t y) -> uint32_t {
              return y < limit ? ArgbOf565(SheetColour(i + 1, 0)) : 0xFF00FFu;
            }));
  }
  M_NPC npc;
  npc.Head = 0; npc.Tatoo = 1; npc.Eyes = 2; npc.Eyebrows = 3; npc.Mouth = 4;
  npc.Nose = 5; npc.Clothes = 6; npc.Hair = 7; npc.Extra = 8;
  SpriteLayer page;
  SpriteGroup* g = BuildNpcHeadPortrait(nullptr, &page, 40, 50, &npc);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->records.count, 1);
  Sprite* head = g->records.items[0].sprite;
  EXPECT_EQ(head->x, 40);
  EXPECT_EQ(head->y, 50);
  EXPECT_EQ(head->z, 10);
  EXPECT_EQ(g->records.items[0].c, 10);
  EXPECT_EQ(page.sprites.count(), 1);  // the layers went back off the page
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(SheetPixel(head, 1, 17 - 2 * i), SheetColour(i + 1, 0)) << parts[i];
  // The cached head picture itself is untouched.
  Sprite plain;
  ASSERT_EQ(Sprite_LoadBitmap(&plain, u"npc/heads/head_0.bmp", true), 1);
  EXPECT_EQ(SheetPixel(&plain, 1, 1), SheetColour(1, 0));
  SpriteLayer_RemoveGroup(&page, g);
  EXPECT_EQ(page.sprites.count(), 0);
}

TEST(GfxLists, ListsAreEveryValueOfTheirKeyInOrder) {
  IniFile ini;
  IniFile_Init(&ini);
  IniFile_Parse(&ini,
                "[fonts]\ngenfont = \"g\"\n[bitmaps]\n"
                "npcbody = \"b_a\", \"b_b\", \"b_c\"\n"
                "npcbody = \"second instance\"\n"
                "npchair = \"h_a\", unquoted, \"h_c\"\n"
                "combatbg = \"meadow\"\n");
  EXPECT_EQ(GfxList_Read(&ini, "npcbody"), (std::vector<std::string>{"b_a", "b_b", "b_c"}));
  // A value that is not a quoted name is left out (with a message).
  EXPECT_EQ(GfxList_Read(&ini, "npchair"), (std::vector<std::string>{"h_a", "h_c"}));
  EXPECT_EQ(GfxList_Read(&ini, "combatbg"), (std::vector<std::string>{"meadow"}));
  EXPECT_TRUE(GfxList_Read(&ini, "npchead").empty());
  EXPECT_TRUE(GfxList_Read(&ini, "npcpremade").empty());
}

using GfxListsDeathTest = CachesFixture;

TEST_F(GfxListsDeathTest, AFontThatIsNotNamedIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  StoryWorld w(0, nullptr);
  EXPECT_EXIT(LoadGfxIniText(&w, "[fonts]\ngenfont = \"g\"\n[bitmaps]\n"),
              ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(LoadGfxIniText(&w, "[fonts]\ngenfont = \"nothere\"\nbigfont = \"nothere\"\n"),
              ::testing::ExitedWithCode(1), "");
}

}  // namespace

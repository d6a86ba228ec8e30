// Test helpers for the map actors: an open level held in memory (every cell a walkable
// tile), its block grid with every block built and empty, obstacles as boxes on the object
// layer, character bitmaps whose every picture has its own flat colour, and the collision
// context over the world's hero and the level's characters.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../gfx/blit_test_util.h"
#include "gfx/image.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "story/story_records.h"
#include "story/story_world.h"
#include "world/actors.h"
#include "world/block_grid.h"
#include "world/collision.h"
#include "world/hero.h"
#include "world/region.h"

// The flat colour of picture `index` of character bitmap `sheet` (never black, never the key).
inline uint16_t SheetColour(int32_t sheet, int32_t index) {
  return static_cast<uint16_t>((sheet & 31) << 11 | ((index + 1) & 63) << 5 | 1);
}

inline uint32_t ArgbOf565(uint16_t c) {
  return static_cast<uint32_t>((c >> 11) << 3) << 16 |
         static_cast<uint32_t>(((c >> 5) & 63) << 2) << 8 | static_cast<uint32_t>((c & 31) << 3);
}

// A 32 x (32 * pictures) bitmap: picture k flat in SheetColour(sheet, k) inside the rows
// and columns `inside` admits, the key colour elsewhere.
template <class F>
std::string SheetBmp(int32_t sheet, int32_t pictures, F inside) {
  return BmpFile(32, 32 * pictures, 24, [&](int32_t x, int32_t y) -> uint32_t {
    if (!inside(x, y % 32)) return 0xFF00FF;
    return ArgbOf565(SheetColour(sheet, y / 32));
  });
}

inline std::string FullSheetBmp(int32_t sheet) {
  return SheetBmp(sheet, 24, [](int32_t, int32_t) { return true; });
}

inline uint16_t SheetPixel(const Sprite* s, int32_t x, int32_t y) {
  const Image* img = Sprite_Image(s);
  return img->pixels[static_cast<size_t>(y) * img->width + x];
}

// An item owned by the test and registered with the world.
struct TestItems {
  std::vector<std::unique_ptr<M_ITEM>> items;
  M_ITEM* Add(StoryWorld* w, uint32_t uid, uint32_t group, uint16_t usage, uint16_t effect = 0) {
    auto item = std::make_unique<M_ITEM>();
    item->iGroupId = group;
    item->Usage = usage;
    item->Effect = effect;
    UidRegistry_Register(w, item.get(), uid, RecordKind::Item);
    items.push_back(std::move(item));
    return items.back().get();
  }
};

struct ActorsFixture : CachesFixture {
  plat::Backend* savedBackend = nullptr;
  plat::HeadlessBackend clock{0};
  std::unique_ptr<StoryWorld> world;
  MS_MAPLEVEL level{nullptr};
  SpriteLayer objects;
  BlockGrid grid;
  std::vector<std::unique_ptr<SpriteGroup>> groups;
  std::unique_ptr<ActorCollision> collision;
  std::vector<std::unique_ptr<MapActor>> actors;

  void SetUp() override {
    CachesFixture::SetUp();
    savedBackend = plat::GetBackend();
    clock.SetClock(4242);
    plat::SetBackend(&clock);
    world = std::make_unique<StoryWorld>(0, RegionWorldModel());
    world->npcPremade = {"p0", "p1", "p2"};
    world->npcBody = {"b0", "b1", "b2"};
    world->npcHead = {"h0"};
    world->npcHair = {"r0"};
    for (int i = 0; i < 3; ++i) {
      mfs.Add(u"npc/walk_full/p" + std::u16string(1, u'0' + i) + u".bmp", FullSheetBmp(i + 1));
      mfs.Add(u"npc/walk_parts/b" + std::u16string(1, u'0' + i) + u".bmp", FullSheetBmp(8 + i));
    }
    MakeLevel(20, 20);
    collision = std::make_unique<ActorCollision>(world.get());
    Collision_SetContext(&grid, collision.get());
  }
  void TearDown() override {
    Collision_SetContext(nullptr, nullptr);
    actors.clear();
    level.npcs.clear();
    level.monsters.clear();
    if (MapHero* h = StoryWorld_Hero(world.get())) MapActor_Detach(h);
    world.reset();
    SpriteLayer_Clear(&objects);
    groups.clear();
    plat::SetBackend(savedBackend);
    CachesFixture::TearDown();
  }

  // Every cell a walkable tile; every block of the level built with empty groups.
  void MakeLevel(uint32_t w, uint32_t h) {
    level.SizeX = w;
    level.SizeY = h;
    level.UID = 0x700;
    level.cells.assign(static_cast<size_t>(w) * h, MapCell());
    for (MapCell& c : level.cells) c.tile = 1;
    const int32_t cols = static_cast<int32_t>((w * 32 + kBlockPixels - 1) / kBlockPixels);
    const int32_t rows = static_cast<int32_t>((h * 32 + kBlockPixels - 1) / kBlockPixels);
    for (int32_t r = 0; r <= rows; ++r)
      for (int32_t c = 0; c <= cols; ++c) {
        groups.push_back(std::make_unique<SpriteGroup>());
        SpriteGroup* o = groups.back().get();
        groups.push_back(std::make_unique<SpriteGroup>());
        grid.Set(c, r, BlockGrid::Entry{nullptr, o, groups.back().get()});
      }
  }

  // An obstacle box covering [x, x + w) x [y, y + h) on the object layer, in the object
  // group of every block it overlaps.
  Sprite* AddObstacle(int32_t x, int32_t y, int32_t w, int32_t h) {
    Sprite* s = new Sprite();
    Sprite_CreateBlank(s, w, h);
    SpriteLayer_Attach(&objects, s, x, y, y + 1002, 0, SPRITE_OBSTACLE, 0);
    for (int32_t r = y / kBlockPixels; r <= (y + h - 1) / kBlockPixels; ++r)
      for (int32_t c = x / kBlockPixels; c <= (x + w - 1) / kBlockPixels; ++c)
        if (SpriteGroup* g = grid.Objects(c, r)) SpriteGroup_Add(g, s, 0, 0, 0, 1024);
    return s;
  }

  // An actor of the level attached at (x, y).
  template <class T, class... Args>
  T* Place(int32_t x, int32_t y, Args&&... args) {
    auto a = std::make_unique<T>(world.get(), std::forward<Args>(args)...);
    T* p = a.get();
    EXPECT_TRUE(MapActor_AttachAt(p, &objects, x, y, &level));
    actors.push_back(std::move(a));
    return p;
  }

  // A plain actor (premade 1, box collision).
  MapActor* PlaceActor(int32_t x, int32_t y) { return Place<MapActor>(x, y, 1u, 0u, 0u, 0u, 1); }

  MapHero* Hero() { return StoryWorld_Hero(world.get()); }
  // The hero attached at (x, y) of the level.
  MapHero* PlaceHero(int32_t x, int32_t y) {
    MapHero* h = Hero();
    EXPECT_TRUE(MapActor_AttachAt(h, &objects, x, y, &level));
    return h;
  }
};

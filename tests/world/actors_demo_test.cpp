// The demo data's hero and characters on its levels: "gfx.ini" gives the fonts and the
// graphics lists, every character gets its walk sheet, and a few hundred think steps keep
// every character on free ground.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/filesystem.h"
#include "core/ini.h"
#include "gfx/font.h"
#include "gfx/imagecache.h"
#include "gfx/spritelayer.h"
#include "platform/files.h"
#include "story/story_io.h"
#include "story/story_world.h"
#include "world/actors.h"
#include "world/block_grid.h"
#include "world/collision.h"
#include "world/gfxlists.h"
#include "world/hero.h"
#include "world/region.h"

namespace {

// The demo story's characters (elder, miller, smith) and monsters (crow, rat).
constexpr uint32_t kDemoCharacters[] = {30, 31, 47};
constexpr uint32_t kDemoMonsters[] = {0x200, 0x20D};

// Points the program folder, the global file system and the global caches at the demo data. It
// then reads "gfx.ini" and the story, and loads every region's map data before each test. If the
// data pack is missing, the test is skipped instead of failed.
struct DemoActors : ::testing::Test {
  std::string oldFolder;
  FileSystem fs;
  FileSystem* oldFs = nullptr;
  // Set once the globals point at this fixture's file system and caches: clean-up then
  // restores them, whatever they were before (often none).
  bool switched = false;
  // Read when the fixture is constructed, before SetUp replaces the globals, so TearDown can put
  // back whatever caches were there.
  ImageCache* oldImages = g_imageCache;
  SpriteDefCache* oldDefs = g_spriteDefCache;
  std::unique_ptr<StoryWorld> world;
  SpriteLayer ground, objects;
  BlockGrid grid;
  std::unique_ptr<ActorCollision> collision;

  void SetUp() override {
    const std::string pack = std::string(DEMO_DIR) + "/data.zip";
    // The skip comes before anything is switched, so `switched` stays false and TearDown returns
    // at once.
    if (!std::filesystem::exists(pack)) GTEST_SKIP() << "no demo data at " << pack;
    oldFolder = plat::ProgramFolder();
    plat::SetProgramFolder(DEMO_DIR);
    FileSystem_Init(&fs);
    // Saved just before the global is replaced. TearDown restores it after Caches_Destroy and
    // before this file system is destroyed.
    oldFs = g_fileSystem;
    g_fileSystem = &fs;
    switched = true;
    Caches_Create(&fs);
    world = std::make_unique<StoryWorld>(0, RegionWorldModel());
    // The graphics lists and fonts checked by the first test are read here, before the story
    // files.
    LoadGfxIni(world.get());
    StoryLoadError err;
    ASSERT_EQ(StoryWorld_LoadStoryFiles(world.get(), "Story", &err), 1) << err.file << ": " << err.what;
    for (auto& r : world->regions) {
      std::string error;
      // Each region is loaded on its own, so a failure reports the loader's message for that
      // region.
      ASSERT_TRUE(MS_MAPREGION_LoadMapData(static_cast<MS_MAPREGION*>(r.get()), &error)) << error;
    }
    // The collision over this world takes effect only when BuildLevel makes it the context
    // together with the grid.
    collision = std::make_unique<ActorCollision>(world.get());
  }
  // Runs in reverse of the set-up. The collision context is dropped first, then every instance and
  // the hero are detached before the grid's blocks and the world go. The globals are restored only
  // after the caches are destroyed.
  void TearDown() override {
    if (!switched) return;
    Collision_SetContext(nullptr, nullptr);
    for (auto& o : world->npcInstances) MapActor_Detach(static_cast<MapActor*>(o.get()));
    for (auto& o : world->monsterInstances) MapActor_Detach(static_cast<MapActor*>(o.get()));
    if (MapHero* h = StoryWorld_Hero(world.get())) MapActor_Detach(h);
    BlockGrid_RemoveAll(&grid, &ground, &objects);
    world.reset();
    SpriteLayer_Clear(&objects);
    SpriteLayer_Clear(&ground);
    Caches_Destroy();
    g_imageCache = oldImages;
    g_spriteDefCache = oldDefs;
    g_fileSystem = oldFs;
    FileSystem_Destroy(&fs);
    plat::SetProgramFolder(oldFolder);
  }

  void BuildLevel(MS_MAPLEVEL* level) {
    // One grid serves every level in the walking test, so the previous level's blocks are removed
    // first.
    BlockGrid_RemoveAll(&grid, &ground, &objects);
    // Cells are 32 pixels, and the count rounds up to whole blocks. For example, 10 cells are 320
    // pixels, which take ceil(320 / kBlockPixels) columns.
    const int32_t cols = static_cast<int32_t>((level->SizeX * 32 + kBlockPixels - 1) / kBlockPixels);
    const int32_t rows = static_cast<int32_t>((level->SizeY * 32 + kBlockPixels - 1) / kBlockPixels);
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        ASSERT_TRUE(BlockGrid_BuildBlock(&grid, world.get(), level, &ground, &objects, c, r, 0));
    // The collision context is set only after every block of the level has been built.
    Collision_SetContext(&grid, collision.get());
  }
};

TEST_F(DemoActors, GraphicsListsAndFontsComeFromGfxIni) {
  EXPECT_FALSE(world->npcPremade.empty());
  EXPECT_FALSE(world->npcBody.empty());
  EXPECT_FALSE(world->npcHead.empty());
  EXPECT_FALSE(world->npcHair.empty());
  EXPECT_FALSE(world->combatBg.empty());
  // Each font read from "gfx.ini" must exist and carry its sprite.
  for (Font* f : world->fonts) {
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->sprite, nullptr);
  }
  // "layout.ini" is read into the world.
  EXPECT_NE(IniFile_FindSection(world->layout, "walk"), nullptr);
}

// For each level whose cells are loaded, builds its blocks and respawns its characters. It then
// places the hero and the listed characters and monsters on free cells, and runs 400 think steps,
// checking that no walker ever ends on blocked ground.
TEST_F(DemoActors, HeroAndCharactersStandAndWalkOnEveryLevel) {
  MapHero* hero = StoryWorld_Hero(world.get());
  ASSERT_NE(hero, nullptr);
  int levels_with_characters = 0;
  for (auto& r : world->regions)
    for (auto& m : static_cast<MS_MAPREGION*>(r.get())->lMaps)
      for (auto& l : m->lLevels) {
        MS_MAPLEVEL* level = l.get();
        if (!level->CellsLoaded()) continue;
        BuildLevel(level);
        // The previous level's characters are cleared before this level's placements are spawned.
        StoryWorld_ClearNpcs(world.get());
        StoryWorld_SpawnLevelNpcs(world.get(), level->UID);
        // The hero stands at the first free cell of the level; every character of the story
        // and every monster at the free cells after it, three cells apart.
        std::vector<std::pair<int32_t, int32_t>> free_cells;
        // The cell centre (32x + 16, 32y + 16) is tested, but the top-left corner is stored. After
        // the first free cell, only free cells in columns divisible by 3 are kept.
        for (uint32_t y = 0; y < level->SizeY; ++y)
          for (uint32_t x = 0; x < level->SizeX; ++x)
            if (!IsPositionBlocked(nullptr, 32 * x + 16, 32 * y + 16, nullptr, level, 1) &&
                (free_cells.empty() || x % 3 == 0))
              free_cells.emplace_back(32 * x, 32 * y);
        ASSERT_FALSE(free_cells.empty()) << level->UID;
        StoryWorld_PlaceHero(world.get(), level->UID, free_cells[0].first, free_cells[0].second, 30);
        // Extra placements start halfway down the list, three entries apart. With 20 free cells,
        // the characters take entries 10, 13 and 16 and the crow takes 19. The rat is not placed,
        // because 22 is not below 20.
        size_t next = free_cells.size() / 2;
        for (uint32_t uid : kDemoCharacters) {
          M_NPC* npc = StoryWorld_FindNpcByUid(world.get(), uid);
          ASSERT_NE(npc, nullptr) << uid;
          // The record lookup is still asserted, but placing stops once the list runs out.
          if (next >= free_cells.size()) break;
          world->model->PlaceNpc(*world, npc, level, free_cells[next].first,
                                 free_cells[next].second, 1);
          next += 3;
        }
        for (uint32_t uid : kDemoMonsters) {
          M_MONSTER* monster = StoryWorld_FindMonsterByUid(world.get(), uid);
          ASSERT_NE(monster, nullptr) << uid;
          if (next >= free_cells.size()) break;
          world->model->PlaceMonster(*world, monster, level, free_cells[next].first,
                                     free_cells[next].second);
          next += 3;
        }
        ASSERT_EQ(hero->level, level);
        ASSERT_TRUE(MapActor_Attach(hero, &objects, level));
        EXPECT_EQ(Sprite_FrameCount(hero->sprite), 24);
        // At least one level must end up with both a character and a monster, which is checked
        // after the loop.
        if (!level->npcs.empty() && !level->monsters.empty()) ++levels_with_characters;
        std::vector<MapActor*> walkers;
        // A copy of the level's characters, so that appending the monsters leaves the level's own
        // list untouched.
        std::vector<WorldObject*> everyone(level->npcs);
        everyone.insert(everyone.end(), level->monsters.begin(), level->monsters.end());
        for (WorldObject* o : everyone) {
          auto* a = dynamic_cast<MapActor*>(o);
          ASSERT_NE(a, nullptr);
          // Each actor starts from its home point.
          a->x = a->homeX;
          a->y = a->homeY;
          ASSERT_TRUE(MapActor_Attach(a, &objects, level));
          // A full walk sheet has 24 pictures; any other sheet has 8.
          EXPECT_EQ(Sprite_FrameCount(a->sprite), a->fullSheet ? 24 : 8);
          a->active = 1;
          // Only actors that start on free ground are walked, and each is tested with its own
          // sprite.
          if (!IsPositionBlocked(nullptr, a->x + 16, a->y + 16, a->sprite, level, 1))
            walkers.push_back(a);
        }
        for (int tick = 0; tick < 400; ++tick)
          for (MapActor* a : walkers) {
            a->Think();
            ASSERT_FALSE(IsPositionBlocked(nullptr, a->x + 16, a->y + 16, a->sprite, level, 1))
                << "level " << level->UID << " tick " << tick << " at " << a->x << ", " << a->y;
          }
        // Everything is detached and the monster instances are cleared before the next level
        // rebuilds the grid.
        for (WorldObject* o : everyone) MapActor_Detach(static_cast<MapActor*>(o));
        MapActor_Detach(hero);
        world->model->ClearMonsterInstances(*world);
      }
  EXPECT_GT(levels_with_characters, 0);
}

}  // namespace

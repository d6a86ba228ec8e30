#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/memsource.h"
#include "story/actions.h"
#include "story/conditions.h"
#include "story/game_host.h"
#include "story/save_game.h"
#include "story/story_io.h"
#include "story/story_world.h"
#include "story/world_model.h"
#include "world/region.h"
#include "world/hero.h"
#include "world/story_fixture.h"

namespace {

bool NoDir(const std::string&) { return true; }

struct World : ::testing::Test {
  MemoryFileSystem mfs;
  StoryFileHooks old;
  std::unique_ptr<StoryWorld> w;
  void SetUp() override {
    StoryFileHooks h;
    h.make_dir = NoDir;
    old = SetStoryFileHooks(h);
    MountFixtureStory(mfs);
    w = Load();
  }
  void TearDown() override { SetStoryFileHooks(old); }
  std::unique_ptr<StoryWorld> Load() {
    auto world = std::make_unique<StoryWorld>(0, RegionWorldModel());
    StoryLoadError err;
    EXPECT_EQ(StoryWorld_LoadStoryFiles(world.get(), "Story", &err), 1) << err.file << ": " << err.what;
    return world;
  }
  MapHero* Hero(StoryWorld* x = nullptr) { return StoryWorld_Hero(x ? x : w.get()); }
  MS_MAPLEVEL* Level(uint32_t uid, StoryWorld* x = nullptr) {
    return static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(x ? x : w.get(), uid));
  }
};

TEST_F(World, StoryLoadsWhole) {
  EXPECT_EQ(w->npcsSplit, 1);
  EXPECT_EQ(w->triggersSplit, 1);
  EXPECT_EQ(w->monstersSplit, 0);
  EXPECT_EQ(w->currentLevelUID, 0x111u);
  EXPECT_EQ(w->itemGroups.size(), 3u);
  EXPECT_EQ(StoryWorld_FindItemUidByName(w.get(), "Flask"), 0x311u);
  EXPECT_EQ(StoryWorld_FindItemByUid(w.get(), 0x321)->Price, 0u);  // group ZeroPrice
  EXPECT_EQ(StoryWorld_FindQuestUidByName(w.get(), "q_letter"), 0x400u);
  ASSERT_NE(StoryWorld_FindMonsterByUid(w.get(), 0x200), nullptr);
  ASSERT_NE(Level(0x112), nullptr);
  EXPECT_EQ(Level(0x112)->WeatherKind, 2u);
  EXPECT_EQ(Level(0x112)->ShadingMode, 1u);
  EXPECT_EQ(StoryWorld_FindLevelByNames(w.get(), "MEADOW", "village", "green"), Level(0x111));
  // Characters come on demand from "00.npc" (30 mod 15 = 0).
  EXPECT_EQ(StoryWorld_FindByUid(w.get(), 30, RecordKind::Npc), nullptr);
  M_NPC* elder = StoryWorld_FindNpcByUid(w.get(), 30);
  ASSERT_NE(elder, nullptr);
  EXPECT_STREQ(elder->DispName.get(), "Elder");
  EXPECT_EQ(StoryWorld_FindNpcByUid(w.get(), 31), nullptr);
  // Level triggers, and a second load of the same file keeps the first.
  StoryWorld_LoadLevelTriggers(w.get(), 0x111);
  StoryWorld_LoadLevelTriggers(w.get(), 0x111);
  ASSERT_EQ(w->triggers.size(), 1u);
  MS_MAPLEVEL_CollectTriggers(Level(0x111));
  EXPECT_EQ(Level(0x111)->triggerIndex, (std::vector<int32_t>{0}));
  MS_MAPLEVEL_CollectTriggers(Level(0x112));
  EXPECT_TRUE(Level(0x112)->triggerIndex.empty());
  // After a level change the side-file character is gone until it is looked up again.
  StoryWorld_ClearNpcs(w.get());
  EXPECT_EQ(StoryWorld_FindByUid(w.get(), 30, RecordKind::Npc), nullptr);
  EXPECT_NE(StoryWorld_FindNpcByUid(w.get(), 30), nullptr);
}

TEST_F(World, MalformedStoryIsReportedWithTheFile) {
  struct Row { const char* what; std::string bytes; const char* expect; };
  std::string full = FixStoryRpg().text();
  Row rows[] = {
      {"cut", full.substr(0, full.size() - 3), "end"},
      {"level too wide", FixStoryRpg(251).text(), "allowed: 1 to 250"},
      {"level of width 0", FixStoryRpg(0).text(), "allowed: 1 to 250"},
      {"not an archive", "x", "cannot be opened"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    mfs.source->Remove(u"Story/story.rpg");
    mfs.Add(u"Story/story.rpg", r.bytes);
    StoryWorld world(0, RegionWorldModel());
    StoryLoadError err;
    EXPECT_EQ(StoryWorld_LoadStoryFiles(&world, "Story", &err), 0);
    EXPECT_EQ(err.file, "Story/story.rpg");
    EXPECT_NE(err.what.find(r.expect), std::string::npos) << err.what;
  }
}

TEST_F(World, RegionCellsLoadAndChange) {
  MS_MAPLEVEL* cellar = Level(0x112);
  auto* region = cellar->map->region;
  EXPECT_FALSE(cellar->CellsLoaded());
  // A change made while the cells are away takes effect at the next load.
  MS_MAPLEVEL_SetCellValue(cellar, 3, 2, LAYER_TILE, 64, 1);
  MS_MAPLEVEL_SetCellValue(cellar, 4, 0, LAYER_TILE, 64, 1);  // outside: ignored, not recorded
  EXPECT_EQ(cellar->changes.size(), 1u);
  std::string error;
  ASSERT_TRUE(MS_MAPREGION_LoadMapData(region, &error)) << error;
  EXPECT_STREQ(cellar->Name.get(), "Dark  Cave");
  EXPECT_EQ(Level(0x111)->Cell(9, 7)->background, 1);
  EXPECT_EQ(cellar->Cell(0, 0)->wall, 124u);
  EXPECT_EQ(cellar->Cell(1, 0)->object, 5);
  EXPECT_EQ(cellar->Cell(3, 2)->tile, 64);
  EXPECT_EQ(MS_MAPLEVEL_StairsOffset(cellar, 0, 0), 1);
  EXPECT_EQ(MS_MAPLEVEL_StairsOffset(cellar, 3, 2), 1);
  EXPECT_EQ(MS_MAPLEVEL_StairsOffset(cellar, 2, 2), -1);
  // Switches: object 5 (index 4, state 0); setting the same state records nothing.
  EXPECT_EQ(MS_MAPLEVEL_GetSwitch(cellar, 1, 0, 0), 0);
  EXPECT_EQ(MS_MAPLEVEL_SetSwitch(cellar, 1, 0, 0, 0), 0);
  EXPECT_EQ(MS_MAPLEVEL_SetSwitch(cellar, 1, 0, 0, 1), 1);
  EXPECT_EQ(cellar->Cell(1, 0)->object, 6);
  EXPECT_EQ(MS_MAPLEVEL_SetSwitch(cellar, 2, 0, 0, 0), 0);  // empty cell: nothing to switch
  EXPECT_EQ(MS_MAPLEVEL_SetSwitch(cellar, 0, 0, 1, 1), 1);   // wall 124 -> 125
  EXPECT_EQ(cellar->Cell(0, 0)->wall, 125u);
  EXPECT_EQ(cellar->changes.size(), 3u);
  // Unload and reload: the changes come back in order.
  MS_MAPREGION_UnloadMapData(region);
  EXPECT_EQ(MS_MAPLEVEL_GetSwitch(cellar, 1, 0, 0), 1);  // loads the region on demand
  EXPECT_EQ(cellar->Cell(0, 0)->wall, 125u);
}

TEST_F(World, DamagedRegionFileIsReported) {
  std::string full = FixRegionFile().text();
  for (size_t cut = 1; cut < full.size(); ++cut) {
    mfs.source->Remove(u"Story/00000100.rgn");
    mfs.Add(u"Story/00000100.rgn", full.substr(0, cut));
    std::string error;
    EXPECT_FALSE(MS_MAPREGION_LoadMapData(Level(0x111)->map->region, &error)) << cut;
    EXPECT_NE(error.find("00000100.rgn"), std::string::npos);
    EXPECT_TRUE(Level(0x112)->CellsLoaded());  // never a missing grid
    MS_MAPREGION_UnloadMapData(Level(0x111)->map->region);
  }
}

// The smallest save, written by hand from the layout.
Bytes MinimalSave() {
  Bytes b;
  b.u8(0x23).u16(0).u16(0).u16(0);
  b.u8(1).u16(64).u16(64).u16(30).u8(0).u8(0).u32(0x111).u32(0).u32(1).u32(20);
  for (int i = 0; i < 17; ++i) b.u32(i == 7 ? 1 : 0);  // nLev is the eighth statistic
  b.u16(0).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0xFFFFFFFF);
  b.zeros(12).u16(0).u16(0).zeros(16).u32(1);
  b.u16(0).u16(0).u32(0).zeros(20).u32(1);
  return b;
}

void SetMinimalHero(MapHero* h) {
  MapActor_SetPlacement(h, 0x111, 64, 64, 30);
  h->nLev = 1; h->nMoney = 20;
  h->body = 0; h->character = 1;
}

TEST_F(World, MinimalSaveIsByteExact) {
  SetMinimalHero(Hero());
  std::vector<uint8_t> bytes = StoryWorld_SaveGameBytes(w.get());
  EXPECT_EQ(bytes.size(), 186u);
  EXPECT_EQ(bytes, MinimalSave().b);
}

// A played world: flag, fired trigger, cell changes, items, quest, placement, monster.
void Play(StoryWorld* w, MapHero* h) {
  SetMinimalHero(h);
  StoryWorld_FindFlagByUid(w, 0x500)->nValue = 1;
  StoryWorld_LoadLevelTriggers(w, 0x111);
  w->triggers[0]->bFired = 1;
  auto* cellar = static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(w, 0x112));
  MS_MAPLEVEL_SetCellValue(cellar, 1, 2, LAYER_WALL, 0x1234, 1);
  StoryWorld_GiveItem(w, 0x301);
  StoryWorld_GiveItem(w, 0x311);
  StoryWorld_GiveItem(w, 0x321);
  h->questLog.push_back({StoryWorld_FindQuestByUid(w, 0x400), 1});
  h->nDexPlus = 2; h->nResPlus = 5;
  w->placements.push_back(NpcPlacement{30, 0x111, 128, 96, 128, 96, 1});
  SavedMonster m{0x200, 0x111, 256, 192, 250, 190};
  w->model->SpawnMonster(*w, StoryWorld_FindMonsterByUid(w, 0x200), cellar, m);
  w->playTime = 3723000;
  w->nDifficulty = 2;
}

TEST_F(World, PlayedSaveMatchesTheLayoutAndRoundTrips) {
  Play(w.get(), Hero());
  std::vector<uint8_t> bytes = StoryWorld_SaveGameBytes(w.get());
  Bytes want;
  want.u8(0x23).u16(1).u32(0x500).u32(1).u32(0).u16(1).u32(0x600);
  want.u16(1).u32(0x112).u8(1).u16(1).u16(1).u16(2).u8(5 | 0x20).u16(0x34);
  want.u8(1).u16(64).u16(64).u16(30).u8(0).u8(0).u32(0x111).u32(0).u32(1).u32(20);
  for (int i = 0; i < 17; ++i) want.u32(i == 7 ? 1 : 0);
  want.u16(3).u32(0x301).u32(1000).u32(0x311).u32(5).u32(0x321).u32(1000);
  want.u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0).u32(0xFFFFFFFF).zeros(12);
  want.u16(1).u32(0x400).u32(1).u16(0).zeros(16).u32(1);
  want.u16(1).u32(30).u32(0x111).u16(128).u16(96).u16(128).u16(96).u8(1);
  want.u16(1).u32(0x200).u32(0x112).u16(256).u16(192).u16(250).u16(190);
  want.u32(3723000).u32(2).u32(0).u32(0).u32(0).u32(5).u32(2);
  ASSERT_EQ(bytes, want.b);

  // Into a freshly loaded story: the same world comes back, and saves the same bytes.
  auto fresh = Load();
  ASSERT_EQ(StoryWorld_LoadGameBytes(fresh.get(), bytes), 1);
  MapHero* h = Hero(fresh.get());
  EXPECT_EQ(h->inventory.size(), 3u);
  ASSERT_EQ(h->inventory.size(), 3u);
  EXPECT_EQ(h->weapon, h->inventory[0].get());
  EXPECT_EQ(h->questLog.size(), 1u);
  EXPECT_EQ(fresh->monsterInstances.size(), 1u);
  EXPECT_EQ(Level(0x112, fresh.get())->monsters.size(), 1u);
  EXPECT_EQ(Level(0x112, fresh.get())->changes[0].value, 0x234u);  // 12 bits survive
  StoryWorld_LoadLevelTriggers(fresh.get(), 0x111);
  StoryWorld_MarkFiredTriggers(fresh.get());
  EXPECT_EQ(fresh->triggers[0]->bFired, 1);
  EXPECT_EQ(StoryWorld_SaveGameBytes(fresh.get()), bytes);
}

TEST_F(World, EveryTruncationIsRejectedAndTheWorldStaysAsItWas) {
  Play(w.get(), Hero());
  std::vector<uint8_t> bytes = StoryWorld_SaveGameBytes(w.get());
  auto other = Load();
  std::vector<uint8_t> before = StoryWorld_SaveGameBytes(other.get());
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
    ASSERT_EQ(StoryWorld_LoadGameBytes(other.get(), part), 0) << cut;
  }
  EXPECT_EQ(StoryWorld_SaveGameBytes(other.get()), before);
}

TEST_F(World, SavedEquipmentAndUsesFollowTheRules) {
  // Replace the empty inventory: unknown item first, then the stick (Usage 1000) saved with
  // 1200 uses, the flask (Usage 5) saved with 1200, the quest item with 3 uses and the flask
  // again with exactly 1000; armour-less "Weapon" pointing at the flask.
  Bytes s;
  s.u8(0x23).u16(0).u16(0).u16(0);
  s.u8(1).u16(64).u16(64).u16(30).u8(0).u8(0).u32(0x999).u32(0).u32(1).u32(20);
  for (int i = 0; i < 17; ++i) s.u32(0);
  s.u16(5).u32(0x777).u32(1).u32(0x301).u32(1200).u32(0x311).u32(1200).u32(0x321).u32(3).u32(0x311).u32(1000);
  s.u32(1).u32(0xFFFFFFFF).u32(2).u32(3);  // Armor -> the stick, Weapon -> the flask
  s.zeros(12).u16(1).u32(0x400).u32(0).u16(0).u32(0).u32(0).u32(0).u32(21).u32(9);
  s.u16(0).u16(1).u32(0x200).u32(0xDEAD).u16(0).u16(0).u16(0).u16(0);
  s.u32(5).zeros(20).u32(7);
  ASSERT_EQ(StoryWorld_LoadGameBytes(w.get(), s.b), 1);
  MapHero* h = Hero();
  ASSERT_EQ(h->inventory.size(), 4u);
  EXPECT_EQ(h->inventory[0]->usage, 1000u);  // above 1000: the item's Usage (the stick's is 1000)
  EXPECT_EQ(h->inventory[1]->usage, 5u);     // above 1000: the item's Usage (the flask's is 5)
  EXPECT_EQ(h->inventory[2]->usage, 1000u);  // quest item
  EXPECT_EQ(h->inventory[3]->usage, 1000u);  // exactly 1000 stays, whatever the item's Usage
  EXPECT_EQ(h->armor, nullptr);   // the stick is no armour
  EXPECT_EQ(h->weapon, nullptr);  // the flask is no weapon
  EXPECT_EQ(h->itemInUse, h->inventory[2].get());  // saved position 3, after the skipped item
  EXPECT_EQ(h->level, nullptr);
  EXPECT_EQ(h->body, 0u);
  EXPECT_EQ(h->character, 0u);
  EXPECT_EQ(w->nDifficulty, 1u);
  EXPECT_TRUE(w->monsterInstances.empty());  // unknown level dropped
}

TEST_F(World, TheHeroPlacedByTheStoryIsTheOneSaved) {
  StoryWorld_PlaceHero(w.get(), 0x112, 96, 64, 15);
  MapHero* h = Hero();
  EXPECT_EQ(w->currentLevelUID, 0x112u);
  EXPECT_EQ(h->level, Level(0x112));
  EXPECT_EQ(h->x, 96);
  EXPECT_EQ(h->direction, 15);
  StoryWorld_GiveItem(w.get(), 0x311);
  StoryWorld_GiveItem(w.get(), 0x301);
  h->itemInUse = h->inventory[0].get();
  HeroSaveRecord r;
  w->model->CaptureHero(*w, r);
  EXPECT_EQ(r.PosX, 96);
  EXPECT_EQ(r.PosY, 64);
  EXPECT_EQ(r.DrawDir, 15);
  EXPECT_EQ(r.LevelUID, 0x112u);
  EXPECT_EQ(r.Weapon, 1u);
  EXPECT_EQ(r.LastItem, 0u);
  EXPECT_EQ(r.Armor, 0xFFFFFFFFu);
  // A placement on a level the story does not have leaves the hero without one.
  StoryWorld_PlaceHero(w.get(), 0x999, 0, 0, 0);
  EXPECT_EQ(h->level, nullptr);
  w->model->CaptureHero(*w, r);
  EXPECT_EQ(r.LevelUID, 0u);
}

TEST_F(World, ASaveWithMoreThanAThousandItemsLoadsTheFirstThousand) {
  Bytes s;
  s.u8(0x23).u16(0).u16(0).u16(0);
  s.u8(1).u16(64).u16(64).u16(30).u8(0).u8(0).u32(0x111).u32(0).u32(1).u32(20);
  for (int i = 0; i < 17; ++i) s.u32(0);
  s.u16(1001);
  for (int i = 0; i < 1000; ++i) s.u32(0x311).u32(5);
  s.u32(0x301).u32(1000);
  s.u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(1000).u32(0xFFFFFFFF);  // Weapon: the 1001st
  s.zeros(12).u16(0).u16(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  s.u16(0).u16(0);
  s.u32(5).zeros(20).u32(1);
  ASSERT_EQ(StoryWorld_LoadGameBytes(w.get(), s.b), 1);
  MapHero* h = Hero();
  EXPECT_EQ(h->inventory.size(), 1000u);
  EXPECT_FALSE(MapHero_HasItem(h, 0x301));
  EXPECT_EQ(h->weapon, nullptr);
  StoryWorld_GiveItem(w.get(), 0x301);  // and giving is refused at the cap as well
  EXPECT_EQ(h->inventory.size(), 1000u);
}

MemoryFileSystem* g_mfs = nullptr;
int g_writes_left = 0;
bool CountingWrite(const std::string& path, const void* data, size_t size) {
  if (g_writes_left-- <= 0) return false;
  std::u16string name(path.begin(), path.end());
  g_mfs->source->SaveFile(name, data, static_cast<uint32_t>(size));
  return true;
}

TEST_F(World, WriteFailuresKeepTheOldSaveAndAreReported) {
  g_mfs = &mfs;
  StoryFileHooks h;
  h.make_dir = NoDir;
  h.write = CountingWrite;
  SetStoryFileHooks(h);
  g_writes_left = 2;
  SetMinimalHero(Hero());
  ASSERT_TRUE(StoryWorld_Autosave(w.get()));
  const std::string* autoio = mfs.source->Find(u"savegame\\autoio.ini");
  ASSERT_NE(autoio, nullptr);
  EXPECT_EQ(*autoio, "[savedata]\r\ndata = 0, \"Meadow\", \"Autosave!\", 1, 1\r\n");
  std::string old_save = *mfs.source->Find(u"savegame\\save6.dat");
  w->playTime = 5000;
  g_writes_left = 0;
  EXPECT_FALSE(StoryWorld_Autosave(w.get()));
  EXPECT_EQ(*mfs.source->Find(u"savegame\\save6.dat"), old_save);
  EXPECT_EQ(*mfs.source->Find(u"savegame\\autoio.ini"), *autoio);
  g_writes_left = 0;
  EXPECT_EQ(StoryWorld_SaveGame(w.get(), "savegame\\save2.dat"), plat::WriteResult::kFailed);
  EXPECT_EQ(mfs.source->Find(u"savegame\\save2.dat"), nullptr);
}

TEST_F(World, SaveFolderIndexIsCreatedOrRebuilt) {
  StoryWorld_InitSaveFolder(w.get());
  EXPECT_EQ(*mfs.source->Find(u"savegame\\io.ini"), "[savedata]\r\n");
  EXPECT_EQ(w->loadAvailable, 0);
  EXPECT_EQ(w->autosaveAtExit, 0);
  EXPECT_FALSE(mfs.source->Find(u"savegame\\newgame.gam") == nullptr);
  // A save in slot 2 without its index line: the line is rebuilt from the save.
  SetMinimalHero(Hero());
  w->playTime = 0;
  ASSERT_EQ(StoryWorld_SaveGame(w.get(), "savegame\\save2.dat"), plat::WriteResult::kWritten);
  ASSERT_EQ(StoryWorld_SaveGame(w.get(), "savegame\\autosave.gam"), plat::WriteResult::kWritten);
  StoryWorld_InitSaveFolder(w.get());
  std::string empty = "data = 0, \"\", \"\", 1, \"\"\r\n";
  EXPECT_EQ(*mfs.source->Find(u"savegame\\io.ini"),
            "[savedata]\r\n" + empty + empty + "data = 1, \"Meadow\", \"Level 1\", 1, \"Bran\"\r\n" +
                empty + empty + empty + empty);
  EXPECT_EQ(w->loadAvailable, 1);
  EXPECT_EQ(w->autosaveAtExit, 1);
  // New game comes from the snapshot even when "newgame.gam" is gone.
  mfs.source->Remove(u"savegame\\newgame.gam");
  Hero()->nMoney = 999;
  ASSERT_EQ(StoryWorld_LoadNewGame(w.get()), 1);
  EXPECT_EQ(Hero()->nMoney, 20);
}

}  // namespace

namespace {

// Records the gold the popups tell.
struct PopupHost : GameHost {
  std::vector<int64_t> gold;
  void ShowItemPopup(uint32_t item_uid, int64_t amount) override {
    if (item_uid == 0) gold.push_back(amount);
  }
};

// The hero's money is 32 unsigned bits everywhere: a save's purse past 2^31 loads as it
// is, script gains and payments cross 2^31 both ways, the money conditions compare it
// unsigned, the popups tell the whole amount, and the purse saves back unchanged.
TEST_F(World, TheHerosMoneyIsThirtyTwoUnsignedBits) {
  Bytes save = MinimalSave();
  const size_t money_at = 7 + 1 + 2 + 2 + 2 + 1 + 1 + 4 + 4 + 4;  // header, then the hero block
  ASSERT_EQ(save.b[money_at], 20);
  for (int i = 0; i < 4; ++i) save.b[money_at + i] = static_cast<uint8_t>(0xFFFFFFF0u >> (8 * i));
  ASSERT_EQ(StoryWorld_LoadGameBytes(w.get(), save.b), 1);
  EXPECT_EQ(Hero()->nMoney, 0xFFFFFFF0u);
  EXPECT_EQ(w->model->HeroValue(*w, HeroField::Money), 4294967280);
  EXPECT_EQ(StoryWorld_SaveGameBytes(w.get()), save.b);

  auto money_at_least = [&](uint32_t value, uint8_t type = 2) {
    M_CONDITION c;
    c.bConditionType = type;
    c.nValue = value;
    return M_CONDITION_Evaluate(&c, w.get());
  };
  PopupHost host;
  auto run = [&](uint16_t code, uint32_t p1) {
    M_ACTION a;
    a.sActionType = code;
    a.nParam1 = p1;
    ExecuteAction(&host, w.get(), &a);
    return Hero()->nMoney;
  };
  Hero()->nMoney = 20;
  EXPECT_EQ(run(259, 0x7FFFFFF0u), 0x80000004u);  // past 2^31
  EXPECT_EQ(run(259, 5), 0x80000009u);            // and on from there
  EXPECT_EQ(money_at_least(0x80000009u), 1);
  EXPECT_EQ(money_at_least(0x8000000Au), 0);
  Hero()->nLev = 2;
  EXPECT_EQ(money_at_least(0, 10), 1);  // at least 10 x level
  EXPECT_EQ(run(260, 0x0000000Au), 0x7FFFFFFFu);  // back below 2^31
  EXPECT_EQ(run(260, 0xFFFFFFFFu), 0u);           // pays what there is
  EXPECT_EQ(run(259, 0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(run(259, 7), 0xFFFFFFFFu);  // a full purse stays full
  EXPECT_EQ(host.gold, (std::vector<int64_t>{0x7FFFFFF0, 5, -10, -0x7FFFFFFF, 0xFFFFFFFF, 7}));

  auto fresh = Load();
  Hero()->nMoney = 0x80000000u;
  ASSERT_EQ(StoryWorld_LoadGameBytes(fresh.get(), StoryWorld_SaveGameBytes(w.get())), 1);
  EXPECT_EQ(Hero(fresh.get())->nMoney, 0x80000000u);
}

}  // namespace

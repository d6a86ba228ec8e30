// The start data of a new story ("Story\\story.txt") read by the game screen's Enter.
#include "game_screen_fixture.h"
#include "world/hero.h"

namespace gametest {
namespace {

class StartDataTest : public GameScreenTest {
 protected:
  void StartWith(const char* text) {
    // A null text adds no story file at all, so the missing-file case differs from the empty one
    // only in that nothing is written before Start runs.
    if (text != nullptr) mfs.Add(u"Story/story.txt", text);
    Start(false);
    game->game_manager = manager;
    world()->currentLevel = level(kGreen);  // as Enter leaves it: the story's first level
    // The return value is kept for the tests: 0 after a normal read, and 1 once an ITEM line
    // reading "All" has ended the item list.
    result = GameScreen_LoadStoryStart(game);
  }
  int32_t result = -1;
};

TEST_F(StartDataTest, AnEmptyFileStartsOnTheFirstLevelWithDefaults) {
  // The missing file and the empty file must give the same defaults; TearDown and SetUp between
  // the two rounds make the second round start from a fresh hero and world.
  for (const char* text : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(text == nullptr ? "missing" : "empty");
    StartWith(text);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(world()->currentLevel, level(kGreen));
    EXPECT_EQ(hero()->x, 96);
    EXPECT_EQ(hero()->y, 96);
    EXPECT_EQ(hero()->level, level(kGreen));
    for (int32_t v : {hero()->nDex, hero()->nStr, hero()->nDef, hero()->nKnw, hero()->nRes, hero()->nLev,
                      hero()->nExp})
      EXPECT_EQ(v, 20);
    EXPECT_EQ(hero()->nMoney, 20u);
    EXPECT_EQ(hero()->name, "hero");
    EXPECT_TRUE(hero()->questLog.empty());
    EXPECT_TRUE(hero()->inventory.empty());
    TearDown();
    SetUp();
  }
}

TEST_F(StartDataTest, NamesPlaceTheHeroAndValuesFillIt) {
  // The Start section picks the level by its region, map and level names together, and the Hero
  // section fills each value it names.
  StartWith(
      "[Start]\nRegion = \"hills\"\nMap = \"Top\"\nLevel = \"Peak\"\nPosX = 4\nPosY = 2\n"
      "[Hero]\nName = \"Aldo\"\nMoney = 7\nLevel = 3\nExperience = 40\nHealth = 33\nDexterity = 6\n"
      "Strength = 5\nDefence = 4\nKnowledge = 3\nResistance = 2\n");
  EXPECT_EQ(world()->currentLevel, level(kPeak));
  EXPECT_EQ(hero()->level, level(kPeak));
  // The position is given in tiles of 32 pixels: PosX 4 gives 4 × 32 = 128 and PosY 2 gives 2 × 32
  // = 64.
  EXPECT_EQ(hero()->x, 128);
  EXPECT_EQ(hero()->y, 64);
  EXPECT_EQ(hero()->name, "Aldo");
  EXPECT_EQ(hero()->nMoney, 7);
  EXPECT_EQ(hero()->nLev, 3);
  EXPECT_EQ(hero()->nExp, 40);
  EXPECT_EQ(hero()->nHth, 33);
  // A nonzero Health sets both the current and the maximum health.
  EXPECT_EQ(hero()->nHthMax, 33);
  EXPECT_EQ(hero()->nDex, 6);
  EXPECT_EQ(hero()->nStr, 5);
  EXPECT_EQ(hero()->nDef, 4);
  EXPECT_EQ(hero()->nKnw, 3);
  EXPECT_EQ(hero()->nRes, 2);
  EXPECT_EQ(hero()->nIdx[0], 0u);
}

TEST_F(StartDataTest, UnknownNamesFallBackToTheFirstLevel) {
  // Region "Nowhere" matches no region, so the valid Map and Level names after it are not used
  // either, and the level Enter set is kept.
  StartWith("[Start]\nRegion = \"Nowhere\"\nMap = \"Top\"\nLevel = \"Peak\"\n");
  EXPECT_EQ(world()->currentLevel, level(kGreen));
}

TEST_F(StartDataTest, HealthZeroKeepsTheHealthOfLevelOne) {
  // Health 0 is not written; the maximum health computed for the hero stays, and the current
  // health equals it.
  StartWith("[Hero]\nHealth = 0\n");
  const int32_t computed = hero()->nHthMax;
  EXPECT_GT(computed, 0);
  EXPECT_EQ(hero()->nHth, computed);
}

TEST_F(StartDataTest, QuestsSkipUnknownNamesWithoutShiftingDoneFlags) {
  // "q_none" names no quest and is dropped together with its done flag, so "q_well" keeps its own
  // 1 and "q_letter" its own 0, in file order.
  StartWith("[QUESTS]\nQUEST = \"q_none\", 1\nQUEST = \"q_well\", 1\nQUEST = \"q_letter\", 0\n");
  ASSERT_EQ(hero()->questLog.size(), 2u);
  EXPECT_EQ(hero()->questLog[0].quest->UID, 0x401u);
  EXPECT_EQ(hero()->questLog[0].done, 1u);
  EXPECT_EQ(hero()->questLog[1].quest->UID, 0x400u);
  EXPECT_EQ(hero()->questLog[1].done, 0u);
}

TEST_F(StartDataTest, ItemsAreGivenByExactName) {
  // The lower-case "flask" matches no item and is skipped, so only Stick and Bread are given, in
  // file order.
  StartWith("[ITEMS]\nITEM = \"Stick\"\nITEM = \"flask\"\nITEM = \"Bread\"\n");
  EXPECT_EQ(result, 0);
  ASSERT_EQ(hero()->inventory.size(), 2u);
  EXPECT_EQ(hero()->inventory[0]->item->UID, 0x301u);
  EXPECT_EQ(hero()->inventory[1]->item->UID, 0x312u);
  EXPECT_EQ(hero()->weapon, hero()->inventory[0].get());  // a first weapon is equipped
}

TEST_F(StartDataTest, AllEndsTheListAndKeepsEarlierItems) {
  // "All" returns 1 and stops the list: the Stick after it is not given, and the Bread before it
  // stays.
  StartWith("[ITEMS]\nITEM = \"Bread\"\nITEM = \"All\"\nITEM = \"Stick\"\n");
  EXPECT_EQ(result, 1);
  ASSERT_EQ(hero()->inventory.size(), 1u);
  EXPECT_EQ(hero()->inventory[0]->item->UID, 0x312u);
}

// Through the screen's Enter: "All" gives 1000 gold and every item of the groups below 7.
TEST_F(GameScreenTest, ANewGameWithAllItemsGetsGoldAndEveryGroupBelowSeven) {
  mfs.Add(u"Story/story.txt", "[ITEMS]\nITEM = \"Bread\"\nITEM = \"All\"\n");
  Start();
  EXPECT_EQ(hero()->nMoney, 1000);
  std::vector<uint32_t> uids;
  for (auto& e : hero()->inventory) uids.push_back(e->item->UID);
  // The Bread given before "All" stays first, and the groups' Bread follows again as a second
  // entry, so the list holds 0x312 twice.
  EXPECT_EQ(uids, (std::vector<uint32_t>{0x312, 0x301, 0x311, 0x312}));
}

}  // namespace
}  // namespace gametest

// The hero's purse holds 32 unsigned bits: a gain that would pass 4294967295 gold stops
// there. Each way gold is won, through the part of the game that gives it: the reward of
// a won fight, and a conversation topic that hands over coins, a random handful of them,
// or buys the hero's goods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/combat_state.h"
#include "inventory_demo_fixture.h"
#include "walk_talk_fixture.h"

namespace {

constexpr uint32_t kFullPurse = 0xFFFFFFFFu;

// --- a won fight -------------------------------------------------------------------------

constexpr uint32_t kCrow = 0x200;

int32_t Fives(void*) { return 5; }

class GoldCapFight : public invtest::DemoGameTest {};

TEST_F(GoldCapFight, TheRewardOfAWonFightStopsAtAFullPurse) {
  Start();
  hero()->character = 1;
  world()->CombatHelp = 1;
  M_MONSTER* record = StoryWorld_FindMonsterByUid(world(), kCrow);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(world()->model, nullptr);
  auto* crow =
      static_cast<MapMonster*>(world()->model->PlaceMonster(*world(), record, world()->currentLevel, 64, 64));
  ASSERT_NE(crow, nullptr);
  crow->nHth = 16;
  crow->nLev = 1;  // a reward of 6 gold
  hero()->nHth = hero()->nHthMax = 400;
  hero()->nMoney = kFullPurse - 3;
  auto* s = Switch<CombatState>("Combat2", reinterpret_cast<intptr_t>(crow));
  ASSERT_NE(s, nullptr);
  s->random = CombatRandom{&Fives, nullptr};
  // Strike whenever the gauge allows until the reward is given.
  for (int i = 0; i < 20000 && s->phase != COMBAT_REWARD; ++i) {
    if (s->phase == COMBAT_DUEL && s->attack_state >= 1) s->OnKey(1, 6, 0);
    s->Update();
  }
  ASSERT_EQ(s->phase, COMBAT_REWARD);
  s->Update();
  UiControl* reward = UiPageSet_FindControlInPage(s->pages, u"COMBAT_END", u"REWARD");
  ASSERT_NE(reward, nullptr);
  EXPECT_EQ(Narrow(reward->text), "You receive 6 gold \nand get 25 experience!");
  EXPECT_EQ(hero()->nMoney, kFullPurse);
}

}  // namespace

// --- conversation topics -----------------------------------------------------------------

namespace gametest {
namespace {

constexpr uint32_t kGiver = 30, kFinder = 45, kBuyer = 60;
constexpr uint32_t kItemsGroup = 0x310, kFlask = 0x311, kBread = 0x312;  // 10 gold each

// Three characters, each with one topic whose action gives gold: 32 coins (259), a
// random amount (529), and the price of every item of the group "Items" the hero holds
// (542).
std::string GoldNpcFile() {
  Bytes b;
  b.u8(0x23).u32(3);
  NpcHead(b, kGiver, "Giver", 1);
  Topic(b, "[main]:Coins", "Coins", "Here.", nullptr, {{0, Act(259, {0x20, 0, 0})}});
  b.u8(0);
  NpcHead(b, kFinder, "Finder", 1);
  Topic(b, "[main]:Find", "Find", "Look.", nullptr, {{0, Act(529, {})}});
  b.u8(0);
  NpcHead(b, kBuyer, "Buyer", 1);
  Topic(b, "[main]:Sell", "Sell", "I buy.", nullptr, {{0, Act(542, {kItemsGroup})}});
  b.u8(0);
  return b.text();
}

class GoldCapTalk : public WalkTalkTest {
 protected:
  void SetUp() override {
    WalkTalkTest::SetUp();
    mfs.Add(u"Story/00.npc", GoldNpcFile());
  }
};

TEST_F(GoldCapTalk, GoldFromATopicStopsAtAFullPurse) {
  struct Row {
    const char* what;
    uint32_t npc;
    std::vector<uint32_t> goods;  // held before the talk
  } rows[] = {
      {"coins given", kGiver, {}},
      {"a random handful (at least 125 coins for 400 health)", kFinder, {}},
      {"goods bought", kBuyer, {kFlask, kBread}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    StartWalking(64, 96, DIR_RIGHT, false);
    hero()->nHthMax = hero()->nHth = 400;
    for (uint32_t item : r.goods) StoryWorld_GiveItem(world(), item);
    hero()->nMoney = kFullPurse - 0x0F;
    Talk(r.npc);
    ASSERT_EQ(StateName(), "Talking");
    Key(6);      // the only page: the topic's action is queued...
    Updates(1);  // ...and runs, and the popup tells of the coins
    EXPECT_EQ(StateName(), "Item");
    EXPECT_EQ(hero()->nMoney, kFullPurse);
  }
}

}  // namespace
}  // namespace gametest

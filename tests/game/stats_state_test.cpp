// The level-up page "Stats" on the demo data: the fee, the points taken back and handed
// out again by key and by tap, the fade-in that holds input back, and its closing by itself.
#include <gtest/gtest.h>

#include <string>

#include "game/combat_screens.h"
#include "game/states.h"
#include "gfx/spritelayer.h"
#include "inventory_demo_fixture.h"
#include "story/actions.h"
#include "story/script_records.h"

namespace {

using invtest::DemoGameTest;

class StatsTest : public DemoGameTest {
 protected:
  // Every value is set before the switch because the page's Enter charges the fee, counts the
  // points and resets the stats as soon as the state is entered.
  StatsState* Open(int32_t level, uint32_t money, int32_t dex, int32_t str, int32_t knw) {
    hero()->character = 1;
    hero()->nLev = level;
    hero()->nMoney = money;
    hero()->nDex = dex;
    hero()->nStr = str;
    hero()->nKnw = knw;
    return Switch<StatsState>("Stats", 0);
  }
  void FadeIn(StatsState* s) {
    // Input is taken only at full alpha 32; the 40-step limit keeps a fade that never finishes
    // from looping forever.
    for (int i = 0; i < 40 && s->page_layer->alpha < 32; ++i) s->Update();
    ASSERT_EQ(s->page_layer->alpha, 32);
  }
};

TEST_F(StatsTest, EnterChargesTheFeeAndTakesThePointsBack) {
  // Points are the sum of each of the three stats above 1, e.g. 3 + 5 + 1 = 9 for 4, 6, 2. The fee
  // is 10 per level, and it is capped at what the purse holds: level 1 takes 10 (25 to 15), level
  // 2 takes 20 (0x80000007 to 0x7FFFFFF3), and level 3 takes the whole purse of 25.
  struct Case {
    int32_t level;
    uint32_t money;
    int32_t dex, str, knw;
    uint32_t money_after;
    int64_t points;
    const char* exp;
  } cases[] = {
      {3, 25, 4, 6, 2, 0, 9, "0 : 735"},    // the fee is what the purse holds, not 30
      {1, 25, 6, 6, 3, 15, 12, "0 : 175"},
      {2, 0x80000007u, 2, 2, 2, 0x7FFFFFF3u, 3, "0 : 420"},  // a purse past 2^31 pays as any other
  };
  Start();
  for (const Case& c : cases) {
    // nExp is zeroed so that the EXP text always starts with "0 : ", followed by the level's
    // value.
    hero()->nExp = 0;
    StatsState* s = Open(c.level, c.money, c.dex, c.str, c.knw);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(game->state_number, STATE_STATS);
    EXPECT_EQ(hero()->nMoney, c.money_after) << c.level;
    EXPECT_EQ(s->points, c.points) << c.level;
    EXPECT_EQ(hero()->nDex, 1);
    EXPECT_EQ(hero()->nStr, 1);
    EXPECT_EQ(hero()->nKnw, 1);
    EXPECT_EQ(TextOf(s->pages, u"EXP"), c.exp);
    EXPECT_EQ(TextOf(s->pages, u"MESSAGE"), "Select stat, you have " + std::to_string(c.points) + " points.");
    EXPECT_EQ(TextOf(s->pages, u"GOLD"), std::to_string(c.money_after));
    EXPECT_EQ(TextOf(s->pages, u"LEV"), std::to_string(c.level));
    EXPECT_EQ(TextOf(s->pages, u"NAME"), "Arlen");
    // The map is hidden while the page is up, and switching to Walking shows it again.
    EXPECT_EQ(game->map_hidden, 1);
    GameScreen_SwitchState(game, "Walking", 0);
    EXPECT_EQ(game->map_hidden, 0);
  }
}

TEST_F(StatsTest, PointsGoOutByKeyAndTapOnlyAtFullAlphaThenThePageCloses) {
  Start();
  StatsState* s = Open(1, 100, 2, 2, 2);  // three points
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->points, 3);
  // During the fade-in keys do nothing.
  s->OnKey(1, 8, 0);
  EXPECT_EQ(hero()->nDex, 1);
  EXPECT_EQ(s->points, 3);
  FadeIn(s);
  s->OnKey(1, 8, 0);
  EXPECT_EQ(hero()->nDex, 2);
  s->OnKey(1, 4, 0);  // clicks, adds nothing
  EXPECT_EQ(s->points, 2);
  // The page layer's offset is passed so that the tap lands on the control where the page is
  // drawn.
  Tap(s, s->pages, u"*INCKNW", s->page_layer->x, s->page_layer->y);
  EXPECT_EQ(hero()->nKnw, 2);
  EXPECT_EQ(TextOf(s->pages, u"KNW"), "2");
  EXPECT_EQ(s->points, 1);
  EXPECT_FALSE(s->done);
  // Spending the last point sets done, after which updates close the page.
  s->OnKey(1, 9, 0);
  EXPECT_EQ(hero()->nStr, 2);
  EXPECT_TRUE(s->done);
  // Further keys are no longer taken.
  s->OnKey(1, 9, 0);
  EXPECT_EQ(hero()->nStr, 2);
  for (int i = 0; i < 40 && game->state_number == STATE_STATS; ++i) s->Update();
  EXPECT_EQ(game->state_number, STATE_WALKING);
}

TEST_F(StatsTest, NoPointsToHandOutClosesAtOnce) {
  struct Case {
    int32_t dex, str, knw;
  } cases[] = {{1, 1, 1}, {0, 0, 1}, {0, 0, 0}};  // the last two would count below zero
  Start();
  for (const Case& c : cases) {
    StatsState* s = Open(1, 0, c.dex, c.str, c.knw);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->done) << c.dex << c.str << c.knw;
    // Two updates are enough for a page that is done on entry to hand back to walking.
    s->Update();
    s->Update();
    EXPECT_EQ(game->state_number, STATE_WALKING) << c.dex << c.str << c.knw;
  }
}

// Script actions open the page (530) and the endings (523 to 525) through the game screen.
TEST_F(StatsTest, ScriptsOpenThePageAndTheEndings) {
  Start();
  hero()->character = 1;
  hero()->nLev = 2;
  hero()->nMoney = 50;
  hero()->nDex = 3;
  hero()->nStr = 1;
  hero()->nKnw = 1;
  M_ACTION train;
  train.sActionType = 530;
  // Action 530 opens the page at level 2: a fee of 20 takes the purse from 50 to 30, and Dexterity
  // 3 with the others at 1 gives 2 points.
  ExecuteAction(game, world(), &train);
  ASSERT_EQ(game->state_number, STATE_STATS);
  auto* s = dynamic_cast<StatsState*>(game->current_state);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(hero()->nMoney, 30);
  EXPECT_EQ(s->points, 2);
  FadeIn(s);
  // Key 10 raises Knowledge, the same stat the INCKNW tap raised in the test above.
  s->OnKey(1, 10, 0);
  Tap(s, s->pages, u"*INCDEX", s->page_layer->x, s->page_layer->y);
  EXPECT_EQ(hero()->nKnw, 2);
  EXPECT_EQ(hero()->nDex, 2);
  for (int i = 0; i < 40 && game->state_number == STATE_STATS; ++i) s->Update();
  EXPECT_EQ(game->state_number, STATE_WALKING);

  struct Case {
    uint16_t code;
    intptr_t kind;
  } endings[] = {{523, 0}, {524, 1}, {525, 2}};
  // Each ending code from 523 to 525 opens the end-of-game state with kind 0 to 2 and a picture;
  // switching back to Walking after each lets the next action start from walking again.
  for (const Case& c : endings) {
    M_ACTION end;
    end.sActionType = c.code;
    ExecuteAction(game, world(), &end);
    ASSERT_EQ(game->state_number, STATE_ENDOFGAME) << c.code;
    auto* e = dynamic_cast<EndOfGameState*>(game->current_state);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, c.kind);
    EXPECT_NE(e->picture, nullptr);
    GameScreen_SwitchState(game, "Walking", 0);
  }
}

}  // namespace

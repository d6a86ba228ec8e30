// The state "Combat2" on the demo data: a crow placed on the starting level is fought
// through the real game screen, its keys and its stylus, with the enemy's numbers drawn
// from a fixed list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/action_player.h"
#include "game/combat_screens.h"
#include "game/combat_state.h"
#include "game/states.h"
#include "gfx/layer.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "inventory_demo_fixture.h"
#include "story/script_records.h"

namespace {

using invtest::DemoGameTest;

// Uid under which Begin looks up the crow's monster record in the demo world.
constexpr uint32_t kCrow = 0x200;

// Random source for the fight that ignores its user pointer and always returns 5, so every number
// the enemy draws after Fight installs it is fixed.
int32_t Fives(void*) { return 5; }

class CombatTest : public DemoGameTest {
 protected:
  // Sets up a fresh game with one crow of level 1 and 16 hit points placed at (64, 64) on the
  // current level. It also fetches the hero's health container, which may be null, so tests that
  // use it assert on it themselves. A failed ASSERT here only leaves Begin, so the caller carries
  // on with whatever was set up so far.
  void Begin() {
    Start();
    hero()->character = 1;  // as the character selection sets it
    world()->CombatHelp = 1;
    record = StoryWorld_FindMonsterByUid(world(), kCrow);
    ASSERT_NE(record, nullptr);
    StoryRecord* level = world()->currentLevel;
    ASSERT_NE(level, nullptr);
    ASSERT_NE(world()->model, nullptr);
    monster = static_cast<MapMonster*>(world()->model->PlaceMonster(*world(), record, level, 64, 64));
    ASSERT_NE(monster, nullptr);
    monster->nHth = 16;
    monster->nLev = 1;
    container = MapHero_FindHealthContainer(hero());
  }

  // Enters the state "Combat2" with the placed monster's pointer passed as its integer argument.
  // The random source is replaced only after the switch returns, so anything drawn while entering
  // (such as the first plan) does not come from Fives. Returns null when the switch gives no
  // CombatState.
  CombatState* Fight() {
    auto* s = Switch<CombatState>("Combat2", reinterpret_cast<intptr_t>(monster));
    if (s != nullptr) s->random = CombatRandom{&Fives, nullptr};
    return s;
  }

  // True only when the monster pointer is neither owned by the world's monster instances nor
  // listed on the current level. The pointer is only compared, never read.
  bool MonsterGone() const {
    auto& owned = manager->world->monsterInstances;
    const bool in_world = std::any_of(owned.begin(), owned.end(), [&](auto& p) { return p.get() == monster; });
    auto* level = static_cast<MS_MAPLEVEL*>(manager->world->currentLevel);
    const bool on_level = std::find(level->monsters.begin(), level->monsters.end(), monster) != level->monsters.end();
    return !in_world && !on_level;
  }

  // Update steps until the predicate holds (false after `limit` steps).
  template <typename P>
  bool StepUntil(ScreenState* s, P done, int limit) {
    // The predicate is checked before each update, so it runs up to limit + 1 times. A predicate
    // that presses keys therefore acts once more after the last update.
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      s->Update();
    }
    return done();
  }

  // Basephase of the named bitmap on the first page, or -1 when the control is missing or is not a
  // bitmap. The tests read 1 as lit, for example FLEE when fleeing is barred, and 2 as FEINT while
  // a feint plays.
  static int32_t BaseOf(UiPageSet* set, const char16_t* name) {
    auto* b = dynamic_cast<UiBitmap*>(UiPage_FindControl(set->pages[0], name));
    return b != nullptr ? b->basephase : -1;
  }

  static std::string TextIn(UiPageSet* set, const char16_t* page, const char16_t* name) {
    UiControl* c = UiPageSet_FindControlInPage(set, page, name);
    return c != nullptr ? Narrow(c->text) : std::string("<none>");
  }

  // Set by Begin; tests change its fields directly, and the changes persist within the test.
  M_MONSTER* record = nullptr;
  // Replaced whenever a test places a new crow after the previous one was removed on returning to
  // walking.
  MapMonster* monster = nullptr;
  InventoryEntry* container = nullptr;
};

TEST_F(CombatTest, EnterSetsUpTheDuelFromTheRecordsAndFiles) {
  Begin();
  hero()->nHth = 30;
  hero()->nHthMax = 40;
  hero()->nExp = 1;
  ASSERT_NE(container, nullptr);
  container->usage = 5;
  monster->nLev = 3;
  monster->nHth = 12;
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(game->state_number, STATE_COMBAT);
  EXPECT_EQ(s->phase, COMBAT_DUEL);
  EXPECT_EQ(s->enemy_hp, 14.0f);  // 12 + (3 / 2) x 2
  EXPECT_EQ(s->enemy_max, 14.0f);
  // The flask's 5 charges refill what they can.
  EXPECT_EQ(s->hero_hp, 35.0f);
  // With 30 of 40 hit points, all 5 charges fit: 30 + 5 = 35, which is at or under the maximum, so
  // the flask is emptied.
  EXPECT_EQ(container->usage, 0u);
  EXPECT_EQ(s->hero_max, 40.0f);
  EXPECT_EQ(hero()->nExp, 0);
  // 20 matches the gauge level from which the attack button lights in
  // ButtonsLightAsTheGaugePassesItsThresholds.
  EXPECT_EQ(s->minimal_hit, 20);
  EXPECT_EQ(s->critical_hit, 90);
  EXPECT_EQ(s->weapon_damage, hero()->weapon != nullptr ? hero()->weapon->item->Effect : 0);
  // The record is not a boss, so both gauges fill at the ordinary rate.
  EXPECT_EQ(s->hero_rate, kGaugeRate);
  EXPECT_EQ(s->enemy_rate, kGaugeRate);
  EXPECT_EQ(s->fighting_type, 1);
  ASSERT_NE(s->pages, nullptr);
  EXPECT_EQ(TextIn(s->pages, u"COMBAT", u"ENEMYNAME"), "Crow");
  EXPECT_EQ(TextIn(s->pages, u"COMBAT", u"ENEMYHP"), "14");
  EXPECT_EQ(TextIn(s->pages, u"COMBAT", u"PLAYERHP"), "35");
  ASSERT_NE(s->hero_sprite, nullptr);
  ASSERT_NE(s->enemy_sprite, nullptr);
  EXPECT_EQ(game->map_hidden, 1);
  // The first plan (odd): 20 + a digit.
  EXPECT_EQ(s->plan.count, 1);
  EXPECT_GE(s->plan.threshold, 20);
  EXPECT_LE(s->plan.threshold, 29);
  // The pause area must have a width once the pages are set up.
  EXPECT_GT(s->pause_w, 0);
}

TEST_F(CombatTest, RecordValuesOutsideTheirRangesAreBounded) {
  struct Case {
    uint32_t type;
    int32_t boss;
    uint32_t background;
    int32_t expected_type;
    float rate;
    bool has_background;
  } cases[] = {
      {0, 0, 0, 1, kGaugeRate, true},
      {9, 1, 1, 8, kBossGaugeRate, true},
      {4, 0, 77, 4, kGaugeRate, false},  // an index past the list of backgrounds
  };
  Begin();
  // Each case switches back to walking without finishing the fight, so the same monster is fought
  // again with the record's fields changed.
  for (const Case& c : cases) {
    record->FightingType = c.type;
    record->Boss = c.boss;
    // The background index is read from the level, so it is set there rather than on the record.
    static_cast<MS_MAPLEVEL*>(world()->currentLevel)->CombatBgIdx = c.background;
    CombatState* s = Fight();
    ASSERT_NE(s, nullptr);
    // Type 0 is raised to 1 and type 9 is lowered to 8, while type 4 is kept.
    EXPECT_EQ(s->fighting_type, c.expected_type) << c.type;
    EXPECT_EQ(s->hero_rate, c.rate) << c.boss;
    EXPECT_EQ(s->enemy_rate, c.rate) << c.boss;
    EXPECT_EQ(s->background != nullptr, c.has_background) << c.background;
    // Back to walking without ending the fight; the monster stays for the next case.
    GameScreen_SwitchState(game, "Walking", 0);
  }
}

TEST_F(CombatTest, WinningGivesExperienceGoldAndRunsTheKillActions) {
  Begin();
  hero()->nHth = hero()->nHthMax = 400;
  // 0x7FFFFFFD + 6 = 0x80000003, which lies past the largest signed 32-bit value, so the purse
  // must be handled as unsigned.
  hero()->nMoney = 0x7FFFFFFDu;  // the reward carries the purse past 2^31
  const uint32_t money = hero()->nMoney;
  const int32_t exp = hero()->nExp;
  // The queue is emptied so that the action peeked after the fight can only come from the win.
  GameScreen_ClearActions(game);
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  // Strike whenever the gauge allows until the crow falls.
  ASSERT_TRUE(StepUntil(s, [&] {
    // Key 6 strikes; it is sent only in the duel phase and only once the attack gauge state is at
    // least 1.
    if (s->phase == COMBAT_DUEL && s->attack_state >= 1) s->OnKey(1, 6, 0);
    return s->enemy_defeated;
  }, 20000));
  EXPECT_EQ(s->phase, COMBAT_ENEMY_DEFEATED);
  EXPECT_EQ(s->enemy_hp, 0.0f);
  ASSERT_TRUE(StepUntil(s, [&] { return s->phase == COMBAT_REWARD; }, 2000));
  // One more update after reaching the reward phase is needed before the reward and its text
  // appear.
  s->Update();
  EXPECT_EQ(hero()->nExp, exp + 25);    // 10 x 1 + 15
  EXPECT_EQ(hero()->nMoney, money + 6);  // 25 / 4
  EXPECT_EQ(TextIn(s->pages, u"COMBAT_END", u"REWARD"), "You receive 6 gold \nand get 25 experience!");
  // The reward screen waits 250 updates; a key or tap cuts this to 30, as the next checks show.
  EXPECT_EQ(s->wait, 250);
  // The defeated crow blinks three times and is gone.
  for (int i = 0; i < 100; ++i) s->Update();
  EXPECT_EQ(s->blinks, 3);
  EXPECT_EQ(s->enemy_sprite->alpha, 0);
  s->OnKey(1, 3, 0);  // a key shortens the wait
  EXPECT_EQ(s->wait, 30);
  ASSERT_TRUE(StepUntil(s, [&] { return game->state_number == STATE_WALKING; }, 40));
  EXPECT_TRUE(MonsterGone());
  const M_ACTION* queued = GameScreen_PeekAction(game);
  ASSERT_NE(queued, nullptr);
  // The first queued action is checked by its type to show that the kill actions were queued.
  EXPECT_EQ(queued->sActionType, 261);
  EXPECT_EQ(game->map_hidden, 0);
  // The hero returns to walking with the full 400 hit points set before the fight.
  EXPECT_EQ(hero()->nHth, 400);
}

TEST_F(CombatTest, AWinPastTheThresholdRaisesOneLevel) {
  Begin();
  hero()->nHth = hero()->nHthMax = 400;
  hero()->nLev = 1;
  // 170 + 25 = 195 experience takes the level-1 hero over the level threshold, and the level rises
  // to 2.
  hero()->nExp = 170;
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(StepUntil(s, [&] {
    // Unlike the other tests, this one strikes with key 0; the loop stops once the end phase is
    // current or scheduled next.
    if (s->phase == COMBAT_DUEL && s->attack_state >= 1) s->OnKey(1, 0, 0);
    return s->phase == COMBAT_END || s->next_phase == COMBAT_END;
  }, 30000));
  EXPECT_EQ(hero()->nLev, 2);
  EXPECT_EQ(hero()->nExp, 195);
  const int32_t health = hero()->nHthMax - 1;  // "Health" + ((1 + 1) / 2) x 1
  EXPECT_GT(health, 0);
  // Levelling refills the hero to the new maximum, and the fight's own hit points follow.
  EXPECT_EQ(hero()->nHth, hero()->nHthMax);
  EXPECT_EQ(s->hero_hp, static_cast<float>(hero()->nHthMax));
  EXPECT_EQ(TextIn(s->pages, u"COMBAT_END", u"REWARD"), "Your level is upgraded to 2");
}

TEST_F(CombatTest, DyingEndsTheGame) {
  Begin();
  ASSERT_NE(container, nullptr);
  // With no charges, entering cannot refill the hero, so the fight starts at 2 hit points.
  container->usage = 0;  // nothing to refill with
  hero()->nHth = 2;
  hero()->nHthMax = 40;
  // The lock is set so the test can see that the end of the game releases it.
  game->input_lock = 1;
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->hero_hp, 2.0f);
  ASSERT_TRUE(StepUntil(s, [&] { return s->hero_died; }, 5000));
  EXPECT_EQ(s->phase, COMBAT_HERO_DEFEATED);
  EXPECT_EQ(s->hero_hp, 0.0f);
  // Keys do nothing any more.
  s->OnKey(1, 9, 0);
  EXPECT_FALSE(s->flee_requested);
  ASSERT_TRUE(StepUntil(s, [&] { return game->state_number != STATE_COMBAT; }, 200));
  EXPECT_EQ(game->state_number, STATE_ENDOFGAME);
  auto* ending = dynamic_cast<EndOfGameState*>(game->current_state);
  ASSERT_NE(ending, nullptr);
  // Kind 0 is what a death in combat leaves on the end-of-game state.
  EXPECT_TRUE(ending->died);  // the death sound, not a script's game over
  EXPECT_EQ(ending->kind, 0);
  EXPECT_EQ(game->input_lock, 0);
  EXPECT_EQ(hero()->nHth, 0);
  EXPECT_TRUE(MonsterGone());
}

TEST_F(CombatTest, FleeingLeavesWithoutRewardOrKillActions) {
  Begin();
  hero()->nHth = hero()->nHthMax = 400;
  const int32_t exp = hero()->nExp;
  GameScreen_ClearActions(game);
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  // Key 9 asks to flee; the flee phase follows some updates later.
  s->OnKey(1, 9, 0);
  EXPECT_TRUE(s->flee_requested);
  ASSERT_TRUE(StepUntil(s, [&] { return s->phase == COMBAT_FLEE; }, 400));
  // As with the reward, the flee text is set one update after the flee phase begins.
  s->Update();
  EXPECT_EQ(TextIn(s->pages, u"COMBAT_FLEE", u"FLEETEXT"), "You flee from battle!");
  EXPECT_EQ(s->wait, 200);
  // A pointer press shortens the 200-update wait to 30, just as a key does on the reward screen.
  s->OnPointer(4, 10, 10);
  EXPECT_EQ(s->wait, 30);
  ASSERT_TRUE(StepUntil(s, [&] { return game->state_number == STATE_WALKING; }, 40));
  EXPECT_EQ(hero()->nExp, exp);
  // The queue was emptied before the fight, and fleeing adds nothing to it.
  EXPECT_EQ(GameScreen_PeekAction(game), nullptr);
  EXPECT_TRUE(MonsterGone());
}

TEST_F(CombatTest, AMonsterThatCannotBeFledHoldsTheHero) {
  Begin();
  // The flag is set on the shared record before entering, because the state reads it when it is
  // set up.
  record->CantFlee = 1;
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(BaseOf(s->pages, u"FLEE"), 1);
  s->OnKey(1, 9, 0);
  EXPECT_FALSE(s->flee_requested);
  int32_t x = 0, y = 0;
  // Finds the centre of the flee command on the pages so the tap hits the button itself.
  ASSERT_TRUE(CommandCentre(s->pages, u"*FLEE", &x, &y));
  s->OnPointer(4, x, y);
  EXPECT_FALSE(s->flee_requested);
  // Restores the record's flag for whatever uses it next.
  record->CantFlee = 0;
}

TEST_F(CombatTest, PauseStopsTheClockUntilPressedAgain) {
  Begin();
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  // Ten updates give the hero's gauge a level above zero to compare against.
  for (int i = 0; i < 10; ++i) s->Update();
  const float g = s->hero_gauge;
  EXPECT_GT(g, 0.0f);
  // Key 8 toggles the pause; while paused, 50 updates leave the gauge unchanged.
  s->OnKey(1, 8, 0);
  EXPECT_TRUE(s->paused);
  EXPECT_EQ(BaseOf(s->pages, u"PAUSE"), 1);
  for (int i = 0; i < 50; ++i) s->Update();
  EXPECT_EQ(s->hero_gauge, g);
  s->OnKey(1, 6, 0);  // only the pause key works while paused
  EXPECT_EQ(s->hero_move, HERO_MOVE_NONE);
  // The pause button on the page resumes too.
  Tap(s, s->pages, u"*PAUSE", 0, 0);
  EXPECT_FALSE(s->paused);
  EXPECT_EQ(BaseOf(s->pages, u"PAUSE"), 0);
  s->Update();
  EXPECT_GT(s->hero_gauge, g);
}

// The expected step at which each button lights is found by replaying CombatRules_FillGauge from 0
// at the ordinary rate. Attack needs at least 20, feint more than 25, and heal more than 10. Each
// of 200 real updates is then compared with that count.
TEST_F(CombatTest, ButtonsLightAsTheGaugePassesItsThresholds) {
  Begin();
  // 20 of 400 hit points with an empty flask means entering refills nothing, leaving room to heal
  // later.
  hero()->nHth = 20;
  hero()->nHthMax = 400;
  ASSERT_NE(container, nullptr);
  container->usage = 0;
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  // The charge is given back only after entering, so the refill on entering stays at zero while
  // the heal button has 50 charges to use.
  container->usage = 50;  // a charge again for the heal button
  s->plan.threshold = 1000;  // the enemy only waits
  float g = 0;
  int32_t steps_to_attack = 0, steps_to_feint = 0, steps_to_heal = 0;
  for (int32_t i = 1; i <= 200; ++i) {
    g = CombatRules_FillGauge(g, kGaugeRate);
    if (!steps_to_attack && g >= 20.0f) steps_to_attack = i;
    if (!steps_to_feint && g > 25.0f) steps_to_feint = i;
    if (!steps_to_heal && g > 10.0f) steps_to_heal = i;
  }
  for (int32_t i = 1; i <= 200; ++i) {
    s->Update();
    EXPECT_EQ(s->attack_state >= 1, i >= steps_to_attack) << i;
    EXPECT_EQ(s->feint_available, i >= steps_to_feint) << i;
    EXPECT_EQ(s->heal_available, i >= steps_to_heal) << i;
  }
  EXPECT_EQ(BaseOf(s->pages, u"ATTACK"), 1);
  EXPECT_EQ(BaseOf(s->pages, u"FEINT"), 1);
  EXPECT_EQ(BaseOf(s->pages, u"HEAL"), 1);
  // A heal by tapping its button: bounded by max x 1% x gauge.
  const float hp = s->hero_hp;
  // The expected heal is taken from the same rule the state uses, with the flask's 50 charges, the
  // hero's hit points, the maximum, the current gauge and the critical hit value.
  const int32_t expected = CombatRules_HealAmount(50, hp, s->hero_max, s->hero_gauge, s->critical_hit);
  Tap(s, s->pages, u"*HEAL", 0, 0);
  EXPECT_EQ(s->hero_move, HERO_MOVE_HEAL);
  ASSERT_TRUE(StepUntil(s, [&] { return s->hero_move == HERO_MOVE_NONE; }, 3000));
  EXPECT_EQ(s->hero_hp, hp + static_cast<float>(expected));
  // The healed amount is taken out of the flask, and the hero's gauge is spent down to zero.
  EXPECT_EQ(container->usage, 50u - static_cast<uint32_t>(expected));
  EXPECT_EQ(s->hero_gauge, 0.0f);
}

TEST_F(CombatTest, AFeintZeroesBothGaugesAndReplans) {
  Begin();
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  // A threshold of 1000 keeps the enemy from acting while the hero's gauge fills to the feint
  // level.
  s->plan.threshold = 1000;
  ASSERT_TRUE(StepUntil(s, [&] { return s->feint_available; }, 400));
  const int32_t plans = s->plan.count;
  // Key 10 starts a feint; its button shows phase 2 while the feint plays.
  s->OnKey(1, 10, 0);
  EXPECT_EQ(s->hero_move, HERO_MOVE_FEINT);
  EXPECT_EQ(BaseOf(s->pages, u"FEINT"), 2);
  ASSERT_TRUE(StepUntil(s, [&] { return s->hero_move == HERO_MOVE_NONE; }, 100));
  // When the feint finishes, a new plan is made for the enemy, and both gauges drop to nearly
  // zero.
  EXPECT_EQ(s->plan.count, plans + 1);
  EXPECT_LT(s->hero_gauge, 1.0f);
  EXPECT_LT(s->enemy_gauge, 1.0f);
}

TEST_F(CombatTest, HitPointBarsOfAHeroWithoutMaximumShowEmpty) {
  Begin();
  ASSERT_NE(container, nullptr);
  container->usage = 0;
  hero()->nHth = 10;
  // A maximum of 0 makes the bar show as empty, at base_y + height, both on entering and after
  // updates.
  hero()->nHthMax = 0;
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->hero_hp_bar.sprite, nullptr);
  EXPECT_EQ(s->hero_hp_bar.sprite->y, s->hero_hp_bar.base_y + s->hero_hp_bar.height);
  for (int i = 0; i < 20; ++i) s->Update();
  EXPECT_EQ(s->hero_hp_bar.sprite->y, s->hero_hp_bar.base_y + s->hero_hp_bar.height);
}

TEST_F(CombatTest, TheHeroWithoutAHealthContainerFightsOnAndGetsNoWarning) {
  Begin();
  while (InventoryEntry* c = MapHero_FindHealthContainer(hero())) MapHero_RemoveEntry(hero(), c);
  hero()->nHth = hero()->nHthMax = 400;
  hero()->containerWarning = 0;
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->container, nullptr);
  // The fight is left by fleeing, which needs no flask, and no container warning may be set.
  s->OnKey(1, 9, 0);
  ASSERT_TRUE(StepUntil(s, [&] { return s->phase == COMBAT_FLEE; }, 400));
  ASSERT_TRUE(StepUntil(s, [&] { return game->state_number == STATE_WALKING; }, 400));
  EXPECT_EQ(hero()->containerWarning, 0u);
}

TEST_F(CombatTest, ContainerWarningsAfterTheFight) {
  struct Case {
    uint32_t charge_after_enter;
    uint32_t warning;
  } cases[] = {{0, 2}, {15, 1}, {400, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charge_after_enter);
    // The first case starts the game; later cases place a new crow, because the previous one was
    // removed when the hero fled.
    if (game == nullptr) Begin();
    else {
      monster = static_cast<MapMonster*>(world()->model->PlaceMonster(*world(), record, world()->currentLevel, 64, 64));
      monster->nHth = 16;
    }
    ASSERT_NE(container, nullptr);
    container->item->Usage = 250;  // low at 20 or less
    container->usage = 500;        // not low at the start
    hero()->nHth = hero()->nHthMax = 400;
    hero()->containerWarning = 0;
    // Walking would show the warning at once and clear it; a worn-out message shown
    // first keeps it waiting.
    hero()->armorWornOut = 1;
    CombatState* s = Fight();
    ASSERT_NE(s, nullptr);
    // 500 charges against an item usage of 250 are not low when the fight begins.
    EXPECT_FALSE(s->container_was_low);
    // The charge is changed only after entering, so the warning depends on the charge the flask
    // has when the fight ends.
    container->usage = c.charge_after_enter;
    s->OnKey(1, 9, 0);
    ASSERT_TRUE(StepUntil(s, [&] { return game->state_number == STATE_WALKING; }, 600));
    EXPECT_EQ(hero()->containerWarning, c.warning);
  }
}

TEST_F(CombatTest, TheMapWeatherFallsOverTheFightAndReturnsAfterIt) {
  // A map weather a script started falls over the fight only while weather is switched on;
  // the map has it back afterwards either way.
  for (const int32_t weather_fx : {1, 0}) {
    SCOPED_TRACE(weather_fx);
    Begin();
    world()->WeatherFx = weather_fx;
    int32_t rain = 0;
    // Searches weather kinds 1 to 9 for the first that draws rain, so the test does not depend on
    // which number rain has.
    for (int32_t k = 1; k <= 9 && rain == 0; ++k)
      if (Weather_SpritesOf(k) == WeatherSprites::Rain) rain = k;
    ASSERT_NE(rain, 0);
    GameScreen_SetWeather(game, static_cast<uint32_t>(rain));
    ASSERT_EQ(game->weather_kind, rain);
    CombatState* s = Fight();
    ASSERT_NE(s, nullptr);
    // Entering the fight takes the weather off the map; the fight's own weather has rain only when
    // weather is switched on.
    EXPECT_EQ(game->weather_kind, 0);
    EXPECT_EQ(s->weather.kind, weather_fx ? rain : 0);
    ASSERT_NE(s->weather_layer, nullptr);
    EXPECT_EQ(s->weather_layer->sprites.count() > 0, weather_fx != 0);
    s->OnKey(1, 9, 0);
    ASSERT_TRUE(StepUntil(s, [&] { return game->state_number == STATE_WALKING; }, 600));
    // After fleeing, the map has the rain back in both cases.
    EXPECT_EQ(game->weather_kind, rain);
    // Restarts the fixture so that the next case's Begin starts from a fresh game.
    TearDown();
    SetUp();
  }
}

TEST_F(CombatTest, MarkersAndBarsFollowTheGaugesAndHitPoints) {
  Begin();
  hero()->nHth = 30;
  hero()->nHthMax = 40;
  ASSERT_NE(container, nullptr);
  container->usage = 0;
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  // With the enemy waiting, 77 updates move only the gauges, so every marker has an exact expected
  // position.
  s->plan.threshold = 1000;
  for (int i = 0; i < 77; ++i) s->Update();
  const CombatMarker& m = s->hero_marker;
  // Each marker is placed by CombatRules_MarkerY from its gauge, offset by half its sprite's frame
  // height.
  EXPECT_EQ(m.sprite->y, CombatRules_MarkerY(m.base_y, m.height, s->hero_gauge, m.sprite->frameHeight / 2));
  const CombatMarker& e = s->enemy_marker;
  EXPECT_EQ(e.sprite->y, CombatRules_MarkerY(e.base_y, e.height, s->enemy_gauge, e.sprite->frameHeight / 2));
  const CombatMarker& bar = s->hero_hp_bar;
  // The hero's bar at 30 of 40 hit points sits below base_y; the enemy's untouched bar is full at
  // base_y.
  EXPECT_EQ(bar.sprite->y, CombatRules_HpBarY(bar.base_y, bar.height, 30.0f, 40.0f));
  EXPECT_NE(bar.sprite->y, bar.base_y);  // not full
  EXPECT_EQ(s->enemy_hp_bar.sprite->y, s->enemy_hp_bar.base_y);
}

// The enemy's blow plays the action of one of its items: its only item, or of its weapons
// and wands the first for a small blow and the second for a big one.
TEST_F(CombatTest, EnemyBlowsPlayTheActionOfTheRightItem) {
  Begin();
  hero()->nHth = hero()->nHthMax = 400;
  // Plain items that live on this test's stack; bone is of the item group, so it is not chosen as
  // a weapon or wand blow.
  M_ITEM bread, claw, bone, slash;
  bread.iGroupId = ITEM_GROUP_ITEM;
  bread.pAnimationTxt = "heal";
  claw.iGroupId = ITEM_GROUP_WEAPON;
  claw.pAnimationTxt = "claw";
  bone.iGroupId = ITEM_GROUP_ITEM;
  bone.pAnimationTxt = "thunder";
  slash.iGroupId = ITEM_GROUP_WAND;
  slash.pAnimationTxt = "slash";
  struct Case {
    std::vector<M_ITEM*> items;
    int32_t threshold;
    const char* action;  // null: none
  } cases[] = {
      {{&bread}, 30, "heal"},
      {{&bread, &claw, &bone, &slash}, 30, "claw"},
      {{&bread, &claw, &bone, &slash}, 60, "slash"},
      {{&bread, &claw}, 60, nullptr},  // no second weapon
      {{}, 30, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    // Each case that ended in walking removed the crow, so a new one is placed first.
    if (game->state_number == STATE_WALKING) {
      monster = static_cast<MapMonster*>(world()->model->PlaceMonster(*world(), record, world()->currentLevel, 64, 64));
      monster->nHth = 16;
    }
    monster->inventory.clear();
    for (M_ITEM* item : c.items) Inventory_Append(monster->inventory, item, 1);
    CombatState* s = Fight();
    ASSERT_NE(s, nullptr);
    // In these cases threshold 30 gives the small blow and threshold 60 the big one, so the enemy
    // attacks with a known plan.
    s->plan.threshold = c.threshold;
    s->plan.kind = PLAN_ATTACK;
    ASSERT_TRUE(StepUntil(s, [&] { return s->enemy_move == ENEMY_MOVE_ATTACK; }, 1000));
    // While the enemy strikes, its sprite is drawn in front of the hero's.
    EXPECT_EQ(s->enemy_sprite->z, 1000);
    EXPECT_EQ(s->hero_sprite->z, 500);
    ActionPlayer* player = game->action_player;
    ASSERT_NE(player, nullptr);
    if (c.action == nullptr) {
      EXPECT_FALSE(s->ActionRunning());
    } else {
      ASSERT_TRUE(s->ActionRunning());
      const int32_t index = ActionPlayer_FindActionIndex(player, s->enemy_action);
      ASSERT_GE(index, 0);
      EXPECT_EQ(player->actions[static_cast<size_t>(index)].name, c.action);
      // The enemy's action is also recorded as the last action started.
      EXPECT_EQ(s->last_action, s->enemy_action);
    }
    // The blow lands once its illustration has ended.
    const float hp = s->hero_hp;
    ASSERT_TRUE(StepUntil(s, [&] { return s->enemy_move == ENEMY_MOVE_NONE; }, 3000));
    // The hero may take damage once the illustration ends, and never gains hit points from the
    // blow.
    EXPECT_LE(s->hero_hp, hp);
    monster->inventory.clear();  // the items are this test's
    s->OnKey(1, 9, 0);
    ASSERT_TRUE(StepUntil(s, [&] { return game->state_number == STATE_WALKING; }, 600));
  }
}

TEST_F(CombatTest, ALoopingAnimationCannotHoldTheFight) {
  Begin();
  hero()->nHth = hero()->nHthMax = 400;
  // With no items, the blow has no action to play and waits only on the sprite's animation.
  monster->inventory.clear();  // its blows have no illustration
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  Sprite_PlayAnimation(s->enemy_sprite, "idle");  // loops for ever
  ASSERT_GE(s->enemy_sprite->animation, 0);
  // A threshold of 1 lets the enemy attack within the first few updates.
  s->plan.threshold = 1;
  ASSERT_TRUE(StepUntil(s, [&] { return s->enemy_move == ENEMY_MOVE_ATTACK; }, 100));
  for (int i = 0; i < 1000; ++i) s->Update();
  // 1000 updates are not enough to end a looping animation; the state then stops it within
  // kCombatAnimationLimit further updates.
  EXPECT_EQ(s->enemy_move, ENEMY_MOVE_ATTACK);  // waits for the animation
  ASSERT_TRUE(StepUntil(s, [&] { return s->enemy_move == ENEMY_MOVE_NONE; }, kCombatAnimationLimit));
  EXPECT_LT(s->enemy_sprite->animation, 0);
}

// Taps on the page's buttons, each once its gauge threshold is passed.
TEST_F(CombatTest, TapsOnTheButtonsMakeTheMoves) {
  struct Case {
    const char16_t* command;
    int32_t move;
    bool flee;
  } cases[] = {
      {u"*ATTACK", HERO_MOVE_ATTACK, false},
      {u"*FEINT", HERO_MOVE_FEINT, false},
      {u"*FLEE", HERO_MOVE_NONE, true},
  };
  Begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.command));
    if (game->state_number == STATE_WALKING) {
      monster = static_cast<MapMonster*>(world()->model->PlaceMonster(*world(), record, world()->currentLevel, 64, 64));
      monster->nHth = 16;
    }
    hero()->nHth = hero()->nHthMax = 400;
    CombatState* s = Fight();
    ASSERT_NE(s, nullptr);
    s->plan.threshold = 1000;
    // A gauge above 30 is past both the attack level (20) and the feint level (25), so every
    // button in the cases accepts the tap.
    ASSERT_TRUE(StepUntil(s, [&] { return s->hero_gauge > 30.0f; }, 400));
    Tap(s, s->pages, c.command, 0, 0);
    EXPECT_EQ(s->hero_move, c.move);
    EXPECT_EQ(s->flee_requested, c.flee);
    // Only an attack puts the hero's sprite in front of the enemy's.
    if (c.move == HERO_MOVE_ATTACK) {  // the striker in front
      EXPECT_EQ(s->hero_sprite->z, 1000);
      EXPECT_EQ(s->enemy_sprite->z, 500);
    }
    ASSERT_TRUE(StepUntil(s, [&] { return s->hero_move == HERO_MOVE_NONE && s->enemy_move == ENEMY_MOVE_NONE; }, 1000));
    // After the moves finish, the hero flees unless fleeing already started or the crow fell, so
    // each case ends back in walking.
    if (!s->flee_requested && !s->enemy_defeated) s->OnKey(1, 9, 0);
    ASSERT_TRUE(StepUntil(s, [&] { return game->state_number == STATE_WALKING; }, 1000));
  }
}

}  // namespace

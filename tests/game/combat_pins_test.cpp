// The fight "Combat2" on the demo data, pinned step by step: the exact waits after a win
// and a death, the health a level-up gives, the enemy's feint and the indicator that tells
// of it with the fight help off, the enemy's plan after a feint plan, which lines of an
// illustration a blow or heal plays and where it aims, and the input the fight takes while
// the enemy moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/action_player.h"
#include "game/combat_state.h"
#include "game/states.h"
#include "gfx/sprite.h"
#include "gfx/spritedef.h"
#include "gfx/spritelayer.h"
#include "inventory_demo_fixture.h"
#include "story/script_records.h"

namespace {

using invtest::DemoGameTest;

constexpr uint32_t kCrow = 0x200;

int32_t Fives(void*) { return 5; }

class CombatPinsTest : public DemoGameTest {
 protected:
  void Begin(int32_t help = 1) {
    Start();
    hero()->character = 1;  // as the character selection sets it
    world()->CombatHelp = help;
    record = StoryWorld_FindMonsterByUid(world(), kCrow);
    ASSERT_NE(record, nullptr);
    Place();
  }

  void Place() {
    monster = static_cast<MapMonster*>(world()->model->PlaceMonster(*world(), record, world()->currentLevel, 64, 64));
    ASSERT_NE(monster, nullptr);
    monster->nHth = 16;
    monster->nLev = 1;
  }

  CombatState* Fight() {
    auto* s = Switch<CombatState>("Combat2", reinterpret_cast<intptr_t>(monster));
    if (s != nullptr) s->random = CombatRandom{&Fives, nullptr};
    return s;
  }

  template <typename P>
  bool StepUntil(ScreenState* s, P done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      s->Update();
    }
    return done();
  }

  // Whether the sprite plays the animation of that name now.
  static bool Playing(const Sprite* s, const char* name) {
    return s != nullptr && s->def != nullptr && s->animation >= 0 && SpriteDef_FindAnimation(s->def, name) == s->animation;
  }

  static bool Hidden(const Sprite* s) { return s != nullptr && (s->flags & INVISIBLE) != 0; }

  static int32_t BaseOf(UiPageSet* set, const char16_t* name) {
    auto* b = dynamic_cast<UiBitmap*>(UiPage_FindControl(set->pages[0], name));
    return b != nullptr ? b->basephase : -1;
  }

  ActionRecord* Running(int32_t id) {
    const int32_t i = ActionPlayer_FindActionIndex(game->action_player, id);
    return i >= 0 ? &game->action_player->actions[static_cast<size_t>(i)] : nullptr;
  }

  M_MONSTER* record = nullptr;
  MapMonster* monster = nullptr;
};

// A win waits 30 steps after the defeat before the reward, and the reward 250 before the
// end; the level-up gives "Health" + ((L + 1) / 2) x L (the demo's first hero: 38).
TEST_F(CombatPinsTest, AWinWaitsThirtyStepsAndALevelUpGivesTheHealthOfTheOldLevel) {
  const struct {
    int32_t level, exp;
    int32_t health_max;  // 38 + ((L + 1) / 2) x L
    int32_t exp_after;   // (10 x 1 + 15), divided by L - 1 above level 1
  } cases[] = {{1, 170, 39, 195}, {3, 730, 44, 742}};
  Begin();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    if (game->state_number == STATE_WALKING) Place();
    hero()->nHth = hero()->nHthMax = 400;
    hero()->nLev = c.level;
    hero()->nExp = c.exp;
    CombatState* s = Fight();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(StepUntil(s, [&] {
      if (s->phase == COMBAT_DUEL && s->attack_state >= 1) s->OnKey(1, 0, 0);
      return s->enemy_defeated;
    }, 30000));
    ASSERT_EQ(s->phase, COMBAT_ENEMY_DEFEATED);
    ASSERT_FALSE(s->hero_sprite->animation >= 0);  // the blow has ended
    s->Update();  // the first step of phase 2 starts the wait
    EXPECT_EQ(s->next_phase, COMBAT_REWARD);
    EXPECT_EQ(s->wait, 30);
    for (int i = 1; i < 30; ++i) {
      s->Update();
      ASSERT_EQ(s->phase, COMBAT_ENEMY_DEFEATED) << i;
    }
    s->Update();
    EXPECT_EQ(s->phase, COMBAT_REWARD);
    EXPECT_EQ(hero()->nLev, c.level);  // the reward comes on the next step
    s->Update();
    EXPECT_EQ(s->wait, 250);
    EXPECT_EQ(s->next_phase, COMBAT_END);
    EXPECT_EQ(hero()->nLev, c.level + 1);
    EXPECT_EQ(hero()->nExp, c.exp_after);
    EXPECT_EQ(hero()->nHthMax, c.health_max);
    EXPECT_EQ(hero()->nHth, c.health_max);
    EXPECT_EQ(s->hero_max, static_cast<float>(c.health_max));
    EXPECT_EQ(s->hero_hp, static_cast<float>(c.health_max));
    EXPECT_TRUE(Playing(s->hero_sprite, "Win"));
    for (int i = 1; i < 250; ++i) s->Update();
    EXPECT_EQ(s->phase, COMBAT_REWARD);
    s->Update();
    EXPECT_EQ(s->phase, COMBAT_END);
    EXPECT_EQ(game->state_number, STATE_COMBAT);
    s->Update();
    EXPECT_EQ(game->state_number, STATE_WALKING);
  }
}

// After the hero's death the fight waits 100 steps with the hero dying, then ends the game.
TEST_F(CombatPinsTest, DeathWaitsAHundredStepsBeforeTheEndOfTheGame) {
  Begin();
  InventoryEntry* container = MapHero_FindHealthContainer(hero());
  ASSERT_NE(container, nullptr);
  container->usage = 0;
  hero()->nHth = 2;
  hero()->nHthMax = 40;
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(StepUntil(s, [&] { return s->hero_died; }, 5000));
  ASSERT_EQ(s->phase, COMBAT_HERO_DEFEATED);
  ASSERT_FALSE(s->ActionRunning());
  s->Update();
  EXPECT_EQ(s->wait, 100);
  EXPECT_EQ(s->next_phase, COMBAT_END);
  EXPECT_TRUE(Playing(s->hero_sprite, "Die"));
  for (int i = 1; i < 100; ++i) {
    s->Update();
    ASSERT_EQ(s->phase, COMBAT_HERO_DEFEATED) << i;
  }
  s->Update();
  EXPECT_EQ(s->phase, COMBAT_END);
  EXPECT_EQ(game->state_number, STATE_COMBAT);
  s->Update();
  EXPECT_EQ(game->state_number, STATE_ENDOFGAME);
}

// With the fight help off the marks are hidden and the indicator shows only what the enemy
// does: its feint shows frame 1 at full alpha and holds it 30 steps before it fades by one
// every second step. The feint itself: the enemy plays "Feint"; once that has played both
// gauges are 0, the hero plays "Damage", the enemy "Feint" again, and the enemy plans anew.
TEST_F(CombatPinsTest, TheEnemysFeintAndTheIndicatorWithTheHelpOff) {
  Begin(0);
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  for (Sprite* mark : {s->hero_critical_mark, s->hero_minimal_mark, s->enemy_critical_mark, s->enemy_minimal_mark.sprite})
    EXPECT_TRUE(Hidden(mark));
  ASSERT_NE(s->help, nullptr);
  EXPECT_EQ(s->help->alpha, 0);
  s->plan.kind = PLAN_FEINT;
  s->plan.threshold = 10;
  const int32_t plans = s->plan.count;
  ASSERT_TRUE(StepUntil(s, [&] { return s->enemy_move == ENEMY_MOVE_FEINT; }, 200));
  EXPECT_TRUE(Playing(s->enemy_sprite, "Feint"));
  EXPECT_FALSE(s->hero_sprite->animation >= 0);
  EXPECT_EQ(s->help->frame, 1);
  EXPECT_EQ(s->help->alpha, 32);
  EXPECT_EQ(s->help_hold, 30);
  EXPECT_GE(s->enemy_gauge, 10.0f);
  std::vector<int32_t> alpha;
  bool resolved = false;
  for (int i = 1; i <= 36; ++i) {
    s->Update();
    alpha.push_back(s->help->alpha);
    if (!resolved && s->enemy_move == ENEMY_MOVE_NONE) {
      resolved = true;
      EXPECT_EQ(s->hero_gauge, 0.0f);
      EXPECT_EQ(s->enemy_gauge, 0.0f);
      EXPECT_TRUE(Playing(s->hero_sprite, "Damage"));
      EXPECT_TRUE(Playing(s->enemy_sprite, "Feint"));
      EXPECT_EQ(s->plan.count, plans + 1);
      EXPECT_EQ(s->plan.kind, PLAN_ATTACK);
      EXPECT_EQ(s->plan.threshold, 50);  // the second plan of type 1: 45 + 5
      // Still hidden: the enemy's marks show only with the help on.
      EXPECT_TRUE(Hidden(s->enemy_minimal_mark.sprite));
      EXPECT_EQ(BaseOf(s->pages, u"NEXTATTACK"), 0);
    }
  }
  EXPECT_TRUE(resolved);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(alpha[static_cast<size_t>(i)], 32) << "step " << i + 1;
  EXPECT_EQ(alpha[31], 31);
  EXPECT_EQ(alpha[33], 30);
  EXPECT_EQ(alpha[35], 29);
  EXPECT_EQ(s->help->frame, 1);
}

// With the help on every plan moves the enemy's minimal mark and sets the indicator and
// "NEXTATTACK" by its kind; the enemy's own feint leaves the indicator's alpha alone.
TEST_F(CombatPinsTest, WithTheHelpOnThePlanShows) {
  Begin(1);
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  for (Sprite* mark : {s->hero_critical_mark, s->hero_minimal_mark, s->enemy_critical_mark, s->enemy_minimal_mark.sprite})
    EXPECT_FALSE(Hidden(mark));
  EXPECT_EQ(s->help->alpha, 32);
  const int32_t first = s->plan.threshold;  // 20 + a digit
  const CombatMarker& m = s->enemy_minimal_mark;
  EXPECT_EQ(m.sprite->y, CombatRules_MinimalMarkY(m.base_y, m.height, first));
  EXPECT_NE(m.sprite->y, m.base_y);
  s->plan.kind = PLAN_FEINT;
  ASSERT_TRUE(StepUntil(s, [&] { return s->enemy_move == ENEMY_MOVE_FEINT; }, 200));
  EXPECT_EQ(s->help_hold, 0);
  EXPECT_EQ(s->help->alpha, 32);
  ASSERT_TRUE(StepUntil(s, [&] { return s->enemy_move == ENEMY_MOVE_NONE; }, 200));
  EXPECT_EQ(s->plan.threshold, 50);
  EXPECT_EQ(m.sprite->y, CombatRules_MinimalMarkY(m.base_y, m.height, 50));
  EXPECT_EQ(s->help->frame, 0);
  EXPECT_EQ(BaseOf(s->pages, u"NEXTATTACK"), 0);
}

// A feint plan asks for a new plan after the hero's next blow that does not fell the enemy;
// any other plan stays.
TEST_F(CombatPinsTest, AFeintPlanIsRemadeAfterTheHerosNextBlow) {
  const struct {
    bool replan;
    int32_t count_after;  // plans after the blow, from 5
    int32_t threshold_after;
  } cases[] = {{true, 6, 50}, {false, 5, 1000}};
  Begin();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replan);
    if (game->state_number == STATE_WALKING) Place();
    monster->nHth = 400;
    CombatState* s = Fight();
    ASSERT_NE(s, nullptr);
    s->plan = CombatPlan{5, 1000, PLAN_FEINT, c.replan};
    s->hero_gauge = 30.0f;
    s->OnKey(1, 0, 0);
    ASSERT_EQ(s->hero_move, HERO_MOVE_ATTACK);
    ASSERT_TRUE(StepUntil(s, [&] { return s->hero_move == HERO_MOVE_NONE; }, 3000));
    EXPECT_LT(s->enemy_hp, s->enemy_max);
    EXPECT_EQ(s->plan.count, c.count_after);
    EXPECT_EQ(s->plan.threshold, c.threshold_after);
    EXPECT_FALSE(s->plan.replan);
    s->OnKey(1, 9, 0);
    ASSERT_TRUE(StepUntil(s, [&] { return game->state_number == STATE_WALKING; }, 1000));
  }
}

// The hero's blow and heal pick their illustration's lines by the gauge (below 45 the small
// blow, 2, else the big one, 4) and aim at the enemy's hit point, which the monster's
// offsets in "combat\monsters\combatspr.ini" place against its combat sprite.
TEST_F(CombatPinsTest, BlowsAndHealsPlayTheirLinesByTheGaugeAtTheEnemysHitPoint) {
  AddFile("combat/monsters/combatspr.ini",
          "[COMBATSPRITES]\r\nSPR = \"combat/monsters/crow.spr\", 7, -11\r\n");
  AddFile("actions/pinned.txt",
          "[pinned]\r\n"
          "Sound = 0, 200, \"sfx\\small.wav\", PLAY_SMALLDAMAGE\r\n"
          "Sound = 0, 200, \"sfx\\big.wav\", PLAY_BIGDAMAGE\r\n"
          "Effect = ON_SPRITE2, 900, 0, \"none\", PLAY_ALWAYS, 1\r\n");
  Begin();
  ASSERT_EQ(record->nCombatSprX, 7);
  ASSERT_EQ(record->nCombatSprY, -11);
  ASSERT_NE(hero()->weapon, nullptr);
  InventoryEntry* container = MapHero_FindHealthContainer(hero());
  ASSERT_NE(container, nullptr);
  const_cast<M_ITEM*>(hero()->weapon->item)->pAnimationTxt = "pinned";
  const_cast<M_ITEM*>(container->item)->pAnimationTxt = "pinned";
  const struct {
    bool heal;
    float gauge;
    const char16_t* sound;
  } cases[] = {
      {false, 20.0f, u"sfx\\small.wav"}, {false, 44.99f, u"sfx\\small.wav"}, {false, 45.0f, u"sfx\\big.wav"},
      {false, 100.0f, u"sfx\\big.wav"},  {true, 44.99f, u"sfx\\small.wav"},  {true, 45.0f, u"sfx\\big.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.gauge) + (c.heal ? " heal" : " blow"));
    if (game->state_number == STATE_WALKING) Place();
    hero()->nHth = 10;
    hero()->nHthMax = 400;
    container->usage = 0;  // nothing refilled at the start
    CombatState* s = Fight();
    ASSERT_NE(s, nullptr);
    container->usage = 50;
    s->plan.threshold = 1000;
    s->hero_gauge = c.gauge;
    if (c.heal) {
      s->heal_available = true;
      s->OnKey(1, 11, 0);
      EXPECT_EQ(s->hero_move, HERO_MOVE_HEAL);
    } else {
      s->OnKey(1, 0, 0);
      EXPECT_EQ(s->hero_move, HERO_MOVE_ATTACK);
    }
    ActionRecord* a = Running(s->last_action);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "pinned");
    ASSERT_EQ(a->sounds.size(), 1u);
    EXPECT_EQ(a->sounds[0].name, c.sound);
    EXPECT_EQ(a->sprite1, c.heal ? s->enemy_sprite : s->hero_sprite);
    EXPECT_EQ(a->sprite2, c.heal ? s->hero_sprite : s->enemy_sprite);
    ASSERT_EQ(a->effects.size(), 1u);
    EXPECT_TRUE(a->effects[0].usePos);
    EXPECT_EQ(a->effects[0].ux, s->enemy_sprite->x + 7);
    EXPECT_EQ(a->effects[0].uy, s->enemy_sprite->y - s->enemy_sprite->frameHeight - 11);
    EXPECT_EQ(s->hero_sprite->z, 1000);
    EXPECT_EQ(s->enemy_sprite->z, 500);
    GameScreen_SwitchState(game, "Walking", 0);  // the monster stays for the next case
  }
}

// While the enemy moves, the only input is the pause: a key 8, or a pen-down strictly inside
// the rectangle of "PAUSE"; flee and blows by key or tap are ignored.
TEST_F(CombatPinsTest, WhileTheEnemyMovesOnlyThePauseWorks) {
  Begin();
  hero()->nHth = hero()->nHthMax = 400;
  CombatState* s = Fight();
  ASSERT_NE(s, nullptr);
  ASSERT_GT(s->pause_w, 2);
  ASSERT_GT(s->pause_h, 2);
  s->plan.kind = PLAN_ATTACK;
  s->plan.threshold = 30;
  ASSERT_TRUE(StepUntil(s, [&] { return s->enemy_move == ENEMY_MOVE_ATTACK; }, 400));
  // No step runs below, so the enemy stays in its move.
  s->hero_gauge = 60.0f;
  int32_t fx = 0, fy = 0, ax = 0, ay = 0;
  ASSERT_TRUE(CommandCentre(s->pages, u"*FLEE", &fx, &fy));
  ASSERT_TRUE(CommandCentre(s->pages, u"*ATTACK", &ax, &ay));
  const int32_t px = s->page_layer->x, py = s->page_layer->y;
  const int32_t cx = s->pause_x + s->pause_w / 2, cy = s->pause_y + s->pause_h / 2;
  const struct {
    int32_t kind, x, y;  // pen event, or 0 for key 9 and 1 for key 6
    bool paused;
  } steps[] = {
      {4, fx + px, fy + py, false},
      {5, fx + px, fy + py, false},
      {4, ax + px, ay + py, false},
      {0, 0, 0, false},
      {1, 0, 0, false},
      {4, s->pause_x, cy, false},  // on the edge: outside
      {4, cx, s->pause_y, false},
      {4, s->pause_x + s->pause_w, cy, false},
      {5, cx, cy, false},  // a pen-up does nothing
      {4, cx, cy, true},
      {4, s->pause_x + 1, s->pause_y + 1, false},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(std::to_string(st.kind) + " at " + std::to_string(st.x) + ", " + std::to_string(st.y));
    if (st.kind == 0) s->OnKey(1, 9, 0);
    else if (st.kind == 1) s->OnKey(1, 6, 0);
    else s->OnPointer(st.kind, st.x, st.y);
    EXPECT_EQ(s->paused, st.paused);
    EXPECT_FALSE(s->flee_requested);
    EXPECT_EQ(s->hero_move, HERO_MOVE_NONE);
    EXPECT_EQ(s->enemy_move, ENEMY_MOVE_ATTACK);
  }
  s->OnKey(1, 8, 0);
  EXPECT_TRUE(s->paused);
  s->OnKey(1, 8, 0);
  EXPECT_FALSE(s->paused);
}

}  // namespace

// The walking state through the real game screen: edge exits (only where the level has
// one), the level change at the fade notice with one check of the arrival tile, step
// triggers once per tile, the action button's tile rules, talking and button triggers from
// the action key (also on the button cell under the hero), death, taps, scripted walks, and
// a conversation left waiting by an action that never returns to it.
#include <algorithm>

#include "frame/input.h"
#include "game/talk_text.h"
#include "story/archive.h"
#include "story/script_records.h"
#include "walk_talk_fixture.h"

namespace gametest {
namespace {

Bytes& Cond(Bytes& b, uint8_t type, uint8_t flag, uint32_t obj, uint32_t value) {
  b.u8(4).u8(type).u8(flag).u32(obj).u32(value);
  return b;
}

uint32_t Cell(uint32_t x, uint32_t y) { return x | y << 16; }

// "Green": the elder placed at once; a repeatable step trigger on (6, 3) worth 7
// experience; a button trigger on (10, 3) worth 100. "Cellar": a repeatable step trigger on
// (2, 3) worth 1000.
std::string GreenTriggers() {
  Bytes b;
  b.u8(0x23).u32(3);
  b.u8(5).u32(0x600).u16(0).u8(0).str("Conditions").u8(1).u16(0).u16(1).u16(0);
  b.raw(Act(1283, {30, kGreen, Cell(4, 3)}).b);
  b.u8(5).u32(0x610).u16(0).u8(1).str("Conditions").u8(1).u16(1);
  Cond(b, 6, 0, kGreen, Cell(6, 3));
  b.u16(1).u16(0).raw(Act(261, {7, 0, 0}).b);
  b.u8(5).u32(0x611).u16(0).u8(1).str("Conditions").u8(1).u16(1);
  Cond(b, 6, 1, kGreen, Cell(10, 3));
  b.u16(1).u16(0).raw(Act(261, {100, 0, 0}).b);
  return b.text();
}

std::string CellarTriggers() {
  Bytes b;
  b.u8(0x23).u32(1);
  b.u8(5).u32(0x620).u16(0).u8(1).str("Conditions").u8(1).u16(1);
  Cond(b, 6, 0, kCellar, Cell(2, 3));
  b.u16(1).u16(0).raw(Act(261, {1000, 0, 0}).b);
  return b.text();
}

class WalkingTest : public WalkTalkTest {
 protected:
  void SetUp() override {
    WalkTalkTest::SetUp();
    mfs.Add(u"Story/00000111.trg", GreenTriggers());
    mfs.Add(u"Story/00000112.trg", CellarTriggers());
  }
  void Hold(uint32_t keys) { game->held_keys = keys; }
  int32_t Experience() { return hero()->nExp; }
};

TEST_F(WalkingTest, EdgeExitsLeadOnlyWhereTheLevelHasOne) {
  const uint32_t L = ButtonBit(GAMEKEY_LEFT), R = ButtonBit(GAMEKEY_RIGHT), U = ButtonBit(GAMEKEY_UP),
                 D = ButtonBit(GAMEKEY_DOWN);
  struct Row {
    const char* name;
    char edge;          // the exit the level gets ('-' none)
    uint32_t target;    // its level
    int32_t x, y;       // the hero
    uint32_t keys;
    bool leaves;
  } rows[] = {
      {"south", 'S', kCellar, 100, 15 * 32 - 27, D, true},
      {"south without exit", '-', 0, 100, 15 * 32 - 27, D, false},
      {"south walking up", 'S', kCellar, 100, 15 * 32 - 27, U, false},
      {"west", 'W', kCellar, -9, 100, L, true},
      {"west without exit", '-', 0, -9, 100, L, false},
      {"north", 'N', kCellar, 100, -9, U, true},
      {"north without exit", '-', 0, 100, -9, U, false},
      {"east", 'E', kCellar, 20 * 32 - 27, 100, R, true},
      {"east without exit", '-', 0, 20 * 32 - 27, 100, R, false},
      {"east to a level the story lacks", 'E', 0x999, 20 * 32 - 27, 100, R, false},
      {"east, not yet past the edge", 'E', kCellar, 20 * 32 - 29, 100, R, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StartWalking(100, 100, DIR_RIGHT, false);
    MS_MAPLEVEL* green = level(kGreen);
    const uint32_t arrival = Cell(1, 2);
    if (r.edge == 'S') green->ExitS = arrival, green->UIDExitS = r.target;
    if (r.edge == 'W') green->ExitW = arrival, green->UIDExitW = r.target;
    if (r.edge == 'N') green->ExitN = arrival, green->UIDExitN = r.target;
    if (r.edge == 'E') green->ExitE = arrival, green->UIDExitE = r.target;
    Updates(2);  // the elder's placement runs
    Actors_SetHeroPosition(hero(), r.x, r.y);
    Hold(r.keys);
    Updates(1);
    if (r.leaves) {
      EXPECT_EQ(game->fade.kind, FADE_OUT);
      EXPECT_EQ(game->fade.code, 1);
      EXPECT_EQ(game->fade.a, static_cast<intptr_t>(r.target));
      EXPECT_EQ(game->fade.b, static_cast<intptr_t>(arrival));
      EXPECT_EQ(Actors_HeroLevelUid(hero()), kGreen);  // the level changes at the notice
    } else {
      EXPECT_EQ(game->fade.kind, FADE_NONE);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(WalkingTest, TheLevelChangesAtTheFadeNoticeAndTheArrivalTileIsCheckedOnce) {
  StartWalking(20 * 32 - 27, 100, DIR_RIGHT, false);
  level(kGreen)->ExitE = Cell(2, 3);
  level(kGreen)->UIDExitE = kCellar;
  Hold(ButtonBit(GAMEKEY_RIGHT));
  Updates(1);
  ASSERT_EQ(game->fade.kind, FADE_OUT);
  Hold(0);
  const int32_t before = Experience();
  for (int i = 0; i < 200 && game->fade.kind != FADE_IN; ++i) {
    game->Animate();
    Updates(1);
  }
  ASSERT_EQ(game->fade.kind, FADE_IN);
  EXPECT_EQ(Actors_HeroLevelUid(hero()), kCellar);
  EXPECT_EQ(hero()->x, 2 * 32);
  EXPECT_EQ(hero()->y, 3 * 32);
  for (int i = 0; i < 100; ++i) {
    game->Animate();
    Updates(1);
  }
  EXPECT_EQ(game->fade.kind, FADE_NONE);
  EXPECT_EQ(StateName(), "Walking");
  EXPECT_EQ(Experience() - before, 1000);  // the repeatable arrival trigger fired once
}

TEST_F(WalkingTest, AStepTriggerFiresOncePerArrivalOnItsTile) {
  StartWalking(64, 160, DIR_RIGHT, false);
  Updates(3);
  const int32_t start = Experience();
  // Tile ((x + 16) / 32, (y + 26) / 32) = (6, 3).
  Actors_SetHeroPosition(hero(), 180, 80);
  Updates(5);
  EXPECT_EQ(Experience() - start, 7);
  Actors_SetHeroPosition(hero(), 200, 90);  // still (6, 3)
  Updates(5);
  EXPECT_EQ(Experience() - start, 7);
  Actors_SetHeroPosition(hero(), 180, 103);  // (6, 4): y + 26 reaches the next row
  Updates(3);
  Actors_SetHeroPosition(hero(), 180, 80);
  Updates(3);
  EXPECT_EQ(Experience() - start, 14);
}

TEST_F(WalkingTest, ButtonTriggersLightForTheirCellTheirNeighboursAndTheWidenedRectangle) {
  StartReal();
  auto trigger = [&](std::function<void(Bytes&)> conds, uint32_t n, uint8_t recur) {
    Bytes b;
    b.u8(0x23).u8(5).u32(0x700).u16(0).u8(recur).str("Conditions").u8(1).u16(n);
    conds(b);
    b.u16(0);
    RecordArchive ar;
    EXPECT_EQ(ar.OpenReadBytes(b.b), 1);
    auto t = std::make_unique<MS_TRIGGER>();
    MS_TRIGGER_Read(t.get(), ar);
    EXPECT_FALSE(ar.Failed());
    return t;
  };
  auto cell = trigger([](Bytes& b) { Cond(b, 6, 1, kGreen, Cell(5, 5)); }, 1, 0);
  // Rectangle (3, 3) to (5, 4): bytes x1, y1, x2, y2.
  auto rect = trigger([](Bytes& b) { Cond(b, 11, 1, kGreen, 3 | 3u << 8 | 5u << 16 | 4u << 24); }, 1, 0);
  auto step = trigger([](Bytes& b) { Cond(b, 6, 0, kGreen, Cell(5, 5)); }, 1, 0);
  // Also "flag 0x500 set", which does not hold.
  auto guarded = trigger([](Bytes& b) { Cond(Cond(b, 6, 1, kGreen, Cell(5, 5)), 3, 0, 0x500, 0); }, 2, 0);
  struct Row {
    const MS_TRIGGER* t;
    int32_t x, y;
    bool lit;
  } rows[] = {
      {cell.get(), 5, 5, true},  {cell.get(), 4, 5, true},  {cell.get(), 6, 5, true},   {cell.get(), 5, 4, true},
      {cell.get(), 5, 6, true},  {cell.get(), 4, 4, false}, {cell.get(), 7, 5, false},  {cell.get(), 6, 6, false},
      {rect.get(), 3, 3, true},  {rect.get(), 5, 4, true},  {rect.get(), 4, 2, true},   {rect.get(), 4, 5, true},
      {rect.get(), 2, 3, true},  {rect.get(), 6, 4, true},  {rect.get(), 2, 2, false},  {rect.get(), 6, 5, false},
      {rect.get(), 4, 6, false}, {step.get(), 5, 5, false}, {guarded.get(), 5, 5, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
    EXPECT_EQ(Walk_ButtonTriggerMatches(world(), r.t, kGreen, r.x, r.y), r.lit);
  }
  EXPECT_FALSE(Walk_ButtonTriggerMatches(world(), cell.get(), kCellar, 5, 5));  // another level
  cell->bFired = 1;  // fired and not repeatable
  EXPECT_FALSE(Walk_ButtonTriggerMatches(world(), cell.get(), kGreen, 5, 5));
  cell->bCanReoccure = 1;
  EXPECT_TRUE(Walk_ButtonTriggerMatches(world(), cell.get(), kGreen, 5, 5));
}

TEST_F(WalkingTest, TheActionKeyTalksToTheCharacterInFrontAndFiresButtonTriggers) {
  StartWalking(90, 96, DIR_RIGHT, false);
  Updates(3);  // the trigger places the elder at (128, 96)
  ASSERT_EQ(level(kGreen)->npcs.size(), 1u);
  Actors_SetHeroPosition(hero(), 98, 96);
  Hold(ButtonBit(GAMEKEY_RIGHT));
  Updates(1);  // a step updates the action button
  Hold(0);
  EXPECT_TRUE(WalkingState_View(game).action_available);
  Key(GAMEKEY_RETURN);
  EXPECT_TRUE(WalkingState_View(game).action_pending);
  ASSERT_TRUE(UpdateUntil("Talking", 200));
  EXPECT_EQ(TalkingState_View(game).page, "Greetings, Alma.");
  TearDown();
  SetUp();

  // Away from everything the button stays dark and the key does nothing.
  StartWalking(400, 300, DIR_RIGHT, false);
  Updates(3);
  Hold(ButtonBit(GAMEKEY_LEFT));
  Updates(1);
  Hold(0);
  EXPECT_FALSE(WalkingState_View(game).action_available);
  Key(GAMEKEY_RETURN);
  EXPECT_FALSE(WalkingState_View(game).action_pending);
  TearDown();
  SetUp();

  // Next to the button cell (10, 3), facing it.
  StartWalking(9 * 32, 3 * 32 - 8, DIR_RIGHT, false);
  Updates(3);
  Hold(ButtonBit(GAMEKEY_RIGHT));
  Updates(1);
  Hold(0);
  ASSERT_TRUE(WalkingState_View(game).action_available);
  const int32_t before = Experience();
  Key(GAMEKEY_RETURN);
  for (int i = 0; i < 300 && Experience() == before; ++i) Updates(1);
  EXPECT_EQ(Experience() - before, 100);
  EXPECT_FALSE(WalkingState_View(game).action_pending);
}

// The action key on the button cell the hero stands on: wherever in the cell the hero
// stands, even exactly on the cell's corner point (where there is nothing to turn toward),
// the trigger fires once, nothing stays pending and the arrows walk again.
TEST_F(WalkingTest, TheActionKeyOnTheButtonCellUnderTheHeroFiresItsTrigger) {
  struct Case {
    int32_t x, y, dir;
  };
  const Case cases[] = {
      {10 * 32, 3 * 32, DIR_RIGHT},     // exactly on the cell's point
      {10 * 32, 3 * 32, DIR_LEFT},      // the same, facing away from the probe side
      {10 * 32, 3 * 32 - 6, DIR_DOWN},  // a little above it: turns down, then acts
      {10 * 32 + 6, 3 * 32, DIR_RIGHT},  // a little right of it: turns left, then acts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " dir " << c.dir);
    StartWalking(c.x, c.y, c.dir, false);
    Updates(3);
    ASSERT_EQ(hero()->x, c.x);
    ASSERT_EQ(hero()->y, c.y);
    ASSERT_TRUE(WalkingState_View(game).action_available);
    const int32_t before = Experience();
    Key(GAMEKEY_RETURN);
    ASSERT_TRUE(WalkingState_View(game).action_pending);
    EXPECT_EQ(WalkingState_View(game).action_x, 10 * 32);
    EXPECT_EQ(WalkingState_View(game).action_y, 3 * 32);
    for (int i = 0; i < 60 && Experience() == before; ++i) Updates(1);
    EXPECT_EQ(Experience() - before, 100);
    EXPECT_FALSE(WalkingState_View(game).action_pending);
    Updates(5);
    EXPECT_EQ(Experience() - before, 100);  // once
    Hold(ButtonBit(GAMEKEY_DOWN));
    Updates(20);  // turning to face down takes up to ten of them
    Hold(0);
    EXPECT_GT(hero()->y, c.y);  // the arrows walk again
    TearDown();
    SetUp();
  }
}

TEST_F(WalkingTest, AHeroWithoutHealthEndsTheGameBeforeAnythingElse) {
  StartWalking();
  RecordingState* end = StandIn("EndOfGame");
  hero()->nHth = 0;
  GameScreen_QueueAction(game, &*std::make_unique<M_ACTION>());
  Updates(1);
  EXPECT_EQ(StateName(), "EndOfGame");
  EXPECT_EQ(end->entered_with, kEndingHeroDied);
  EXPECT_NE(GameScreen_PeekAction(game), nullptr);  // nothing else ran
}

TEST_F(WalkingTest, AShortTapWalksToThePointAndShowsTheMarker) {
  StartWalking(160, 160, DIR_RIGHT, false);
  Updates(3);
  const int32_t sx = game->object_layer->scrollX, sy = game->object_layer->scrollY;
  game->current_state->OnPointer(4, 100, 60);
  game->current_state->OnPointer(5, 100, 60);
  const WalkView v = WalkingState_View(game);
  EXPECT_EQ(v.pen_mode, 0);
  EXPECT_EQ(v.walk_x, 100 - 16 + sx);
  EXPECT_EQ(v.walk_y, 60 - 16 + sy);
  EXPECT_TRUE(v.tap_marker);
  const int32_t x0 = hero()->x;
  Updates(100);
  EXPECT_LT(hero()->x, x0);  // on its way left
}

TEST_F(WalkingTest, AScriptedSequenceWalksItsWalksOneAfterTheOther) {
  StartWalking(64, 160, DIR_RIGHT, false);
  Updates(3);
  M_ACTION walk{};
  walk.sActionType = 517;
  walk.nParam2 = Cell(4, 5);
  GameScreen_QueueAction(game, &walk);
  walk.nParam2 = Cell(4, 7);
  GameScreen_QueueAction(game, &walk);
  Updates(1);
  EXPECT_EQ(WalkingState_View(game).scripted, 1);
  EXPECT_NE(GameScreen_PeekAction(game), nullptr);  // the second walk waits
  for (int i = 0; i < 2000 && (WalkingState_View(game).scripted != 0); ++i) Updates(1);
  EXPECT_EQ(WalkingState_View(game).scripted, 0);
  EXPECT_EQ(GameScreen_PeekAction(game), nullptr);
  EXPECT_NEAR(hero()->x, 4 * 32, 1);  // a walk has arrived within a pixel
  EXPECT_NEAR(hero()->y, 7 * 32, 1);
}

TEST_F(WalkingTest, AConversationLeftWaitingIsResumedByWalking) {
  StartWalking();
  Talk(30);
  ASSERT_EQ(StateName(), "Talking");
  Key(6);
  Updates(40);
  Key(3);
  for (int i = 0; i < 100 && !TalkingState_View(game).bar_in_place; ++i) Updates(1);
  Key(6);  // "Ask about the letter"
  Key(6);  // its action gives an item: the popup
  Updates(1);
  ASSERT_EQ(StateName(), "Item");
  ASSERT_TRUE(TalkingState_View(game).suspended);
  // Something sends the game to walking instead of back to the talk.
  GameScreen_SwitchState(game, "Walking", 0);
  Updates(1);
  EXPECT_EQ(StateName(), "Talking");
  Updates(1);  // the talk goes on where it stopped: its next topics
  const TalkView v = TalkingState_View(game);
  EXPECT_FALSE(v.suspended);
  EXPECT_EQ(v.answers, (std::vector<std::string>{"Farewell"}));
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

// Random encounters on "Green" (every 3 moving steps): two monsters for the hero's level
// 1 and one for levels 3 to 5 only.
class EncounterTest : public WalkingTest {
 protected:
  void AddMonsters() {
    const struct {
      uint32_t uid;
      int32_t from, to;
    } kinds[] = {{0x700, 1, 5}, {0x701, 3, 5}, {0x702, 1, 2}};
    for (const auto& k : kinds) {
      auto m = std::make_unique<M_MONSTER>();
      m->nDex = k.from;
      m->nStr = k.to;
      UidRegistry_Register(world(), m.get(), k.uid, RecordKind::Monster);
      world()->monsters.push_back(std::move(m));
      auto e = std::make_unique<M_ENCOUNTER>();
      e->MonsterUID = k.uid;
      level(kGreen)->lEncounters.push_back(std::move(e));
    }
    auto e = std::make_unique<M_ENCOUNTER>();
    e->MonsterUID = 0x7FF;  // names no monster
    level(kGreen)->lEncounters.push_back(std::move(e));
    level(kGreen)->MinEncTime = 3;
  }
  // Walks right and left until a fight fade is posted; the index of the encounter picked.
  int32_t WalkUntilEncounter() {
    for (int i = 0; i < 400; ++i) {
      Hold(ButtonBit((i / 40) % 2 == 0 ? GAMEKEY_RIGHT : GAMEKEY_LEFT));
      Updates(1);
      if (game->fade.kind == FADE_OUT_FAST) return WalkingState_View(game).last_encounter;
    }
    return -2;
  }
};

TEST_F(EncounterTest, EncountersPickMonstersOfTheHerosLevelAndNeverTheSameTwiceInARow) {
  StartWalking(200, 200, DIR_RIGHT, false);
  Updates(3);
  AddMonsters();
  hero()->nLev = 1;
  GameScreen_SwitchState(game, "Walking", 0);  // the countdown starts at the level's 3
  EXPECT_EQ(WalkingState_View(game).encounter_countdown, 3);
  int32_t last = -1;
  for (int n = 0; n < 8; ++n) {
    const int32_t pick = WalkUntilEncounter();
    ASSERT_TRUE(pick == 0 || pick == 2) << pick;  // never the level 3-5 monster or the unknown one
    EXPECT_NE(pick, last);
    last = pick;
    EXPECT_EQ(game->fade.code, 4);
    auto* monster = reinterpret_cast<MapMonster*>(game->fade.a);
    ASSERT_NE(monster, nullptr);
    EXPECT_EQ(monster->temporary, 1);
    EXPECT_EQ(monster->monster->UID, pick == 0 ? 0x700u : 0x702u);
    EXPECT_EQ(WalkingState_View(game).encounter_countdown, 3);
    game->fade = FadeEvent{};  // another fade takes its place: the monster is freed later
  }
}

// The step that starts an encounter still ends as every step does: a scripted walker whose
// path is done hands the camera its place, and the script wait counts down.
TEST_F(EncounterTest, TheStepThatStartsAnEncounterStillRunsItsTail) {
  StartWalking(200, 200, DIR_RIGHT, false);
  Updates(3);
  AddMonsters();
  hero()->nLev = 1;
  GameScreen_SwitchState(game, "Walking", 0);
  for (const bool walker : {false, true}) {
    SCOPED_TRACE(walker);
    ASSERT_EQ(WalkingState_View(game).encounter_countdown, 3);
    Hold(ButtonBit(GAMEKEY_RIGHT));
    Updates(2);
    ASSERT_EQ(WalkingState_View(game).encounter_countdown, 1);
    ASSERT_EQ(game->fade.kind, FADE_NONE);
    game->pan_x = game->pan_y = 0;
    game->camera_countdown = 0;
    if (walker) {
      hero()->path.clear();
      game->SetScriptedWalker(hero());  // a walker whose path is done
    } else {
      game->SetScriptWait(5);
    }
    Updates(1);
    ASSERT_EQ(game->fade.kind, FADE_OUT_FAST);  // the encounter
    const WalkView v = WalkingState_View(game);
    if (walker) {
      EXPECT_FALSE(v.walker);
      EXPECT_EQ(game->pan_x, hero()->x);
      EXPECT_EQ(game->pan_y, hero()->y);
    } else {
      EXPECT_EQ(v.script_wait, 4);
    }
    game->fade = FadeEvent{};
    game->SetScriptWait(0);
  }
}

TEST_F(EncounterTest, TheFightFadeEndsInTheCombatStateWithTheMonster) {
  StartWalking(200, 200, DIR_RIGHT, false);
  Updates(3);
  AddMonsters();
  level(kGreen)->lEncounters.erase(level(kGreen)->lEncounters.begin() + 2);  // one candidate left
  hero()->nLev = 1;
  RecordingState* combat = StandIn("Combat2");
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(WalkUntilEncounter(), 0);  // one candidate: picked every time
    if (n < 2) game->fade = FadeEvent{};
  }
  const intptr_t monster = game->fade.a;
  for (int i = 0; i < 100 && StateName() == "Walking"; ++i) game->Animate();
  EXPECT_EQ(StateName(), "Combat2");
  EXPECT_EQ(combat->entered_with, monster);
  delete reinterpret_cast<MapMonster*>(monster);  // the fight owns it
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

class WalkingMessageTest : public WalkingTest {
 protected:
  void SetUp() override {
    WalkingTest::SetUp();
    mfs.Add(u"menus/io/message.def", "<PAGE NAME=\"MAIN\">\n<TEXT OBJNAME=\"message\" TITLE=\" \">\n");
  }
};

TEST_F(WalkingMessageTest, AContainerWarningWaitsForAKeyThenClosesSixtyStepsLater) {
  StartWalking(200, 200, DIR_RIGHT, false);
  Updates(3);
  hero()->containerWarning = 1;
  GameScreen_SwitchState(game, "Walking", 0);
  WalkView v = WalkingState_View(game);
  ASSERT_TRUE(v.message_open);
  EXPECT_EQ(v.message_timer, 9999);
  EXPECT_EQ(hero()->containerWarning, 0u);
  const int32_t x0 = hero()->x;
  Hold(ButtonBit(GAMEKEY_RIGHT));
  Updates(50);
  EXPECT_EQ(hero()->x, x0);  // the message freezes the state
  EXPECT_TRUE(WalkingState_View(game).message_open);
  game->current_state->OnKey(1, GAMEKEY_LEFT, 0);
  EXPECT_EQ(WalkingState_View(game).message_timer, 60);
  Updates(60);
  EXPECT_TRUE(WalkingState_View(game).message_open);
  Updates(1);
  EXPECT_FALSE(WalkingState_View(game).message_open);
  Updates(20);
  EXPECT_GT(hero()->x, x0);  // walking again
}

TEST_F(WalkingMessageTest, AContainerWarningWaitsWhenTheQueuedActionsLeaveWalking) {
  StartWalking(200, 200, DIR_RIGHT, false);
  Updates(3);
  hero()->containerWarning = 2;
  M_ACTION gold{};
  gold.sActionType = 259;  // gives coins: the popup opens
  gold.nParam1 = 4;
  GameScreen_QueueAction(game, &gold);
  GameScreen_SwitchState(game, "Walking", 0);
  ASSERT_EQ(StateName(), "Item");
  EXPECT_FALSE(WalkingState_View(game).message_open);  // not opened behind the popup
  EXPECT_EQ(hero()->containerWarning, 2u);             // kept for the return
  Key(6);
  ASSERT_TRUE(UpdateUntil("Walking", 40));
  EXPECT_TRUE(WalkingState_View(game).message_open);
  EXPECT_EQ(hero()->containerWarning, 0u);
}

TEST_F(WalkingTest, HeldArrowsWalkEveryWayTheyPoint) {
  const uint32_t L = ButtonBit(GAMEKEY_LEFT), R = ButtonBit(GAMEKEY_RIGHT), U = ButtonBit(GAMEKEY_UP),
                 D = ButtonBit(GAMEKEY_DOWN);
  struct Row {
    uint32_t keys;
    int dx, dy;  // the sign of the motion on each axis
  } rows[] = {{L, -1, 0}, {R, 1, 0}, {U, 0, -1}, {D, 0, 1}, {L | U, -1, -1}, {R | D, 1, 1}, {L | D, -1, 1}, {0, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.keys);
    StartWalking(300, 240, DIR_RIGHT, false);
    Updates(3);
    const int32_t x0 = hero()->x, y0 = hero()->y;
    Hold(r.keys);
    Updates(80);
    auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
    EXPECT_EQ(sign(hero()->x - x0), r.dx);
    EXPECT_EQ(sign(hero()->y - y0), r.dy);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

// A walking HUD whose strip at the bottom holds one invisible button per command.
class WalkingHudTest : public WalkingTest {
 protected:
  static constexpr const char* kCommands[] = {"*MENU", "*INV", "*INV2", "*ZOOM", "*RUN", "*SAVE", "*SLEEP"};
  void SetUp() override {
    WalkingTest::SetUp();
    std::string def;
    for (const char* page : {"MAIN", "MAIN2", "MAIN3"}) {
      def += std::string("<PAGE NAME=\"") + page + "\">\n";
      for (int i = 0; i < 7; ++i)
        def += std::string("<EMPTY PAGE=\"") + kCommands[i] + "\" X=" + std::to_string(i * 40) +
               " Y=210 WIDTH=40 HEIGHT=30>\n";
    }
    mfs.Add(u"menus/walk/walk.def", def);
  }
};

TEST_F(WalkingHudTest, EveryHudButtonDoesWhatItNames) {
  struct Row {
    int index;
    const char* state;  // the state current afterwards
    intptr_t param;
  } rows[] = {{0, "Menu", 0},  {1, "Inventory", 0}, {2, "Inventory", 2}, {3, "Zoom", 0},
              {4, "Walking", 0}, {5, "GameIO", 1},  {6, "Walking", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(kCommands[r.index]);
    StartWalking(200, 200, DIR_RIGHT, false);
    Updates(3);
    RecordingState* target = std::string(r.state) != "Walking" ? StandIn(r.state) : nullptr;
    const uint8_t run = hero()->run;
    const int32_t x = r.index * 40 + 20, y = 225;
    game->current_state->OnPointer(4, x, y);
    EXPECT_EQ(WalkingState_View(game).pen_mode, 0);  // the strip is no map: no steering
    game->current_state->OnPointer(5, x, y);
    EXPECT_EQ(StateName(), r.state);
    if (target != nullptr) {
      EXPECT_EQ(target->entered_with, r.param);
    }
    if (r.index == 0) {
      EXPECT_EQ(world()->autosaveAtExit, 1);  // the menu asks for the autosave at exit
    }
    if (r.index == 4) {
      EXPECT_NE(hero()->run, run);  // running turned on
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

TEST_F(WalkingTest, AScriptedWalkerHandsTheCameraItsPlaceWhenItsPathEnds) {
  StartWalking(64, 160, DIR_RIGHT, false);
  Updates(3);  // the elder is placed at (128, 96)
  ASSERT_EQ(level(kGreen)->npcs.size(), 1u);
  auto* elder = dynamic_cast<MapActor*>(level(kGreen)->npcs[0]);
  ASSERT_NE(elder, nullptr);
  elder->path = {Cell(4, 3), Cell(5, 3)};
  game->SetScriptedWalker(elder);
  game->pan_x = game->pan_y = 0;
  Updates(1);
  EXPECT_TRUE(WalkingState_View(game).walker);  // still walking its path
  int32_t x = 0, y = 0;
  EXPECT_TRUE(Screen_FindState(game, "Walking") != nullptr &&
              static_cast<GameState*>(Screen_FindState(game, "Walking"))->ScriptedWalkerPosition(&x, &y));
  elder->path.clear();
  Updates(1);
  EXPECT_FALSE(WalkingState_View(game).walker);
  EXPECT_EQ(game->pan_x, elder->x);
  EXPECT_EQ(game->pan_y, elder->y);

  // A walker that a level change deletes is simply gone.
  elder->path = {Cell(4, 3)};
  game->SetScriptedWalker(elder);
  GameScreen_Teleport(game, kPeak, 64, 64, DIR_DOWN);
  EXPECT_FALSE(WalkingState_View(game).walker);
  Updates(2);
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

TEST_F(WalkingTest, TheMusicAfterALevelChangeFollowsTheNewLevelsModuleAndPattern) {
  struct Row {
    const char* name;
    bool same_module;
    uint32_t pattern;  // the cellar's
    bool lock;
    bool module_read;       // the module is read again for the new level
    bool bookkeeping_moves;  // the screen's music name changes
  } rows[] = {
      {"another module", false, 0, false, false, true},  // the cellar has none: the music stops
      {"same module, other pattern", true, 5, false, true, false},
      {"same module, other pattern, music locked", true, 5, true, false, false},
      {"same module, same pattern", true, 3, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StartWalking(20 * 32 - 27, 100, DIR_RIGHT, false);
    GameScreen_PlayLevelMusic(game);
    const std::string before = game->music_name;
    ASSERT_EQ(before, "music/green.xm");
    MS_MAPLEVEL* cellar = level(kCellar);
    if (r.same_module) cellar->Music = level(kGreen)->Music;
    cellar->Pattern = r.pattern;
    game->music_lock = r.lock ? 1 : 0;
    level(kGreen)->ExitE = Cell(1, 1);
    level(kGreen)->UIDExitE = kCellar;
    ModuleReads().clear();
    Hold(ButtonBit(GAMEKEY_RIGHT));
    Updates(1);
    Hold(0);
    for (int i = 0; i < 200 && Actors_HeroLevelUid(hero()) != kCellar; ++i) game->Animate();
    ASSERT_EQ(Actors_HeroLevelUid(hero()), kCellar);
    const bool read = std::find(ModuleReads().begin(), ModuleReads().end(), "music/green.xm") != ModuleReads().end();
    EXPECT_EQ(read, r.module_read);
    EXPECT_EQ(game->music_name != before, r.bookkeeping_moves);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace gametest

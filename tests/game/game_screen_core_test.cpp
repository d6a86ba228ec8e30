// The game screen's shared machinery: fades and their notices, the action queue, the
// state registry, the text helpers and the health bar.
#include <cstring>

#include "game_screen_fixture.h"
#include "gfx/dirtygrid.h"
#include "story/script_records.h"

namespace gametest {
namespace {

TEST_F(GameScreenTest, FadeInNotifiesOnTheThirtyThirdTick) {
  Start();
  RecordingState* r = UseRecorder();
  ASSERT_EQ(game->fade_layer->darkness, 32);
  GameScreen_SetFade(game, FADE_IN, 7, 11, 12);
  for (int i = 1; i <= 32; ++i) {
    game->Animate();
    EXPECT_EQ(game->fade_layer->darkness, 32 - i);
  }
  EXPECT_TRUE(r->notices.empty());
  game->Animate();
  ASSERT_EQ(r->notices.size(), 1u);
  EXPECT_EQ(r->notices[0].notice, FADE_NOTICE_IN);
  EXPECT_EQ(r->notices[0].code, 7);
  EXPECT_EQ(r->notices[0].a, 11);
  EXPECT_EQ(r->notices[0].b, 12);
  EXPECT_EQ(game->fade.kind, FADE_NONE);
  game->Animate();
  EXPECT_EQ(r->notices.size(), 1u);
}

// A fade out tells the state on every tick and, once the layer is fully black and that
// frame has been shown, gives the notice: 33 ticks, 17 for the fast kind on the top layer.
void CheckFadeOut(GameScreen* game, RecordingState* r, int32_t kind, int ticks) {
  ShadeLayer* layer = kind == FADE_OUT ? game->fade_layer : game->top_fade_layer;
  ShadeLayer_SetDarkness(game->fade_layer, 0);
  ShadeLayer_SetDarkness(game->top_fade_layer, 0);
  GameScreen_SetFade(game, kind, 1, 0x211, 5);
  for (int i = 1; i < ticks; ++i) game->Animate();
  EXPECT_EQ(layer->darkness, 32);
  ASSERT_EQ(r->notices.size(), static_cast<size_t>(ticks - 1));
  for (auto& n : r->notices) EXPECT_EQ(n.notice, FADE_NOTICE_STEP);
  game->Animate();
  ASSERT_EQ(r->notices.size(), static_cast<size_t>(ticks + 1));
  EXPECT_EQ(r->notices[ticks - 1].notice, FADE_NOTICE_STEP);
  EXPECT_EQ(r->notices.back().notice, FADE_NOTICE_OUT);
  EXPECT_EQ(r->notices.back().code, 1);
  EXPECT_EQ(r->notices.back().a, 0x211);
  EXPECT_EQ(r->notices.back().b, 5);
  EXPECT_EQ(game->fade.kind, FADE_NONE);
}

TEST_F(GameScreenTest, FadeOutTakesThirtyThreeTicks) {
  Start();
  CheckFadeOut(game, UseRecorder(), FADE_OUT, 33);
}

TEST_F(GameScreenTest, FastFadeOutTakesSeventeenTicksOnTheTopLayer) {
  Start();
  CheckFadeOut(game, UseRecorder(), FADE_OUT_FAST, 17);
  EXPECT_EQ(game->fade_layer->darkness, 0);
}

// The frame showing full black has been drawn when the notice comes: the scene holds no
// dirty part any more (the render cleared what the last fade step marked).
TEST_F(GameScreenTest, TheFadeOutNoticeFollowsTheRenderOfTheBlackFrame) {
  Start();
  RecordingState* r = UseRecorder();
  ShadeLayer_SetDarkness(game->fade_layer, 31);
  bool clean_at_notice = false;
  r->on_fade = [&](int32_t notice) {
    if (notice == FADE_NOTICE_OUT) clean_at_notice = DirtyGrid_IsClean(&game->scene->grid);
  };
  GameScreen_SetFade(game, FADE_OUT, 1, 0, 0);
  game->Animate();  // 31 -> 32: the fade layer is marked
  EXPECT_FALSE(DirtyGrid_IsClean(&game->scene->grid));
  game->Animate();  // full black: render, then the notice
  ASSERT_EQ(r->notices.back().notice, FADE_NOTICE_OUT);
  EXPECT_TRUE(clean_at_notice);
}

TEST_F(GameScreenTest, ASecondFadeReplacesTheFirstWhichNeverNotifies) {
  Start();
  RecordingState* r = UseRecorder();
  ShadeLayer_SetDarkness(game->fade_layer, 20);
  GameScreen_SetFade(game, FADE_IN, 1, 0, 0);
  for (int i = 0; i < 5; ++i) game->Animate();
  GameScreen_SetFade(game, FADE_OUT, 2, 0, 0);
  for (int i = 0; i < 60; ++i) game->Animate();
  int ins = 0, outs = 0;
  for (auto& n : r->notices) {
    if (n.notice == FADE_NOTICE_IN) ++ins;
    if (n.notice == FADE_NOTICE_OUT) {
      ++outs;
      EXPECT_EQ(n.code, 2);
    }
  }
  EXPECT_EQ(ins, 0);
  EXPECT_EQ(outs, 1);
}

TEST_F(GameScreenTest, AStateCanPostTheNextFadeFromItsNotice) {
  Start();
  RecordingState* r = UseRecorder();
  ShadeLayer_SetDarkness(game->fade_layer, 31);
  GameScreen_SetFade(game, FADE_OUT, 1, 0, 0);
  r->on_fade = [&](int32_t notice) {
    if (notice == FADE_NOTICE_OUT) GameScreen_SetFade(game, FADE_IN, 9, 0, 0);
  };
  game->Animate();  // 31 -> 32
  game->Animate();  // no change: the notice, which posts a fade in
  EXPECT_EQ(game->fade.kind, FADE_IN);
  EXPECT_EQ(game->fade.code, 9);
  for (int i = 0; i < 33; ++i) game->Animate();
  EXPECT_EQ(r->notices.back().notice, FADE_NOTICE_IN);
  EXPECT_EQ(r->notices.back().code, 9);
}

// A fade that ends while no state is current keeps its notice for the next state.
TEST_F(GameScreenTest, AFadeNoticeWithoutAStateWaitsForTheNextState) {
  Start();
  game->current_state->Leave();
  game->current_state = nullptr;
  ShadeLayer_SetDarkness(game->fade_layer, 1);
  GameScreen_SetFade(game, FADE_IN, 4, 0, 0);
  game->Animate();
  game->Animate();
  EXPECT_EQ(game->fade.kind, FADE_NONE);
  RecordingState* r = UseRecorder();
  EXPECT_TRUE(r->notices.empty());
  game->Animate();
  ASSERT_EQ(r->notices.size(), 1u);
  EXPECT_EQ(r->notices[0].notice, FADE_NOTICE_IN);
  EXPECT_EQ(r->notices[0].code, 4);
}

TEST_F(GameScreenTest, TheQueueKeepsOrderAndItsOwnCopies) {
  Start();
  EXPECT_EQ(GameScreen_DequeueAction(game), nullptr);
  EXPECT_EQ(GameScreen_PeekAction(game), nullptr);
  {
    // Actions of a trigger that a level change deletes before they run.
    auto doomed = std::make_unique<MS_TRIGGER>();
    for (uint16_t code : {1026, 1281, 1282}) {
      auto a = std::make_unique<M_ACTION>();
      a->sActionType = code;
      a->nParam1 = code + 1u;
      if (code == 1282) {
        a->pExpr = std::make_unique<M_EXPRESSION>();
        a->pExpr->lConditions.push_back(M_CONDITION{3, 0, 0x500, 1});
      }
      doomed->lActions.Insert(std::move(a), 0);
    }
    for (size_t i = 0; i < doomed->lActions.size(); ++i) GameScreen_QueueAction(game, &doomed->lActions[i]);
  }
  ASSERT_NE(GameScreen_PeekAction(game), nullptr);
  EXPECT_EQ(GameScreen_PeekAction(game)->sActionType, 1026);
  std::vector<uint16_t> order;
  while (auto a = GameScreen_DequeueAction(game)) {
    order.push_back(a->sActionType);
    EXPECT_EQ(a->nParam1, a->sActionType + 1u);
    if (a->sActionType == 1282) {
      ASSERT_NE(a->pExpr, nullptr);
      ASSERT_EQ(a->pExpr->lConditions.size(), 1u);
      EXPECT_EQ(a->pExpr->lConditions[0].nObjUID, 0x500u);
    }
  }
  EXPECT_EQ(order, (std::vector<uint16_t>{1026, 1281, 1282}));
  EXPECT_EQ(GameScreen_DequeueAction(game), nullptr);
}

TEST_F(GameScreenTest, EveryStateNameGetsItsNumber) {
  Start();
  std::vector<std::string> names;
  for (const GameStateName& n : kGameStateNames) names.push_back(n.name);
  EXPECT_EQ(registered, names);  // all twelve, in the table's order
  for (const GameStateName& n : kGameStateNames) {
    SCOPED_TRACE(n.name);
    GameScreen_SwitchState(game, n.name, 0);
    EXPECT_EQ(game->current_state, State(n.name));
    EXPECT_EQ(game->state_number, n.number);
  }
  for (int32_t unused : {11, 12, 14, 15})
    for (const GameStateName& n : kGameStateNames) EXPECT_NE(n.number, unused);
  for (const char* unknown : {"Sleep", "Level", "walking", ""}) EXPECT_EQ(GameState_NumberOfName(unknown), 0);
}

TEST_F(GameScreenTest, ASwitchToANameNoStateHasKeepsTheCurrentState) {
  Start();
  GameScreen_SwitchState(game, "Walking", 0);
  ScreenState* walking = game->current_state;
  for (const char* name : {"Sleep", "Level"}) {
    GameScreen_SwitchState(game, name, 0);
    EXPECT_EQ(game->current_state, walking);
    EXPECT_EQ(game->state_number, STATE_WALKING);
    game->SwitchState(name, 0);  // the story layer's way in
    EXPECT_EQ(game->current_state, walking);
  }
}

// The name comes from the story: the terminal gets it quoted, on its own line.
TEST_F(GameScreenTest, AnUnknownStateNameIsToldQuoted) {
  Start();
  ::testing::internal::CaptureStderr();
  GameScreen_SwitchState(game, "Sle\x1b[2J\nep\x9b", 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "No game state is named \"Sle\\x1b[2J\\x0aep\\x9b\": the current state stays\n");
}

TEST(CutTextAtLine, Table) {
  struct Case {
    const char* text;
    int32_t n;
    int32_t result;
    const char* head;  // the text after the cut
    int32_t next;
  };
  const Case cases[] = {
      {"ab\r\ncd", 1, 1, "ab", 3},      // cut at the CR, next on the LF
      {"ab\r\ncd", 2, 1, "ab\r", 4},    // CR LF counts twice
      {"ab\ncd\nef", 2, 1, "ab\ncd", 6},
      {"ab\ncd", 3, 0, "ab\ncd", 6},     // ends first: whole, next past the NUL
      {"ab\ncd\n", 2, 1, "ab\ncd", 6},   // the n-th break is the last character
      {"abc", 0, 1, "abc", 4},           // no break, n 0
      {"", 0, 1, "", 1},
      {"", 1, 0, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> buf(c.text, c.text + std::strlen(c.text) + 1);
    int32_t next = -1;
    EXPECT_EQ(CutTextAtLine(buf.data(), c.n, &next), c.result);
    EXPECT_STREQ(buf.data(), c.head);
    EXPECT_EQ(next, c.next);
  }
}

TEST(HpBar, RedBarSlidesLeftWithLowerHealth) {
  struct Case {
    int32_t health, max, x;
  };
  // hplinepos x 10, bar 100 wide.
  const Case cases[] = {
      {40, 40, 10}, {20, 40, -40}, {0, 40, -90}, {1, 3, -57},
      {40, 0, -90},     // no maximum: an empty bar, no division
      {40, -5, -90},
      {100000, 100, 99910},  // a product beyond 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health);
    EXPECT_EQ(GameScreen_HpBarX(10, 100, c.health, c.max), c.x);
  }
}

TEST_F(GameScreenTest, HealthBarSpritesSitAtTheLayoutPosition) {
  Start();
  ASSERT_NE(game->hp_red, nullptr);
  ASSERT_NE(game->hp_black, nullptr);
  EXPECT_EQ(game->hp_x, 10);
  EXPECT_EQ(game->hp_y, 20);
  EXPECT_EQ(game->hp_black->x, 10);
  EXPECT_EQ(game->hp_red->z, 9);
  EXPECT_EQ(game->hp_black->z, 8);
  const int32_t max = Actors_HeroMaxHealth(hero());
  ASSERT_GT(max, 0);
  GameScreen_UpdateHpBar(game, max);
  EXPECT_EQ(game->hp_red->x, 10);
  GameScreen_UpdateHpBar(game, 0);
  EXPECT_EQ(game->hp_red->x, 10 - 100);
  EXPECT_EQ(game->hp_red->y, 20);
}

TEST_F(GameScreenTest, WithoutLayoutTheHealthBarHasNoSprites) {
  mfs.source->Remove(u"layout.ini");
  Start();
  EXPECT_EQ(game->hp_red, nullptr);
  GameScreen_UpdateHpBar(game, 5);  // moves nothing
}

}  // namespace
}  // namespace gametest

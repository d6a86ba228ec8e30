// The conversation through the real game screen: pages with the hero's name, answers and
// their selection, topic actions that leave the talk waiting for an item popup and resume
// it, the end of the talk, characters whose talk cannot start, the balloon's placement, and
// a teleport posted by a topic that completes although the talk is current when the screen
// turns black.
#include "game/talk_text.h"
#include "walk_talk_fixture.h"

namespace gametest {
namespace {

TEST_F(WalkTalkTest, PagesAreCutAfterSevenLinesOfTheTextAsShown) {
  StartReal();
  Font* font = world()->fonts[0];
  ASSERT_EQ(Font_Load(font, u"font1", 0), 1);
  std::string fifteen;
  for (int i = 1; i <= 15; ++i) fifteen += "line" + std::to_string(i) + (i < 15 ? "\n" : "");
  struct Row {
    std::string text;
    int32_t width;
    std::vector<std::string> pages;
  } rows[] = {
      {fifteen, 204,
       {"line1\nline2\nline3\nline4\nline5\nline6\nline7", "line8\nline9\nline10\nline11\nline12\nline13\nline14",
        "line15"}},
      {"one line", 204, {"one line"}},
      // Seven breaks at the very end leave an empty last page.
      {"a\nb\nc\nd\ne\nf\ng\n", 204, {"a\nb\nc\nd\ne\nf\ng", ""}},
      // Wrapping turns blanks into breaks: 11 words of 3 letters, one a line at 20 pixels.
      {"aaa bbb ccc ddd eee fff ggg hhh iii jjj kkk", 20,
       {"aaa\rbbb\rccc\rddd\reee\rfff\rggg", "hhh\riii\rjjj\rkkk"}},
      // The name is put in before paging, so the second page starts right after the break.
      {Talk_SubstituteName("@ and @ and @\n2\n3\n4\n5\n6\n7\n8", "Alexander"), 400,
       {"Alexander and Alexander and Alexander\n2\n3\n4\n5\n6\n7", "8"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::vector<std::string> pages;
    int32_t pos = 0;
    for (int guard = 0; pos >= 0 && guard < 10; ++guard) {
      std::string page;
      pos = Text_NextPage(font, r.text, pos, r.width, 7, &page);
      pages.push_back(page);
    }
    EXPECT_EQ(pages, r.pages);
  }
  std::string page;
  EXPECT_EQ(Text_NextPage(font, "abc", 10, 204, 7, &page), -1);  // beyond the text: empty
  EXPECT_EQ(page, "");
}

TEST_F(WalkTalkTest, AConversationRunsFromGreetingThroughAnItemPopupToItsEnd) {
  StartWalking();
  Talk(30);
  ASSERT_EQ(StateName(), "Talking");
  TalkView v = TalkingState_View(game);
  ASSERT_TRUE(v.active);
  EXPECT_EQ(v.mode, 0);
  EXPECT_EQ(v.page, "Greetings, Alma.");

  Updates(40);  // the balloon fades in
  EXPECT_EQ(TalkingState_View(game).layer_alpha, 32);
  Key(6);  // no further page and no actions: the answers
  v = TalkingState_View(game);
  EXPECT_EQ(v.mode, 1);
  EXPECT_EQ(v.answers, (std::vector<std::string>{"Farewell", "Ask about the letter"}));  // "Bye" before "Letter"
  EXPECT_EQ(v.selected, 0u);
  EXPECT_TRUE(v.bar_in_place);

  Key(3);  // the next answer; the bar starts to move
  v = TalkingState_View(game);
  EXPECT_EQ(v.selected, 1u);
  EXPECT_FALSE(v.bar_in_place);
  Key(2);  // refused while the bar moves
  EXPECT_EQ(TalkingState_View(game).selected, 1u);
  for (int i = 0; i < 100 && !TalkingState_View(game).bar_in_place; ++i) Updates(1);
  ASSERT_TRUE(TalkingState_View(game).bar_in_place);

  Key(6);  // choose "Ask about the letter"
  v = TalkingState_View(game);
  EXPECT_EQ(v.mode, 0);
  EXPECT_EQ(v.page, "Take this letter to the mill, Alma.");
  EXPECT_TRUE(v.answers.empty());

  const size_t items = hero()->inventory.size();
  Key(6);  // the topic's actions are queued and run one per update
  EXPECT_EQ(TalkingState_View(game).mode, 2);
  Updates(1);
  ASSERT_EQ(StateName(), "Item");
  EXPECT_EQ(hero()->inventory.size(), items + 1);
  v = TalkingState_View(game);
  EXPECT_TRUE(v.suspended);
  EXPECT_TRUE(v.active);  // the balloon waits under the popup

  Updates(20);
  Key(6);  // dismissed: the popup fades out and returns to the talk
  ASSERT_TRUE(UpdateUntil("Talking", 40));
  Updates(1);  // the queue is empty: the next topics
  v = TalkingState_View(game);
  EXPECT_FALSE(v.suspended);
  EXPECT_EQ(v.mode, 1);
  EXPECT_EQ(v.answers, (std::vector<std::string>{"Farewell"}));

  game->current_state->OnPointer(4, 5, 5);  // a single answer is chosen by a tap anywhere
  EXPECT_EQ(TalkingState_View(game).page, "Farewell.");
  Key(6);  // no actions, no next topics: the talk fades out and ends
  EXPECT_TRUE(TalkingState_View(game).ending);
  ASSERT_TRUE(UpdateUntil("Walking", 60));
  EXPECT_FALSE(TalkingState_View(game).active);  // released
}

TEST_F(WalkTalkTest, ATalkThatCannotStartGoesBackToWalking) {
  StartWalking();
  for (uint32_t uid : {45u, 60u}) {  // two main topics; no topics at all
    SCOPED_TRACE(uid);
    Talk(uid);
    EXPECT_EQ(StateName(), "Walking");
    EXPECT_FALSE(TalkingState_View(game).active);
  }
  GameScreen_SwitchState(game, "Talking", 0);  // no character
  EXPECT_EQ(StateName(), "Walking");
}

TEST_F(WalkTalkTest, TheBalloonSitsAboveACharacterLowOnTheScreenAndBelowOneHighOnIt) {
  // The porter has no instance: the balloon points one cell in front of the hero.
  struct Row {
    int32_t hero_y;
    bool upper;
  } rows[] = {{32, true}, {400, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.hero_y);
    StartWalking(64, r.hero_y, DIR_DOWN, false);
    Talk(75);
    ASSERT_EQ(StateName(), "Talking");
    const TalkView v = TalkingState_View(game);
    const int32_t sy = r.hero_y + 32 - game->ground_layer->scrollY;
    EXPECT_EQ(sy < game->scene->h / 2, r.upper);
    EXPECT_EQ(v.tail_upper, r.upper);
    EXPECT_EQ(v.tail_y, r.upper ? 32 : 166);
    EXPECT_GE(v.balloon_left, 10);
    EXPECT_LE(v.balloon_left, game->scene->w - 224 - 10);
    EXPECT_EQ(v.layer_y, v.balloon_top > 44 ? v.balloon_top - 44 : v.balloon_top);
    TearDown();
    SetUp();
  }
}

TEST_F(WalkTalkTest, ATeleportFromATopicCompletesAfterTheTalkHasEnded) {
  StartWalking(64, 96, DIR_RIGHT, false);
  Talk(75);
  ASSERT_EQ(StateName(), "Talking");
  Key(6);          // the topic's action: a teleport to the cellar
  Updates(1);      // posts the fade out
  ASSERT_EQ(game->fade.kind, FADE_OUT);
  // The screen and the talk go on together; the fade ends while the talk still fades out.
  for (int i = 0; i < 400 && !(Actors_HeroLevelUid(hero()) == kCellar && game->fade.kind == FADE_NONE); ++i) {
    game->Animate();
    if (game->current_state != nullptr) game->current_state->Update();
  }
  EXPECT_EQ(StateName(), "Walking");
  EXPECT_EQ(Actors_HeroLevelUid(hero()), kCellar);
  EXPECT_EQ(hero()->x, 2 * 32);
  EXPECT_EQ(hero()->y, 3 * 32);
  EXPECT_FALSE(game->kept_notice.valid);
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

TEST_F(WalkTalkTest, AnEndOfGameActionEndsTheTalkAndReleasesIt) {
  StartWalking();
  RecordingState* end = StandIn("EndOfGame");
  Talk(90);
  ASSERT_EQ(StateName(), "Talking");
  const int32_t exp = hero()->nExp;
  Key(6);
  Updates(1);
  EXPECT_EQ(StateName(), "EndOfGame");
  EXPECT_EQ(end->entered_with, 0);
  const TalkView v = TalkingState_View(game);
  EXPECT_FALSE(v.active);
  EXPECT_FALSE(v.suspended);
  EXPECT_EQ(hero()->nExp, exp);  // the talk's later action never ran
}

TEST_F(WalkTalkTest, ATopicThatShowsAStoryTextGoesOnAfterTheTextIsClosed) {
  StartWalking();
  Talk(105);
  ASSERT_EQ(StateName(), "Talking");
  const int32_t exp = hero()->nExp;
  Key(6);
  Updates(1);
  ASSERT_EQ(StateName(), "Story");
  EXPECT_EQ(StoryState_View(game).page, "a thought");
  EXPECT_TRUE(TalkingState_View(game).suspended);
  game->current_state->OnKey(1, 6, 0);  // the last page: closes
  for (int i = 0; i < 80 && StateName() == "Story"; ++i) game->current_state->Animate();
  ASSERT_EQ(StateName(), "Walking");
  Updates(1);  // walking runs the queued rest of the topic's actions...
  EXPECT_EQ(hero()->nExp, exp + 5);
  Updates(1);  // ...and then hands the waiting talk back
  EXPECT_EQ(StateName(), "Talking");
  EXPECT_TRUE(UpdateUntil("Walking", 80));  // no further topics: the talk ends
  EXPECT_FALSE(TalkingState_View(game).active);
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

TEST_F(WalkTalkTest, ATallAnswerListTakesTheTallBalloonAndShowsAtMostTenAnswers) {
  StartWalking();
  Talk(120);
  ASSERT_EQ(StateName(), "Talking");
  EXPECT_EQ(TalkingState_View(game).balloon_frame, 0);
  Key(6);
  const TalkView v = TalkingState_View(game);
  EXPECT_EQ(v.mode, 1);
  ASSERT_EQ(v.answers.size(), 10u);
  EXPECT_EQ(v.answers.front().substr(0, 3), "Q10");
  EXPECT_EQ(v.answers.back().substr(0, 3), "Q19");  // the eleventh is not offered
  EXPECT_EQ(v.balloon_frame, 1);
  for (int i = 0; i < 12; ++i) {  // the selection stops at the last answer shown
    Key(3);
    for (int n = 0; n < 200 && !TalkingState_View(game).bar_in_place; ++n) Updates(1);
  }
  EXPECT_EQ(TalkingState_View(game).selected, 9u);
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

// A talk resumed after its popup goes on under the number of the state that handed it
// back, and its topic's portrait change still reaches the portrait.
TEST_F(WalkTalkTest, AResumedTalkKeepsTheStateNumberAndItsTopicStillChangesThePortrait) {
  StartWalking();
  Talk(135);
  ASSERT_EQ(StateName(), "Talking");
  EXPECT_EQ(game->state_number, STATE_TALKING);
  EXPECT_EQ(TalkingState_View(game).portrait_parts[1], 0);
  Key(6);  // the topic's actions: a flask, then the hair
  Updates(1);
  ASSERT_EQ(StateName(), "Item");
  ASSERT_EQ(game->state_number, STATE_ITEM);
  Updates(20);
  Key(6);
  ASSERT_TRUE(UpdateUntil("Talking", 40));
  EXPECT_EQ(game->state_number, STATE_ITEM);
  Updates(1);  // the hair (action 516)
  EXPECT_EQ(TalkingState_View(game).portrait_parts[1], 3);
  EXPECT_TRUE(UpdateUntil("Walking", 80));
  EXPECT_EQ(game->state_number, STATE_WALKING);
}

// A conversation left waiting under its story text ends when the level is unloaded; the
// rest of its topic (5 experience) never runs on the new level.
TEST_F(WalkTalkTest, ALevelUnloadEndsAWaitingTalkAndDropsItsQueuedActions) {
  StartWalking();
  Talk(105);
  ASSERT_EQ(StateName(), "Talking");
  const int32_t exp = hero()->nExp;
  Key(6);
  Updates(1);
  ASSERT_EQ(StateName(), "Story");
  ASSERT_TRUE(TalkingState_View(game).suspended);
  ASSERT_NE(GameScreen_PeekAction(game), nullptr);
  GameScreen_Teleport(game, kCellar, 64, 64, DIR_DOWN);
  EXPECT_FALSE(TalkingState_View(game).active);
  EXPECT_FALSE(TalkingState_View(game).suspended);
  EXPECT_EQ(GameScreen_PeekAction(game), nullptr);
  game->current_state->OnKey(1, 6, 0);  // the story text closes
  for (int i = 0; i < 80 && StateName() == "Story"; ++i) game->current_state->Animate();
  ASSERT_EQ(StateName(), "Walking");
  Updates(3);
  EXPECT_EQ(StateName(), "Walking");
  EXPECT_EQ(hero()->nExp, exp);
}

}  // namespace
}  // namespace gametest

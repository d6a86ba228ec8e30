// The item popup and the story text through the real game screen: the popup's sentence,
// its fade, dismissal and return to the state that asked for it (also when the item is
// unknown); the story text's look by prefix, its pages, closing keys and fade.
#include <climits>

#include "game/talk_text.h"
#include "walk_talk_fixture.h"

namespace gametest {
namespace {

// Negative and zero amounts read "gave" and positive ones "took", and INT_MIN still prints its
// full size 2147483648. Item 0 names the coins, 0x311 is named Flask, and 0x999 falls back to "an
// item".
TEST_F(WalkTalkTest, ThePopupSentenceNamesTheItemOrTheCoins) {
  StartReal();
  struct Row {
    uint32_t item;
    int32_t amount;
    const char* text;
  } rows[] = {
      {0, -50, "You gave 50 gold"},    {0, 0, "You gave 0 gold"},        {0, 1, "You took 1 gold"},
      {0, 250, "You took 250 gold"},   {0, INT_MIN, "You gave 2147483648 gold"},
      {0x311, 1, "You took Flask"},    {0x311, 0, "You gave Flask"},    {0x311, -1, "You gave Flask"},
      {0x999, 1, "You took an item"},  {0x999, -1, "You gave an item"},
  };
  for (const Row& r : rows) {
    // Each failure is labelled with its row's expected sentence, so a broken row can be found in
    // the table.
    SCOPED_TRACE(r.text);
    EXPECT_EQ(ItemPopup_Text(world(), r.item, r.amount), r.text);
  }
}

// Gold, a known item and an unknown item must all follow the same fade, wait and return.
TEST_F(WalkTalkTest, ThePopupFadesInWaitsAndReturnsToTheStateThatAskedForIt) {
  for (uint32_t item : {0u, 0x311u, 0x999u}) {  // gold, an item, an item the story lacks
    SCOPED_TRACE(item);
    StartWalking();
    game->ShowItemPopup(item, 5);
    ASSERT_EQ(StateName(), "Item");
    // 200 steps is far more than any fade in, so the popup staying open shows it has no timeout.
    Updates(200);
    EXPECT_EQ(StateName(), "Item");  // waits for the player
    // Kind 2 is a key release, which the popup ignores, unlike the pointer press of kind 4 below.
    game->current_state->OnKey(2, 6, 0);
    Updates(5);
    EXPECT_EQ(StateName(), "Item");  // a key release does not count
    game->current_state->OnPointer(4, 10, 10);
    EXPECT_TRUE(UpdateUntil("Walking", 20));  // 16 steps of fading out, then back
    // The fixture is torn down and built again so each item starts from a fresh game screen.
    TearDown();
    SetUp();
  }
}

TEST_F(WalkTalkTest, APopupNamingNoStateReturnsToWalking) {
  StartWalking();
  ItemPopupRecord record;
  record.return_state = "Level";
  record.item_uid = 0;
  record.amount = 3;
  // The record's address is the switch parameter, so the record must outlive the popup; here it
  // lives on the test's stack.
  GameScreen_SwitchState(game, "Item", reinterpret_cast<intptr_t>(&record));
  ASSERT_EQ(StateName(), "Item");
  Key(6);
  // "Level" names no registered state, so after the key the popup must fall back to "Walking".
  EXPECT_TRUE(UpdateUntil("Walking", 40));
}

// Only "#" followed by B, T, S, C or M picks a look and drops those two characters. Any other
// letter, a lowercase one, a bare "#" or an empty text keeps the whole text and the plain look of
// 14 lines.
TEST_F(WalkTalkTest, AStoryTextsPrefixChoosesItsLook) {
  struct Row {
    const char* text;
    int32_t kind;
    const char* shown;
    int32_t lines;
    const char16_t* font;
    int32_t fade;
    bool centred;
  } rows[] = {
      {"#Bbook", STORY_BOOK, "book", 8, u"font1", 32, false},
      {"#Tthought", STORY_THOUGHT, "thought", 3, u"font1", 28, true},
      {"#Smini", STORY_MINI, "mini", 3, u"font1", 32, true},
      {"#Ccomputer", STORY_COMPUTER, "computer", 12, u"comp", 32, true},
      {"#Mmain", STORY_MAIN, "main", 12, u"font1", 32, true},
      {"#Xother", STORY_PLAIN, "#Xother", 14, u"font1", 32, false},
      {"#", STORY_PLAIN, "#", 14, u"font1", 32, false},
      {"#b", STORY_PLAIN, "#b", 14, u"font1", 32, false},
      {"plain", STORY_PLAIN, "plain", 14, u"font1", 32, false},
      {"", STORY_PLAIN, "", 14, u"font1", 32, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string shown;
    const StoryTextLook look = StoryText_Look(r.text, &shown);
    EXPECT_EQ(look.kind, r.kind);
    EXPECT_EQ(shown, r.shown);
    EXPECT_EQ(look.lines, r.lines);
    EXPECT_EQ(std::u16string(look.font), r.font);
    EXPECT_EQ(look.fade_target, r.fade);
    EXPECT_EQ(look.centred, r.centred);
  }
}

TEST_F(WalkTalkTest, AThoughtFadesToItsOwnLevelAndClosesOnTheReleaseOfKeyFive) {
  StartWalking();
  const char* text = "#Tpondering";
  // The state keeps the text's address, so the string must stay alive while the story is shown.
  GameScreen_SwitchState(game, "Story", reinterpret_cast<intptr_t>(text));
  ASSERT_EQ(StateName(), "Story");
  StoryView v = StoryState_View(game);
  EXPECT_EQ(v.kind, STORY_THOUGHT);
  EXPECT_EQ(v.page, "pondering");
  EXPECT_TRUE(v.last_page);
  // Sixty animation steps are enough to reach the thought's fade level of 28, which is below the
  // 32 of the other looks.
  for (int i = 0; i < 60; ++i) game->current_state->Animate();
  EXPECT_EQ(StoryState_View(game).alpha, 28);
  game->current_state->OnKey(1, 5, 0);  // a press of 5 does nothing
  for (int i = 0; i < 60; ++i) game->current_state->Animate();
  EXPECT_EQ(StateName(), "Story");
  game->current_state->OnKey(2, 5, 0);  // its release closes
  // The loop stops as soon as the state changes, and 60 steps caps the wait for the fade out.
  for (int i = 0; i < 60 && StateName() == "Story"; ++i) game->current_state->Animate();
  EXPECT_EQ(StateName(), "Walking");
  EXPECT_FALSE(StoryState_View(game).active);
}

TEST_F(WalkTalkTest, ABookOfTwentyLinesHasPagesOfEightEightAndFour) {
  StartWalking();
  std::string text = "#B";
  // This gives "l1\nl2...\nl20" with no trailing newline, so there are exactly 20 lines.
  for (int i = 1; i <= 20; ++i) text += "l" + std::to_string(i) + (i < 20 ? "\n" : "");
  GameScreen_SwitchState(game, "Story", reinterpret_cast<intptr_t>(text.c_str()));
  ASSERT_EQ(StateName(), "Story");
  EXPECT_EQ(StoryState_View(game).page, "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8");
  for (int i = 0; i < 40; ++i) game->current_state->Animate();
  EXPECT_EQ(StoryState_View(game).alpha, 32);
  // A press of key 8 turns the page at once, without waiting for the fade.
  game->current_state->OnKey(1, 8, 0);
  EXPECT_EQ(StoryState_View(game).page, "l9\nl10\nl11\nl12\nl13\nl14\nl15\nl16");
  EXPECT_EQ(StoryState_View(game).alpha, 0);  // every page fades in anew
  // A pointer press turns the page in the same way, which leaves the last 4 lines.
  game->current_state->OnPointer(4, 50, 50);
  EXPECT_EQ(StoryState_View(game).page, "l17\nl18\nl19\nl20");
  EXPECT_TRUE(StoryState_View(game).last_page);
  game->current_state->OnKey(1, 8, 0);  // on the last page: closes
  for (int i = 0; i < 60 && StateName() == "Story"; ++i) game->current_state->Animate();
  EXPECT_EQ(StateName(), "Walking");
}

}  // namespace
}  // namespace gametest

// A conversation left waiting ends with the tale it belongs to: a new game and a load end
// it and drop the actions its topic still had queued, so nothing of the old tale runs in
// the next one. The real menu, slot menu and talking states on the small fixture story.
#include "game/talk_state.h"
#include "menu_io_fixture.h"
#include "walk_talk_fixture.h"

namespace gametest {
namespace {

class TaleEndTest : public MenuIoTest {
 protected:
  void SetUp() override {
    MenuIoTest::SetUp();
    AddTalkFiles(mfs);
  }

  // The menu, the slot menu and the talk are real; the other states are recorders.
  void StartTale() {
    GameScreenTest::Start(false);
    UseRealState("Menu", CreateMenuState(game));
    UseRealState("GameIO", CreateGameIoState(game));
    UseRealState("Talking", CreateTalkingState(game));
    ScreenManager_SwitchScreen(manager, "Game", 0);
    ASSERT_EQ(Font_Load(world()->fonts[0], u"font1", 0), 1);
    GameScreen_Teleport(game, kGreen, 64, 96, 20);
    Steps(1);
  }

  // The sage's topic shows a thought (the story text, a recorder here) and then would give
  // 5 experience: the talk waits under the text with that action queued.
  void TalkUntilTheTalkWaits() {
    GameScreen_SwitchState(game, "Talking", reinterpret_cast<intptr_t>(StoryWorld_FindNpcByUid(world(), 105)));
    ASSERT_EQ(game->state_number, STATE_TALKING);
    Key(6);
    Steps(1);
    ASSERT_EQ(game->state_number, STATE_STORY);
    ASSERT_TRUE(TalkingState_IsSuspended(game));
    ASSERT_NE(GameScreen_PeekAction(game), nullptr);
  }

  void ExpectTheTalkGone() {
    const TalkView v = TalkingState_View(game);
    EXPECT_FALSE(v.active);
    EXPECT_FALSE(v.suspended);
    EXPECT_EQ(GameScreen_PeekAction(game), nullptr);
  }
};

TEST_F(TaleEndTest, ANewGameEndsAWaitingTalkOfTheLastTale) {
  // Both ways a new game begins: in the running world (a tale was played and the
  // selection comes from a script, as at the end of a tale), and from the menu with the
  // new game's save.
  for (const bool from_script : {true, false}) {
    SCOPED_TRACE(from_script);
    StartTale();
    if (from_script) AddFlag(1217368293u, 1);  // the first tale was played
    TalkUntilTheTalkWaits();
    GameScreen_SwitchState(game, "Menu", 0);
    Steps(1);
    if (from_script) game->ShowCharacterSelect(0);
    else Tap(MenuSet(), u"NEWGAME");
    Tap(MenuSet(), u"PLAYED2");
    Tap(MenuSet(), u"START");
    ExpectTheTalkGone();
    const int32_t exp = hero()->nExp;
    Steps(3);
    EXPECT_EQ(hero()->nExp, exp);
    TearDown();
    SetUp();
  }
}

TEST_F(TaleEndTest, ALoadEndsAWaitingTalk) {
  StartTale();
  GameScreen_SwitchState(game, "GameIO", 1);
  Steps(1);
  Tap(SlotSet(), u"SLOT2");
  ASSERT_TRUE(Has("savegame\\save1.dat"));
  TalkUntilTheTalkWaits();
  GameScreen_SwitchState(game, "GameIO", 0);
  Steps(1);
  Tap(SlotSet(), u"SLOT2");
  for (int i = 0; i < 100 && game->state_number == STATE_GAMEIO; ++i) Steps(1);
  ASSERT_EQ(game->state_number, STATE_WALKING);
  ExpectTheTalkGone();
}

}  // namespace
}  // namespace gametest

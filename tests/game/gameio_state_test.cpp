// The save slot menu on the game screen: saving into empty and used slots, the overwrite
// question, the slot list written only after the save itself, failures shown on screen with
// the old save and "io.ini" left as they were, loading a slot, and input while a message
// shows.
#include "menu_io_fixture.h"
#include "story/save_game.h"

namespace gametest {
namespace {

const std::string kEmptyLine = "data = 0, \"\", \"\", 1, \"\"\r\n";

class GameIoTest : public MenuIoTest {
 protected:
  void StartPlaying() {
    Start();
    ASSERT_NE(hero(), nullptr);
    hero()->character = 2;
    hero()->nLev = 3;
    world()->playTime = 3723000;
  }
  void OpenSlots(int param) {
    GameScreen_SwitchState(game, "GameIO", param);
    ASSERT_EQ(game->state_number, STATE_GAMEIO);
    EXPECT_EQ(GameIoState_Phase(game->current_state), 20);
    Steps(1);
    ASSERT_NE(SlotSet(), nullptr);
  }
  int32_t Phase() { return GameIoState_Phase(game->current_state); }
  std::u16string Message() { return GameIoState_Message(game->current_state); }
};

TEST_F(GameIoTest, SavingIntoAnEmptySlotAsksNothingAndListsTheSave) {
  StartPlaying();
  OpenSlots(1);
  EXPECT_EQ(Phase(), 10);
  EXPECT_EQ(TextOf(SlotSet(), u"SUMMARY"), u"Meadow");
  EXPECT_EQ(TextOf(SlotSet(), u"SLOT2"), u"Empty");
  Tap(SlotSet(), u"SLOT2");
  EXPECT_EQ(Phase(), 15);
  EXPECT_EQ(Message(), u"Game Saved.");
  EXPECT_EQ(TextOf(DialogSet(), u"message"), u"Game Saved.");
  ASSERT_TRUE(Has("savegame\\save1.dat"));
  EXPECT_EQ(File("savegame\\io.ini"), "[savedata]\r\n" + kEmptyLine +
                                          "data = 3723000, \"Meadow\", \"Level 3\", 1, \"Brom\"\r\n" + kEmptyLine +
                                          kEmptyLine + kEmptyLine + kEmptyLine + "data = 0, \"\", \"\", 1, \"Brom\"\r\n");
  EXPECT_EQ(TextOf(SlotSet(), u"SLOT2"), u"Meadow / 01:02:03");
  EXPECT_EQ(TextOf(SlotSet(), u"SLOT2b"), u"Brom - Level 3");
  // The message stands for 50 steps, then the shade lifts and the game walks on.
  world()->saveAvailable = 0;
  Steps(49);
  EXPECT_EQ(Phase(), 15);
  Steps(1);
  EXPECT_EQ(Phase(), 25);
  for (int i = 0; i < 40 && game->state_number == STATE_GAMEIO; ++i) Steps(1);
  EXPECT_EQ(game->state_number, STATE_WALKING);
  EXPECT_EQ(world()->saveAvailable, 1);
}

// Keys: the first key focuses the first slot, Down moves on, Return (or the first
// application key) chooses.
TEST_F(GameIoTest, KeysChooseASlot) {
  for (int32_t choose : {6, 8}) {
    SCOPED_TRACE(choose);
    StartPlaying();
    OpenSlots(1);
    Key(3);
    EXPECT_EQ(Phase(), 10);
    Key(3);
    Key(choose);
    EXPECT_EQ(Phase(), 15);
    EXPECT_TRUE(Has("savegame\\save1.dat"));
    EXPECT_FALSE(Has("savegame\\save0.dat"));
    TearDown();
    SetUp();
  }
}

TEST_F(GameIoTest, AGameSavedAtPlayTimeZeroIsStillListed) {
  StartPlaying();
  world()->playTime = 0;
  OpenSlots(1);
  Tap(SlotSet(), u"SLOT1");
  ASSERT_TRUE(Has("savegame\\save0.dat"));
  EXPECT_EQ(File("savegame\\io.ini").find("data = 0, \"Meadow\""), std::string::npos);
  EXPECT_NE(File("savegame\\io.ini").find("data = 1, \"Meadow\", \"Level 3\", 1, \"Brom\""), std::string::npos);
}

TEST_F(GameIoTest, AUsedSlotAsksBeforeItIsOverwritten) {
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    File("savegame\\io.ini") = "[savedata]\r\ndata = 0\r\ndata = 500, \"Vale\", \"Level 2\", 1, \"Old\"\r\n";
    File("savegame\\save1.dat") = "old save";
    StartPlaying();
    OpenSlots(1);
    EXPECT_EQ(TextOf(SlotSet(), u"SLOT2"), u"Vale / 00:00:00");
    EXPECT_EQ(TextOf(SlotSet(), u"SLOT2b"), u"Old - Level 2");
    Tap(SlotSet(), u"SLOT2");
    EXPECT_EQ(Phase(), 1);
    EXPECT_EQ(TextOf(DialogSet(), u"question"), u"Overwrite savegame ?");
    EXPECT_EQ(File("savegame\\save1.dat"), "old save");
    Tap(DialogSet(), yes ? u"YES" : u"NO");
    if (yes) {
      EXPECT_EQ(Phase(), 15);
      EXPECT_NE(File("savegame\\save1.dat"), "old save");
      EXPECT_NE(File("savegame\\io.ini").find("\"Brom\""), std::string::npos);
    } else {
      EXPECT_EQ(Phase(), 10);
      EXPECT_EQ(DialogSet(), nullptr);
      EXPECT_EQ(File("savegame\\save1.dat"), "old save");
      EXPECT_NE(File("savegame\\io.ini").find("\"Old\""), std::string::npos);
    }
    TearDown();
    SetUp();
  }
}

// A save that cannot be written leaves the slot's old save and the slot list as they were
// and says so; a slot list that cannot be written does not undo the save itself.
TEST_F(GameIoTest, WriteFailuresAreShownAndLeaveTheOldFiles) {
  struct Case {
    const char* name;
    const char* failing;
    bool saved;
  };
  for (const Case& c : {Case{"save", "savegame\\save1.dat", false}, Case{"index", "savegame\\io.ini", true}}) {
    SCOPED_TRACE(c.name);
    const std::string index = "[savedata]\r\ndata = 0\r\ndata = 500, \"Vale\", \"Level 2\", 1, \"Old\"\r\n";
    File("savegame\\io.ini") = index;
    File("savegame\\save1.dat") = "old save";
    StartPlaying();
    story_files.failing.insert(c.failing);
    OpenSlots(1);
    Tap(SlotSet(), u"SLOT2");
    Tap(DialogSet(), u"YES");
    EXPECT_EQ(File("savegame\\io.ini"), index);
    if (c.saved) {
      EXPECT_EQ(Message(), u"Game Saved.");
      EXPECT_NE(File("savegame\\save1.dat"), "old save");
    } else {
      EXPECT_NE(Message(), u"Game Saved.");
      EXPECT_EQ(TextOf(DialogSet(), u"message"), Message());
      EXPECT_EQ(File("savegame\\save1.dat"), "old save");
      EXPECT_EQ(TextOf(SlotSet(), u"SLOT2"), u"Vale / 00:00:00");
      // After the message the slots are offered again.
      Steps(50);
      EXPECT_EQ(Phase(), 10);
      EXPECT_EQ(game->state_number, STATE_GAMEIO);
      EXPECT_EQ(DialogSet(), nullptr);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(GameIoTest, TheSaveMenuLeavesTheAutosaveSlotToTheGame) {
  StartPlaying();
  OpenSlots(1);
  Tap(SlotSet(), u"SLOT7");
  EXPECT_EQ(Phase(), 10);
  EXPECT_FALSE(Has("savegame\\save6.dat"));
}

TEST_F(GameIoTest, WhileAMessageShowsOnlyLeavingKeysCount) {
  StartPlaying();
  OpenSlots(1);
  Tap(SlotSet(), u"SLOT1");
  ASSERT_EQ(Phase(), 15);
  const size_t writes = story_files.writes.size();
  Tap(SlotSet(), u"SLOT3");
  Key(6);
  Key(3);
  EXPECT_EQ(story_files.writes.size(), writes);
  EXPECT_FALSE(Has("savegame\\save2.dat"));
  EXPECT_EQ(Phase(), 15);
  Key(11);
  EXPECT_EQ(game->state_number, STATE_MENU);
}

TEST_F(GameIoTest, EscapeOnTheQuestionGoesToTheMainMenu) {
  File("savegame\\io.ini") = "[savedata]\r\ndata = 500, \"Vale\", \"Level 2\", 1, \"Old\"\r\n";
  StartPlaying();
  OpenSlots(1);
  Tap(SlotSet(), u"SLOT1");
  ASSERT_EQ(Phase(), 1);
  game->current_state->OnKey(1, 5, 0);
  EXPECT_EQ(game->state_number, STATE_MENU);
  EXPECT_EQ(MenuState_DimAlpha(game->current_state), 24);  // the backdrop stays dark
}

TEST_F(GameIoTest, LoadingASlotRestoresTheWorldAndWalksOn) {
  StartPlaying();
  Actors_SetHeroPosition(hero(), 160, 128);
  world()->flags[0]->nValue = 7;
  OpenSlots(1);
  Tap(SlotSet(), u"SLOT3");
  ASSERT_TRUE(Has("savegame\\save2.dat"));
  Steps(80);
  ASSERT_EQ(game->state_number, STATE_WALKING);

  GameScreen_Teleport(game, kPeak, 64, 64, 0);
  world()->flags[0]->nValue = 0;
  OpenSlots(0);
  EXPECT_EQ(Phase(), 0);
  Tap(SlotSet(), u"SLOT1");  // empty: nothing to load
  EXPECT_EQ(Phase(), 0);
  Tap(SlotSet(), u"SLOT3");
  EXPECT_EQ(Phase(), 18);
  EXPECT_EQ(Message(), u"Loading..");
  Steps(4);
  EXPECT_EQ(Actors_HeroLevelUid(hero()), kPeak);
  Steps(1);
  EXPECT_EQ(Actors_HeroLevelUid(hero()), kGreen);
  EXPECT_EQ(Actors_HeroX(hero()), 160);
  EXPECT_EQ(Actors_HeroY(hero()), 128);
  EXPECT_EQ(world()->flags[0]->nValue, 7u);
  EXPECT_EQ(GameScreen_CurrentLevel(game), level(kGreen));
  EXPECT_EQ(game->last_region, "Meadow");
  for (int i = 0; i < 100 && game->state_number == STATE_GAMEIO; ++i) Steps(1);
  EXPECT_EQ(game->state_number, STATE_WALKING);
}

// A damaged or missing save is reported, the world stays as it was and the slots are
// offered again.
TEST_F(GameIoTest, ASaveThatCannotBeReadIsReportedAndChangesNothing) {
  for (const char* content : {"damaged", "\x01\x02", ""}) {
    SCOPED_TRACE(content);
    File("savegame\\io.ini") = "[savedata]\r\ndata = 900, \"Vale\", \"Level 2\", 1, \"Old\"\r\n";
    File("savegame\\save0.dat") = content;
    StartPlaying();
    GameScreen_Teleport(game, kPeak, 64, 96, 0);
    OpenSlots(0);
    Tap(SlotSet(), u"SLOT1");
    Steps(5);
    EXPECT_NE(Message(), u"Loading..");
    EXPECT_EQ(TextOf(DialogSet(), u"message"), Message());
    EXPECT_EQ(Actors_HeroLevelUid(hero()), kPeak);
    EXPECT_EQ(Actors_HeroY(hero()), 96);
    Steps(50);
    EXPECT_EQ(game->state_number, STATE_GAMEIO);
    EXPECT_EQ(Phase(), 0);
    TearDown();
    SetUp();
  }
}

TEST_F(GameIoTest, CancelGoesBackToTheDarkMainMenu) {
  StartPlaying();
  OpenSlots(0);
  Tap(SlotSet(), u"CANCEL");
  EXPECT_EQ(game->state_number, STATE_MENU);
  EXPECT_EQ(MenuState_DimAlpha(game->current_state), 24);
}

// The line of slot `i` in an "io.ini" text ("" when there is none).
std::string SlotLine(const std::string& index, int i) {
  size_t at = index.find("\r\n");
  for (int n = 0; n < i && at != std::string::npos; ++n) at = index.find("\r\n", at + 2);
  if (at == std::string::npos) return std::string();
  const size_t end = index.find("\r\n", at + 2);
  return end == std::string::npos ? std::string() : index.substr(at + 2, end - at);
}

// The slot list cannot be written after the save itself was: the slot menu goes on listing
// the new save in this session, the next save writes the list with it, and at the next start
// the stale line is made again from the save.
TEST_F(GameIoTest, ASaveWhoseSlotListCouldNotBeWrittenStaysListed) {
  const std::string index = "[savedata]\r\ndata = 0\r\ndata = 500, \"Vale\", \"Level 2\", 1, \"Old\"\r\n";
  const std::string saved = "data = 3723000, \"Meadow\", \"Level 3\", 1, \"Brom\"\r\n";
  File("savegame\\io.ini") = index;
  File("savegame\\save1.dat") = "old save";
  StartPlaying();
  story_files.failing.insert("savegame\\io.ini");
  OpenSlots(1);
  Tap(SlotSet(), u"SLOT2");
  Tap(DialogSet(), u"YES");
  ASSERT_EQ(File("savegame\\io.ini"), index);
  ASSERT_NE(File("savegame\\save1.dat"), "old save");
  for (int i = 0; i < 120 && game->state_number == STATE_GAMEIO; ++i) Steps(1);
  ASSERT_EQ(game->state_number, STATE_WALKING);

  OpenSlots(0);
  EXPECT_EQ(TextOf(SlotSet(), u"SLOT2"), u"Meadow / 01:02:03");
  EXPECT_EQ(TextOf(SlotSet(), u"SLOT2b"), u"Brom - Level 3");

  // A start now (the list still as the failed write left it) finds the line stale.
  const std::map<std::string, std::string> after_failure = story_files.files;

  // The next save in this session writes the list with the earlier one.
  story_files.failing.clear();
  OpenSlots(1);
  Tap(SlotSet(), u"SLOT4");
  EXPECT_EQ(SlotLine(File("savegame\\io.ini"), 1), saved);
  EXPECT_EQ(SlotLine(File("savegame\\io.ini"), 3), saved);

  TearDown();
  SetUp();
  story_files.files = after_failure;
  StartPlaying();
  EXPECT_EQ(SlotLine(File("savegame\\io.ini"), 1), saved);
  EXPECT_EQ(SlotLine(File("savegame\\io.ini"), 0), kEmptyLine);
  OpenSlots(0);
  EXPECT_EQ(TextOf(SlotSet(), u"SLOT2"), u"Meadow / 01:02:03");
  EXPECT_EQ(TextOf(SlotSet(), u"SLOT2b"), u"Brom - Level 3");

  // A list that tells what the saves hold is left as it is.
  const std::map<std::string, std::string> rebuilt = story_files.files;
  TearDown();
  SetUp();
  story_files.files = rebuilt;
  StartPlaying();
  for (const std::string& path : story_files.writes) EXPECT_NE(path, "savegame\\io.ini");
  EXPECT_EQ(File("savegame\\io.ini"), rebuilt.at("savegame\\io.ini"));
}

// "autoio.ini" missing, cut, garbled or telling an earlier autosave while "save6.dat" is
// whole: the next start makes the autosave slot's line again from the save.
TEST_F(GameIoTest, TheAutosaveSlotIsListedFromAWholeSaveWhateverItsListHolds) {
  struct Case {
    const char* name;
    bool present;
    std::string autoio;
  };
  const std::vector<Case> cases = {
      {"missing", false, ""},
      {"cut", true, "[savedata]\r\nda"},
      {"garbled", true, std::string("\x00\xff[sav\x01\r\n", 10)},
      {"an earlier autosave", true, "[savedata]\r\ndata = 61000, \"Meadow\", \"Autosave!\", 1, 2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartPlaying();
    ASSERT_TRUE(StoryWorld_Autosave(world()));
    const std::string listed = File("savegame\\autoio.ini");
    std::map<std::string, std::string> files = story_files.files;
    if (c.present) files["savegame\\autoio.ini"] = c.autoio;
    else files.erase("savegame\\autoio.ini");
    TearDown();
    SetUp();
    story_files.files = files;
    StartPlaying();
    EXPECT_EQ(File("savegame\\autoio.ini"), listed);
    OpenSlots(0);
    EXPECT_EQ(TextOf(SlotSet(), u"SLOT7"), u"Meadow / 01:02:03");
    EXPECT_EQ(TextOf(SlotSet(), u"SLOT7b"), u" Autosave!");
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace gametest

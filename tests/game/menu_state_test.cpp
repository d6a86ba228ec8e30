// The main menu on the game screen: its darkening backdrop, the buttons it enables, continue
// and its shortcut, the about pages, the settings, the character selection with its played
// flags and the start of a new game with the scripted opening.
#include "menu_io_fixture.h"

namespace gametest {
namespace {

constexpr uint32_t kPlayed[5] = {1217368293u, 214375366u, 470381861u, 500012104u, 1711500062u};

class MenuTest : public MenuIoTest {
 protected:
  void StartMenu() {
    Start();
    ASSERT_EQ(game->state_number, STATE_MENU);
    ASSERT_NE(MenuSet(), nullptr);
    Steps(1);  // the stylus counts from the first update on
  }
  ScreenState* Menu() { return Screen_FindState(game, "Menu"); }
  int32_t Phase() { return MenuState_Phase(Menu()); }
  std::u16string Page() {
    UiPage* p = UiPageSet_CurrentPage(MenuSet());
    return p != nullptr ? p->name : u"";
  }
  UiControl* Control(const char16_t* page, const char16_t* name) {
    return UiPageSet_FindControlInPage(MenuSet(), page, name);
  }
  int32_t BaseFrame(const char16_t* page, const char16_t* name) {
    auto* b = dynamic_cast<UiBitmap*>(Control(page, name));
    return b != nullptr ? b->basephase : -1;
  }
  // Runs update steps until the menu has faded its page and left.
  void UntilLeft() {
    for (int i = 0; i < 40 && game->state_number == STATE_MENU; ++i) Steps(1);
  }
};

TEST_F(MenuTest, TheBackdropDarkensUnlessEnteredDark) {
  Start();
  EXPECT_EQ(MenuState_DimAlpha(game->current_state), 0);
  for (int i = 1; i <= 14; ++i) {
    Steps(1);
    EXPECT_EQ(MenuState_DimAlpha(game->current_state), std::min(2 * i, 24)) << i;
  }
  GameScreen_SwitchState(game, "GameIO", 0);
  GameScreen_SwitchState(game, "Menu", 1);
  EXPECT_EQ(MenuState_DimAlpha(game->current_state), 24);
}

TEST_F(MenuTest, ContinueLoadAndSaveAreEnabledByTheWorldFlagsAndALivingHero) {
  struct Case {
    uint8_t autosave, load, save;
    int32_t health;
    int32_t cont, loadb, saveb;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 10, 0, 0, 0}, {1, 0, 0, 10, 1, 0, 0}, {1, 1, 1, 10, 1, 1, 1},
      {1, 1, 1, 0, 0, 1, 0},  {0, 1, 0, 0, 0, 1, 0},  {0, 0, 1, 1, 0, 0, 1},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.autosave) << int(c.load) << int(c.save) << " " << c.health);
    world()->autosaveAtExit = c.autosave;
    world()->loadAvailable = c.load;
    world()->saveAvailable = c.save;
    hero()->nHth = c.health;
    GameScreen_SwitchState(game, "GameIO", 0);
    GameScreen_SwitchState(game, "Menu", 0);
    EXPECT_EQ(Control(u"MAIN", u"CONT")->enabled, c.cont);
    EXPECT_EQ(Control(u"MAIN", u"LOAD")->enabled, c.loadb);
    EXPECT_EQ(Control(u"MAIN", u"SAVE")->enabled, c.saveb);
  }
}

TEST_F(MenuTest, TheFirstContinueRestartsTheLevelMusicLaterOnesDoNot) {
  StartMenu();
  world()->autosaveAtExit = 1;
  hero()->nHth = 10;
  RecordingState* walking = Recorder("Walking");
  for (intptr_t expected : {3, 0, 0}) {
    GameScreen_SwitchState(game, "GameIO", 0);
    GameScreen_SwitchState(game, "Menu", 0);
    Steps(1);
    world()->saveAvailable = 0;
    Tap(MenuSet(), u"CONT");
    EXPECT_EQ(Phase(), 1);
    EXPECT_EQ(world()->saveAvailable, 1);
    UntilLeft();
    EXPECT_EQ(game->state_number, STATE_WALKING);
    EXPECT_EQ(walking->entered_with, expected);
  }
}

// Key 11 continues while a game runs; otherwise, on the main page, it keeps the settings.
TEST_F(MenuTest, TheContinueKeyNeedsARunningGame) {
  struct Case {
    uint32_t character;
    int32_t health;
    bool continues;
  };
  for (const Case& c : {Case{0, 10, false}, Case{2, 0, false}, Case{2, 1, true}}) {
    SCOPED_TRACE(testing::Message() << c.character << " " << c.health);
    StartMenu();
    hero()->character = c.character;
    hero()->nHth = c.health;
    story_files.files.erase("settings.ini");
    Key(11);
    if (c.continues) {
      EXPECT_EQ(Phase(), 1);
      EXPECT_FALSE(Has("settings.ini"));
    } else {
      EXPECT_EQ(Phase(), 0);
      EXPECT_TRUE(Has("settings.ini"));
    }
    TearDown();
    SetUp();
  }
}

TEST_F(MenuTest, AForcedCharacterChoiceCannotBeSkippedByTheContinueKey) {
  StartMenu();
  hero()->character = 2;
  hero()->nHth = 10;
  game->ShowCharacterSelect(0);  // a finished tale: the player must choose
  EXPECT_EQ(Phase(), 8);
  EXPECT_EQ(Page(), u"CHARSEL");
  EXPECT_EQ(Control(u"CHARSEL", u"BACK")->visible, 0);
  Key(11);
  EXPECT_EQ(Phase(), 8);
  Steps(40);
  EXPECT_EQ(game->state_number, STATE_MENU);
}

TEST_F(MenuTest, AboutPagesTurnByThemselvesAndAnyKeyReturns) {
  StartMenu();
  Tap(MenuSet(), u"ABOUT");
  EXPECT_EQ(Phase(), 6);
  EXPECT_EQ(Page(), u"ABOUT1");
  Steps(349);
  EXPECT_EQ(Page(), u"ABOUT1");
  Steps(1);
  EXPECT_EQ(Page(), u"ABOUT2");
  for (int n = 3; n <= 13; ++n) Tap(MenuSet(), u"NEXT");
  EXPECT_EQ(Page(), u"ABOUT13");
  Steps(350);
  EXPECT_EQ(Page(), u"MAIN");
  EXPECT_EQ(Phase(), 0);
  Tap(MenuSet(), u"ABOUT");
  Tap(MenuSet(), u"NEXT");
  EXPECT_EQ(Page(), u"ABOUT2");
  game->current_state->OnKey(1, 2, 0);
  EXPECT_EQ(Page(), u"MAIN");
  EXPECT_EQ(Phase(), 0);
}

TEST_F(MenuTest, SettingsApplyAndAreKept) {
  StartMenu();
  world()->MusicVol = 1;
  world()->SoundVol = 2;
  world()->GfxQuality = 0;
  GameScreen_SwitchState(game, "GameIO", 0);
  GameScreen_SwitchState(game, "Menu", 0);
  Steps(1);
  Tap(MenuSet(), u"SETTINGSLINK");
  EXPECT_EQ(Page(), u"SETTINGS");
  const int32_t heal = world()->AutoHeal ? 0 : 1;
  Tap(MenuSet(), u"HEAL");
  EXPECT_EQ(world()->AutoHeal, heal);
  EXPECT_EQ(world()->GfxQuality, 1);
  Tap(MenuSet(), u"PLUSMUSIC");
  EXPECT_EQ(world()->MusicVol, 2);
  Tap(MenuSet(), u"MINUSMUSIC");
  Tap(MenuSet(), u"MINUSMUSIC");
  EXPECT_EQ(world()->MusicVol, 0);
  Tap(MenuSet(), u"PLUSSOUND");
  EXPECT_EQ(world()->SoundVol, 3);
  EXPECT_FALSE(Has("settings.ini"));
  Tap(MenuSet(), u"DONE");
  EXPECT_EQ(Page(), u"MAIN");
  ASSERT_TRUE(Has("settings.ini"));
  EXPECT_NE(File("settings.ini").find("AutoHeal = " + std::to_string(heal) + "\n"), std::string::npos);
  EXPECT_NE(File("settings.ini").find("MusicVol = 0\n"), std::string::npos);
}

// The sound quality index the sound output gets for each quality setting, and the volumes
// in steps of 64.
TEST_F(MenuTest, SettingsReachTheSoundOutput) {
  struct Case {
    int32_t quality, index;
  };
  StartMenu();
  if (g_soundManager == nullptr) g_soundManager = new SoundManager();
  Tap(MenuSet(), u"SETTINGSLINK");
  for (const Case& c : {Case{0, 0}, Case{1, 2}, Case{2, 4}, Case{3, 3}}) {
    SCOPED_TRACE(c.quality);
    UiPageSet_SetVar(MenuSet(), u"SndQuality", c.quality);
    UiPageSet_SetVar(MenuSet(), u"MusicVol", 3);
    UiPageSet_SetVar(MenuSet(), u"SoundVol", 1);
    Tap(MenuSet(), u"EQUIP");
    EXPECT_EQ(world()->SndQuality, c.quality);
    EXPECT_EQ(g_soundManager->quality, c.index);
    EXPECT_EQ(SoundManager_GetMusicVolume(g_soundManager), 3 * 64);
    EXPECT_EQ(SoundManager_GetEffectVolume(g_soundManager), 64);
  }
  // From silence the whole configuration is set at once.
  UiPageSet_SetVar(MenuSet(), u"MusicVol", 0);
  UiPageSet_SetVar(MenuSet(), u"SoundVol", 0);
  Tap(MenuSet(), u"EQUIP");
  UiPageSet_SetVar(MenuSet(), u"MusicVol", 2);
  UiPageSet_SetVar(MenuSet(), u"SndQuality", 1);
  Tap(MenuSet(), u"EQUIP");
  EXPECT_EQ(g_soundManager->quality, 2);
  EXPECT_EQ(SoundManager_GetMusicVolume(g_soundManager), 2 * 64);
  EXPECT_EQ(SoundManager_GetEffectVolume(g_soundManager), 0);
}

TEST_F(MenuTest, TurningTheScreenTogglesTheOrientation) {
  StartMenu();
  manager->orientation = ORIENT_NORMAL;
  GameScreen_SwitchState(game, "GameIO", 0);
  GameScreen_SwitchState(game, "Menu", 0);
  Steps(1);
  EXPECT_EQ(UiPageSet_GetVar(MenuSet(), u"Flipscreen"), 1);
  Tap(MenuSet(), u"SETTINGSLINK");
  Tap(MenuSet(), u"FLIP");
  EXPECT_EQ(manager->orientation, ORIENT_TURNED);
  Tap(MenuSet(), u"FLIP");
  EXPECT_EQ(manager->orientation, ORIENT_NORMAL);
}

// The settings page shows the picture of the character; it goes when the page is left,
// by a tap or by a key.
TEST_F(MenuTest, TheSettingsPictureGoesWithThePage) {
  for (bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "key" : "tap");
    File("savegame\\autoio.ini") = "[savedata]\r\ndata = 5, \"M\", \"Autosave!\", 1, 1\r\n";
    StartMenu();
    hero()->character = 2;
    Tap(MenuSet(), u"SETTINGSLINK");
    SpriteLayer* background = nullptr;
    for (int32_t i = 0; i < game->scene->layers.count(); ++i)
      if (game->scene->layers.pairs.items[i].key == 1001u)
        background = dynamic_cast<SpriteLayer*>(game->scene->layers[i]);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->sprites.count(), 1);
    if (by_key) game->current_state->OnKey(1, 5, 0);
    else Tap(MenuSet(), u"DONE");
    EXPECT_EQ(Page(), u"MAIN");
    EXPECT_EQ(background->sprites.count(), 0);
    TearDown();
    SetUp();
  }
}

TEST_F(MenuTest, NewDoesNothingExitWithoutTitleIsReported) {
  StartMenu();
  Tap(MenuSet(), u"NEW");
  EXPECT_EQ(Phase(), 0);
  EXPECT_EQ(Page(), u"MAIN");
  Tap(MenuSet(), u"EXIT");
  EXPECT_EQ(game->state_number, STATE_MENU);
}

TEST_F(MenuTest, LoadAndSaveOpenTheSlotMenu) {
  StartMenu();
  world()->loadAvailable = world()->saveAvailable = 1;
  hero()->nHth = 5;
  GameScreen_SwitchState(game, "GameIO", 0);
  GameScreen_SwitchState(game, "Menu", 0);
  Steps(1);
  Tap(MenuSet(), u"SAVE");
  EXPECT_EQ(game->state_number, STATE_GAMEIO);
  Steps(1);
  EXPECT_EQ(GameIoState_Phase(game->current_state), 10);
  Tap(SlotSet(), u"CANCEL");
  Steps(1);
  Tap(MenuSet(), u"LOAD");
  EXPECT_EQ(game->state_number, STATE_GAMEIO);
  Steps(1);
  EXPECT_EQ(GameIoState_Phase(game->current_state), 0);
}

// The selection marks and gates: opened from the menu every tale but the fifth can be
// chosen; after a finished tale the played flags decide.
TEST_F(MenuTest, CharacterSelectionFollowsThePlayedFlags) {
  struct Case {
    const char* name;
    bool from_menu;
    uint32_t flags;  // bit n-1: played flag n set
    int32_t marks[5];
    bool allowed[5];
  };
  const std::vector<Case> cases = {
      {"from the menu", true, 0x1F, {0, 0, 0, 0, 2}, {true, true, true, true, false}},
      {"after a tale, none", false, 0, {0, 0, 0, 0, 2}, {true, true, true, true, false}},
      {"flag 1", false, 0x01, {0, 0, 0, 1, 2}, {true, true, false, true, false}},
      {"flag 2", false, 0x02, {0, 0, 1, 0, 2}, {true, false, true, true, false}},
      {"flag 3", false, 0x04, {0, 1, 0, 0, 2}, {true, true, true, false, false}},
      {"flag 4", false, 0x08, {1, 0, 0, 0, 2}, {false, true, true, true, false}},
      {"flag 5", false, 0x10, {0, 0, 0, 0, 0}, {true, true, true, true, true}},
  };
  const int32_t name_frames[5] = {1, 3, 2, 4, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartMenu();
    for (int f = 0; f < 5; ++f) AddFlag(kPlayed[f], (c.flags >> f) & 1u ? 9u : 0u);
    if (c.from_menu) {
      Tap(MenuSet(), u"NEWGAME");
      EXPECT_EQ(Control(u"CHARSEL", u"BACK")->visible, 1);
    } else {
      game->ShowCharacterSelect(1);
    }
    EXPECT_EQ(Phase(), 8);
    for (int n = 1; n <= 5; ++n) {
      SCOPED_TRACE(n);
      const std::u16string played = u"PLAYED" + std::u16string(1, static_cast<char16_t>(u'0' + n));
      EXPECT_EQ(BaseFrame(u"CHARSEL", played.c_str()), c.marks[n - 1]);
      Tap(MenuSet(), played.c_str());
      const std::u16string page = u"*CHARSEL_" + std::u16string(1, static_cast<char16_t>(u'0' + n));
      EXPECT_EQ(Page(), c.allowed[n - 1] ? page : u"CHARSEL");
      if (c.allowed[n - 1]) {
        const std::u16string name = u"CHARNAME" + std::u16string(1, static_cast<char16_t>(u'0' + n));
        EXPECT_EQ(BaseFrame(page.c_str(), name.c_str()), name_frames[n - 1]);
        UiPageSet_GoToPage(MenuSet(), u"CHARSEL");
        UiPageSet_Refresh(MenuSet());
      }
    }
    TearDown();
    SetUp();
  }
}

TEST_F(MenuTest, BackLeavesTheSelection) {
  StartMenu();
  Tap(MenuSet(), u"NEWGAME");
  Tap(MenuSet(), u"BACK");
  EXPECT_EQ(Phase(), 0);
  EXPECT_EQ(Page(), u"MAIN");
}

// A tale chosen from the main menu starts a new game: the new game's save is read, the
// chosen character kept, and its opening plays.
TEST_F(MenuTest, ATaleChosenFromTheMenuStartsANewGame) {
  StartMenu();
  EnterRecorder* walking = ReplaceState(game, "Walking");
  AddFlag(kPlayed[0], 1);  // flags count as not set when the choice comes from the menu
  Actors_SetHeroPosition(hero(), 300, 288);
  hero()->nMoney = 12345;
  world()->saveAvailable = world()->loadAvailable = 0;
  Tap(MenuSet(), u"NEWGAME");
  Tap(MenuSet(), u"PLAYED3");
  ASSERT_EQ(Page(), u"*CHARSEL_3");
  Tap(MenuSet(), u"START");
  EXPECT_EQ(hero()->character, 1u);
  EXPECT_NE(hero()->nMoney, 12345);
  EXPECT_NE(Actors_HeroX(hero()), 300);
  EXPECT_EQ(world()->saveAvailable, 1);
  EXPECT_EQ(world()->loadAvailable, 1);
  EXPECT_EQ(game->last_region, "Meadow");
  EXPECT_EQ(game->state_number, STATE_WALKING);
  EXPECT_EQ(walking->keys.size(), 5u);  // the first tale's opening: five Return presses
}

// The fifth tale, once its flag is set, goes on at once: the page fades, then the game
// walks on without an opening.
TEST_F(MenuTest, TheFifthTaleHasNoOpening) {
  StartMenu();
  EnterRecorder* walking = ReplaceState(game, "Walking");
  AddFlag(kPlayed[4], 1);
  game->ShowCharacterSelect(1);
  Tap(MenuSet(), u"PLAYED5");
  Tap(MenuSet(), u"START");
  EXPECT_EQ(Phase(), 2);
  EXPECT_EQ(hero()->character, 5u);
  EXPECT_EQ(game->state_number, STATE_MENU);
  UntilLeft();
  EXPECT_EQ(game->state_number, STATE_WALKING);
  ASSERT_EQ(walking->enters.size(), 1u);
  EXPECT_EQ(walking->enters[0], 1);
  EXPECT_TRUE(walking->keys.empty());
}

// After a finished tale the next one goes on in the same world with the hero healed and
// unarmed.
TEST_F(MenuTest, ANextTaleGoesOnInTheRunningWorld) {
  StartMenu();
  AddFlag(kPlayed[4], 1);
  game->ShowCharacterSelect(0);
  Actors_SetHeroPosition(hero(), 300, 288);
  hero()->nHthMax = 50;
  hero()->nHth = 3;
  hero()->nMoney = 12345;
  Tap(MenuSet(), u"PLAYED5");
  Tap(MenuSet(), u"START");
  EXPECT_EQ(hero()->nMoney, 12345);
  EXPECT_EQ(hero()->nHth, 50);
  EXPECT_EQ(Actors_HeroX(hero()), 300);
  EXPECT_EQ(hero()->armor, nullptr);
  EXPECT_EQ(hero()->weapon, nullptr);
}

// The opening sends the walking state Return presses and Down presses by a schedule of
// update steps that depends on the tale and on the played flags.
TEST_F(MenuTest, TheOpeningPlaysItsKeysBySchedule) {
  using Keys = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    int32_t selection;
    uint32_t flags;
    int32_t character;
    Keys keys;
  };
  const std::vector<Case> cases = {
      {3, 0, 1, {{11, 6}, {21, 6}, {31, 6}, {41, 6}, {51, 6}}},
      {4, 0, 2, {{11, 6}, {21, 3}, {31, 6}, {41, 6}, {51, 6}}},
      {4, 0x01, 2, {{11, 6}, {21, 6}, {31, 6}, {41, 6}}},
      {2, 0, 3, {{11, 6}, {21, 3}, {31, 3}, {41, 6}, {51, 6}, {61, 6}}},
      {1, 0, 4, {{11, 6}, {21, 3}, {31, 3}, {41, 3}, {51, 6}, {61, 6}, {71, 6}}},
      {1, 0x06, 4, {{11, 6}, {21, 3}, {31, 6}, {41, 6}, {51, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selection << " flags " << c.flags);
    StartMenu();
    EnterRecorder* walking = ReplaceState(game, "Walking");
    for (int f = 0; f < 4; ++f) AddFlag(kPlayed[f], (c.flags >> f) & 1u);
    AddFlag(kPlayed[4], 1);  // any played flag: the tale goes on in the running world
    game->ShowCharacterSelect(1);
    const std::u16string played = u"PLAYED" + std::u16string(1, static_cast<char16_t>(u'0' + c.selection));
    Tap(MenuSet(), played.c_str());
    ASSERT_NE(Page(), u"CHARSEL");
    Tap(MenuSet(), u"START");
    EXPECT_EQ(hero()->character, static_cast<uint32_t>(c.character));
    ASSERT_EQ(walking->enters.size(), 1u);
    EXPECT_EQ(walking->enters[0], 1);
    EXPECT_EQ(walking->keys, c.keys);
    EXPECT_EQ(game->state_number, STATE_WALKING);
    TearDown();
    SetUp();
  }
}

// An opening whose talk never ends and that never fades in still comes to an end.
TEST_F(MenuTest, AnOpeningThatNeverFadesInEnds) {
  StartMenu();
  EnterRecorder* walking = ReplaceState(game, "Walking");
  game->ShowCharacterSelect(1);
  Tap(MenuSet(), u"PLAYED3");
  Tap(MenuSet(), u"START");
  EXPECT_EQ(game->state_number, STATE_WALKING);
  EXPECT_GT(walking->updates, 60);
}

}  // namespace
}  // namespace gametest

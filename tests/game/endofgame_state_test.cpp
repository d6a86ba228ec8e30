// The state "EndOfGame" on the demo data: the picture of each ending kind, the fade, and
// where the game goes on afterwards.
#include <gtest/gtest.h>

#include <string>

#include <vector>

#include "game/combat_screens.h"
#include "game/states.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "inventory_demo_fixture.h"
#include "sound/sound_manager.h"
#include "story/actions.h"
#include "story/script_records.h"

namespace {

using invtest::DemoGameTest;

class EndOfGameTest : public DemoGameTest {};

TEST_F(EndOfGameTest, EachKindShowsItsPictureAndGoesOnWhereItShould) {
  struct Case {
    intptr_t kind;
    bool picture;
    int32_t next_state;
  } cases[] = {
      {0, true, STATE_GAMEIO},
      {1, true, STATE_MENU},
      {2, true, STATE_MENU},
      {3, false, STATE_MENU},  // no picture, and it still ends
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Both save flags are set before each switch, so the test can see that the ending clears them.
    world()->autosaveAtExit = 1;
    world()->saveAvailable = 1;
    auto* s = Switch<EndOfGameState>("EndOfGame", c.kind);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(game->state_number, STATE_ENDOFGAME);
    EXPECT_EQ(s->picture != nullptr, c.picture);
    EXPECT_EQ(s->picture_layer->alpha, 0);
    // Forty updates are enough for the picture layer to fade in from alpha 0 to its full 32.
    for (int i = 0; i < 40; ++i) s->Update();
    EXPECT_EQ(s->picture_layer->alpha, 32);
    EXPECT_EQ(game->state_number, STATE_ENDOFGAME);  // waits for the player
    // A key press ends the wait. The state then fades out and switches within 40 updates.
    s->OnKey(1, 6, 0);
    for (int i = 0; i < 40 && game->state_number == STATE_ENDOFGAME; ++i) s->Update();
    EXPECT_EQ(game->state_number, c.next_state);
    EXPECT_EQ(world()->autosaveAtExit, 0);
    EXPECT_EQ(world()->saveAvailable, 0);
    EXPECT_EQ(game->music_name, "music\\title-ending.xm");
  }
}

TEST_F(EndOfGameTest, ATapDuringTheFadeInFadesOutFromWhereItGot) {
  Start();
  auto* s = Switch<EndOfGameState>("EndOfGame", 0);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 10; ++i) s->Update();
  ASSERT_NE(s->picture, nullptr);
  EXPECT_EQ(s->picture->alpha, 10);
  s->OnPointer(5, 0, 0);  // a pen-up is not a tap
  EXPECT_FALSE(s->done);
  s->OnPointer(4, 100, 100);
  EXPECT_TRUE(s->done);
  s->Update();
  // The fade out starts from 10, where the fade in stopped, not from 32.
  EXPECT_EQ(s->picture->alpha, 9);
  int steps = 1;
  while (game->state_number == STATE_ENDOFGAME && steps < 100) {
    s->Update();
    ++steps;
  }
  EXPECT_EQ(steps, 11);  // nine more steps down, one that changes nothing
  EXPECT_EQ(game->state_number, STATE_GAMEIO);
}

// The sound files the sound manager reads (each sample is read when it is first played).
std::vector<std::string>& SoundReads() {
  // A function-local static keeps the list alive across cases; each case clears it before use.
  static std::vector<std::string> reads;
  return reads;
}
// Read callback for the sound manager. It keeps each name, narrowing every UTF-16 unit to one
// byte, and returns false as a failed read, so only the recorded name matters.
bool RecordSoundRead(void*, const char16_t* name, std::vector<uint8_t>&) {
  std::string n;
  for (const char16_t* p = name; *p; ++p) n.push_back(static_cast<char>(*p));
  SoundReads().push_back(n);
  return false;
}

TEST_F(EndOfGameTest, TheHerosDeathPlaysTheDeathSoundAndEveryScriptedEndingTheSleepSound) {
  struct Case {
    const char* how;
    uint16_t action;  // 0: the hero dies while walking
    const char* sound;
    int32_t next_state;
  } cases[] = {
      {"the hero dies while walking", 0, "sfx\\death.wav", STATE_GAMEIO},
      {"game over (523)", 523, "sfx\\sleep.wav", STATE_GAMEIO},
      {"first ending (524)", 524, "sfx\\sleep.wav", STATE_MENU},
      {"second ending (525)", 525, "sfx\\sleep.wav", STATE_MENU},
  };
  Start();
  ASSERT_NE(g_soundManager, nullptr);
  SoundManager_SetEffectVolume(g_soundManager, 256);
  g_soundManager->read_file = RecordSoundRead;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    auto* walking = Switch<ScreenState>("Walking", 0);
    ASSERT_NE(walking, nullptr);
    // Clearing the samples makes the next play read its file again, so each case records exactly
    // the one sound it plays.
    SoundManager_ClearSamples(g_soundManager);
    SoundReads().clear();
    if (c.action == 0) {
      // The walking state's update notices the zero health and switches to the ending.
      hero()->nHth = 0;
      walking->Update();
    } else {
      M_ACTION a;
      a.sActionType = c.action;
      ExecuteAction(game, world(), &a);
    }
    auto* s = dynamic_cast<EndOfGameState*>(game->current_state);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SoundReads(), std::vector<std::string>{c.sound});
    s->OnKey(1, 6, 0);
    for (int i = 0; i < 80 && game->state_number == STATE_ENDOFGAME; ++i) s->Update();
    EXPECT_EQ(game->state_number, c.next_state);
    // Health is restored so the next case's walking state does not end at once.
    hero()->nHth = hero()->nHthMax;
  }
}

}  // namespace

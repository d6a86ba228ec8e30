// The game screen as the story layer and the states reach it: the host operations, the
// script hooks passed on to the state that serves them, the item popup record, the tile
// animation phase, play time and the title music of Enter.
#include "game_screen_fixture.h"
#include "story/script_records.h"

namespace gametest {
namespace {

using HostTest = GameScreenTest;

// Each hook is set through the GameHost base and lands on the recorder that serves it: the walk
// target, wait and walker on "Walking", the character select on "Menu".
TEST_F(HostTest, ScriptHooksReachTheStateThatServesThem) {
  Start();
  GameHost* host = game;
  host->SetWalkTarget(64, 96);
  host->SetScriptWait(12);
  host->SetScriptedWalker(world()->hero.get());
  host->ShowCharacterSelect(3);
  EXPECT_EQ(State("Walking")->target, (std::pair<int32_t, int32_t>{64, 96}));
  EXPECT_EQ(State("Walking")->wait, 12u);
  EXPECT_EQ(State("Walking")->walker, world()->hero.get());
  EXPECT_EQ(State("Menu")->charsel, 3);
  // The walker went only to "Walking", so the "Talking" recorder keeps its null default.
  EXPECT_EQ(State("Talking")->walker, nullptr);

  host->SetPortraitPart(2, 5);  // only while talking
  // "Talking" is not current yet, so the call above left its portrait at the default {0, 0}.
  EXPECT_EQ(State("Talking")->portrait.first, 0u);
  host->SwitchState("Talking", 0);
  EXPECT_STREQ(host->CurrentStateName(), "Talking");
  host->SetPortraitPart(2, 5);
  EXPECT_EQ(State("Talking")->portrait, (std::pair<uint32_t, uint32_t>{2, 5}));
}

TEST_F(HostTest, TheCameraFollowsTheScriptedWalkerOnlyWhileWalking) {
  Start();
  GameScreen_Teleport(game, kGreen, 100, 100, 30);
  game->SwitchState("Walking", 0);
  game->SetScriptedWalker(world()->hero.get());
  game->camera_x = 100;
  game->camera_y = 100;
  // The recorder reports the scripted walker at (400, 300), so from (100, 100) one step moves each
  // coordinate by 3, to (103, 103).
  GameScreen_StepCamera(game);
  EXPECT_EQ(game->camera_on_walker, 1);
  EXPECT_EQ(game->camera_x, 103);
  EXPECT_EQ(game->camera_y, 103);
  game->SwitchState("Talking", 0);  // the walker is the walking state's: back to the hero
  GameScreen_StepCamera(game);
  EXPECT_EQ(game->camera_on_walker, 0);
}

TEST_F(HostTest, TheItemPopupRemembersWhereItCameFrom) {
  Start();
  game->SwitchState("Walking", 0);
  // The popup switches to STATE_ITEM and enters "Item" with a pointer to game->popup, which holds
  // the state that was current, the item UID and the amount.
  game->ShowItemPopup(0x311, 2);
  EXPECT_EQ(game->state_number, STATE_ITEM);
  EXPECT_EQ(State("Item")->entered_with, reinterpret_cast<intptr_t>(&game->popup));
  EXPECT_EQ(game->popup.return_state, "Walking");
  EXPECT_EQ(game->popup.item_uid, 0x311u);
  EXPECT_EQ(game->popup.amount, 2);
}

TEST_F(HostTest, HostOperationsAct) {
  Start();
  GameHost* host = game;
  GameScreen_Teleport(game, kGreen, 64, 64, 30);
  game->SwitchState("Walking", 0);
  // Streaming around (160, 120) builds block (0, 0), so the drops below have something to free.
  GameScreen_StreamMapBlocks(game, 160, 120, 0, 1);
  ASSERT_NE(game->blocks.Objects(0, 0), nullptr);
  // Dropping with true frees the object and animated blocks but keeps the ground; false frees the
  // ground too.
  host->DropMapBlock(0, 0, true);
  EXPECT_EQ(game->blocks.Objects(0, 0), nullptr);
  EXPECT_EQ(game->blocks.AnimObjects(0, 0), nullptr);
  EXPECT_NE(game->blocks.Ground(0, 0), nullptr);
  host->DropMapBlock(0, 0, false);
  EXPECT_EQ(game->blocks.Ground(0, 0), nullptr);
  host->DropMapBlock(50, 0, true);  // outside the grid: nothing
  // Indexes at the top of the unsigned range are likewise expected to do nothing.
  host->DropMapBlock(0xFFFFFFFF, 0xFFFFFFFF, false);
  host->StreamMapBlocks(160, 120, false, true);
  EXPECT_NE(game->blocks.Ground(0, 0), nullptr);

  host->SetPanTarget(10, 20);
  EXPECT_EQ(game->pan_x, 10);
  EXPECT_EQ(game->pan_y, 20);
  host->SetCameraCountdown(7);
  EXPECT_EQ(game->camera_countdown, 7);
  // Here 0x104 reports weather kind 4, its low byte.
  host->SetWeather(0x104);
  EXPECT_EQ(host->WeatherKind(), 4u);
  host->ClearWeather();
  EXPECT_EQ(host->WeatherKind(), 0u);
  // While the music lock is on, PlayMusic leaves music_name unchanged.
  host->SetMusicLock(true);
  host->PlayMusic("music/x.xm", 0);
  EXPECT_NE(game->music_name, "music/x.xm");
  host->SetMusicLock(false);
  host->PlayMusic("music/x.xm", 1);
  EXPECT_EQ(game->music_name, "music/x.xm");
  EXPECT_EQ(game->music_order, 1);
  M_ACTION a;
  a.sActionType = 259;
  host->QueueAction(a);
  ASSERT_NE(GameScreen_PeekAction(game), nullptr);
  EXPECT_EQ(GameScreen_PeekAction(game)->sActionType, 259);
  // fade.a holds the third argument, here the target level's UID.
  host->SetFade(FADE_OUT, 1, kPeak, 3 | 4 << 16);
  EXPECT_EQ(game->fade.kind, FADE_OUT);
  EXPECT_EQ(game->fade.a, static_cast<intptr_t>(kPeak));
  host->SetInputLock(5);
  // The lock value 5 is stored as 1.
  EXPECT_EQ(game->input_lock, 1);
  EXPECT_EQ(host->UpdatePeriod(), 12u);
}

TEST_F(GameScreenTest, EnterPlaysTheTitleMusic) {
  Start();
  // The title module is asked for on Enter; RecordingReader records its name as the last .xm read.
  EXPECT_EQ(game->music_name, "music/title-ending.xm");
  ASSERT_FALSE(ModuleReads().empty());
  EXPECT_EQ(ModuleReads().back(), "music/title-ending.xm");
}

TEST_F(GameScreenTest, TheTilePhaseStepsEveryTenthAnimationTick) {
  Start();
  EXPECT_EQ(game->tile_phase, 0);
  for (int i = 0; i < 9; ++i) game->Animate();
  EXPECT_EQ(game->tile_phase, 0);
  game->Animate();
  EXPECT_EQ(game->tile_phase, 1);
  // Eighty ticks in all give eight steps, and the phase is back at 0.
  for (int i = 0; i < 70; ++i) game->Animate();
  EXPECT_EQ(game->tile_phase, 0);  // eight phases
}

TEST_F(GameScreenTest, PlayTimeCountsOnlyWhileSwitchedOn) {
  Start();
  world()->playTime = 0;
  // Counting is off after Start, so these ticks add nothing.
  for (int i = 0; i < 5; ++i) game->Animate();
  EXPECT_EQ(world()->playTime, 0u);
  GameScreen_SetPlayTimeCounting(game, 1);
  for (int i = 0; i < 5; ++i) game->Animate();
  // Once switched on, each Animate adds 10, so five ticks give 50.
  EXPECT_EQ(world()->playTime, 50u);
}

// The update step purges the caches when memory runs below 1 MB, at most once per 100
// steps, and puts the clock periods back.
TEST_F(GameScreenTest, UpdatePurgesOnLowMemoryAtMostEveryHundredSteps) {
  Start();
  game->purge_counter = 0;
  for (int i = 0; i < 150; ++i) game->Update();
  EXPECT_EQ(game->purge_counter, 150);  // enough memory: no purge
  // 512 KB is below the 1 MB threshold, so purging becomes possible.
  plat::SetAvailablePhysicalMemory(512ull << 10);
  game->purge_counter = 0;
  for (int i = 0; i < 100; ++i) game->Update();
  // The counter climbs through the first 100 steps without a purge.
  EXPECT_EQ(game->purge_counter, 100);
  game->Update();
  // The 101st step purges and resets the counter to 0.
  EXPECT_EQ(game->purge_counter, 0);
  game->update_period = 50;
  game->anim_period = 50;
  // The same step puts the periods back to 12 and 10, whatever they were set to.
  game->Update();
  EXPECT_EQ(game->update_period, 12u);
  EXPECT_EQ(game->anim_period, 10u);
}

}  // namespace
}  // namespace gametest

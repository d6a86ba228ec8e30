// The level life cycle on a small story: layer sizes, the run flag under "verworld", the
// autosave on a region change and on releasing the input lock, teleports (also to levels
// the story does not hold), the music rules and low-memory sprite unloading.
#include "game_screen_fixture.h"
#include "world/actors.h"
#include "world/hero.h"
#include "story/save_game.h"
#include "ui/pageset.h"

namespace gametest {
namespace {

TEST_F(GameScreenTest, EnterBuildsTheLayerStackAndGoesToTheMenu) {
  Start();
  ASSERT_NE(game->scene, nullptr);
  struct Expect {
    Layer* layer;
    uint32_t z;
  };
  const Expect layers[] = {{game->fill_layer, 0},     {game->ground_layer, 10},  {game->object_layer, 20},
                           {game->tint_layer, 30},    {game->weather_layer, 40}, {game->fade_layer, 900},
                           {game->hpbar_layer, 901},  {game->hud_layer, 902},    {game->top_fade_layer, 2000}};
  for (const Expect& e : layers) {
    bool found = false;
    for (int32_t i = 0; i < game->scene->layers.pairs.count; ++i)
      if (game->scene->layers.pairs.items[i].item == e.layer) {
        found = true;
        EXPECT_EQ(game->scene->layers.pairs.items[i].key, e.z);
      }
    EXPECT_TRUE(found) << e.z;
  }
  EXPECT_EQ(game->fade_layer->darkness, 32);
  EXPECT_EQ(game->top_fade_layer->darkness, 0);
  EXPECT_EQ(game->fade.kind, FADE_IN);
  EXPECT_EQ(game->update_period, 12u);
  EXPECT_EQ(game->anim_period, 10u);
  EXPECT_EQ(game->state_number, STATE_MENU);
  EXPECT_TRUE(game->level_loaded);
  EXPECT_EQ(game->loaded_level, level(kGreen));
  EXPECT_NE(mfs.source->Find(u"savegame\\newgame.gam"), nullptr);
  EXPECT_EQ(g_gameHost, static_cast<GameHost*>(game));
}

TEST_F(GameScreenTest, MapLayersCoverTheLevelAndAtLeastTheView) {
  Start();
  struct Case {
    uint32_t level;
    int32_t w, h;
  };
  // Width (SizeX + 1) x 32 and height SizeY x 32 + 92, at least the view.
  for (Case c : {Case{kGreen, 21 * 32, 15 * 32 + 92}, Case{kCellar, 320, 252}, Case{kUnder, 320, 252},
                 Case{kPeak, 13 * 32, 8 * 32 + 92}}) {
    SCOPED_TRACE(c.level);
    GameScreen_Teleport(game, c.level, 64, 64, 30);
    EXPECT_EQ(game->loaded_level, level(c.level));
    EXPECT_EQ(game->ground_layer->w, c.w);
    EXPECT_EQ(game->ground_layer->h, c.h);
    EXPECT_EQ(game->object_layer->w, c.w);
    EXPECT_EQ(game->object_layer->h, c.h);
  }
}

TEST_F(GameScreenTest, UnderworldNamesMakeTheHeroWalk) {
  Start();
  GameScreen_Teleport(game, kUnder, 64, 64, 30);
  EXPECT_EQ(hero()->run, 0);
  GameScreen_Teleport(game, kGreen, 64, 64, 30);
  EXPECT_EQ(hero()->run, 1);
}

TEST_F(GameScreenTest, TeleportPlacesTheHeroAndLoadsOnlyTheNewRegion) {
  Start();
  GameScreen_Teleport(game, kPeak, 96, 128, 20);
  EXPECT_EQ(Actors_HeroLevelUid(hero()), kPeak);
  EXPECT_EQ(Actors_HeroX(hero()), 96);
  EXPECT_EQ(Actors_HeroY(hero()), 128);
  EXPECT_EQ(world()->currentLevel, level(kPeak));
  EXPECT_TRUE(level(kPeak)->CellsLoaded());
  EXPECT_FALSE(level(kGreen)->CellsLoaded());  // the old region's cells were freed
}

TEST_F(GameScreenTest, TeleportToALevelTheStoryDoesNotHoldDoesNothing) {
  Start();
  GameScreen_Teleport(game, kGreen, 64, 96, 30);
  GameScreen_Teleport(game, 0xDEAD, 10, 10, 0);
  EXPECT_EQ(Actors_HeroLevelUid(hero()), kGreen);
  EXPECT_EQ(Actors_HeroX(hero()), 64);
  EXPECT_TRUE(game->level_loaded);
  EXPECT_EQ(game->loaded_level, level(kGreen));
  EXPECT_TRUE(level(kGreen)->CellsLoaded());
}

// UnloadLevel acts on the level the screen loaded, even when the world's current level was
// set to another one first.
TEST_F(GameScreenTest, UnloadLevelActsOnTheLoadedLevel) {
  Start();
  GameScreen_Teleport(game, kGreen, 64, 96, 30);
  StoryWorld_SetCurrentLevel(world(), kPeak);
  game->LoadLevel();
  EXPECT_FALSE(level(kGreen)->CellsLoaded());
  EXPECT_TRUE(level(kPeak)->CellsLoaded());
  EXPECT_EQ(game->loaded_level, level(kPeak));
}

TEST_F(GameScreenTest, ARegionChangeAutosavesUnlessTheInputIsLocked) {
  Start();
  GameScreen_Teleport(game, kGreen, 64, 96, 30);
  mfs.source->Remove(u"savegame\\save6.dat");
  GameScreen_Teleport(game, kCellar, 64, 64, 30);  // same region
  EXPECT_EQ(mfs.source->Find(u"savegame\\save6.dat"), nullptr);
  GameScreen_Teleport(game, kPeak, 64, 64, 30);    // another region
  ASSERT_NE(mfs.source->Find(u"savegame\\save6.dat"), nullptr);
  EXPECT_NE(mfs.source->Find(u"savegame\\autoio.ini"), nullptr);
  EXPECT_EQ(game->last_region, "Hills");

  mfs.source->Remove(u"savegame\\save6.dat");
  game->input_lock = 1;
  GameScreen_Teleport(game, kGreen, 64, 64, 30);
  EXPECT_EQ(mfs.source->Find(u"savegame\\save6.dat"), nullptr);
  EXPECT_EQ(game->last_region, "Meadow");
}

TEST_F(GameScreenTest, ReleasingTheInputLockAutosavesOnce) {
  Start();
  mfs.source->Remove(u"savegame\\save6.dat");
  GameScreen_SetInputLock(game, 1);
  EXPECT_EQ(mfs.source->Find(u"savegame\\save6.dat"), nullptr);
  EXPECT_EQ(UiPageSet_CurrentPage(game->hud)->name, u"MAIN3");
  GameScreen_SetInputLock(game, 0);
  EXPECT_NE(mfs.source->Find(u"savegame\\save6.dat"), nullptr);
  EXPECT_EQ(UiPageSet_CurrentPage(game->hud)->name, u"MAIN");
  mfs.source->Remove(u"savegame\\save6.dat");
  GameScreen_SetInputLock(game, 0);  // not locked: nothing to release
  EXPECT_EQ(mfs.source->Find(u"savegame\\save6.dat"), nullptr);
}

TEST_F(GameScreenTest, CharactersGoHomeAndCarryTheirQuestMarks) {
  Start();
  PlaceElder(1);
  GameScreen_Teleport(game, kGreen, 64, 96, 30);
  ASSERT_EQ(level(kGreen)->npcs.size(), 1u);
  dynamic_cast<MapActor*>(level(kGreen)->npcs[0])->x += 50;  // it wandered off
  GameScreen_Teleport(game, kCellar, 64, 64, 30);
  GameScreen_Teleport(game, kGreen, 64, 96, 30);
  ASSERT_EQ(level(kGreen)->npcs.size(), 1u);
  auto* elder = dynamic_cast<MapNpc*>(level(kGreen)->npcs[0]);
  ASSERT_NE(elder, nullptr);
  EXPECT_EQ(elder->x, elder->homeX);
  EXPECT_EQ(elder->y, elder->homeY);
  EXPECT_EQ(elder->questMarkOn, 1);
  EXPECT_EQ(elder->layer, game->object_layer);
}

TEST_F(GameScreenTest, MusicRules) {
  Start();
  game->music_name.clear();
  ModuleReads().clear();
  GameScreen_PlayMusic(game, "music/a.xm", 0);
  GameScreen_PlayMusic(game, "music/a.xm", 0);   // same name and order: nothing
  EXPECT_EQ(ModuleReads().size(), 1u);
  GameScreen_PlayMusic(game, "music/a.xm", 2);   // another order restarts
  EXPECT_EQ(ModuleReads().size(), 2u);
  EXPECT_EQ(game->music_order, 2);

  GameScreen_Teleport(game, kGreen, 64, 64, 30);  // level music "music/green.xm", pattern 3
  GameScreen_PlayLevelMusic(game);
  EXPECT_EQ(game->music_name, "music/green.xm");
  EXPECT_EQ(game->music_order, 3);
  const size_t n = ModuleReads().size();
  game->music_order = 7;
  GameScreen_PlayLevelMusic(game);                // same name: keeps playing whatever the order
  EXPECT_EQ(ModuleReads().size(), n);
  GameScreen_Teleport(game, kCellar, 64, 64, 30); // no level music: the map's
  GameScreen_PlayLevelMusic(game);
  EXPECT_EQ(game->music_name, "music/village.xm");
  EXPECT_EQ(game->music_order, 4);
  GameScreen_Teleport(game, kPeak, 64, 64, 30);   // level music, no map music
  GameScreen_PlayLevelMusic(game);
  EXPECT_EQ(game->music_name, "music/peak.xm");

  game->music_lock = 1;
  const size_t locked = ModuleReads().size();
  GameScreen_PlayMusic(game, "music/b.xm", 0);
  GameScreen_StopMusic(game);
  GameScreen_Teleport(game, kCellar, 64, 64, 30);
  GameScreen_PlayLevelMusic(game);
  EXPECT_EQ(game->music_name, "music/peak.xm");
  EXPECT_EQ(ModuleReads().size(), locked);
  game->music_lock = 0;
  GameScreen_StopMusic(game);
  EXPECT_TRUE(game->music_name.empty());
  EXPECT_EQ(g_soundManager->song, nullptr);
}

TEST_F(GameScreenTest, LowMemoryTakesLevelSpritesOffAndPutsThemBack) {
  Start();
  PlaceElder(0);
  GameScreen_Teleport(game, kGreen, 64, 96, 30);
  ASSERT_EQ(level(kGreen)->npcs.size(), 1u);
  auto* elder = dynamic_cast<MapActor*>(level(kGreen)->npcs[0]);
  ASSERT_NE(elder->sprite, nullptr);
  ASSERT_NE(hero()->sprite, nullptr);

  plat::SetAvailablePhysicalMemory(10ull << 20);
  GameScreen_UnloadLevelSprites(game);  // enough memory: only the mark is cleared
  EXPECT_EQ(game->level_sprites_unloaded, 0);
  EXPECT_NE(elder->sprite, nullptr);

  plat::SetAvailablePhysicalMemory(3ull << 20);
  GameScreen_UnloadLevelSprites(game);
  EXPECT_EQ(game->level_sprites_unloaded, 1);
  EXPECT_EQ(elder->sprite, nullptr);
  EXPECT_EQ(hero()->sprite, nullptr);
  GameScreen_ReloadLevelSprites(game);
  EXPECT_NE(elder->sprite, nullptr);
  EXPECT_NE(hero()->sprite, nullptr);
  EXPECT_EQ(game->level_sprites_unloaded, 1);  // until memory is found again

  plat::SetAvailablePhysicalMemory(10ull << 20);
  GameScreen_UnloadLevelSprites(game);
  EXPECT_EQ(game->level_sprites_unloaded, 0);
  GameScreen_ReloadLevelSprites(game);  // nothing to do
  EXPECT_NE(elder->sprite, nullptr);
}

TEST_F(GameScreenTest, LevelWeatherFollowsTheSetting) {
  Start();
  world()->WeatherFx = 1;
  GameScreen_Teleport(game, kPeak, 64, 64, 30);  // Shading 0x0405: snow, no tint
  EXPECT_EQ(game->weather_kind, 4);
  EXPECT_EQ(game->weather_layer->sprites.count(), 200);
  world()->WeatherFx = 0;
  GameScreen_Teleport(game, kPeak, 64, 64, 30);
  EXPECT_EQ(game->weather_kind, 0);
  EXPECT_EQ(game->weather_layer->sprites.count(), 0);
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

// With an autosave the game starts where it was saved: the region is remembered, the
// hero stands on its level, and the menu is shown over it.
TEST_F(GameScreenTest, EnterContinuesFromTheAutosave) {
  Start();
  GameScreen_Teleport(game, kPeak, 96, 128, 20);
  ASSERT_EQ(StoryWorld_SaveGame(world(), "savegame\\autosave.gam"), plat::WriteResult::kWritten);
  ScreenManager_ClearScreens(manager);
  delete manager;
  manager = nullptr;
  game = nullptr;
  Start();
  EXPECT_EQ(Actors_HeroLevelUid(hero()), kPeak);
  EXPECT_EQ(Actors_HeroX(hero()), 96);
  EXPECT_EQ(Actors_HeroY(hero()), 128);
  EXPECT_EQ(game->loaded_level, level(kPeak));
  EXPECT_EQ(game->last_region, "Hills");
  EXPECT_EQ(game->state_number, STATE_MENU);
  EXPECT_NE(hero()->sprite, nullptr);
  EXPECT_EQ(hero()->layer, game->object_layer);
  EXPECT_NE(game->action_player, nullptr);
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

// A save whose hero stands on a level the story does not hold still starts a playable
// game: on the level where the start data put the hero.
TEST_F(GameScreenTest, ASaveOnALevelTheStoryLacksGoesOnFromTheStartLevel) {
  Start();
  GameScreen_Teleport(game, kPeak, 96, 128, 20);
  MS_MAPLEVEL gone(nullptr);
  gone.UID = 0xBEEF;
  MS_MAPLEVEL* was = hero()->level;
  hero()->level = &gone;
  ASSERT_EQ(StoryWorld_SaveGame(world(), "savegame\\autosave.gam"), plat::WriteResult::kWritten);
  hero()->level = was;
  ScreenManager_ClearScreens(manager);
  delete manager;
  manager = nullptr;
  game = nullptr;
  Start();
  EXPECT_TRUE(game->level_loaded);
  EXPECT_EQ(game->loaded_level, level(kGreen));
  EXPECT_EQ(Actors_HeroLevelUid(hero()), kGreen);
  EXPECT_EQ(Actors_HeroX(hero()), 96);  // the start data's cell (3, 3)
  EXPECT_EQ(game->last_region, "Meadow");
  EXPECT_NE(hero()->sprite, nullptr);
}

TEST_F(GameScreenTest, HugeVolumesFromTheSettingsFileStayInRange) {
  mfs.Add(u"settings.ini", "[SETTINGS]\nMusicVol = 2000000000\nSoundVol = -2000000000\n");
  Start();
  EXPECT_EQ(world()->MusicVol, 2000000000);
  EXPECT_EQ(SoundManager_GetMusicVolume(g_soundManager), INT32_MAX);
  EXPECT_EQ(SoundManager_GetEffectVolume(g_soundManager), INT32_MIN);
}

}  // namespace
}  // namespace gametest

namespace gametest {
namespace {

// Loading a level reads its own trigger file (the story keeps triggers per level) and
// collects the triggers that concern it; fired triggers stay fired across the reload.
TEST_F(GameScreenTest, LoadingALevelCollectsItsTriggers) {
  Start();
  ASSERT_TRUE(world()->triggersSplit);
  GameScreen_Teleport(game, kGreen, 64, 64, 30);
  ASSERT_EQ(level(kGreen)->triggerIndex.size(), 1u);
  MS_TRIGGER* t = world()->triggers[static_cast<size_t>(level(kGreen)->triggerIndex[0])].get();
  EXPECT_EQ(t->UID, 0x600u);
  t->bFired = 1;
  GameScreen_Teleport(game, kPeak, 64, 64, 30);  // no trigger file
  EXPECT_TRUE(world()->triggers.empty());
  EXPECT_TRUE(level(kPeak)->triggerIndex.empty());
  GameScreen_Teleport(game, kGreen, 64, 64, 30);
  ASSERT_EQ(level(kGreen)->triggerIndex.size(), 1u);
  EXPECT_EQ(world()->triggers[static_cast<size_t>(level(kGreen)->triggerIndex[0])]->bFired, 1);
}

}  // namespace
}  // namespace gametest

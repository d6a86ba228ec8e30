/*
 * Runs the in-game screen: the constructor registers the twelve game states, Enter builds the
 * scene layers and loads either a saved game or the story's first level, and Leave and the
 * destructor take these down again. Each tick, Update handles weather and memory, and Animate
 * advances the tile animation, steps the active fade and passes fade notices to the current state,
 * keeping one notice while no state is current. LoadLevel and UnloadLevel are a pair around the
 * level in loaded_level, and Teleport runs unload, hero placement and load in that order. The
 * globals g_gameScreen and g_gameHost point at the live screen, and the GameScreen member
 * functions at the end forward the story layer's requests to the free functions above them.
 */
#include "game/game_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/ini.h"
#include "core/mem.h"
#include "core/text.h"
#include "frame/display.h"
#include "frame/shell.h"
#include "game/action_player.h"
#include "game/states.h"
#include "game/talk_state.h"
#include "game/world_adapter.h"
#include "gfx/imagecache.h"
#include "gfx/layer.h"
#include "gfx/scene.h"
#include "gfx/shade.h"
#include "gfx/sprite.h"
#include "gfx/spritelayer.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "sound/sound_manager.h"
#include "story/save_game.h"
#include "story/script_records.h"
#include "story/story_world.h"
#include "ui/controls.h"
#include "ui/pageset.h"
#include "world/collision.h"
#include "world/mapblock.h"
#include "world/region.h"

// Set by the constructor and cleared by the destructor only while it still points at that screen,
// so a newer screen is never unset by an older one.
GameScreen* g_gameScreen = nullptr;
// When set, Enter ends in the Walking state instead of staying in Menu.
bool g_gameScreenStartWalking = false;

ActionQueue::ActionQueue() = default;
ActionQueue::~ActionQueue() = default;

namespace {

// Drops the unused entries of the sprite definition and image caches, skipping whichever cache
// global is absent.
void PurgeCaches() {
  if (g_spriteDefCache != nullptr) SpriteDefCache_PurgeUnused(g_spriteDefCache);
  if (g_imageCache != nullptr) ImageCache_PurgeUnused(g_imageCache);
}

// Purges only under the threshold in whole megabytes: PurgeBelow(2) purges with 1 MB free but not
// with 2 MB.
void PurgeBelow(uint32_t megabytes) {
  if (GetFreeMemoryMB() < megabytes) PurgeCaches();
}

// Lets strstr, string assignment and comparison take a name pointer that may be null.
const char* OrEmpty(const char* s) { return s != nullptr ? s : ""; }

// Follows level, map and region, and returns null at the first missing link.
MS_MAPREGION* RegionOf(MS_MAPLEVEL* level) {
  return level != nullptr && level->map != nullptr ? level->map->region : nullptr;
}

const char* RegionName(MS_MAPLEVEL* level) {
  MS_MAPREGION* r = RegionOf(level);
  return r != nullptr ? OrEmpty(r->Name.get()) : "";
}

// The loop body returns on its first pass, so only maps of the first region are searched; the
// result is the first level of the first such map that has any, or null.
MS_MAPLEVEL* FirstLevel(StoryWorld* world) {
  for (auto& rp : world->regions) {
    auto* r = static_cast<MS_MAPREGION*>(rp.get());
    for (auto& m : r->lMaps)
      if (!m->lLevels.empty()) return m->lLevels.front().get();
    return nullptr;  // only the first region is looked at
  }
  return nullptr;
}

// Every problem goes both to stderr and to the platform debug output, each with its own newline.
void Report(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  plat::DebugOutput(text + "\n");
}

}  // namespace

// ---- construction --------------------------------------------------------------------

GameScreen::GameScreen(Display* display_in, const char* name_in) : Screen(display_in, name_in) {
  g_gameScreen = this;
  g_gameHost = this;
  // Entry i of this table is registered under kGameStateNames[i].name, so the two lists are paired
  // by index and must keep the same order.
  GameState* (*const factories[12])(GameScreen*) = {
      CreateWalkingState, CreateZoomState,  CreateMenuState,      CreateTalkingState,
      CreateStoryState,   CreateInventoryState, CreateItemState,  CreateGameIoState,
      CreateEndOfGameState, CreateStatsState, CreateCombatState,  CreateShowBitmapState};
  for (int i = 0; i < 12; ++i) Screen_AddState(this, kGameStateNames[i].name, factories[i](this));
}

// The action player goes first, the HUD is suspended before it is deleted, and current_state is
// nulled before the states are deleted so that nothing points at a deleted state.
GameScreen::~GameScreen() {
  GameScreen_DestroyActionPlayer(this);
  if (hud != nullptr) {
    UiPageSet_Suspend(hud);
    delete hud;
    hud = nullptr;
  }
  current_state = nullptr;
  states.DeleteAll();
  // The collision context is cleared only while it still uses this screen's block grid.
  if (Collision_Context().grid == &blocks) Collision_SetContext(nullptr, nullptr);
  if (g_gameScreen == this) g_gameScreen = nullptr;
  if (g_gameHost == this) g_gameHost = nullptr;
}

Screen* CreateGameScreen(Display* display) { return new GameScreen(display, "Game"); }

// Uses the game_manager that Enter caches; before Enter it falls back to casting manager, and
// returns null when neither is a GameManager.
StoryWorld* GameScreen_World(GameScreen* game) {
  if (game == nullptr) return nullptr;
  if (game->game_manager != nullptr) return game->game_manager->world;
  auto* gm = dynamic_cast<GameManager*>(game->manager);
  return gm != nullptr ? gm->world : nullptr;
}

MapHero* GameScreen_Hero(GameScreen* game) {
  return Actors_HeroOf(GameScreen_World(game));
}

MS_MAPLEVEL* GameScreen_CurrentLevel(GameScreen* game) {
  StoryWorld* w = GameScreen_World(game);
  return w != nullptr ? static_cast<MS_MAPLEVEL*>(w->currentLevel) : nullptr;
}

// ---- Enter and Leave -----------------------------------------------------------------

void GameScreen::Enter(intptr_t) {
  // Cached here so later world lookups skip the dynamic_cast.
  game_manager = dynamic_cast<GameManager*>(manager);
  StoryWorld* world = GameScreen_World(this);
  if (world == nullptr) {
    // Without a world or a level, the game reports the problem, shows a message box and exits with
    // code 1.
    Report("The game screen has no story world");
    plat::MessageBox(u"The game has no story.\nexiting application.", u"Error", plat::MB_OK_ | plat::MB_ICONHAND_);
    plat::Exit(1);
  }
  world->playTime = 0;
  MS_MAPLEVEL* first = FirstLevel(world);
  if (first == nullptr) {
    // A story without a level cannot be played.
    Report("Story\\story.rpg: no levels");
    plat::MessageBox(u"The story file\nStory\\story.rpg\nholds no levels.\nexiting application.", u"Error",
                     plat::MB_OK_ | plat::MB_ICONHAND_);
    plat::Exit(1);
  }
  // The first level is made current before any save is read, so LoadLevel has a level even when no
  // save loads.
  world->currentLevel = first;
  world->currentLevelUID = first->UID;

  // The collision code is pointed at this screen's block grid and a new actor collision set; Leave
  // and the destructor undo this only while the context still names &blocks.
  blocks.Forget();
  collision_actors = Actors_CreateCollision(world);
  Collision_SetContext(&blocks, collision_actors.get());
  // The scene may be missing; every layer pointer then stays null, and later code checks each one
  // before use.
  scene = Screen_CreateScene(this);
  if (scene != nullptr) {
    Scene_SetScroll(scene, 0, 0);
    fill_layer = new FillLayer();
    FillLayer_SetColour(fill_layer, 0);
    Scene_AddLayer(scene, fill_layer, Z_GAME_FILL);
    ground_layer = new SpriteLayer();
    Scene_AddLayer(scene, ground_layer, Z_GAME_GROUND);
    object_layer = new SpriteLayer();
    Scene_AddLayer(scene, object_layer, Z_GAME_OBJECTS);
    fade_layer = new ShadeLayer();
    ShadeLayer_SetColour(fade_layer, 0);
    // The main fade layer starts at darkness 32, and the FADE_IN posted below lowers it by one per
    // Animate tick until ShadeLayer_StepDarkness returns false.
    ShadeLayer_SetDarkness(fade_layer, 32);
    Scene_AddLayer(scene, fade_layer, Z_GAME_FADE);
    top_fade_layer = new ShadeLayer();
    ShadeLayer_SetColour(top_fade_layer, 0);
    ShadeLayer_SetDarkness(top_fade_layer, 0);
    Scene_AddLayer(scene, top_fade_layer, Z_GAME_TOPFADE);
    tint_layer = new ShadeLayer();
    ShadeLayer_SetTint(tint_layer, 1, 1, 1);
    Scene_AddLayer(scene, tint_layer, Z_GAME_TINT);
    weather_layer = new SpriteLayer();
    Scene_AddLayer(scene, weather_layer, Z_GAME_WEATHER);
  }

  // Update restores these same values on every tick.
  anim_period = 10;
  update_period = 12;
  count_play_time = 0;

  StoryWorld_LoadSettings(world);

  // A result of 1 gives the hero 1000 money and one of each item in every item group whose Type is
  // below 7.
  if (GameScreen_LoadStoryStart(this) == 1) {
    MapHero* hero = GameScreen_Hero(this);
    if (hero != nullptr) {
      Actors_SetHeroMoney(hero, 1000);
      for (auto& group : world->itemGroups)
        if (group->Type < 7)
          for (auto& item : group->lItems) Actors_AddItemByUid(world, hero, item->UID);
    }
  }

  GameScreen_SetFade(this, FADE_IN, 0, 0, 0);

  StoryWorld_InitSaveFolder(world);

  MapHero* hero = GameScreen_Hero(this);
  // Where the start data put the hero, in case a save names a level the story lacks.
  const uint32_t start_level = world->currentLevel != nullptr ? world->currentLevel->UID : 0;
  const int32_t start_x = Actors_HeroX(hero), start_y = Actors_HeroY(hero);
  // The autosave is tried first, then the new-game save; neither is tried without a hero.
  if (hero != nullptr &&
      (StoryWorld_LoadAutosave(world) || StoryWorld_LoadGame(world, "savegame\\newgame.gam"))) {
    const uint32_t level_uid = Actors_HeroLevelUid(hero);
    // LoadLevel autosaves only when the region name differs from last_region, so seeding it here
    // with the saved level's region makes the arrival compare against that name.
    last_region = OrEmpty(world->model != nullptr ? world->model->RegionNameOfLevel(*world, level_uid) : nullptr);
    has_last_region = true;
    GameScreen_Teleport(this, level_uid, Actors_HeroX(hero), Actors_HeroY(hero), Actors_HeroDirection(hero));
    // Teleport ignores a level UID the story lacks, so level_loaded still being 0 means the save's
    // level was not loaded; the fallback uses the level and position captured before the save was
    // read.
    if (!level_loaded) {
      Report("The saved game stands on no level of the story: it goes on from the start level");
      last_region = RegionName(static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(world, start_level)));
      GameScreen_Teleport(this, start_level, start_x, start_y, Actors_HeroDirection(hero));
    }
    // Detaching and then attaching puts the hero's sprite back after the level change.
    Actors_DetachHero(this, hero);
    Actors_AttachHero(this, hero);
  } else {
    // Without a save, the start level is loaded directly and the view is reset with preloading.
    LoadLevel();
    GameScreen_ResetView(this, 1);
  }

  // Play always begins in the Menu state.
  GameScreen_SwitchState(this, "Menu", 0);

  if (g_soundManager != nullptr) {
    // The settings file is the player's: the products are kept in range.
    auto scaled = [](int32_t v) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) * 64, INT32_MIN, INT32_MAX)); };
    SoundManager_SetMusicVolume(g_soundManager, scaled(world->MusicVol));
    SoundManager_SetEffectVolume(g_soundManager, scaled(world->SoundVol));
  }
  GameScreen_PlayMusic(this, "music/title-ending.xm", 0);

  anim_ticks = 0;
  tile_phase = 0;
  purge_counter = 0;

  // The action player is created after the level has loaded.
  action_player = GameScreen_CreateActionPlayer(this);

  // The walking HUD.
  if (scene != nullptr) {
    // The HUD layer covers the whole scene; the page is MAIN with GfxQuality on and MAIN2 with it
    // off.
    hud_layer = new SpriteLayer();
    Scene_AddLayerAt(scene, hud_layer, 0, 0, scene->w, scene->h, Z_GAME_HUD);
    hud = new UiPageSet();
    UiPageSet_Init(hud, hud_layer, u"menus/walk/walk.def");
    UiPageSet_GoToPage(hud, world->GfxQuality ? u"MAIN" : u"MAIN2");
    UiPageSet_Refresh(hud);
    GameScreen_CreateHpBar(this);
    GameScreen_RefreshWalkHud(this);
  }

  if (g_gameScreenStartWalking) GameScreen_SwitchState(this, "Walking", 0);
}

// Takes things down roughly in reverse order of Enter: HUD and HUD layer, hero sprite, action
// player, level, map blocks, then the collision context.
void GameScreen::Leave() {
  if (hud != nullptr) {
    UiPageSet_Suspend(hud);
    delete hud;
    hud = nullptr;
  }
  if (hud_layer != nullptr && scene != nullptr) Scene_DeleteLayer(scene, hud_layer);
  hud_layer = nullptr;
  Actors_DetachHero(this, GameScreen_Hero(this));
  GameScreen_DestroyActionPlayer(this);
  UnloadLevel();
  GameScreen_UnloadAllMapBlocks(this);
  if (Collision_Context().grid == &blocks) Collision_SetContext(nullptr, nullptr);
}

ActionPlayer* GameScreen_CreateActionPlayer(GameScreen* game) {
  // Without a display the player is sized 320 by 240.
  const int32_t w = game->display != nullptr ? game->display->width : 320;
  const int32_t h = game->display != nullptr ? game->display->height : 240;
  return new ActionPlayer(w, h, g_soundManager);
}

void GameScreen_DestroyActionPlayer(GameScreen* game) {
  // Deleting a null pointer does nothing, so calling this again, as the destructor does after
  // Leave, is harmless.
  delete game->action_player;
  game->action_player = nullptr;
}

// ---- ticks ---------------------------------------------------------------------------

void GameScreen::Update() {
  GameScreen_UpdateWeather(this);
  // The counter is reset only when a purge happens, so after 100 updates memory is checked on
  // every update until free memory falls below 1 MB.
  if (++purge_counter > 100 && GetFreeMemoryMB() < 1) {
    PurgeCaches();
    purge_counter = 0;
  }
  // Both periods are reset on every update, so a change made elsewhere lasts only until the next
  // Update.
  update_period = 12;
  anim_period = 10;
}

// Puts every animated sprite group of the block grid on the shared tile_phase, so all animated
// tiles stay in step.
void GameScreen_ReanimateBlocks(GameScreen* game) {
  for (int32_t row = 0; row < kBlockGridSide; ++row)
    for (int32_t col = 0; col < kBlockGridSide; ++col)
      if (SpriteGroup* g = game->blocks.AnimObjects(col, row)) SpriteGroup_SetFrame(g, game->tile_phase);
}

namespace {

// Only one notice can be kept: a second one before any state becomes current overwrites the first.
void Notify(GameScreen* game, int32_t notice, int32_t code, intptr_t a, intptr_t b) {
  if (game->current_state != nullptr) {
    game->current_state->OnFade(notice, code, a, b);
    return;
  }
  // No state to tell: the screen keeps the notice until one is current.
  game->kept_notice = GameScreen::KeptNotice{true, notice, code, a, b};
}

}  // namespace

void GameScreen::Animate() {
  // The kept notice is copied and cleared before OnFade runs, so a notice that Notify keeps during
  // the call is not wiped out.
  if (kept_notice.valid && current_state != nullptr) {
    KeptNotice k = kept_notice;
    kept_notice = KeptNotice{};
    current_state->OnFade(k.notice, k.code, k.a, k.b);
  }
  ++anim_ticks;
  // Every tenth tick the phase moves on through 0..7: ticks 10, 20, ..., 80 give phases 1, ..., 7
  // and then 0.
  if (anim_ticks % 10 == 0) {
    tile_phase = (tile_phase + 1) % 8;
    GameScreen_ReanimateBlocks(this);
  }
  // A copy is taken so that a fade posted by the state during the step notice can be detected.
  const FadeEvent f = fade;
  switch (f.kind) {
    case FADE_IN:
      // The fade ends when there is no layer or the darkness step returns false; fade is cleared
      // before Notify so the notified state can post a new fade.
      if (fade_layer == nullptr || !ShadeLayer_StepDarkness(fade_layer, -1)) {
        fade = FadeEvent{};
        Notify(this, FADE_NOTICE_IN, f.code, f.a, f.b);
      }
      break;
    case FADE_OUT:
    case FADE_OUT_FAST: {
      if (current_state != nullptr) current_state->OnFade(FADE_NOTICE_STEP, f.code, f.a, f.b);
      // The step notice may have posted another fade: that one replaces this one.
      if (fade.kind != f.kind || fade.code != f.code || fade.a != f.a || fade.b != f.b) break;
      // FADE_OUT darkens the main fade layer by 1 per tick; FADE_OUT_FAST darkens the top fade
      // layer by 2 per tick.
      ShadeLayer* layer = f.kind == FADE_OUT ? fade_layer : top_fade_layer;
      const int32_t step = f.kind == FADE_OUT ? 1 : 2;
      if (layer == nullptr || !ShadeLayer_StepDarkness(layer, step)) {
        fade = FadeEvent{};
        // A frame is rendered at the final darkness before the state hears that the fade-out is
        // over.
        RenderFrame();
        Notify(this, FADE_NOTICE_OUT, f.code, f.a, f.b);
      }
      break;
    }
    default:
      break;
  }
  // While counting is on, play time grows by 10 for each Animate tick.
  if (count_play_time) {
    if (StoryWorld* w = GameScreen_World(this)) w->playTime += 10;
  }
}

// Replaces any running fade at once; Animate only acts on the FADE_IN, FADE_OUT and FADE_OUT_FAST
// kinds.
void GameScreen_SetFade(GameScreen* game, int32_t kind, int32_t code, intptr_t a, intptr_t b) {
  game->fade = FadeEvent{kind, code, a, b};
}

void GameScreen_SetPlayTimeCounting(GameScreen* game, int32_t flag) { game->count_play_time = flag; }

void GameScreen_SwitchState(GameScreen* game, const char* name, intptr_t argument) {
  // An unknown name is reported and the current state stays; a null name passes straight to
  // Screen_SwitchState.
  if (name != nullptr && GameState_NumberOfName(name) == STATE_NONE) {
    Report("No game state is named \"" + plat::QuoteNameA(name) + "\": the current state stays");
    return;
  }
  Screen_SwitchState(game, name, argument);
}

// ---- action queue --------------------------------------------------------------------

void GameScreen_QueueAction(GameScreen* game, const M_ACTION* action) {
  if (action == nullptr) return;
  // The queue keeps its own copy of the action and runs first in, first out; a null action is
  // ignored.
  game->actions.nodes.push_back(std::make_unique<M_ACTION>(*action));
}

// Hands ownership of the front action to the caller, or returns null on an empty queue.
std::unique_ptr<M_ACTION> GameScreen_DequeueAction(GameScreen* game) {
  if (game->actions.nodes.empty()) return nullptr;
  std::unique_ptr<M_ACTION> a = std::move(game->actions.nodes.front());
  game->actions.nodes.pop_front();
  return a;
}

const M_ACTION* GameScreen_PeekAction(GameScreen* game) {
  // The pointer stays valid only until that action is dequeued or the queue is cleared.
  return game->actions.nodes.empty() ? nullptr : game->actions.nodes.front().get();
}

void GameScreen_ClearActions(GameScreen* game) { game->actions.nodes.clear(); }

// ---- level life cycle ----------------------------------------------------------------

void GameScreen::LoadLevel() {
  // Any loaded level is unloaded first, so with no world or level this returns with level_loaded
  // left at 0.
  if (level_loaded) UnloadLevel();
  StoryWorld* world = GameScreen_World(this);
  MS_MAPLEVEL* level = GameScreen_CurrentLevel(this);
  if (world == nullptr || level == nullptr) {
    Report("No level to load");
    return;
  }
  // The camera pan and countdown are reset and held keys are cleared for the new level.
  pan_x = pan_y = 0;
  camera_on_walker = 0;
  camera_countdown = 0;
  stream_all_next = 1;
  level_loaded = 1;
  loaded_level = level;
  held_keys = 0;

  // Fired triggers are collected before the triggers may be replaced with the level's own, and
  // marked again after the NPCs spawn, so their fired state carries across the reload.
  StoryWorld_CollectFiredTriggers(world);
  if (world->triggersSplit) {
    StoryWorld_DeleteAllTriggers(world);
    StoryWorld_LoadLevelTriggers(world, level->UID);
  }
  StoryWorld_ClearNpcs(world);
  StoryWorld_SpawnLevelNpcs(world, level->UID);
  StoryWorld_MarkFiredTriggers(world);
  if (MS_MAPREGION* region = RegionOf(level)) MS_MAPREGION_LoadMapDataOrDie(region);
  MS_MAPLEVEL_CollectTriggers(level);

  MapHero* hero = GameScreen_Hero(this);
  // The hero walks rather than runs when the level, map or region name contains "verworld".
  const bool under = std::strstr(OrEmpty(level->Name.get()), "verworld") != nullptr ||
                     (level->map != nullptr && std::strstr(OrEmpty(level->map->Name.get()), "verworld") != nullptr) ||
                     std::strstr(RegionName(level), "verworld") != nullptr;
  Actors_SetHeroRunning(hero, under ? 0 : 1);

  // Free memory is checked after each NPC is attached, but not after each monster.
  for (WorldObject* npc : level->npcs) {
    Actors_Home(npc);
    Actors_Attach(this, npc);
    PurgeBelow(2);
  }
  for (WorldObject* monster : level->monsters) {
    Actors_Home(monster);
    Actors_Attach(this, monster);
  }

  // Free memory is read once, and for whole megabytes exactly one branch runs: 3 MB clears the
  // tile cache and purges, 4 MB preloads the level's tile images.
  const uint32_t free_mb = GetFreeMemoryMB();
  if (free_mb < 4) {
    Tiles_ClearCache(world);
    PurgeCaches();
  }
  if (free_mb > 3) Tiles_PreloadLevelImages(world, level);

  // Width is (SizeX + 1) * 32, at least 320, and height is SizeY * 32 + 92, at least 240: SizeX 20
  // and SizeY 10 give 672 by 412, and SizeX 5 gives width 320.
  const int32_t w = std::max<int32_t>(320, (static_cast<int32_t>(level->SizeX) + 1) * 32);
  const int32_t h = std::max<int32_t>(240, static_cast<int32_t>(level->SizeY) * 32 + 92);
  if (ground_layer != nullptr) ground_layer->SetSize(w, h);
  if (object_layer != nullptr) object_layer->SetSize(w, h);

  const std::string region = RegionName(level);
  // The region-change autosave runs only once a previous region has been recorded and never under
  // input lock; a failed save is reported and play goes on.
  if (has_last_region && last_region != region && !input_lock) {
    if (!StoryWorld_Autosave(world)) Report("The autosave on entering region \"" + plat::QuoteNameA(region) + "\" failed");
  }
  last_region = region;
  has_last_region = true;

  PreDraw();
  ResetScreenClocks();
  PurgeBelow(2);

  // Weather is the level's kind only with WeatherFx on, and 0 otherwise.
  GameScreen_SetWeather(this, world->WeatherFx ? level->WeatherKind : 0);

  // Each placement with its mark on and on this level passes its UID to Actors_SetQuestMark for
  // every NPC of the level.
  for (const NpcPlacement& p : world->placements) {
    if (!p.bQuestMarkOn || p.LevelUID != level->UID) continue;
    for (WorldObject* npc : level->npcs) Actors_SetQuestMark(npc, p.UID, p.bQuestMarkOn);
  }
}

void GameScreen::UnloadLevel() {
  // A no-op when no level is loaded, so extra calls are harmless.
  if (!level_loaded) return;
  // A conversation left waiting, and what its topic still had queued, belong to this level.
  TalkingState_EndSuspended(this);
  // The loaded flag and pointer are cleared before the actors are detached.
  level_loaded = 0;
  MS_MAPLEVEL* level = loaded_level;
  loaded_level = nullptr;
  if (level != nullptr) {
    for (WorldObject* npc : level->npcs) Actors_Detach(this, npc);
    for (WorldObject* monster : level->monsters) Actors_Detach(this, monster);
    if (MS_MAPREGION* region = RegionOf(level)) MS_MAPREGION_UnloadMapData(region);
  }
  GameScreen_UnloadAllMapBlocks(this);
  PurgeBelow(3);
}

void GameScreen_Teleport(GameScreen* game, uint32_t level_uid, int32_t x, int32_t y, int32_t direction) {
  StoryWorld* world = GameScreen_World(game);
  if (world == nullptr) return;
  // An unknown level is rejected before anything is unloaded, so the current level stays in place.
  if (StoryWorld_FindLevelByUid(world, level_uid) == nullptr) {
    Report("Teleport to level " + std::to_string(level_uid) + ", which the story does not hold: ignored");
    return;
  }
  game->UnloadLevel();
  StoryWorld_PlaceHero(world, level_uid, x, y, direction);
  // The resume order is cleared before the new level loads.
  game->music_resume_order = 0;
  game->LoadLevel();
  GameScreen_ResetView(game, 1);
  Actors_TurnHeroToItsDirection(GameScreen_Hero(game));
}

void GameScreen_RefreshLevelIfCurrent(GameScreen* game, MS_MAPLEVEL* level, int32_t, int32_t) {
  MapHero* hero = GameScreen_Hero(game);
  if (level != nullptr && hero != nullptr && Actors_HeroLevelUid(hero) == level->UID) GameScreen_ResetView(game, 0);
}

// Drops every map block, invalidates the object layer and marks the next stream pass; the preload
// (needing a request, a hero, more than 8 MB free and GfxQuality on) streams a 3 by 3 grid of
// offsets, so a hero at (500, 400) streams x 300, 450, 600 against y 200, 350, 500.
void GameScreen_ResetView(GameScreen* game, int32_t preload) {
  GameScreen_UnloadAllMapBlocks(game);
  if (game->object_layer != nullptr) Layer_Invalidate(game->object_layer);
  game->stream_all_next = 1;
  StoryWorld* world = GameScreen_World(game);
  MapHero* hero = GameScreen_Hero(game);
  if (preload && hero != nullptr && world != nullptr && GetFreeMemoryMB() > 8 && world->GfxQuality) {
    static const int32_t d[3] = {-200, -50, 100};
    for (int32_t dx : d)
      for (int32_t dy : d)
        GameScreen_StreamMapBlocks(game, Actors_HeroX(hero) + dx, Actors_HeroY(hero) + dy, 0, 0);
  }
}

void GameScreen_UnloadAllMapBlocks(GameScreen* game) {
  // Setting every corner to kNoWindow leaves no block window recorded for the next stream pass.
  game->stream_col0 = game->stream_row0 = game->stream_col1 = game->stream_row1 = kNoWindow;
  Blocks_RemoveAll(game);
}

void GameScreen_UnloadLevelSprites(GameScreen* game) {
  // With 4 MB or more free nothing is unloaded and the flag is cleared, so a later
  // GameScreen_ReloadLevelSprites does nothing.
  if (GetFreeMemoryMB() >= 4) {
    game->level_sprites_unloaded = 0;
    return;
  }
  StoryWorld* world = GameScreen_World(game);
  Tiles_ClearCache(world);
  game->level_sprites_unloaded = 1;
  // Prefers the loaded level, falling back to the world's current level.
  if (MS_MAPLEVEL* level = game->loaded_level != nullptr ? game->loaded_level : GameScreen_CurrentLevel(game)) {
    for (WorldObject* npc : level->npcs) Actors_Detach(game, npc);
    for (WorldObject* monster : level->monsters) Actors_Detach(game, monster);
  }
  Actors_DetachHero(game, GameScreen_Hero(game));
  PurgeCaches();
}

void GameScreen_ReloadLevelSprites(GameScreen* game) {
  if (!game->level_sprites_unloaded) return;
  if (MS_MAPLEVEL* level = game->loaded_level != nullptr ? game->loaded_level : GameScreen_CurrentLevel(game)) {
    for (WorldObject* npc : level->npcs) {
      Actors_Attach(game, npc);
      PurgeBelow(3);
    }
    for (WorldObject* monster : level->monsters) {
      Actors_Attach(game, monster);
      PurgeBelow(3);
    }
  }
  Actors_AttachHero(game, GameScreen_Hero(game));
  PurgeBelow(5);
}

// ---- music ---------------------------------------------------------------------------

namespace {

// The name and order are recorded even without a sound manager, so repeated requests for the same
// module are still skipped; the module plays at volume 256.
void StartModule(GameScreen* game, const char* name, int32_t order) {
  if (g_soundManager != nullptr) SoundManager_StopMusic(g_soundManager);
  game->music_name = name;
  game->music_order = order;
  if (g_soundManager != nullptr) {
    const std::u16string wide = NarrowToWide(name);
    SoundManager_PlayMusic(g_soundManager, wide.c_str(), 256);
    SoundManager_SetMusicOrder(g_soundManager, order);
  }
}

}  // namespace

void GameScreen_PlayMusic(GameScreen* game, const char* name, int32_t order) {
  // The music lock blocks every change, stopping included; a null name stops the music, and the
  // same name and order leave the module playing.
  if (game->music_lock) return;
  if (name == nullptr) {
    GameScreen_StopMusic(game);
    return;
  }
  if (game->music_name == name && game->music_order == order) return;
  StartModule(game, name, order);
}

void GameScreen_PlayLevelMusic(GameScreen* game) {
  if (game->music_lock) return;
  MapHero* hero = GameScreen_Hero(game);
  StoryWorld* world = GameScreen_World(game);
  MS_MAPLEVEL* level = nullptr;
  // Tries the hero's level first, then the current level; the level's own Music comes before its
  // map's, and an empty string counts as none.
  if (hero != nullptr && world != nullptr)
    level = static_cast<MS_MAPLEVEL*>(StoryWorld_FindLevelByUid(world, Actors_HeroLevelUid(hero)));
  if (level == nullptr) level = GameScreen_CurrentLevel(game);
  const char* name = nullptr;
  int32_t order = 0;
  if (level != nullptr && level->Music != nullptr && *level->Music != 0) {
    name = level->Music;
    order = static_cast<int32_t>(level->Pattern);
  } else if (level != nullptr && level->map != nullptr && level->map->Music != nullptr && *level->map->Music != 0) {
    name = level->map->Music;
    order = static_cast<int32_t>(level->map->Pattern);
  }
  if (name == nullptr) {
    GameScreen_StopMusic(game);
    return;
  }
  // Only the name is compared here, so a change of order alone does not restart the module, unlike
  // GameScreen_PlayMusic.
  if (game->music_name == name) return;
  StartModule(game, name, order);
}

void GameScreen_StopMusic(GameScreen* game) {
  if (game->music_lock) return;
  if (g_soundManager != nullptr) SoundManager_StopMusic(g_soundManager);
  game->music_name.clear();
  game->music_order = 0;
}

void GameScreen_PlayPageSound(GameScreen* game) {
  char name[32];
  // Picks one of four page sounds at random, for example "sfx\book3.wav", played at volume 190.
  std::snprintf(name, sizeof name, "sfx\\book%d.wav", static_cast<int>(plat::Rand() % 4 + 1));
  if (g_soundManager != nullptr) {
    const std::u16string wide = NarrowToWide(name);
    SoundManager_PlaySound(g_soundManager, wide.c_str(), 190);
  }
}

// ---- input lock and HUD --------------------------------------------------------------

void GameScreen_SetInputLock(GameScreen* game, int32_t flag) {
  const int32_t was = game->input_lock;
  game->input_lock = flag;
  // An autosave runs only when the lock goes from on to off; the HUD then shows MAIN3 while locked
  // and MAIN otherwise, replacing the MAIN2 that Enter may have chosen.
  if (was && !flag) {
    if (StoryWorld* world = GameScreen_World(game))
      if (!StoryWorld_Autosave(world)) Report("The autosave after a scripted scene failed");
  }
  if (game->hud != nullptr) {
    UiPageSet_GoToPage(game->hud, flag ? u"MAIN3" : u"MAIN");
    GameScreen_RefreshWalkHud(game);
  }
}

void GameScreen_CreateHpBar(GameScreen* game) {
  if (game->scene == nullptr) return;
  // The layer is added even when layout.ini is missing, but the sprites exist only when the file
  // loads and has a "walk" section; index 0 and 1 of hplinepos give x and y.
  game->hpbar_layer = new SpriteLayer();
  Scene_AddLayer(game->scene, game->hpbar_layer, Z_GAME_HPBAR);
  IniFile ini;
  IniFile_Init(&ini);
  if (IniFile_Load(&ini, u"layout.ini") && IniFile_FindSection(&ini, "walk") != nullptr) {
    game->hp_x = IniFile_GetInt(&ini, 0, "hplinepos", "walk", 0, 0);
    game->hp_y = IniFile_GetInt(&ini, 0, "hplinepos", "walk", 0, 1);
    game->hp_red = SpriteLayer_AddSprite(game->hpbar_layer, u"menus\\walk\\hpcsikred2.spr", game->hp_x, game->hp_y, 9, 0,
                                         0, 0);
    game->hp_black = SpriteLayer_AddSprite(game->hpbar_layer, u"menus\\walk\\hpcsikblack2.spr", game->hp_x,
                                           game->hp_y, 8, 0, 0, 0);
    // The bar's own rectangle clips the red part as it slides left.
    if (game->hp_black != nullptr) {
      // With the scene size and scroll flags cleared, the layer keeps its own rectangle: placed
      // and scrolled to (hp_x, hp_y) and sized to the black frame, it shows the bar sprites in
      // place and clips whatever of the red sprite slides out of the frame.
      game->hpbar_layer->flags &= ~(LAYER_SCENE_SIZE | LAYER_SCENE_SCROLL);
      game->hpbar_layer->SetPosition(game->hp_x, game->hp_y);
      game->hpbar_layer->SetSize(game->hp_black->frameWidth, game->hp_black->frameHeight);
      game->hpbar_layer->SetScroll(game->hp_x, game->hp_y);
    }
  }
  IniFile_Destroy(&ini);
}

// Works in 16.16 fixed point: width 100, maximum 80 and health 40 give per = 81920 and filled =
// 50, so the red part sits at hp_x - 50; full health gives about hp_x, and the result is clamped
// to half the int32 range.
int32_t GameScreen_HpBarX(int32_t hp_x, int32_t width, int32_t health, int32_t max_health) {
  if (max_health <= 0) return hp_x - width;  // nothing known to fill: an empty bar
  const int64_t per = (static_cast<int64_t>(width) * 65536) / max_health;
  const int64_t filled = (static_cast<int64_t>(health) * per) / 65536;
  return static_cast<int32_t>(std::clamp<int64_t>(hp_x + filled - width, INT32_MIN / 2, INT32_MAX / 2));
}

void GameScreen_UpdateHpBar(GameScreen* game, int32_t health) {
  // The red sprite is repositioned only if it was created; the HUD is refreshed either way.
  if (game->hp_red != nullptr) {
    const int32_t x = GameScreen_HpBarX(game->hp_x, game->hp_red->frameWidth, health,
                                        Actors_HeroMaxHealth(GameScreen_Hero(game)));
    Sprite_SetPos(game->hp_red, x, game->hp_y, game->hp_red->z);
  }
  if (game->hud != nullptr) UiPageSet_Refresh(game->hud);
}

void GameScreen_RefreshWalkHud(GameScreen* game) {
  MapHero* hero = GameScreen_Hero(game);
  GameScreen_UpdateHpBar(game, Actors_HeroHealth(hero));
  if (game->hud == nullptr) return;
  const char* place = "";
  // The place text is the region name of the hero's level, or empty when no hero, world or model
  // is available.
  if (hero != nullptr) {
    StoryWorld* world = GameScreen_World(game);
    if (world != nullptr && world->model != nullptr)
      place = OrEmpty(world->model->RegionNameOfLevel(*world, Actors_HeroLevelUid(hero)));
  }
  UiPageSet_SetControlText(game->hud, u"place", place);
  UiPageSet_Refresh(game->hud);
}

// ---- text helpers --------------------------------------------------------------------

int32_t CutTextAtLine(char* text, int32_t n, int32_t* next) {
  // CR and LF each count as one break, so CRLF counts as two; at the n-th break the text is cut
  // there and next points just after it, so "ab\ncd" with n = 1 leaves "ab" with next 3 and
  // returns 1.
  int32_t breaks = 0;
  int32_t i = 0;
  for (; text[i] != 0; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      ++breaks;
      if (breaks == n) {
        text[i] = 0;
        *next = i + 1;
        return 1;
      }
    }
  }
  *next = i + 1;
  return breaks == n ? 1 : 0;
}

void UiPageSet_SetControlText(UiPageSet* set, const char16_t* control, const char* text) {
  std::u16string wide;
  // Each byte becomes the char16_t of the same value 0..255; the unsigned char cast keeps bytes
  // above 127 from turning negative.
  for (const char* p = OrEmpty(text); *p != 0; ++p) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  UiPageSet_SetControlTextW(set, control, wide.c_str());
}

void UiPageSet_SetControlTextW(UiPageSet* set, const char16_t* control, const char16_t* text) {
  // Sets the text only on the current page; a missing set, control name, page or control is
  // ignored, and null text becomes empty.
  if (set == nullptr || control == nullptr) return;
  UiPage* page = UiPageSet_CurrentPage(set);
  if (page == nullptr) return;
  UiControl* c = UiPage_FindControl(page, control);
  if (c == nullptr) return;
  UiControl_SetText(c, text != nullptr ? text : u"");
}

// ---- the story layer's view ----------------------------------------------------------

namespace {

GameState* StateNamed(GameScreen* game, const char* name) {
  return dynamic_cast<GameState*>(Screen_FindState(game, name));
}

}  // namespace

const char* GameScreen::CurrentStateName() {
  // Null when no state is current.
  return current_state != nullptr ? current_state->name.c_str() : nullptr;
}
void GameScreen::SwitchState(const char* state, intptr_t argument) { GameScreen_SwitchState(this, state, argument); }
void GameScreen::ShowItemPopup(uint32_t item_uid, int64_t amount) {
  // The state name is stored for the return, and the argument is the address of this screen's own
  // popup member, which stays valid while the screen lives.
  popup.return_state = current_state != nullptr ? current_state->name : std::string();
  popup.item_uid = item_uid;
  popup.amount = amount;
  GameScreen_SwitchState(this, "Item", reinterpret_cast<intptr_t>(&popup));
}
void GameScreen::QueueAction(const M_ACTION& action) { GameScreen_QueueAction(this, &action); }
void GameScreen::SetFade(int32_t kind, int32_t code, intptr_t a, intptr_t b) { GameScreen_SetFade(this, kind, code, a, b); }
// Any non-zero flag becomes 1.
void GameScreen::SetInputLock(uint32_t flag) { GameScreen_SetInputLock(this, flag != 0 ? 1 : 0); }
void GameScreen::PlayMusic(const char* module, uint32_t order) {
  GameScreen_PlayMusic(this, module, static_cast<int32_t>(order));
}
void GameScreen::StopMusic() { GameScreen_StopMusic(this); }
void GameScreen::SetMusicLock(bool on) { music_lock = on ? 1 : 0; }
void GameScreen::SetPanTarget(int32_t x, int32_t y) {
  pan_x = x;
  pan_y = y;
}
void GameScreen::SetCameraCountdown(int32_t n) { camera_countdown = n; }
void GameScreen::StepCamera() { GameScreen_StepCamera(this); }
void GameScreen::StreamMapBlocks(int32_t x, int32_t y, bool incremental, bool force) {
  GameScreen_StreamMapBlocks(this, x, y, incremental ? 1 : 0, force ? 1 : 0);
}
void GameScreen::DropMapBlock(uint32_t block_column, uint32_t block_row, bool objects) {
  // Columns and rows outside the grid are ignored; the unsigned comparison also rejects values
  // beyond the int range before they are cast.
  if (block_column >= static_cast<uint32_t>(kBlockGridSide) || block_row >= static_cast<uint32_t>(kBlockGridSide)) return;
  const int32_t c = static_cast<int32_t>(block_column), r = static_cast<int32_t>(block_row);
  if (objects) Blocks_RemoveObjects(this, c, r);
  else Blocks_RemoveGround(this, c, r);
}
void GameScreen::InvalidateMapLayers() {
  if (object_layer != nullptr) Layer_Invalidate(object_layer);
  if (ground_layer != nullptr) Layer_Invalidate(ground_layer);
}
void GameScreen::RefreshLevelIfCurrent(StoryRecord* level, uint32_t x, uint32_t y) {
  GameScreen_RefreshLevelIfCurrent(this, dynamic_cast<MS_MAPLEVEL*>(level), static_cast<int32_t>(x),
                                   static_cast<int32_t>(y));
}
uint32_t GameScreen::WeatherKind() { return static_cast<uint32_t>(weather_kind); }
void GameScreen::ClearWeather() { GameScreen_ClearWeather(this); }
void GameScreen::SetWeather(uint32_t kind) { GameScreen_SetWeather(this, kind); }
void GameScreen::UpdateHpBar(int32_t health) { GameScreen_UpdateHpBar(this, health); }
void GameScreen::DetachHeroSprite() { Actors_DetachHero(this, GameScreen_Hero(this)); }
void GameScreen::AttachHeroSprite() { Actors_AttachHero(this, GameScreen_Hero(this)); }
void GameScreen::AttachActorSprite(WorldObject* instance) { Actors_Attach(this, instance); }
void GameScreen::SetWalkTarget(int32_t x, int32_t y) {
  // These requests go to the state registered as "Walking" by name, whether or not it is current,
  // and do nothing if none is found.
  if (GameState* s = StateNamed(this, "Walking")) s->SetWalkTarget(x, y);
}
void GameScreen::SetScriptWait(uint32_t steps) {
  if (GameState* s = StateNamed(this, "Walking")) s->SetScriptWait(steps);
}
void GameScreen::SetScriptedWalker(WorldObject* instance) {
  if (GameState* s = StateNamed(this, "Walking")) s->SetScriptedWalker(instance);
}
void GameScreen::SetPortraitPart(uint32_t part, uint32_t value) {
  // Only the conversation on screen: a talk resumed after a popup keeps the number of the
  // state it came back from, so the state itself is asked, not the number.
  if (current_state == nullptr || current_state->name != "Talking") return;
  // The cast skips a current state that is not a GameState.
  if (auto* s = dynamic_cast<GameState*>(current_state)) s->SetPortraitPart(part, value);
}
void GameScreen::ShowCharacterSelect(int32_t argument) {
  // Looks up the Menu state by name and forwards the argument; nothing happens if it is missing.
  if (GameState* s = StateNamed(this, "Menu")) s->ShowCharacterSelect(argument);
}

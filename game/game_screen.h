// The screen "Game", on which the whole game is played: it owns the twelve game states and
// what they share: the scene with its fixed layer stack, the queue of pending script
// actions, one pending fade, the level life cycle (load, unload, teleport, low-memory
// sprite unloading), the 50 x 50 grid of streamed map blocks, the camera, the weather, the
// music and its lock, the script input lock, the walking HUD with its health bar and the
// number of the current state.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "frame/screen.h"
#include "game/game_state.h"
#include "story/game_host.h"
#include "world/block_grid.h"

struct Display;
struct Scene;
struct FillLayer;
struct SpriteLayer;
struct ShadeLayer;
struct Sprite;
struct SpriteGroup;
struct UiPageSet;
struct M_ACTION;
struct MS_MAPLEVEL;
struct ActionPlayer;
class CollisionActors;

// Depths of the game screen's own layers in its scene.
enum : int32_t {
  Z_GAME_FILL = 0,
  Z_GAME_GROUND = 10,
  Z_GAME_OBJECTS = 20,
  Z_GAME_TINT = 30,
  Z_GAME_WEATHER = 40,
  Z_GAME_FADE = 900,
  Z_GAME_HPBAR = 901,
  Z_GAME_HUD = 902,
  Z_GAME_TOPFADE = 2000,
};

// Kinds of the pending fade.
enum : int32_t { FADE_NONE = 0, FADE_IN = 1, FADE_OUT = 2, FADE_OUT_FAST = 3 };

struct FadeEvent {
  int32_t kind = FADE_NONE;
  int32_t code = 0;
  intptr_t a = 0;
  intptr_t b = 0;
};

// Pending script actions, oldest first. The queue keeps its own copy of every action, so
// a level change that deletes the triggers or characters they came from leaves it whole.
struct ActionQueue {
  std::deque<std::unique_ptr<M_ACTION>> nodes;
  ActionQueue();
  ~ActionQueue();
  ActionQueue(const ActionQueue&) = delete;
  ActionQueue& operator=(const ActionQueue&) = delete;
};

// The streamed window's "none".
constexpr int32_t kNoWindow = 10000;

class GameScreen : public Screen, public GameHost {
 public:
  // GameScreen_Init: registers the twelve states and sets the global game pointer.
  GameScreen(Display* display, const char* name);
  ~GameScreen() override;

  void Enter(intptr_t argument) override;
  void Leave() override;
  void PreDraw() override;
  void Update() override;
  void Animate() override;
  int32_t OnPointer(int32_t kind, int32_t x, int32_t y) override { return 1; }
  int32_t OnKey(int32_t kind, int32_t game_key, int32_t virtual_key) override { return 1; }
  // Loads the world's current level (the caller sets it); unloads the level this screen
  // loaded before, if any.
  virtual void LoadLevel();
  // Unloads the level this screen loaded (nothing when none is loaded).
  virtual void UnloadLevel();

  // The story layer's view of the screen.
  const char* CurrentStateName() override;
  void SwitchState(const char* name, intptr_t argument) override;
  void ShowItemPopup(uint32_t item_uid, int64_t amount) override;
  void QueueAction(const M_ACTION& action) override;
  void SetFade(int32_t kind, int32_t code, intptr_t a, intptr_t b) override;
  void SetInputLock(uint32_t flag) override;
  void PlayMusic(const char* name, uint32_t order) override;
  void StopMusic() override;
  void SetMusicLock(bool on) override;
  void SetPanTarget(int32_t x, int32_t y) override;
  void SetCameraCountdown(int32_t n) override;
  void StepCamera() override;
  void StreamMapBlocks(int32_t x, int32_t y, bool incremental, bool force) override;
  void DropMapBlock(uint32_t block_column, uint32_t block_row, bool objects) override;
  void InvalidateMapLayers() override;
  void RefreshLevelIfCurrent(StoryRecord* level, uint32_t x, uint32_t y) override;
  uint32_t WeatherKind() override;
  void ClearWeather() override;
  void SetWeather(uint32_t kind) override;
  void UpdateHpBar(int32_t health) override;
  void DetachHeroSprite() override;
  void AttachHeroSprite() override;
  void AttachActorSprite(WorldObject* instance) override;
  uint32_t UpdatePeriod() override { return update_period; }
  void SetWalkTarget(int32_t x, int32_t y) override;
  void SetScriptWait(uint32_t steps) override;
  void SetScriptedWalker(WorldObject* instance) override;
  void SetPortraitPart(uint32_t part, uint32_t value) override;
  void ShowCharacterSelect(int32_t argument) override;

  GameManager* game_manager = nullptr;

  // The scene and its layers (created by Enter; owned by the scene).
  Scene* scene = nullptr;
  FillLayer* fill_layer = nullptr;
  SpriteLayer* ground_layer = nullptr;
  SpriteLayer* object_layer = nullptr;
  ShadeLayer* fade_layer = nullptr;
  ShadeLayer* top_fade_layer = nullptr;
  ShadeLayer* tint_layer = nullptr;
  SpriteLayer* weather_layer = nullptr;
  SpriteLayer* hpbar_layer = nullptr;
  SpriteLayer* hud_layer = nullptr;

  ActionQueue actions;
  FadeEvent fade;

  // Streamed map blocks (null: not built): ground sprites on the ground layer, object and
  // animated-object groups on the object layer.
  BlockGrid blocks;
  // The window last streamed (block indices, ends exclusive); kNoWindow in all four: none.
  int32_t stream_col0 = kNoWindow, stream_row0 = kNoWindow, stream_col1 = kNoWindow, stream_row1 = kNoWindow;
  int32_t stream_all_next = 0;

  int32_t tile_phase = 0;      // 0..7
  uint32_t anim_ticks = 0;
  int32_t count_play_time = 0;
  int32_t purge_counter = 0;
  int32_t level_sprites_unloaded = 0;
  int32_t level_loaded = 0;
  MS_MAPLEVEL* loaded_level = nullptr;  // the level LoadLevel loaded
  int32_t map_hidden = 0;

  ActionPlayer* action_player = nullptr;

  // Music.
  std::string music_name;  // empty: none
  int32_t music_order = 0;
  int32_t music_resume_order = 0;
  int32_t music_lock = 0;

  std::string last_region;
  bool has_last_region = false;
  int32_t input_lock = 0;

  // Camera.
  int32_t pan_x = 0, pan_y = 0;  // (0, 0): no pan target
  int32_t camera_countdown = 0;
  int32_t camera_on_walker = 0;
  int32_t camera_x = 0, camera_y = 0;

  // Weather.
  int32_t weather_kind = 0;
  int32_t weather_tick = 0;

  // Walking HUD.
  int32_t hp_x = 0, hp_y = 0;
  Sprite* hp_red = nullptr;
  Sprite* hp_black = nullptr;
  UiPageSet* hud = nullptr;

  int32_t state_number = STATE_NONE;

  // A fade notice that ended while no state was current, delivered to the next state.
  struct KeptNotice {
    bool valid = false;
    int32_t notice = 0;
    int32_t code = 0;
    intptr_t a = 0, b = 0;
  };
  KeptNotice kept_notice;

  ItemPopupRecord popup;  // the record the last item popup was entered with
  std::unique_ptr<CollisionActors> collision_actors;  // the characters the collision test sees
};

// The one game screen (null while none exists).
extern GameScreen* g_gameScreen;

// Developer option: enter "Walking" at the end of the screen's Enter (off by default).
extern bool g_gameScreenStartWalking;

// Creates the screen "Game" on the display (start-up's game-screen service).
Screen* CreateGameScreen(Display* display);

// The story world and hero the screen plays (null when absent).
StoryWorld* GameScreen_World(GameScreen* game);
MapHero* GameScreen_Hero(GameScreen* game);
MS_MAPLEVEL* GameScreen_CurrentLevel(GameScreen* game);

// Action queue. The queue stores a copy; Peek's pointer stays valid until the action is
// taken or the queue cleared.
void GameScreen_QueueAction(GameScreen* game, const M_ACTION* action);
std::unique_ptr<M_ACTION> GameScreen_DequeueAction(GameScreen* game);
const M_ACTION* GameScreen_PeekAction(GameScreen* game);
void GameScreen_ClearActions(GameScreen* game);

// Fades: the pending fade is replaced by a new one.
void GameScreen_SetFade(GameScreen* game, int32_t kind, int32_t code, intptr_t a, intptr_t b);
void GameScreen_SetPlayTimeCounting(GameScreen* game, int32_t flag);

// States by name; a name no state carries keeps the current state.
void GameScreen_SwitchState(GameScreen* game, const char* name, intptr_t argument);

// Level life cycle.
void GameScreen_Teleport(GameScreen* game, uint32_t level_uid, int32_t x, int32_t y, int32_t direction);
void GameScreen_RefreshLevelIfCurrent(GameScreen* game, MS_MAPLEVEL* level, int32_t x, int32_t y);
void GameScreen_ResetView(GameScreen* game, int32_t preload);
void GameScreen_UnloadAllMapBlocks(GameScreen* game);
void GameScreen_UnloadLevelSprites(GameScreen* game);
void GameScreen_ReloadLevelSprites(GameScreen* game);
void GameScreen_ReanimateBlocks(GameScreen* game);

// Music.
void GameScreen_PlayLevelMusic(GameScreen* game);
void GameScreen_PlayMusic(GameScreen* game, const char* name, int32_t order);
void GameScreen_StopMusic(GameScreen* game);
void GameScreen_PlayPageSound(GameScreen* game);

// The combat action player the screen owns (created by Enter, destroyed by Leave).
ActionPlayer* GameScreen_CreateActionPlayer(GameScreen* game);
void GameScreen_DestroyActionPlayer(GameScreen* game);

// Input lock and HUD.
void GameScreen_SetInputLock(GameScreen* game, int32_t flag);
void GameScreen_CreateHpBar(GameScreen* game);
void GameScreen_UpdateHpBar(GameScreen* game, int32_t health);
// The red bar's x for a health and maximum (an empty bar when the maximum is not positive).
int32_t GameScreen_HpBarX(int32_t hp_x, int32_t width, int32_t health, int32_t max_health);
void GameScreen_RefreshWalkHud(GameScreen* game);

// Map streaming and camera.
void GameScreen_StreamMapBlocks(GameScreen* game, int32_t x, int32_t y, int32_t incremental, int32_t force);
void GameScreen_StepCamera(GameScreen* game);
// The view origin (top-left corner in level pixels) for a focus point on the current level.
void GameScreen_ViewOrigin(GameScreen* game, int32_t x, int32_t y, int32_t* ox, int32_t* oy);

// Weather.
void GameScreen_SetWeather(GameScreen* game, uint32_t kind);
void GameScreen_ClearWeather(GameScreen* game);
void GameScreen_UpdateWeather(GameScreen* game);
void GameScreen_ScrollWeather(GameScreen* game, int32_t x, int32_t y);

// Start data: 1 when the item list names "All", else 0.
int32_t GameScreen_LoadStoryStart(GameScreen* game);

// Text helpers of the states.
int32_t CutTextAtLine(char* text, int32_t n, int32_t* next);
void UiPageSet_SetControlText(UiPageSet* set, const char16_t* control, const char* text);
void UiPageSet_SetControlTextW(UiPageSet* set, const char16_t* control, const char16_t* text);

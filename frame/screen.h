// Screens, screen states and the screen managers. A screen owns its scenes and named
// states, gets the fixed-step update and animation ticks and the key and stylus events
// from the shell, and passes them on to its current state. The GameManager adds the
// story world, audio pausing on focus loss and the orientation stored in "orient.dat".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/mem.h"
#include "platform/files.h"

struct Display;
struct DirtyGrid;
struct Scene;
class StoryWorld;
struct SoundManager;
class Screen;
class ScreenManager;

// Scenes and dirty grids live in the graphics library above this one; it installs these
// operations at start-up. Without them a screen has no grid and creates no scenes.
struct ScreenGfxOps {
  DirtyGrid* (*grid_create)(int32_t width, int32_t height) = nullptr;  // covers the area, wholly dirty
  void (*grid_destroy)(DirtyGrid* grid) = nullptr;
  void (*grid_mark_all)(DirtyGrid* grid) = nullptr;
  void (*grid_reset)(DirtyGrid* grid, int32_t width, int32_t height) = nullptr;  // all cells clean
  Scene* (*scene_create)(Screen* owner, DirtyGrid* screen_grid, int32_t width, int32_t height) = nullptr;
  void (*scene_destroy)(Scene* scene) = nullptr;
  // Renders the scene's dirty layers into a 16-bit surface (2 bytes per pixel).
  void (*scene_render)(Scene* scene, uint16_t* pixels, int32_t stride_bytes, int32_t width, int32_t height) = nullptr;
  void (*scene_clear_dirty)(Scene* scene) = nullptr;
  void (*scene_invalidate_all)(Scene* scene) = nullptr;
};
void Screen_SetGfxOps(const ScreenGfxOps& ops);
const ScreenGfxOps& Screen_GfxOps();

// A named state of a screen.
class ScreenState {
 public:
  ScreenState() = default;
  virtual ~ScreenState() = default;
  ScreenState(const ScreenState&) = delete;
  ScreenState& operator=(const ScreenState&) = delete;

  virtual void Enter(intptr_t argument) {}
  virtual void Leave() {}
  virtual void Update() {}
  virtual void Animate() {}
  virtual void OnPointer(int32_t kind, int32_t x, int32_t y) {}
  virtual void OnKey(int32_t kind, int32_t game_key, int32_t virtual_key) {}
  virtual int32_t OnFade(int32_t code, intptr_t a, intptr_t b, intptr_t c) { return 0; }

  std::string name;         // set by Screen_AddState
  Screen* owner = nullptr;  // set by Screen_AddState
};

struct ScreenScene {
  Scene* scene;
  int32_t z;
};

class Screen {
 public:
  // Screen_Init: both periods 100 ms, clocks 0, no keys held, the grid covering the
  // display and wholly dirty.
  Screen(Display* display, const char* name);
  virtual ~Screen();  // Screen_Destroy
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  virtual void Enter(intptr_t argument) {}
  virtual void Leave() {}
  virtual void PreDraw() {}
  virtual void PostDraw() {}
  virtual void Update() {}
  virtual void Animate() {}
  virtual void Idle() {}
  // Stylus: kind 3 move, 4 down, 5 up, picture coordinates. Results are ignored.
  virtual int32_t OnPointer(int32_t kind, int32_t x, int32_t y) { return 0; }
  // Keys: kind 1 down, 2 up.
  virtual int32_t OnKey(int32_t kind, int32_t game_key, int32_t virtual_key) { return 0; }

  uint32_t update_period = 100;  // ms
  uint32_t anim_period = 100;    // ms
  std::vector<ScreenScene> scenes;  // owning, drawn in order (z, then insertion)
  uint32_t held_keys = 0;           // bit k: game key k held
  uint32_t next_update = 0;         // tick of the next update step, when update_set
  uint32_t next_anim = 0;           // tick of the next animation step, when anim_set
  // Whether the clocks hold a tick. Kept apart from the tick values: the 32-bit tick
  // count passes through 0 like any other value.
  bool update_set = false;
  bool anim_set = false;
  std::string name;
  DirtyGrid* grid = nullptr;  // covers the whole display
  uint32_t idle = 0;          // 1 asks the message loop for Idle calls
  ScreenManager* manager = nullptr;
  Display* display = nullptr;
  DynArray<ScreenState*> states;  // owning, in the order added
  ScreenState* current_state = nullptr;
};

// Frees what Screen_Init set up (scenes, states, grid); the destructor calls it.
void Screen_Destroy(Screen* screen);
Scene* Screen_CreateScene(Screen* screen);
int32_t Screen_DeleteScene(Screen* screen, Scene* scene);
// The first scene, or null.
Scene* Screen_FirstScene(Screen* screen);
void Screen_RenderScenes(Screen* screen, uint16_t* pixels, int32_t stride_bytes, int32_t width, int32_t height);
void Screen_ClearDirty(Screen* screen);
// Cleans the screen's own grid once its regions have reached the device.
void Screen_ResetGrid(Screen* screen);
void Screen_SetKeyBit(Screen* screen, int32_t kind, int32_t game_key, int32_t virtual_key);
ScreenState* Screen_AddState(Screen* screen, const char* name, ScreenState* state);
// Leaves the current state, then enters the state named `name` (exact match). A name no
// state carries leaves the current state as it is; null ends the current state.
void Screen_SwitchState(Screen* screen, const char* name, intptr_t argument);
ScreenState* Screen_FindState(Screen* screen, const char* name);

class ScreenManager {
 public:
  ScreenManager() = default;  // ScreenManager_Init
  virtual ~ScreenManager();   // ScreenManager_Destroy
  ScreenManager(const ScreenManager&) = delete;
  ScreenManager& operator=(const ScreenManager&) = delete;

  virtual void OnPause() {}
  virtual void OnResume() {}
  virtual void OnPowerSuspend() {}
  virtual void OnPowerResume() {}

  DynArray<Screen*> screens;  // owning
  Screen* current = nullptr;
};

void ScreenManager_Destroy(ScreenManager* manager);
Screen* ScreenManager_FindScreen(ScreenManager* manager, const char* name);  // ignoring case
int32_t ScreenManager_AddScreen(ScreenManager* manager, Screen* screen);
// 0 and nothing changed for an unknown name.
int32_t ScreenManager_SwitchScreen(ScreenManager* manager, const char* name, intptr_t argument);
void ScreenManager_ClearScreens(ScreenManager* manager);

// The story world lives above this library: the wiring installs how it is made.
struct StoryWorldOps {
  StoryWorld* (*create)() = nullptr;
  void (*destroy)(StoryWorld* world) = nullptr;
  void* (*current_level)(StoryWorld* world) = nullptr;  // its current MS_MAPLEVEL record
};
void GameManager_SetStoryWorldOps(const StoryWorldOps& ops);

enum OrientationCode : int32_t { ORIENT_LOCKED = 1, ORIENT_TURNED = 2, ORIENT_NORMAL = 4 };

class GameManager : public ScreenManager {
 public:
  GameManager();            // GameManager_Init
  ~GameManager() override;  // GameManager_Destroy
  void OnPause() override;
  void OnResume() override;

  StoryWorld* world = nullptr;  // owned
  int32_t orientation = ORIENT_NORMAL;
};

void* GameManager_GetCurrentLevel(GameManager* manager);
// "orient.dat" (4 bytes, little-endian) through the file system: read from any source,
// written to source 0 (the program folder).
void GameManager_LoadOrientation(GameManager* manager);
// Saving returns whether "orient.dat" was written (and confirmed on disk); its callers report
// anything else. Loading writes the default orientation when the file is missing or damaged,
// and tells and counts a write that failed or was not confirmed (the count below).
plat::WriteResult GameManager_SaveOrientation(GameManager* manager);
int32_t GameManager_OrientationWriteFailures();
void GameManager_SetOrientation(GameManager* manager, int32_t code);
// Returns how the new orientation was saved.
plat::WriteResult GameManager_ToggleOrientation(GameManager* manager, Scene* scene);

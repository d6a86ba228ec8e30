// The title screen "gameframe": splash pictures with fade-ins, the loading tasks between
// them, the version text and the switch to the next screen; at the end of the game the
// outro fades the music out and closes the program. Its construction runs the device
// edition check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/cutscript.h"

struct FrameConfig;
struct FillLayer;
struct LensLayer;
struct Scene;

struct SplashEntry {
  std::u16string name;  // sprite definition
  int32_t frames = 0;   // update ticks to show
  uint32_t flags = 0;   // 1 fade in, 2 fade out
};
constexpr uint32_t kSplashFadeIn = 1;
constexpr uint32_t kSplashFadeOut = 2;

// Loading-task arguments: a plain value, or stand-ins for the front layer and the current
// splash sprite, filled in when the task runs.
enum class LoadArg : uint8_t { Value, FrontLayer, CurrentSplash };
using LoadTaskFn = void (*)(void* arg1, void* arg2);
struct LoadTask {
  LoadTaskFn fn = nullptr;
  void* arg1 = nullptr;
  void* arg2 = nullptr;
  LoadArg kind1 = LoadArg::Value;
  LoadArg kind2 = LoadArg::Value;
  int32_t show_loading = 0;
};

class GameFrameScreen : public CutScriptScreen {
 public:
  GameFrameScreen(Display* display, const char* name);  // also runs CheckDeviceEdition
  ~GameFrameScreen() override;

  void Enter(intptr_t arg) override;
  void Leave() override;
  void Update() override;
  int OnPointer(int32_t kind, int32_t x, int32_t y) override;
  int OnKey(int32_t kind, int32_t game_key, int32_t virtual_key) override;

  std::string own_name;
  FrameConfig* config = nullptr;  // owned
  int32_t tick_counter = 0;
  int32_t parity = 0;
  int32_t frames = 0;
  int32_t state = 0;
  int32_t saved_music = 0, saved_effect = 0;
  int32_t fade_step = 0;
  int32_t splash_index = 0;
  int32_t cut_flag[2] = {0, 0};
  std::u16string cut_name[2];
  std::vector<SplashEntry> splashes[2];  // intro, outro
  std::vector<LoadTask> tasks;
  Scene* canvas = nullptr;
  FillLayer* background = nullptr;
  SpriteLayer* back_layer = nullptr;
  SpriteLayer* front_layer = nullptr;
  Sprite* current_splash = nullptr;
  Sprite* previous_splash = nullptr;
  Sprite* loading_text = nullptr;
  Sprite* version_text = nullptr;
  LensLayer* backdrop = nullptr;         // only with the configuration's backdrop flag
  Sprite* backdrop_sprite = nullptr;     // holds the backdrop's bitmap
  bool backdrop_in_canvas = false;
  bool switch_failed_logged = false;
};

// The states of the title machine (10 = closing: nothing more happens).
enum : int32_t { GF_CLOSING = 10 };

void GameFrameScreen_SetConfig(GameFrameScreen* s, FrameConfig* config);  // takes ownership
void GameFrameScreen_AddSplash(GameFrameScreen* s, const char16_t* name, int32_t frames, int32_t mode, uint32_t flags);
void GameFrameScreen_AddLoadTask(GameFrameScreen* s, LoadTaskFn fn, void* arg1, void* arg2, int32_t show_loading,
                                 LoadArg kind1 = LoadArg::Value, LoadArg kind2 = LoadArg::Value);
void GameFrameScreen_StartIntro(GameFrameScreen* s);
void GameFrameScreen_StartOutro(GameFrameScreen* s);
void GameFrameScreen_ShowVersion(GameFrameScreen* s);
void GameFrameScreen_ShowLoading(GameFrameScreen* s);

// Ends the program with a message when the data's edition ("title/devtype.ini": "SP" or
// "PPC") does not fit the device's touch screen.
void CheckDeviceEdition();

// Start-up: the title screen "gameframe" on the display, and its start (it takes the
// configuration, registers the loading task and starts the intro).
Screen* CreateTitleScreen(Display* display);
void StartTitleScreen(Screen* title, FrameConfig* config, LoadTaskFn load_task, Display* display);

// The title screen last created (the main menu's "*EXIT" starts its outro), or none.
GameFrameScreen* TitleScreen();

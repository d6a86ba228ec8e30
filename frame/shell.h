// The application shell: the process, the one window and time. Start-up and shutdown,
// the message loop, the window procedure, the fixed-step frame tick and rendering.
#pragma once

#include <cstdint>

#include "platform/window.h"

struct Display;
struct DirtyGrid;
struct SoundManager;
class Screen;
class ScreenManager;
class GameManager;

// What start-up hands the title sequence; the title screen owns it (frees it with delete).
struct FrameConfig {
  ScreenManager* screen_manager = nullptr;
  SoundManager* sound_manager = nullptr;
  char16_t version_font[200] = u"gf_version";
  uint32_t version_tick = 0;
  Display* display = nullptr;
  uint32_t mode = 0;      // 0 intro, 1 outro
  uint32_t backdrop = 0;  // 1 shows a backdrop bitmap
  char16_t intro_backdrop[200] = {};
  char16_t outro_backdrop[200] = {};
  char next_screen[100] = "Game";
};

// The shell's globals (tests may set and reset them).
extern plat::Hwnd g_mainWindow;
extern Screen* g_currentScreen;  // kept equal to the manager's current screen
extern GameManager* g_gameManager;
extern Screen* g_titleScreen;
extern SoundManager* g_soundManager;
extern Display* g_display;
struct LocalisationTable;
extern LocalisationTable* g_localisation;
extern int32_t g_suspended;  // no frame ticks while set (focus lost, fatal file error)
extern int32_t g_restart;

extern const char16_t kWindowTitle[];  // u"Dunmar 'Iron Meadow'"
extern const char kWindowClass[];      // "Granary"

// Messages and timers of the shell.
enum : uint32_t {
  MSG_SETCONTEXT = 641,
  MSG_ACTIVATE = 3499,
  MSG_POWER_SUSPEND = 6025,
  MSG_POWER_RESUME = 6026,
  MSG_PC_COMMAND = 11025,
  MSG_SHOW = 55556,
};
enum : uintptr_t { TIMER_FULLSCREEN = 2, TIMER_STARTUP = 3, TIMER_FRAME = 275 };

int32_t MyWinMain(void* instance, void* prev_instance, const char* command_line, int32_t show);
// Start-up, message loop and clean-up; the exit code (0 normal end and hand-over).
int32_t WinMainBody(void* instance);
plat::LResult MainWndProc(plat::Hwnd hwnd, uint32_t message, plat::WParam wparam, plat::LParam lparam);

int32_t InitGameObjects();
int32_t CreateAppObjects();
void LoadGameTask(void* display, void* unused);
int32_t ShutdownApp();
void ShutdownGame();
void RenderFrame();
// Sets both clocks of the current screen to now; returns now.
uint32_t ResetScreenClocks();
void RequestClose();
void HandlePcCommand(plat::Hwnd hwnd, uint32_t command, plat::LParam lparam);
void SaveDisplayOrientation(bool remember);
void RestoreDisplayOrientation();
int32_t RegReadDword(uint32_t root, const char* sub_key, const char* name, uint32_t* value);
int32_t RegWriteDword(uint32_t root, const char* sub_key, const char* name, uint32_t value);
// One frame tick on the current screen at `now` (the window procedure's tick).
void FrameTick(uint32_t now);

// The services of the libraries above the shell (caches, string arena, story world,
// title screen, game screen, save games). The wiring of the whole program (app/) fills
// this table in one place; a missing entry is a no-op (no title screen: nothing is
// shown). Services below the shell (file system, localisation, sound manager, display,
// key map, power thread) are called directly.
struct ShellServices {
  void (*create_caches)() = nullptr;  // image cache and sprite-definition cache, keep flag 0
  void (*set_cache_keep)(int32_t keep) = nullptr;
  void (*empty_caches)() = nullptr;    // sprite definitions, then images
  void (*destroy_caches)() = nullptr;  // sprite definitions, then images
  void (*create_string_arena)() = nullptr;
  void (*destroy_string_arena)() = nullptr;
  // The title screen on the display (the shell adds it to the GameManager), then handing
  // it the configuration (it owns it from then on), the loading task and the intro.
  Screen* (*create_title_screen)(Display* display) = nullptr;
  void (*start_title)(Screen* title, FrameConfig* config, void (*load_task)(void*, void*), Display* display) = nullptr;
  void (*load_story)(GameManager* manager) = nullptr;  // "Story" into the manager's story world
  Screen* (*create_game_screen)(Display* display) = nullptr;
  // The three "settings.ini" values into the story world's settings.
  void (*store_settings)(GameManager* manager, int32_t music, int32_t sound, int32_t quality) = nullptr;
  int32_t (*autosave_wanted)(GameManager* manager) = nullptr;
  void (*autosave)(GameManager* manager) = nullptr;  // "savegame\\autosave.gam"
};
void Shell_SetServices(const ShellServices& services);
const ShellServices& Shell_Services();

// Back to the process start (globals, counters), for tests.
void Shell_ResetForTests();

/*
 * Implements screens, their named states and the screen managers on top of graphics and
 * story-world operations installed from above; every operation is checked for null where it is
 * used. A screen keeps its scenes ordered by z, a dirty grid sized to its display (320 by 240
 * without one) and a mask of held game keys. Screens are found by name ignoring ASCII case, states
 * by exact name. A switch leaves the old one, enters the new one, then restarts the shell's step
 * clocks. GameManager adds the story world, the shared sound manager and the orientation kept in
 * "orient.dat".
 */
#include "frame/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/filesystem.h"
#include "frame/display.h"
#include "frame/input.h"
#include "frame/shell.h"
#include "platform/services.h"
#include "sound/sound_manager.h"

namespace {
// Copied whole by Screen_SetGfxOps. grid_create is read only in the Screen constructor, so a
// screen built before the operations are installed keeps a null grid for its whole life.
ScreenGfxOps g_gfx;
StoryWorldOps g_worldOps;

// Lengths must match first. Then only ASCII A to Z is folded to lower case on both sides and every
// other byte must match exactly, so "Title" equals "TITLE".
bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

void Screen_SetGfxOps(const ScreenGfxOps& ops) { g_gfx = ops; }
const ScreenGfxOps& Screen_GfxOps() { return g_gfx; }

// ---- Screen ----

Screen::Screen(Display* display_in, const char* name_in) : display(display_in) {
  if (name_in != nullptr) name = name_in;
  const int32_t w = display != nullptr ? display->width : 320;
  const int32_t h = display != nullptr ? display->height : 240;
  if (g_gfx.grid_create != nullptr) grid = g_gfx.grid_create(w, h);
}

Screen::~Screen() { Screen_Destroy(this); }

void Screen_Destroy(Screen* screen) {
  // The current state is dropped without Leave being called, before the states it points into are
  // deleted.
  screen->current_state = nullptr;
  screen->states.DeleteAll();
  if (screen->grid != nullptr && g_gfx.grid_destroy != nullptr) g_gfx.grid_destroy(screen->grid);
  screen->grid = nullptr;
  // The list is moved out first, so while scene_destroy runs the screen already holds no scenes
  // and a callback that searches them finds none.
  std::vector<ScreenScene> scenes;
  scenes.swap(screen->scenes);
  for (const ScreenScene& s : scenes)
    if (g_gfx.scene_destroy != nullptr) g_gfx.scene_destroy(s.scene);
}

Scene* Screen_CreateScene(Screen* screen) {
  if (g_gfx.scene_create == nullptr) return nullptr;
  const int32_t w = screen->display != nullptr ? screen->display->width : 320;
  const int32_t h = screen->display != nullptr ? screen->display->height : 240;
  Scene* scene = g_gfx.scene_create(screen, screen->grid, w, h);
  if (scene == nullptr) return nullptr;
  // z 0, after the scenes already there.
  auto pos = std::upper_bound(screen->scenes.begin(), screen->scenes.end(), 0,
                              [](int32_t z, const ScreenScene& s) { return z < s.z; });
  // upper_bound puts the entry after every scene whose z is at most 0 and before any larger z.
  // With z values {0, 0, 1} it goes in at index 2, so scenes made here keep their creation order.
  screen->scenes.insert(pos, ScreenScene{scene, 0});
  return scene;
}

// Removes and destroys the first entry holding `scene`. A scene not on the list is left alone, and
// the result is 1 either way.
int32_t Screen_DeleteScene(Screen* screen, Scene* scene) {
  for (size_t i = 0; i < screen->scenes.size(); ++i) {
    if (screen->scenes[i].scene == scene) {
      screen->scenes.erase(screen->scenes.begin() + static_cast<std::ptrdiff_t>(i));
      if (g_gfx.scene_destroy != nullptr) g_gfx.scene_destroy(scene);
      return 1;
    }
  }
  return 1;
}

Scene* Screen_FirstScene(Screen* screen) {
  return screen == nullptr || screen->scenes.empty() ? nullptr : screen->scenes.front().scene;
}

void Screen_RenderScenes(Screen* screen, uint16_t* pixels, int32_t stride_bytes, int32_t width, int32_t height) {
  if (g_gfx.scene_render == nullptr) return;
  for (size_t i = 0; i < screen->scenes.size(); ++i)
    g_gfx.scene_render(screen->scenes[i].scene, pixels, stride_bytes, width, height);
}

void Screen_ClearDirty(Screen* screen) {
  if (g_gfx.scene_clear_dirty == nullptr) return;
  for (const ScreenScene& s : screen->scenes) g_gfx.scene_clear_dirty(s.scene);
}

void Screen_ResetGrid(Screen* screen) {
  if (screen->grid == nullptr || g_gfx.grid_reset == nullptr) return;
  const int32_t w = screen->display != nullptr ? screen->display->width : 320;
  const int32_t h = screen->display != nullptr ? screen->display->height : 240;
  g_gfx.grid_reset(screen->grid, w, h);
}

// Kind 1 sets the game key's bit from ButtonBit and any other kind clears it; the virtual key is
// not used.
void Screen_SetKeyBit(Screen* screen, int32_t kind, int32_t game_key, int32_t) {
  const uint32_t bit = ButtonBit(game_key);
  if (kind == 1) screen->held_keys |= bit;
  else screen->held_keys &= ~bit;
}

// The screen takes ownership, and the state is deleted with the screen. Names are not checked for
// duplicates: Screen_FindState returns the first one added.
ScreenState* Screen_AddState(Screen* screen, const char* name, ScreenState* state) {
  state->owner = screen;
  state->name = name != nullptr ? name : "";
  screen->states.Append(state);
  return state;
}

ScreenState* Screen_FindState(Screen* screen, const char* name) {
  if (name == nullptr) return nullptr;
  for (ScreenState* s : screen->states)
    if (s->name == name) return s;
  return nullptr;
}

void Screen_SwitchState(Screen* screen, const char* name, intptr_t argument) {
  // The name is looked up first: a name no state carries leaves the current state
  // running, so the game goes on answering input.
  ScreenState* next = nullptr;
  if (name != nullptr) {
    next = Screen_FindState(screen, name);
    if (next == nullptr) return;
  }
  // If the old state's Leave already switched to another state, that state is not cleared. It
  // stays current when `name` is null and is replaced by `next` otherwise.
  if (screen->current_state != nullptr) {
    ScreenState* old = screen->current_state;
    old->Leave();
    if (screen->current_state == old) screen->current_state = nullptr;
  }
  if (next == nullptr) return;
  // Made current before Enter, so Enter sees itself as current and may switch again; the clocks
  // are reset afterwards in either case.
  screen->current_state = next;
  next->Enter(argument);
  ResetScreenClocks();
}

// ---- ScreenManager ----

ScreenManager::~ScreenManager() { ScreenManager_Destroy(this); }

// The shell's global is cleared when it points at this manager's screen, so no timer tick reaches
// a screen about to be deleted. Nothing gets Leave here.
void ScreenManager_Destroy(ScreenManager* manager) {
  if (manager->current == g_currentScreen && manager->current != nullptr) g_currentScreen = nullptr;
  manager->current = nullptr;
  manager->screens.DeleteAll();
}

Screen* ScreenManager_FindScreen(ScreenManager* manager, const char* name) {
  if (name == nullptr) return nullptr;
  for (Screen* s : manager->screens)
    if (EqualNoCase(s->name, name)) return s;
  return nullptr;
}

int32_t ScreenManager_AddScreen(ScreenManager* manager, Screen* screen) {
  manager->screens.Append(screen);
  screen->manager = manager;
  return 1;
}

// Only the old screen's Leave runs, and its current state is not left. Both pointers are set
// before Enter, so work started from Enter sees the new screen.
int32_t ScreenManager_SwitchScreen(ScreenManager* manager, const char* name, intptr_t argument) {
  Screen* next = ScreenManager_FindScreen(manager, name);
  if (next == nullptr) return 0;
  if (manager->current != nullptr) manager->current->Leave();
  manager->current = next;
  g_currentScreen = next;
  next->Enter(argument);
  ResetScreenClocks();
  return 1;
}

void ScreenManager_ClearScreens(ScreenManager* manager) {
  if (Screen* cur = manager->current) {
    if (cur->current_state != nullptr) {
      ScreenState* st = cur->current_state;
      st->Leave();
      cur->current_state = nullptr;
    }
    cur->Leave();
  }
  if (g_currentScreen == manager->current) g_currentScreen = nullptr;
  manager->current = nullptr;
  manager->screens.DeleteAll();
}

// ---- GameManager ----

void GameManager_SetStoryWorldOps(const StoryWorldOps& ops) { g_worldOps = ops; }

// The sound manager is made here only when none exists yet, with config 2, 256, 256. Without a
// file system the orientation load falls back to ORIENT_NORMAL and counts a failed write.
GameManager::GameManager() {
  if (g_worldOps.create != nullptr) world = g_worldOps.create();
  if (g_soundManager == nullptr) {
    g_soundManager = new SoundManager;
    SoundManager_Init(g_soundManager);
    SoundManager_SetConfig(g_soundManager, 2, 256, 256);
  }
  GameManager_LoadOrientation(this);
}

GameManager::~GameManager() {
  if (world != nullptr && g_worldOps.destroy != nullptr) g_worldOps.destroy(world);
  world = nullptr;
  ScreenManager_Destroy(this);
}

void GameManager::OnPause() {
  if (g_soundManager != nullptr) SoundManager_PauseAudio(g_soundManager);
}

void GameManager::OnResume() {
  if (g_soundManager != nullptr) SoundManager_ResumeAudio(g_soundManager);
}

void* GameManager_GetCurrentLevel(GameManager* manager) {
  if (manager->world == nullptr || g_worldOps.current_level == nullptr) return nullptr;
  return g_worldOps.current_level(manager->world);
}

namespace {
int32_t g_orientationWriteFailures = 0;
}

void GameManager_LoadOrientation(GameManager* manager) {
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  // Only a successful read of exactly 4 bytes counts; any other size is treated as damaged and
  // rewritten with the default. Bytes 02 00 00 00 read as 2, ORIENT_TURNED.
  bool ok = g_fileSystem != nullptr && FileSystem_ReadWholeFile(g_fileSystem, u"orient.dat", &buffer, &size) == 0 &&
            buffer != nullptr && size == 4;
  if (ok) {
    manager->orientation = static_cast<int32_t>(uint32_t(buffer[0]) | uint32_t(buffer[1]) << 8 |
                                                uint32_t(buffer[2]) << 16 | uint32_t(buffer[3]) << 24);
  }
  MemFree(buffer);
  if (!ok) {
    manager->orientation = ORIENT_NORMAL;
    const plat::WriteResult r = GameManager_SaveOrientation(manager);
    if (r != plat::WriteResult::kWritten) {
      // Told here and counted for the run's end: no message box can show this early.
      const char* text = r == plat::WriteResult::kFailed
                             ? "orient.dat could not be written\n"
                             : "orient.dat was written, but the system could not confirm that it is on disk\n";
      ++g_orientationWriteFailures;
      std::fprintf(stderr, "%s", text);
      plat::DebugOutput(text);
    }
  }
  g_deviceOrientation = manager->orientation;
}

plat::WriteResult GameManager_SaveOrientation(GameManager* manager) {
  const uint32_t v = static_cast<uint32_t>(manager->orientation);
  // Little-endian, the same as the load: ORIENT_NORMAL (4) is written as 04 00 00 00.
  const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  if (g_fileSystem == nullptr) return plat::WriteResult::kFailed;
  return FileSystem_WriteResultOf(FileSystem_WriteWholeFile(g_fileSystem, u"orient.dat", bytes, 4, 0));
}

int32_t GameManager_OrientationWriteFailures() { return g_orientationWriteFailures; }

void GameManager_SetOrientation(GameManager* manager, int32_t code) {
  if (g_deviceOrientation == ORIENT_LOCKED) return;
  g_deviceOrientation = code;
  manager->orientation = code;
}

plat::WriteResult GameManager_ToggleOrientation(GameManager* manager, Scene* scene) {
  // Only ORIENT_TURNED and ORIENT_NORMAL swap. Any other value, or a locked device, stays as it
  // is, yet it is still saved, the scene is marked wholly dirty and a frame is drawn.
  if (manager->orientation == ORIENT_TURNED) GameManager_SetOrientation(manager, ORIENT_NORMAL);
  else if (manager->orientation == ORIENT_NORMAL) GameManager_SetOrientation(manager, ORIENT_TURNED);
  const plat::WriteResult saved = GameManager_SaveOrientation(manager);
  if (scene != nullptr && g_gfx.scene_invalidate_all != nullptr) g_gfx.scene_invalidate_all(scene);
  RenderFrame();
  return saved;
}

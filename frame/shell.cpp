/*
 * Runs the program. The entry point zeroes two registry settings and the display rotation, takes
 * the single-instance lock, checks free memory, opens the window and pumps messages, repeating all
 * of this when a PC command asks for a restart. The window procedure turns timers into FrameTick,
 * which steps the update and animation clocks of g_currentScreen and renders a frame, and passes
 * key, stylus, focus and power messages to the screen, its state or its manager. Game objects are
 * created after a one-shot start-up timer and torn down on close. An exit hook restores the
 * registry and rotation.
 */
#include "frame/shell.h"

#include <algorithm>
#include <cstdio>

#include "core/fatal.h"
#include "core/filesystem.h"
#include "core/ini.h"
#include "core/local.h"
#include "core/mem.h"
#include "core/text.h"
#include "frame/display.h"
#include "frame/input.h"
#include "frame/power.h"
#include "frame/screen.h"
#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/symbols.h"
#include "sound/sound_manager.h"

plat::Hwnd g_mainWindow = nullptr;
Screen* g_currentScreen = nullptr;
GameManager* g_gameManager = nullptr;
Screen* g_titleScreen = nullptr;
SoundManager* g_soundManager = nullptr;
Display* g_display = nullptr;
LocalisationTable* g_localisation = nullptr;
int32_t g_suspended = 0;
int32_t g_restart = 0;

const char16_t kWindowTitle[] = u"Dunmar 'Iron Meadow'";
const char kWindowClass[] = "Granary";

namespace {

constexpr uint32_t kHkeyLocalMachine = 0x80000002u;
constexpr const char* kTouchKey = "Software\\OEM\\TFLOSettings";
// 6 MiB (6 × 1,048,576 bytes) of free physical memory is the least WinMainBody accepts before
// opening the window.
constexpr uint64_t kMinimumMemory = 6291456;

ShellServices g_services;

// The values found at start, which RestoreOnExit puts back: the two registry settings that are
// zeroed while the game runs, and the display rotation that SaveDisplayOrientation read.
struct SavedState {
  uint32_t cube = 0;
  uint32_t scroll = 0;
  bool registry_saved = false;  // the values above must be written back at the end
  bool have_orientation = false;
  uint32_t orientation = 0;
} g_saved;

void WriteBackRegistry() {
  if (!g_saved.registry_saved) return;
  RegWriteDword(kHkeyLocalMachine, kTouchKey, "EnableCube", g_saved.cube);
  RegWriteDword(kHkeyLocalMachine, kTouchKey, "EnableScroll", g_saved.scroll);
}

// Every way out of the program (fatal errors and crashes included) restores what the
// start changed on the device.
void RestoreOnExit() {
  RestoreDisplayOrientation();
  WriteBackRegistry();
  // Cleared, so a second call does not write the registry again.
  g_saved.registry_saved = false;
}

// Installed as the fatal-error hook. With g_suspended set, WM_TIMER returns at once, so no more
// steps or frames run.
void OnFatalError() { g_suspended = 1; }

// The frame timer runs from the deferred start-up until the window goes.
bool g_frameTimerRunning = false;
constexpr uint32_t kFrameTimerMs = 5;
// The longest the frame timer sleeps; a safety net only, steps come much sooner.
constexpr uint32_t kFrameTimerMaxMs = 100;

// How long the frame timer can sleep: a tick before the next step of the current
// screen is due finds nothing to do, so the timer waits until just after it (never less
// than the 5 ms period). When the other clock falls due less than one period later,
// the timer waits for it too and both steps run in one tick, as they would with the
// 5 ms timer (a step runs at most 4 ms after it fell due, within the timer's own
// period), and the process stops waking up for ticks that do nothing.
uint32_t FrameTimerDelay() {
  const Screen* s = g_currentScreen;
  if (s == nullptr || !s->update_set || !s->anim_set) return kFrameTimerMs;
  const uint32_t now = plat::GetTickCount();
  // With the update step due in 30 ms and the animation step in 32 ms, first is 31 and second is
  // 33. They are less than 5 ms apart, so the timer sleeps 33 ms and both steps run in one tick.
  // With 31 and 61 it sleeps 31 ms. An overdue step gives 0 or less, which is raised to 5 ms.
  int64_t first = int64_t(plat::TickDiff(s->next_update, now)) + 1;
  int64_t second = int64_t(plat::TickDiff(s->next_anim, now)) + 1;
  if (second < first) std::swap(first, second);
  int64_t delay = second - first < int64_t(kFrameTimerMs) ? second : first;
  delay = std::min<int64_t>(delay, kFrameTimerMaxMs);
  return static_cast<uint32_t>(std::max<int64_t>(delay, kFrameTimerMs));
}

// Sizes the window to the whole screen and hides the taskbar, input-panel button and start icon.
// WM_CREATE, the 5-second timer, a focus regain and the context message all apply it again.
void ApplyFullScreen(plat::Hwnd hwnd, bool focus) {
  plat::MoveWindow(hwnd, 0, 0, plat::GetSystemMetrics(plat::SM_CXSCREEN), plat::GetSystemMetrics(plat::SM_CYSCREEN));
  plat::ShellFullScreen(hwnd, plat::SHFS_HIDETASKBAR | plat::SHFS_HIDESIPBUTTON | plat::SHFS_HIDESTARTICON);
  if (focus) plat::SetFocus(hwnd);
}

// A screen reaches its manager through the back pointer set by ScreenManager_AddScreen; the result
// is null when no screen is current.
ScreenManager* CurrentManager() { return g_currentScreen != nullptr ? g_currentScreen->manager : nullptr; }

void InvalidateFirstScene(Screen* screen) {
  Scene* first = Screen_FirstScene(screen);
  if (first != nullptr && Screen_GfxOps().scene_invalidate_all != nullptr) Screen_GfxOps().scene_invalidate_all(first);
}

// Runs once, from the 100 ms start-up timer, which is killed first. The frame timer starts only
// after the game objects exist, and the key map is read last.
void DeferredStartup(plat::Hwnd hwnd) {
  plat::KillTimer(hwnd, TIMER_STARTUP);
  InitGameObjects();
  plat::SetTimer(hwnd, TIMER_FRAME, kFrameTimerMs);
  g_frameTimerRunning = true;
  LoadKeyMap();
}

void OnKey(uint32_t message, plat::WParam wparam, plat::LParam lparam) {
  const bool down = message == plat::WM_KEYDOWN || message == plat::WM_SYSKEYDOWN;
  // A key-down restores the memory reserve even when translation then drops it; a key-up does so
  // only when it survives translation.
  if (down && MemLowMemoryFlag()) RestoreMemoryReserve();
  // The system variants translate like the plain ones (their release must reach the
  // held-key mask too). Only a plain key-down's auto-repeat is dropped: a system
  // key-down keeps its repeats.
  const uint32_t plain = down ? plat::WM_KEYDOWN : plat::WM_KEYUP;
  uint32_t bits = static_cast<uint32_t>(lparam);
  // Bit 30 of the parameter marks a key that was already down. Clearing it for a system key-down
  // makes translation treat each system repeat as a fresh press.
  if (message == plat::WM_SYSKEYDOWN) bits &= ~(1u << 30);
  int32_t vk = TranslateKey(plain, static_cast<int32_t>(wparam & 0xFFFF), bits);
  if (vk == 0) return;
  if (!down && MemLowMemoryFlag()) RestoreMemoryReserve();
  // The key is turned with the picture before it becomes a game key. The held-key mask is updated
  // before the screen, and then its current state, see the event.
  vk = RotateArrowKey(vk);
  const int32_t game_key = MapKey(vk);
  Screen* s = g_currentScreen;
  if (s == nullptr) return;
  const int32_t kind = down ? 1 : 2;
  Screen_SetKeyBit(s, kind, game_key, vk);
  s->OnKey(kind, game_key, vk);
  if (s->current_state != nullptr) s->current_state->OnKey(kind, game_key, vk);
}

void OnPointer(uint32_t message, plat::Hwnd hwnd, plat::LParam lparam) {
  if (MemLowMemoryFlag()) RestoreMemoryReserve();
  // The low and high 16 bits are taken unsigned, so a point left of or above the window arrives as
  // a large value before MapPointToScreen.
  int32_t x = static_cast<int32_t>(static_cast<uint32_t>(lparam) & 0xFFFF);
  int32_t y = static_cast<int32_t>((static_cast<uint32_t>(lparam) >> 16) & 0xFFFF);
  MapPointToScreen(&x, &y);
  int32_t kind = 3;
  if (message == plat::WM_LBUTTONDOWN) {
    // The capture keeps the release and later moves coming to this window even when the stylus
    // leaves it.
    plat::SetCapture(hwnd);
    kind = 4;
  } else if (message == plat::WM_LBUTTONUP) {
    plat::ReleaseCapture();
    kind = 5;
  }
  Screen* s = g_currentScreen;
  if (s == nullptr) return;
  s->OnPointer(kind, x, y);
  if (s->current_state != nullptr) s->current_state->OnPointer(kind, x, y);
}

// Runs one clock: `next` and `period` select the update or the animation clock.
int32_t RunClock(uint32_t now, bool animation) {
  int32_t steps = 0;
  Screen* s = g_currentScreen;
  if (s == nullptr) return 0;
  uint32_t& first = animation ? s->next_anim : s->next_update;
  bool& first_set = animation ? s->anim_set : s->update_set;
  const uint32_t period = animation ? s->anim_period : s->update_period;
  // More than 500 ms behind (or unset): restart one period behind now.
  if (!first_set || plat::TickBefore(first, now - 500)) {
    // With a period of 100, now 5000 and the clock at 4300: 4300 is before 4500, so the clock
    // becomes 4900. One step runs, moving it to 5000, which is no longer before now, instead of
    // seven catch-up steps.
    first = now - period;
    first_set = true;
  }
  for (;;) {
    // A switch through ScreenManager_SwitchScreen calls ResetScreenClocks, which sets the new
    // screen's clocks to now. The loop therefore does not run the new screen's steps for the old
    // screen's backlog.
    s = g_currentScreen;  // a step may switch screens; the loop goes on with the new one
    if (s == nullptr) break;
    uint32_t& next = animation ? s->next_anim : s->next_update;
    const bool set = animation ? s->anim_set : s->update_set;
    if (!set || !plat::TickBefore(next, now)) break;
    if (MemLowMemoryFlag()) RestoreMemoryReserve();
    // The clock advances before the step runs, so a ResetScreenClocks call made inside the step is
    // not undone by this increment.
    next += animation ? s->anim_period : s->update_period;
    if (animation) {
      s->Animate();
      if (s->current_state != nullptr) s->current_state->Animate();
    } else {
      // For both clocks the screen steps before its current state.
      s->Update();
      if (s->current_state != nullptr) s->current_state->Update();
    }
    ++steps;
  }
  return steps;
}

}  // namespace

void Shell_SetServices(const ShellServices& services) { g_services = services; }
const ShellServices& Shell_Services() { return g_services; }

int32_t MyWinMain(void* instance, void*, const char*, int32_t) { return WinMainBody(instance); }

int32_t WinMainBody(void* instance) {
  (void)instance;
  for (const char* name : {"EnableCube", "EnableScroll"}) {
    // The slot is picked by the seventh character: "EnableCube"[6] is 'C' and "EnableScroll"[6] is
    // 'S'.
    uint32_t& slot = name[6] == 'C' ? g_saved.cube : g_saved.scroll;
    // Starts at 0, so a missing or wrongly sized value is saved, and later restored, as 0.
    slot = 0;
    RegReadDword(kHkeyLocalMachine, kTouchKey, name, &slot);
    RegWriteDword(kHkeyLocalMachine, kTouchKey, name, 0);
  }
  // Set only after both settings are read and zeroed. The exit hook installed next then writes
  // them back on any way out.
  g_saved.registry_saved = true;
  plat::AddExitHook(RestoreOnExit);
  SetFatalErrorHook(OnFatalError);
  InstallFatalErrorFile();
  RestoreMemoryReserve();

  // Each pass is one life of the window. HandlePcCommand sets g_restart and closes the window to
  // start the next pass, which detects the device and resets the rotation again.
  for (;;) {
    g_restart = 0;
    // Remembers the current rotation and applies rotation 0 for the game;
    // RestoreDisplayOrientation puts it back after each pass.
    SaveDisplayOrientation(true);
    g_currentScreen = nullptr;
    std::u16string oem = plat::GetOemInfo(100);
    std::string narrow;
    // Only the low byte of each UTF-16 unit is kept, so a plain ASCII name passes through
    // unchanged.
    for (char16_t c : oem) narrow.push_back(static_cast<char>(c & 0xFF));
    DetectDevice(narrow);

    if (!plat::InstanceLockAcquire(kWindowTitle)) {
      // No window of this start exists yet, so none takes the focus from the running game.
      plat::Hwnd other = plat::FindWindow(kWindowClass, kWindowTitle);
      bool told = true;
      if (other != nullptr) {
        plat::SetFocus(other);
        plat::SetForegroundWindow(other);
      } else {
        told = plat::InstanceSignalHolder();
      }
      std::fputs(told ? "Dunmar 'Iron Meadow' is already running: handed over to the running game\n"
                      : "Dunmar 'Iron Meadow' is already running (it could not be asked to come to the front)\n",
                 stderr);
      RestoreOnExit();
      plat::RemoveExitHook(RestoreOnExit);
      return 0;
    }
    if (plat::AvailablePhysicalMemory() < kMinimumMemory) {
      plat::MessageBox(
          u"You need at least 6 MB of free RAM to run this game. Please free up some memory or adjust memory "
          u"settings and try again.",
          kWindowTitle, plat::MB_ICONEXCLAMATION_);
      RestoreOnExit();
      plat::RemoveExitHook(RestoreOnExit);
      // This early return gives back everything taken so far: the registry values and rotation,
      // the memory reserve and the instance lock.
      FreeMemoryReserve();
      plat::InstanceLockRelease();
      return 0;
    }

    plat::WndClass cls;
    cls.class_name = kWindowClass;
    cls.proc = MainWndProc;
    cls.icon = 101;
    plat::RegisterClass(cls);  // a restart pass finds it registered
    // The 10 by 10 size is temporary, because WM_CREATE and the timers make the window full
    // screen. WM_CREATE runs inside CreateWindow and sets g_mainWindow, which the power thread
    // needs next.
    if (plat::CreateWindow(kWindowClass, kWindowTitle, plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 10, 10) == nullptr) {
      plat::MessageBox(u"The game window could not be opened:\n" + NarrowToWide(plat::CreateWindowError()),
                       kWindowTitle, plat::MB_ICONHAND_);
      FreeMemoryReserve();
      plat::InstanceLockRelease();
      plat::Exit(1);
    }
    PowerThread_Start(g_mainWindow);

    plat::Msg msg;
    int32_t count = 0;
    while (plat::GetMessage(&msg)) {
      plat::TranslateMessage(&msg);
      plat::DispatchMessage(&msg);
      // While the screen asks for idle calls, Idle runs each time the queue is empty, again and
      // again until a message arrives. A waiting timer message also triggers it. After more than
      // 100 other messages in a row Idle runs anyway, so a busy queue cannot hold it off.
      if (g_currentScreen == nullptr || g_currentScreen->idle == 0) {
        count = 0;
        continue;
      }
      while (g_currentScreen != nullptr && g_currentScreen->idle != 0) {
        if (count > 100) {
          g_currentScreen->Idle();
          count = 0;
          break;
        }
        plat::Msg waiting;
        if (!plat::PeekMessage(&waiting, false)) {
          g_currentScreen->Idle();
          count = 0;
          continue;
        }
        ++count;
        if (waiting.message == plat::WM_TIMER) {
          g_currentScreen->Idle();
          count = 0;
        }
        break;
      }
    }

    // When the loop ends, the power thread is stopped before the rotation is restored. Only a
    // restart request repeats the pass.
    PowerThread_Stop();
    RestoreDisplayOrientation();
    if (!g_restart) break;
  }
  RestoreOnExit();
  plat::RemoveExitHook(RestoreOnExit);
  FreeMemoryReserve();
  plat::InstanceLockRelease();
  return 0;
}

plat::LResult MainWndProc(plat::Hwnd hwnd, uint32_t message, plat::WParam wparam, plat::LParam lparam) {
  // Read once on entry, so both clocks of a tick compare against the same time.
  const uint32_t now = plat::GetTickCount();
  switch (message) {
    case plat::WM_CREATE:
      g_mainWindow = hwnd;
      // The 5-second timer applies full screen again for the whole run. The 100 ms timer delays
      // game start-up until the window and its message loop are running.
      plat::SetTimer(hwnd, TIMER_FULLSCREEN, 5000);
      plat::OpenGameInput();
      plat::SetTimer(hwnd, TIMER_STARTUP, 100);
      plat::ShellFullScreen(hwnd, plat::SHFS_HIDETASKBAR | plat::SHFS_HIDESIPBUTTON | plat::SHFS_HIDESTARTICON);
      return 1;
    case plat::WM_DESTROY:
      g_frameTimerRunning = false;
      plat::PostQuitMessage(0);
      return 1;
    case plat::WM_CLOSE:
      // The game objects go and g_currentScreen is cleared before the window does. WM_DESTROY then
      // posts the quit message that ends the loop in WinMainBody.
      ShutdownGame();
      g_currentScreen = nullptr;
      plat::DestroyWindow(hwnd);
      return 1;
    case plat::WM_TIMER: {
      // While suspended, by a focus loss or a fatal error, no timer does anything, so neither the
      // clocks nor the frames advance.
      if (g_suspended) return 0;
      if (wparam == TIMER_FULLSCREEN || wparam == TIMER_STARTUP) ApplyFullScreen(hwnd, true);
      if (wparam == TIMER_STARTUP) {
        DeferredStartup(hwnd);
        return 0;
      }
      // Any timer, the full-screen one included, runs due steps. Only the frame timer is re-armed,
      // each time with the delay from FrameTimerDelay.
      if (g_currentScreen != nullptr) FrameTick(now);
      if (wparam == TIMER_FRAME) {
        plat::KillTimer(hwnd, TIMER_FRAME);
        plat::SetTimer(hwnd, TIMER_FRAME, FrameTimerDelay());
      }
      return 1;
    }
    case plat::WM_KEYDOWN:
    case plat::WM_SYSKEYDOWN:
    case plat::WM_KEYUP:
    case plat::WM_SYSKEYUP:
      OnKey(message, wparam, lparam);
      return 1;
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONUP:
    case plat::WM_MOUSEMOVE:
      OnPointer(message, hwnd, lparam);
      return 1;
    case plat::WM_SETFOCUS:
      plat::OpenGameInput();
      // g_suspended pairs the calls: OnResume runs only after a focus loss has paused the game.
      // The first scene is marked dirty so the whole picture is drawn again.
      if (g_suspended) {
        if (ScreenManager* m = CurrentManager()) m->OnResume();
        g_suspended = 0;
        plat::ShowWindow(hwnd, plat::SW_SHOW);
        ApplyFullScreen(hwnd, false);
        if (g_currentScreen != nullptr) InvalidateFirstScene(g_currentScreen);
      }
      return 0;
    case plat::WM_KILLFOCUS:
      plat::CloseGameInput();
      // A second focus loss without a regain in between does not pause twice.
      if (!g_suspended) {
        g_suspended = 1;
        if (ScreenManager* m = CurrentManager()) m->OnPause();
      }
      return 0;
    case plat::WM_PAINT: {
      plat::PaintInfo info;
      plat::BeginPaint(hwnd, &info);
      // With a scene, painting is left to the next render by marking the scene dirty; without one
      // the window is filled black.
      Scene* first = Screen_FirstScene(g_currentScreen);
      if (first != nullptr) InvalidateFirstScene(g_currentScreen);
      else plat::FillClientBlack(hwnd);
      plat::EndPaint(hwnd, &info);
      return 1;
    }
    case plat::WM_ERASEBKGND:
      // The window exists before any screen: then there is no grid to mark.
      if (g_currentScreen != nullptr && g_currentScreen->grid != nullptr && Screen_GfxOps().grid_mark_all != nullptr)
        Screen_GfxOps().grid_mark_all(g_currentScreen->grid);
      return 1;
    case plat::WM_SETTINGCHANGE:
      if (wparam == 0x3002) {
        ToggleArrowRotation();
        return 1;
      }
      return plat::DefWindowProc(hwnd, message, wparam, lparam);
    case plat::WM_NOTIFY: {
      // The parameter can come from anywhere (another program, a script): it is logged
      // as a value and never read through. Nothing in this system sends notification
      // headers, so their code and sender id are unknown here.
      char line[128];
      std::snprintf(line, sizeof line, "WM_NOTIFY (ctl: %08x), code: %08x, from: %08x, %08x\n",
                    static_cast<uint32_t>(wparam), 0u, static_cast<uint32_t>(static_cast<uintptr_t>(lparam)), 0u);
      plat::DebugOutput(line);
      return 1;
    }
    case MSG_SETCONTEXT:
      // Only this exact parameter pair brings the window forward, makes it full screen and draws a
      // frame. Every context message still reaches the default procedure.
      if (wparam == 1 && static_cast<uint32_t>(lparam) == 0xC000000Fu) {
        plat::SetForegroundWindow(hwnd);
        ApplyFullScreen(hwnd, true);
        if (g_currentScreen != nullptr) RenderFrame();
      }
      return plat::DefWindowProc(hwnd, message, wparam, lparam);
    case MSG_ACTIVATE:
      plat::SetForegroundWindow(hwnd);
      plat::SetFocus(hwnd);
      return 0;
    case MSG_POWER_SUSPEND:
      if (ScreenManager* m = CurrentManager()) m->OnPowerSuspend();
      return 1;
    case MSG_POWER_RESUME:
      if (ScreenManager* m = CurrentManager()) m->OnPowerResume();
      return 1;
    case MSG_PC_COMMAND:
      // Only the low 16 bits of the parameter select the command.
      HandlePcCommand(hwnd, static_cast<uint32_t>(wparam & 0xFFFF), lparam);
      return 1;
    case MSG_SHOW:
      if (wparam == 55555 && lparam == 513) {
        plat::ShowWindow(g_mainWindow, plat::SW_SHOW);
        plat::SetForegroundWindow(g_mainWindow);
      }
      return 1;
    default:
      return plat::DefWindowProc(hwnd, message, wparam, lparam);
  }
}

// The update clock runs before the animation clock. A frame is drawn only when at least one step
// ran, so a tick with nothing due draws nothing.
void FrameTick(uint32_t now) {
  int32_t steps = RunClock(now, false);
  steps += RunClock(now, true);
  if (steps > 0) RenderFrame();
  if (MemLowMemoryFlag()) RestoreMemoryReserve();
}

void RenderFrame() {
  Screen* s = g_currentScreen;
  if (s == nullptr) return;
  s->PreDraw();
  if (g_display != nullptr) {
    uint16_t* back = nullptr;
    Display_GetBackBuffer(g_display, &back);
    // A stride of 640 bytes is 320 pixels at 2 bytes each; the display's width and height are
    // passed with it.
    if (back != nullptr) Screen_RenderScenes(s, back, 640, g_display->width, g_display->height);
    // Once its regions are on the device the screen's grid starts clean, so the next
    // frame copies only what changes from now on.
    if (Display_Present(g_display, s->grid) != 0) Screen_ResetGrid(s);
  }
  // Scene dirty state is cleared whether or not the display took the frame. The screen's grid is
  // reset only when Display_Present returns nonzero.
  Screen_ClearDirty(s);
  s->PostDraw();
}

// Screen and state switches call this. Both clocks become due now, so the next tick runs one step
// of each at once; the tick used is returned.
uint32_t ResetScreenClocks() {
  const uint32_t now = plat::GetTickCount();
  if (g_currentScreen != nullptr) {
    g_currentScreen->next_update = now;
    g_currentScreen->next_anim = now;
    g_currentScreen->update_set = true;
    g_currentScreen->anim_set = true;
  }
  // The clocks moved: the frame timer may be sleeping past the new step.
  if (g_frameTimerRunning && g_mainWindow != nullptr) plat::SetTimer(g_mainWindow, TIMER_FRAME, kFrameTimerMs);
  return now;
}

void RequestClose() {
  // The close is posted, so it runs from the message loop after the caller has returned, through
  // WM_CLOSE and ShutdownGame.
  if (g_mainWindow != nullptr) plat::PostMessage(g_mainWindow, plat::WM_CLOSE, 0, 0);
}

void HandlePcCommand(plat::Hwnd hwnd, uint32_t command, plat::LParam) {
  // Commands 1, 2 and 4 close with a restart, 3 closes for good and 5 is accepted and ignored; any
  // other command shows a message box.
  switch (command) {
    case 1:
    case 2:
    case 4:
      g_restart = 1;
      plat::PostMessage(hwnd, plat::WM_CLOSE, 0, 0);
      break;
    case 3:
      plat::PostMessage(hwnd, plat::WM_CLOSE, 0, 0);
      break;
    case 5:
      break;
    default:
      plat::MessageBox(u"Unsupported PC command!", kWindowTitle, plat::MB_OK_);
      break;
  }
}

// Each shared object is created only when absent, so a second call leaves the existing ones in
// place.
int32_t InitGameObjects() {
  if (g_fileSystem == nullptr) g_fileSystem = FileSystem_Init(new FileSystem);
  if (g_services.create_caches != nullptr) g_services.create_caches();
  if (g_localisation == nullptr) {
    g_localisation = LocalisationTable_Init(new LocalisationTable);
    LocalisationTable_Load(g_localisation);
  }
  return CreateAppObjects();
}

int32_t CreateAppObjects() {
  // Created before the GameManager, so on this path the GameManager constructor skips its own
  // creation and its default sound config.
  if (g_soundManager == nullptr) {
    g_soundManager = new SoundManager;
    SoundManager_Init(g_soundManager);
  }
  g_gameManager = new GameManager;
  if (g_services.create_string_arena != nullptr) g_services.create_string_arena();
  // The display is made after the GameManager because it takes the orientation that constructor
  // loaded.
  g_display = CreateDisplay(g_gameManager->orientation);
  if (g_display != nullptr) g_display->window = g_mainWindow;
  plat::Srand(plat::GetTickCount());
  if (g_services.set_cache_keep != nullptr) g_services.set_cache_keep(1);
  Screen* title = g_services.create_title_screen != nullptr ? g_services.create_title_screen(g_display) : nullptr;
  g_titleScreen = title;
  if (title != nullptr) {
    ScreenManager_AddScreen(g_gameManager, title);
    // The config is handed to start_title together with LoadGameTask, or deleted here when no
    // start_title is installed.
    auto* config = new FrameConfig;
    config->screen_manager = g_gameManager;
    config->sound_manager = g_soundManager;
    config->display = g_display;
    if (g_services.start_title != nullptr) g_services.start_title(title, config, LoadGameTask, g_display);
    else delete config;
  }
  return 1;
}

void LoadGameTask(void* display, void*) {
  if (g_gameManager == nullptr) return;
  if (g_services.load_story != nullptr) g_services.load_story(g_gameManager);
  if (g_services.create_game_screen != nullptr) {
    if (Screen* game = g_services.create_game_screen(static_cast<Display*>(display)))
      ScreenManager_AddScreen(g_gameManager, game);
  }
  IniFile ini;
  IniFile_Init(&ini);
  IniFile_Load(&ini, u"settings.ini");
  const int32_t music = IniFile_GetInt(&ini, 2, "MusicVol", "SETTINGS", 0, 0);
  const int32_t sound = IniFile_GetInt(&ini, 2, "SoundVol", "SETTINGS", 0, 0);
  const int32_t quality = IniFile_GetInt(&ini, 2, "SndQuality", "SETTINGS", 0, 0);
  // SndQuality 1 becomes index 2 and 2 becomes index 4; any other value, 0 included, passes
  // through unchanged.
  const int32_t index = quality == 1 ? 2 : quality == 2 ? 4 : quality;
  // Volumes come from a file the player can edit: the products are kept in range.
  auto scaled = [](int32_t v) { return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, int64_t(v) * 64))); };
  // MusicVol 4 gives 256, while 40,000,000 would give 2,560,000,000 and is clamped to INT32_MAX.
  // store_settings gets the raw values.
  if (g_soundManager != nullptr) SoundManager_SetConfig(g_soundManager, index, scaled(music), scaled(sound));
  if (g_services.store_settings != nullptr) g_services.store_settings(g_gameManager, music, sound, quality);
  IniFile_Destroy(&ini);
}

int32_t ShutdownApp() {
  if (g_gameManager != nullptr) {
    // Autosave runs only when both hooks are installed and autosave_wanted agrees, and it runs
    // before any screen is cleared.
    if (g_services.autosave_wanted != nullptr && g_services.autosave != nullptr &&
        g_services.autosave_wanted(g_gameManager))
      g_services.autosave(g_gameManager);
    // The current state and screen get Leave before the screens are deleted; deleting the manager
    // then destroys the world.
    ScreenManager_ClearScreens(g_gameManager);
    delete g_gameManager;
    g_gameManager = nullptr;
  }
  // The title screen was among the deleted screens, so its pointer is dropped as well.
  g_titleScreen = nullptr;
  g_currentScreen = nullptr;
  return 1;
}

void ShutdownGame() {
  // Each step skips an object that does not exist (a close before the start-up timer,
  // or a second close), and every global is left empty.
  ShutdownApp();
  if (g_services.empty_caches != nullptr) g_services.empty_caches();
  if (g_services.destroy_string_arena != nullptr) g_services.destroy_string_arena();
  if (g_soundManager != nullptr) {
    SoundManager_Destroy(g_soundManager);
    delete g_soundManager;
    g_soundManager = nullptr;
  }
  if (g_localisation != nullptr) {
    LocalisationTable_Clear(g_localisation);
    delete g_localisation;
    g_localisation = nullptr;
  }
  if (g_fileSystem != nullptr) {
    FileSystem_Destroy(g_fileSystem);
    delete g_fileSystem;
    g_fileSystem = nullptr;
  }
  if (g_services.destroy_caches != nullptr) g_services.destroy_caches();
}

void SaveDisplayOrientation(bool remember) {
  plat::Library* lib = plat::LoadLibrary("coredll.dll");
  if (lib == nullptr) return;
  auto change = reinterpret_cast<plat::ChangeDisplaySettingsExFn>(plat::GetProcAddress(lib, "ChangeDisplaySettingsEx"));
  if (change != nullptr) {
    plat::DevMode mode;
    mode.fields = plat::DM_DISPLAYORIENTATION;
    // With CDS_TEST the call fills `mode` with the current rotation without changing it. That
    // value is kept only when `remember` is set, and rotation 0 is applied either way.
    change(nullptr, &mode, nullptr, plat::CDS_TEST, nullptr);
    if (remember) {
      g_saved.orientation = mode.display_orientation;
      g_saved.have_orientation = true;
    }
    plat::DevMode set;
    set.fields = plat::DM_DISPLAYORIENTATION;
    set.display_orientation = plat::DMDO_0;
    change(nullptr, &set, nullptr, 0, nullptr);
  }
  plat::FreeLibrary(lib);
}

void RestoreDisplayOrientation() {
  // Does nothing until a rotation has been recorded. The flag is never cleared, so later calls
  // apply the same value again.
  if (!g_saved.have_orientation) return;
  plat::Library* lib = plat::LoadLibrary("coredll.dll");
  if (lib == nullptr) return;
  auto change = reinterpret_cast<plat::ChangeDisplaySettingsExFn>(plat::GetProcAddress(lib, "ChangeDisplaySettingsEx"));
  if (change != nullptr) {
    plat::DevMode set;
    set.fields = plat::DM_DISPLAYORIENTATION;
    set.display_orientation = g_saved.orientation;
    change(nullptr, &set, nullptr, 0, nullptr);
  }
  plat::FreeLibrary(lib);
}

int32_t RegReadDword(uint32_t root, const char* sub_key, const char* name, uint32_t* value) {
  plat::RegKey key = nullptr;
  if (!plat::RegOpenKey(static_cast<plat::RegRoot>(root), sub_key, false, &key)) return 0;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // Only a 4-byte value is accepted, and it is read little-endian. On any failure *value keeps
  // what it held and 0 is returned.
  bool ok = plat::RegQueryValue(key, name, &type, &data) && data.size() == 4;
  plat::RegCloseKey(key);
  if (!ok) return 0;
  *value = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  return 1;
}

int32_t RegWriteDword(uint32_t root, const char* sub_key, const char* name, uint32_t value) {
  plat::RegKey key = nullptr;
  // Opens the key for writing, or creates it when it cannot be opened; the value is stored as four
  // little-endian bytes of type REG_DWORD.
  if (!plat::RegOpenKey(static_cast<plat::RegRoot>(root), sub_key, true, &key) &&
      !plat::RegCreateKey(static_cast<plat::RegRoot>(root), sub_key, &key))
    return 0;
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  bool ok = plat::RegSetValue(key, name, plat::REG_DWORD, bytes, 4);
  plat::RegCloseKey(key);
  return ok ? 1 : 0;
}

void Shell_ResetForTests() {
  g_mainWindow = nullptr;
  g_currentScreen = nullptr;
  g_gameManager = nullptr;
  g_titleScreen = nullptr;
  g_suspended = 0;
  g_restart = 0;
  g_frameTimerRunning = false;
  g_saved = SavedState{};
  // The saved registry and rotation values are emptied and the exit hook removed. The display,
  // sound, localisation and file-system globals are left as they are.
  plat::RemoveExitHook(RestoreOnExit);
}

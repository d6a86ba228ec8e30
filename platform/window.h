// The window, message queue and timers of the device, with the ordering the program
// relies on: posted messages first (FIFO), then input from the back-end, then the quit
// message, then paint, then due timers. One window procedure per window class; creation
// and destruction messages are sent synchronously. PostMessage is safe from any thread;
// everything else belongs to the main thread.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;
struct Window;
using Hwnd = Window*;
using WndProc = LResult (*)(Hwnd, uint32_t message, WParam, LParam);

// Message numbers as the device numbers them.
enum : uint32_t {
  WM_NULL = 0,
  WM_CREATE = 1,
  WM_DESTROY = 2,
  WM_SETFOCUS = 7,
  WM_KILLFOCUS = 8,
  WM_PAINT = 15,
  WM_CLOSE = 16,
  WM_QUIT = 18,
  WM_ERASEBKGND = 20,
  WM_SETTINGCHANGE = 26,
  WM_NOTIFY = 78,
  WM_KEYDOWN = 256,
  WM_KEYUP = 257,
  WM_SYSKEYDOWN = 260,
  WM_SYSKEYUP = 261,
  WM_TIMER = 275,
  WM_MOUSEMOVE = 512,
  WM_LBUTTONDOWN = 513,
  WM_LBUTTONUP = 514,
  WM_SETCONTEXT = 641,  // the set-context message the shell answers with 641
};

// Window styles and show commands.
enum : uint32_t { WS_VISIBLE = 0x10000000, WS_POPUP = 0x80000000 };
enum : int32_t { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };
// System metrics.
enum : int32_t { SM_CXSCREEN = 0, SM_CYSCREEN = 1 };
// Full-screen call flags (task bar, input-panel button, start icon).
enum : uint32_t { SHFS_HIDETASKBAR = 0x2, SHFS_HIDESIPBUTTON = 0x8, SHFS_HIDESTARTICON = 0x20 };

// A notification header as WM_NOTIFY carries it (lParam points at one).
struct NotifyHeader {
  Hwnd from = nullptr;
  uintptr_t id = 0;
  uint32_t code = 0;
};

struct Msg {
  Hwnd hwnd = nullptr;
  uint32_t message = 0;
  WParam wparam = 0;
  LParam lparam = 0;
  uint32_t time = 0;
};

struct WndClass {
  std::string class_name;
  WndProc proc = nullptr;
  uint32_t style = 0;
  int32_t icon = 0;  // resource number
};

// False when the class is already registered (harmless).
bool RegisterClass(const WndClass& cls);
// Creates the window and sends WM_CREATE before returning. Null for an unknown class, or
// when the back-end cannot show a visible window (CreateWindowError says why).
Hwnd CreateWindow(const std::string& class_name, const std::u16string& title, uint32_t style, int32_t x,
                  int32_t y, int32_t w, int32_t h);
// Sends WM_DESTROY, kills the window's timers and drops every queued message for it;
// later posts to it are ignored.
bool DestroyWindow(Hwnd hwnd);
// Why the last CreateWindow of a visible window failed in the back-end (empty: it did not).
const std::string& CreateWindowError();
bool IsWindow(Hwnd hwnd);
Hwnd FindWindow(const std::string& class_name, const std::u16string& title);
bool ShowWindow(Hwnd hwnd, int32_t cmd);
bool IsWindowVisible(Hwnd hwnd);
bool MoveWindow(Hwnd hwnd, int32_t x, int32_t y, int32_t w, int32_t h);
struct WindowRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};
WindowRect GetWindowRect(Hwnd hwnd);

// Calls the window procedure at once.
LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wparam, LParam lparam);
// Queues a message (any thread). False for a window that does not exist.
bool PostMessage(Hwnd hwnd, uint32_t message, WParam wparam, LParam lparam);
void PostQuitMessage(int32_t code);
// Waits for the next message. 0 when it is WM_QUIT (msg->wparam holds the code).
int32_t GetMessage(Msg* msg);
// Looks at the next message without waiting; `remove` takes it off the queue.
bool PeekMessage(Msg* msg, bool remove);
void TranslateMessage(const Msg* msg);
LResult DispatchMessage(const Msg* msg);
// WM_CLOSE destroys the window, WM_ERASEBKGND fills it black and returns 1, WM_PAINT
// validates it; everything else returns 0.
LResult DefWindowProc(Hwnd hwnd, uint32_t message, WParam wparam, LParam lparam);
// True while a window procedure runs (crash reports choose their text by it).
bool InWindowProcedure();

// Starts or replaces timer `id`; WM_TIMER (wParam = id) is due every `ms` from now.
// At most one WM_TIMER per timer is pending; the next is due `ms` after it was taken.
uintptr_t SetTimer(Hwnd hwnd, uintptr_t id, uint32_t ms);
bool KillTimer(Hwnd hwnd, uintptr_t id);

// Focus: WM_KILLFOCUS / WM_SETFOCUS are sent only when the focus window changes.
Hwnd SetFocus(Hwnd hwnd);
Hwnd GetFocus();
// The program's window is the foreground only while the back-end has the user's focus;
// SetForegroundWindow never steals it from other programs.
bool SetForegroundWindow(Hwnd hwnd);
Hwnd GetForegroundWindow();
Hwnd SetCapture(Hwnd hwnd);
bool ReleaseCapture();
Hwnd GetCapture();

// Painting: an invalid window gets WM_PAINT; BeginPaint sends WM_ERASEBKGND first when
// the invalidation asked for erasing.
bool InvalidateRect(Hwnd hwnd, bool erase);
struct PaintInfo {
  bool erase = false;
};
void BeginPaint(Hwnd hwnd, PaintInfo* info);
void EndPaint(Hwnd hwnd, const PaintInfo* info);
// Fills the window's client area (the device screen) with the black stock brush.
void FillClientBlack(Hwnd hwnd);

int32_t GetSystemMetrics(int32_t index);
// The shell's full-screen call (flags SHFS_*).
bool ShellFullScreen(Hwnd hwnd, uint32_t flags);
// Game-key input of the device: opened and closed by the shell (counted).
void OpenGameInput();
void CloseGameInput();
int32_t GameInputOpenCount();
int32_t GameInputCloseCount();

// Windows, classes, queue, timers, focus and counters back to the process start.
void ResetWindowsForTests();
// For tests: how many windows exist, and how many timers a window has.
int32_t WindowCount();
int32_t TimerCount(Hwnd hwnd);
int32_t ShellFullScreenCount();

}  // namespace plat

/*
 * Implements windows, a message queue, timers, focus and painting on one process-wide State that
 * is never destroyed. Procedures are reached either synchronously through CallProc (SendMessage,
 * creation, destruction, focus, erase) or through TakeNext, which GetMessage and PeekMessage share
 * to choose, in order, a posted message, back-end input, quit, a pending paint, then the earliest
 * due timer. A destroyed window is marked dead and moved to a graveyard rather than deleted, so
 * stale handles fail the Alive and IsWindow checks without touching freed memory. Only `posted` is
 * guarded by the mutex; the rest assumes the main thread.
 */
#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/services.h"

namespace plat {

// `alive` is atomic because PostMessage checks it from any thread; `invalid` makes TakeNext
// produce WM_PAINT until EndPaint clears it, and `erase` asks the next BeginPaint to send
// WM_ERASEBKGND once.
struct Window {
  std::string class_name;
  std::u16string title;
  WndProc proc = nullptr;
  uint32_t style = 0;
  bool visible = false;
  WindowRect rect;
  bool invalid = false;
  bool erase = false;
  std::atomic<bool> alive{true};
};

namespace {

// `due` is an absolute back-end tick; timers are keyed by the pair (hwnd, id), and hwnd may be
// null.
struct Timer {
  Hwnd hwnd;
  uintptr_t id;
  uint32_t period;
  uint32_t due;
};

// proc_depth counts nested window-procedure calls; focus_before_loss remembers which window
// PushFocus refocuses when the back-end gets the user's focus back.
struct State {
  std::mutex mu;               // guards `posted` (PostMessage may come from any thread)
  std::deque<Msg> posted;
  std::deque<Msg> input;       // from the back-end, main thread only
  std::vector<WndClass> classes;
  std::vector<Hwnd> windows;   // live, in creation order
  std::vector<Hwnd> graveyard; // destroyed; kept so stale handles stay harmless
  std::vector<Timer> timers;
  bool quit = false;
  int32_t quit_code = 0;
  Hwnd focus = nullptr;
  Hwnd focus_before_loss = nullptr;
  Hwnd foreground = nullptr;
  Hwnd capture = nullptr;
  int32_t proc_depth = 0;
  int32_t input_open = 0, input_close = 0, fullscreen_calls = 0;
  StallHandler stall = nullptr;
  std::string create_error;  // why the back-end could not show the last visible window
};

State& S() {
  static State* s = new State;  // never destroyed: other threads may still post at exit
  return *s;
}

bool Alive(Hwnd h) { return h != nullptr && h->alive.load(); }

// Returns 0 without a call for a dead window or a class without a procedure; the depth counter
// makes nested SendMessage calls still count as inside a procedure.
LResult CallProc(Hwnd h, uint32_t message, WParam w, LParam l) {
  if (!Alive(h) || h->proc == nullptr) return 0;
  State& s = S();
  ++s.proc_depth;
  LResult r = h->proc(h, message, w, l);
  --s.proc_depth;
  return r;
}

Hwnd FirstWindow() {
  State& s = S();
  return s.windows.empty() ? nullptr : s.windows.front();
}

// The candidate message at the current time, in priority order. With `remove` the
// message is taken (a timer's next due time then counts from now).
bool TakeNext(Msg* msg, bool remove) {
  State& s = S();
  Backend* be = GetBackend();
  // Polling first moves events that arrived by now into `input` before the choice is made.
  be->Poll();
  const uint32_t now = be->Now();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    while (!s.posted.empty()) {
      Msg m = s.posted.front();
      // Messages for dead windows are dropped even on a peek; messages with a null hwnd are kept
      // and DispatchMessage ignores them.
      if (m.hwnd != nullptr && !Alive(m.hwnd)) {
        s.posted.pop_front();
        continue;
      }
      *msg = m;
      if (remove) s.posted.pop_front();
      return true;
    }
  }
  while (!s.input.empty()) {
    Msg m = s.input.front();
    if (m.hwnd != nullptr && !Alive(m.hwnd)) {
      s.input.pop_front();
      continue;
    }
    *msg = m;
    if (remove) s.input.pop_front();
    return true;
  }
  // Quit is a flag rather than a queued message, so WM_QUIT comes only after every posted and
  // input message; wParam carries the code.
  if (s.quit) {
    *msg = Msg{nullptr, WM_QUIT, static_cast<WParam>(s.quit_code), 0, now};
    if (remove) s.quit = false;
    return true;
  }
  // Paint is never removed here: the first invalid window in creation order keeps getting WM_PAINT
  // until EndPaint, or DefWindowProc's WM_PAINT, clears `invalid`.
  for (Hwnd h : s.windows) {
    if (h->invalid) {
      *msg = Msg{h, WM_PAINT, 0, 0, now};
      return true;
    }
  }
  Timer* best = nullptr;
  for (Timer& t : s.timers) {
    // Not-yet-due timers are skipped and the earliest due one wins; at now 1000, timers due 990
    // and 995 give 990, and taking it with period 50 moves it to 1050, so missed periods are not
    // caught up.
    if (TickDiff(now, t.due) < 0) continue;
    if (best == nullptr || TickBefore(t.due, best->due)) best = &t;
  }
  if (best != nullptr) {
    *msg = Msg{best->hwnd, WM_TIMER, best->id, 0, now};
    if (remove) best->due = now + best->period;
    return true;
  }
  return false;
}

}  // namespace

// A second class of the same name is refused and the first registration stays in force.
bool RegisterClass(const WndClass& cls) {
  State& s = S();
  for (const WndClass& c : s.classes)
    if (c.class_name == cls.class_name) return false;
  s.classes.push_back(cls);
  return true;
}

Hwnd CreateWindow(const std::string& class_name, const std::u16string& title, uint32_t style, int32_t x,
                  int32_t y, int32_t w, int32_t h) {
  State& s = S();
  const WndClass* cls = nullptr;
  for (const WndClass& c : s.classes)
    if (c.class_name == class_name) cls = &c;
  if (cls == nullptr) return nullptr;
  // The back-end is asked before anything is allocated, so a failure leaves nothing to undo; the
  // error text is cleared only for visible windows.
  if (style & WS_VISIBLE) {
    s.create_error.clear();
    if (!GetBackend()->OpenWindow(&s.create_error)) {
      if (s.create_error.empty()) s.create_error = "the window could not be opened";
      return nullptr;
    }
  }
  Hwnd win = new Window;
  win->class_name = class_name;
  win->title = title;
  win->proc = cls->proc;
  win->style = style;
  win->rect = WindowRect{x, y, w, h};
  // A visible window starts invalid with erase set, so the message loop sends WM_ERASEBKGND and
  // WM_PAINT without an explicit InvalidateRect.
  if (style & WS_VISIBLE) {
    win->visible = true;
    win->invalid = true;
    win->erase = true;
  }
  s.windows.push_back(win);
  // The first window created becomes the foreground window.
  if (s.foreground == nullptr) s.foreground = win;
  // A procedure that answers WM_CREATE with -1 gets WM_DESTROY through DestroyWindow, and the
  // caller gets null.
  if (CallProc(win, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(win);
    return nullptr;
  }
  return win;
}

const std::string& CreateWindowError() { return S().create_error; }

bool DestroyWindow(Hwnd hwnd) {
  State& s = S();
  if (!Alive(hwnd)) return false;
  CallProc(hwnd, WM_DESTROY, 0, 0);
  // A DestroyWindow made from inside WM_DESTROY has already done the whole teardown, so the outer
  // call stops here.
  if (!Alive(hwnd)) return true;  // destroyed again from inside WM_DESTROY
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // Cleared under the lock, so a concurrent PostMessage either queued its message before the
    // purge below or now sees the window dead.
    hwnd->alive = false;
    s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(), [&](const Msg& m) { return m.hwnd == hwnd; }),
                   s.posted.end());
  }
  s.input.erase(std::remove_if(s.input.begin(), s.input.end(), [&](const Msg& m) { return m.hwnd == hwnd; }),
                s.input.end());
  s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                 s.timers.end());
  s.windows.erase(std::remove(s.windows.begin(), s.windows.end(), hwnd), s.windows.end());
  // Kept allocated so handles still held elsewhere fail Alive instead of pointing at freed memory.
  s.graveyard.push_back(hwnd);
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.focus_before_loss == hwnd) s.focus_before_loss = nullptr;
  // The foreground passes to the oldest remaining window, or null when none is left.
  if (s.foreground == hwnd) s.foreground = FirstWindow();
  if (s.capture == hwnd) s.capture = nullptr;
  return true;
}

// A search of the live list that never dereferences the handle, unlike Alive, so it also answers
// for any pointer value.
bool IsWindow(Hwnd hwnd) {
  State& s = S();
  return std::find(s.windows.begin(), s.windows.end(), hwnd) != s.windows.end();
}

Hwnd FindWindow(const std::string& class_name, const std::u16string& title) {
  for (Hwnd h : S().windows)
    if (h->class_name == class_name && h->title == title) return h;
  return nullptr;
}

// Returns the previous visibility; any command other than SW_HIDE shows the window, and a
// hidden-to-shown change requests a paint with erase.
bool ShowWindow(Hwnd hwnd, int32_t cmd) {
  if (!IsWindow(hwnd)) return false;
  bool was = hwnd->visible;
  hwnd->visible = cmd != SW_HIDE;
  if (hwnd->visible && !was) {
    hwnd->invalid = true;
    hwnd->erase = true;
  }
  return was;
}

bool IsWindowVisible(Hwnd hwnd) { return IsWindow(hwnd) && hwnd->visible; }

bool MoveWindow(Hwnd hwnd, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!IsWindow(hwnd)) return false;
  hwnd->rect = WindowRect{x, y, w, h};
  return true;
}

WindowRect GetWindowRect(Hwnd hwnd) { return IsWindow(hwnd) ? hwnd->rect : WindowRect{}; }

LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wparam, LParam lparam) {
  return CallProc(hwnd, message, wparam, lparam);
}

// A null hwnd is queued as a message for no window; the time stays 0 until retrieval stamps it,
// and Wake lets a waiting GetMessage look again.
bool PostMessage(Hwnd hwnd, uint32_t message, WParam wparam, LParam lparam) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (hwnd != nullptr && !Alive(hwnd)) return false;
    s.posted.push_back(Msg{hwnd, message, wparam, lparam, 0});
  }
  GetBackend()->Wake();
  return true;
}

// Only a flag: repeated calls keep the last code and deliver a single WM_QUIT.
void PostQuitMessage(int32_t code) {
  State& s = S();
  s.quit = true;
  s.quit_code = code;
}

int32_t GetMessage(Msg* msg) {
  State& s = S();
  for (;;) {
    if (TakeNext(msg, true)) {
      msg->time = GetBackend()->Now();
      return msg->message == WM_QUIT ? 0 : 1;
    }
    // The earliest due timer becomes the deadline the back-end may sleep until; with no timers
    // Wait is called without one.
    bool has_deadline = false;
    uint32_t deadline = 0;
    for (const Timer& t : s.timers) {
      if (!has_deadline || TickBefore(t.due, deadline)) deadline = t.due;
      has_deadline = true;
    }
    // When Wait reports that nothing more can arrive, the stall handler runs and the loop tries
    // again; without a handler the process ends with code 1.
    if (!GetBackend()->Wait(has_deadline, deadline)) {
      if (s.stall != nullptr) {
        s.stall();
      } else {
        std::fputs("granary: nothing more can happen (the script ran out with nothing due)\n", stderr);
        Exit(1);
      }
    }
  }
}

bool PeekMessage(Msg* msg, bool remove) {
  if (!TakeNext(msg, remove)) return false;
  msg->time = GetBackend()->Now();
  return true;
}

void TranslateMessage(const Msg*) {}

LResult DispatchMessage(const Msg* msg) {
  if (msg->hwnd == nullptr) return 0;
  return CallProc(msg->hwnd, msg->message, msg->wparam, msg->lparam);
}

LResult DefWindowProc(Hwnd hwnd, uint32_t message, WParam, LParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    // Returning 1 tells BeginPaint the background was erased, so PaintInfo::erase stays false.
    case WM_ERASEBKGND:
      FillClientBlack(hwnd);
      return 1;
    case WM_PAINT: {
      PaintInfo info;
      BeginPaint(hwnd, &info);
      EndPaint(hwnd, &info);
      return 0;
    }
    default:
      return 0;
  }
}

bool InWindowProcedure() { return S().proc_depth > 0; }

// Returns 0 for a dead window; setting an existing (hwnd, id) again replaces its period and due
// time, e.g. 100 ms at tick 5000 makes it due at 5100.
uintptr_t SetTimer(Hwnd hwnd, uintptr_t id, uint32_t ms) {
  State& s = S();
  if (hwnd != nullptr && !IsWindow(hwnd)) return 0;
  const uint32_t due = GetBackend()->Now() + ms;
  for (Timer& t : s.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.period = ms;
      t.due = due;
      return id;
    }
  }
  s.timers.push_back(Timer{hwnd, id, ms, due});
  return id;
}

bool KillTimer(Hwnd hwnd, uintptr_t id) {
  State& s = S();
  for (size_t i = 0; i < s.timers.size(); ++i) {
    if (s.timers[i].hwnd == hwnd && s.timers[i].id == id) {
      s.timers.erase(s.timers.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

Hwnd SetFocus(Hwnd hwnd) {
  State& s = S();
  if (hwnd != nullptr && !IsWindow(hwnd)) return nullptr;
  // Focus is switched before either message is sent, so both procedures see the new focus;
  // WM_SETFOCUS is skipped when the WM_KILLFOCUS handler moved the focus elsewhere, and each
  // wParam names the other window.
  Hwnd old = s.focus;
  if (old == hwnd) return old;
  s.focus = hwnd;
  if (Alive(old)) CallProc(old, WM_KILLFOCUS, reinterpret_cast<WParam>(hwnd), 0);
  if (hwnd != nullptr && s.focus == hwnd) CallProc(hwnd, WM_SETFOCUS, reinterpret_cast<WParam>(old), 0);
  return old;
}

Hwnd GetFocus() { return S().focus; }

bool SetForegroundWindow(Hwnd hwnd) {
  if (!IsWindow(hwnd)) return false;
  S().foreground = hwnd;
  GetBackend()->Raise();
  return true;
}

// Null whenever the back-end lacks the user's focus, whatever window was last brought forward.
Hwnd GetForegroundWindow() { return GetBackend()->HasFocus() ? S().foreground : nullptr; }

// Unlike SetFocus the handle is not checked, and the back-end's capture is turned on each time.
Hwnd SetCapture(Hwnd hwnd) {
  State& s = S();
  Hwnd old = s.capture;
  s.capture = hwnd;
  GetBackend()->Capture(true);
  return old;
}

bool ReleaseCapture() {
  S().capture = nullptr;
  GetBackend()->Capture(false);
  return true;
}

Hwnd GetCapture() { return S().capture; }

bool InvalidateRect(Hwnd hwnd, bool erase) {
  if (!IsWindow(hwnd)) return false;
  hwnd->invalid = true;
  // An erase request accumulates until the next BeginPaint takes it, even if later invalidations
  // pass false.
  hwnd->erase = hwnd->erase || erase;
  return true;
}

void BeginPaint(Hwnd hwnd, PaintInfo* info) {
  info->erase = false;
  if (!IsWindow(hwnd)) return;
  if (hwnd->erase) {
    hwnd->erase = false;
    // PaintInfo::erase is true when the procedure answered WM_ERASEBKGND with 0, leaving the
    // erasing to the painter.
    info->erase = CallProc(hwnd, WM_ERASEBKGND, 0, 0) == 0;
  }
}

void EndPaint(Hwnd hwnd, const PaintInfo*) {
  if (IsWindow(hwnd)) hwnd->invalid = false;
}

void FillClientBlack(Hwnd hwnd) {
  if (!IsWindow(hwnd)) return;
  // The whole screen memory is filled, not only the window's rectangle.
  FillScreen(0);
  GetBackend()->ScreenUpdated();
}

// Any index other than the two screen sizes returns 0.
int32_t GetSystemMetrics(int32_t index) {
  const ScreenMemory& m = GetScreenMemory();
  if (index == SM_CXSCREEN) return m.width;
  if (index == SM_CYSCREEN) return m.height;
  return 0;
}

bool ShellFullScreen(Hwnd hwnd, uint32_t) {
  if (!IsWindow(hwnd)) return false;
  ++S().fullscreen_calls;
  GetBackend()->FullScreen();
  return true;
}

void OpenGameInput() { ++S().input_open; }
void CloseGameInput() { ++S().input_close; }
int32_t GameInputOpenCount() { return S().input_open; }
int32_t GameInputCloseCount() { return S().input_close; }

void PushInput(const Msg& msg) {
  State& s = S();
  Msg m = msg;
  // Input without a window goes to the focus window, else the oldest window, and is dropped when
  // there is none; it is stamped with the back-end time.
  if (m.hwnd == nullptr) m.hwnd = s.focus != nullptr ? s.focus : FirstWindow();
  if (m.hwnd == nullptr) return;  // no window to take it
  m.time = GetBackend()->Now();
  s.input.push_back(m);
}

void PushFocus(bool gained) {
  State& s = S();
  // On loss the focused window is remembered and gets WM_KILLFOCUS with wParam 0; on gain that
  // window, or the oldest one, gets WM_SETFOCUS unless it already has the focus.
  if (!gained) {
    Hwnd f = s.focus;
    if (f == nullptr) return;
    s.focus_before_loss = f;
    s.focus = nullptr;
    CallProc(f, WM_KILLFOCUS, 0, 0);
  } else {
    Hwnd target = s.focus_before_loss != nullptr ? s.focus_before_loss : FirstWindow();
    s.focus_before_loss = nullptr;
    if (target == nullptr || s.focus == target) return;
    s.focus = target;
    CallProc(target, WM_SETFOCUS, 0, 0);
  }
}

void SetStallHandler(StallHandler handler) { S().stall = handler; }

// Windows are marked dead under the lock before being deleted so a concurrent post fails; no
// WM_DESTROY is sent.
void ResetWindowsForTests() {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.posted.clear();
    for (Hwnd h : s.windows) h->alive = false;
  }
  for (Hwnd h : s.windows) delete h;
  for (Hwnd h : s.graveyard) delete h;
  s.windows.clear();
  s.graveyard.clear();
  s.input.clear();
  s.classes.clear();
  s.timers.clear();
  s.quit = false;
  s.quit_code = 0;
  s.focus = s.focus_before_loss = s.foreground = s.capture = nullptr;
  s.proc_depth = 0;
  s.input_open = s.input_close = s.fullscreen_calls = 0;
  s.stall = nullptr;
}

int32_t WindowCount() { return static_cast<int32_t>(S().windows.size()); }

// Passing null counts the timers that have no window.
int32_t TimerCount(Hwnd hwnd) {
  int32_t n = 0;
  for (const Timer& t : S().timers) n += t.hwnd == hwnd ? 1 : 0;
  return n;
}

int32_t ShellFullScreenCount() { return S().fullscreen_calls; }

}  // namespace plat

// The back-end under the device layer: SDL (a real window) or headless (virtual clock,
// scripted input, captures). The queue asks it for time, waiting and input; the back-end
// hands input in through PushInput.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace plat {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual uint32_t Now() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // Delivers the input that is available now (PushInput), without waiting.
  virtual void Poll() = 0;
  // Waits until input arrives, a post wakes it (Wake), or the tick `deadline` is reached
  // (has_deadline false: no timer is pending). Returns false when nothing can ever arrive
  // any more (the headless script ran out); the queue then ends the run with an error.
  virtual bool Wait(bool has_deadline, uint32_t deadline) = 0;
  // Any thread: a message was posted.
  virtual void Wake() {}
  // Shows the box (the device layer records every box before asking); returns the button.
  virtual int32_t ShowMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags) {
    return 1;
  }
  // The program creates a visible window: the back-end opens its own on the desktop the
  // first time (nothing shows before). False, with `error`, when it cannot.
  virtual bool OpenWindow(std::string* error) { return true; }
  // Frame memory may have changed; refresh the window.
  virtual void ScreenUpdated() {}
  // A window of ours was shown or asked for the foreground (messages 3499, 55556).
  virtual void Raise() {}
  // The shell asked for full-screen mode.
  virtual void FullScreen() {}
  virtual void Capture(bool on) {}
  // Whether the program has the user's focus (the foreground).
  virtual bool HasFocus() { return true; }
};

// The back-end in use (not owned). Without one a built-in headless back-end runs.
void SetBackend(Backend* backend);
Backend* GetBackend();

// Back-ends: input into the queue (keys, stylus, focus, close), in arrival order. The
// message's time is filled in. A null hwnd means the focus window (or the first window).
void PushInput(const Msg& msg);
// Back-ends: focus of the program changed (WM_SETFOCUS / WM_KILLFOCUS are queued as
// input, and the foreground state follows).
void PushFocus(bool gained);
// What happens when the back-end says nothing can arrive: by default an error line and
// Exit(1). Tests may install a handler that posts WM_QUIT instead.
using StallHandler = void (*)();
void SetStallHandler(StallHandler handler);

}  // namespace plat

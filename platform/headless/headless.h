// The headless back-end: a virtual tick count that GetMessage moves to the next due
// timer or scripted event, scripted input, frame captures, recorded message boxes.
//
// Script lines (times are milliseconds after the start of the run; '#' starts a comment):
//   at <ms> key down|up <vk> [repeat] [sys]
//   at <ms> pen down|move|up <x> <y>            (device pixels)
//   at <ms> focus lost|gained
//   at <ms> foreground other|self
//   at <ms> post <message> <wParam> <lParam>    (to the first window)
//   at <ms> memory <bytes>
//   at <ms> capture <file.png>|hash|back <file.png>
//   at <ms> power <type> <flags>                 (a power notification: 1 transition, 2 resume)
//   at <ms> close
//   until <ms>                                  (a close is posted then; the run must end
//                                                within 5 s after it)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace plat {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(uint32_t start_tick = 0);

  uint32_t Now() override { return clock_; }
  void Sleep(uint32_t ms) override;
  void Poll() override;
  bool Wait(bool has_deadline, uint32_t deadline) override;
  bool HasFocus() override { return foreground_; }

  uint32_t StartTick() const { return start_; }
  void SetClock(uint32_t tick) { clock_ = tick; }
  void Advance(uint32_t ms) { clock_ += ms; }

  // Script text or file; false with a message naming the bad line.
  bool LoadScript(const std::string& text, std::string* error);
  bool LoadScriptFile(const std::string& path, std::string* error);
  void SetCaptureDir(const std::string& dir) { capture_dir_ = dir; }
  void SetUntil(uint32_t ms_after_start);

  // The same events from C++ (ms after the start).
  void AddKey(uint32_t at, bool down, int32_t vk, bool repeat = false, bool sys = false);
  void AddPen(uint32_t at, uint32_t message, int32_t x, int32_t y);
  void AddFocus(uint32_t at, bool gained);
  void AddPost(uint32_t at, uint32_t message, WParam wparam, LParam lparam);
  void AddCapture(uint32_t at, const std::string& what);
  void AddClose(uint32_t at);
  size_t PendingEvents() const { return events_.size() - next_; }

  void SetForeground(bool self) { foreground_ = self; }
  // Captures written so far (paths, or "hash <hex>" lines), and failures.
  const std::vector<std::string>& Captures() const { return captures_; }
  int32_t CaptureFailures() const { return capture_failures_; }

 private:
  struct Event {
    uint32_t at = 0;  // ms after start
    int32_t kind = 0;
    uint32_t message = 0;
    WParam wparam = 0;
    LParam lparam = 0;
    std::string text;
    uint64_t value = 0;
  };
  void Add(Event e);
  void Fire(const Event& e);
  void DoCapture(const std::string& what);

  uint32_t start_ = 0;
  uint32_t clock_ = 0;
  bool foreground_ = true;
  std::vector<Event> events_;  // sorted by time, then order of adding
  size_t next_ = 0;
  bool has_until_ = false;
  uint32_t until_ = 0;
  bool until_fired_ = false;
  std::string capture_dir_ = ".";
  std::vector<std::string> captures_;
  int32_t capture_failures_ = 0;
};

// The headless device's "ChangeDisplaySettingsEx" in "coredll.dll": a virtual display
// orientation that tests can read and set.
void RegisterHeadlessDisplaySettings();
uint32_t HeadlessDisplayOrientation();
void SetHeadlessDisplayOrientation(uint32_t orientation);

}  // namespace plat

/*
 * Drives a program with no real display or clock: the backend keeps a virtual tick count, a
 * time-sorted list of scripted events and a cursor to the next one. Script lines are parsed one by
 * one into events through Add. Poll fires every event that is due at the current tick, and Wait
 * jumps the clock straight to the next event or the caller's deadline, so a run takes no real
 * waiting time. Firing turns events into input messages, focus changes, memory and power
 * notifications, captures and closes. A second part keeps a virtual display orientation behind
 * ChangeDisplaySettingsEx.
 */
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/png.h"
#include "platform/power_queue.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/symbols.h"

namespace plat {

namespace {
enum Kind : int32_t { kInput = 1, kFocus, kForeground, kPost, kMemory, kCapture, kClose, kUntil, kAbort, kPower };
constexpr uint32_t kUntilGrace = 5000;  // ms a run may take to end after `until`

// Script numbers are decimal, with an optional sign: "0700" is seven hundred.
bool ParseNumber(const std::string& s, int64_t lo, int64_t hi, int64_t* out) {
  size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) i = 1;
  // A bare sign has no digits and is refused here.
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
    // Accumulation stops past 2^62, so the digits never overflow the uint64 and the negated value
    // still fits in int64.
    if (v > (uint64_t(1) << 62)) return false;
  }
  const int64_t value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  if (value < lo || value > hi) return false;
  *out = value;
  return true;
}

// A capture file name: plain (no folder part), printable, and short enough for any
// file system.
bool PlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  return true;
}
}  // namespace

HeadlessBackend::HeadlessBackend(uint32_t start_tick) : start_(start_tick), clock_(start_tick) {
  RegisterPowerQueueSymbols();  // the script can feed power notifications
}

// No real time passes: only the virtual clock moves forward.
void HeadlessBackend::Sleep(uint32_t ms) { clock_ += ms; }

void HeadlessBackend::Add(Event e) {
  // Keep events sorted by time; equal times keep the order they were added in.
  auto pos = std::upper_bound(events_.begin() + static_cast<std::ptrdiff_t>(next_), events_.end(), e.at,
                              [](uint32_t at, const Event& x) { return at < x.at; });
  // The search starts at next_, so events that have already fired are never moved; an event timed
  // before all pending ones lands at next_ and fires on the next Poll.
  events_.insert(pos, std::move(e));
}

void HeadlessBackend::AddKey(uint32_t at, bool down, int32_t vk, bool repeat, bool sys) {
  Event e;
  e.at = at;
  e.kind = kInput;
  e.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  e.wparam = static_cast<WParam>(vk);
  // Follows the usual key message lParam layout: a repeat count of 1 in the low bits, bit 30 the
  // previous key state, bit 31 set on release. A first press gives 0x00000001, a repeat 0x40000001
  // and a release 0xC0000001.
  uint32_t lp = 1;
  if (repeat || !down) lp |= 1u << 30;
  if (!down) lp |= 1u << 31;
  e.lparam = static_cast<LParam>(lp);
  Add(std::move(e));
}

void HeadlessBackend::AddPen(uint32_t at, uint32_t message, int32_t x, int32_t y) {
  Event e;
  e.at = at;
  e.kind = kInput;
  e.message = message;
  // wParam 1 marks the left button as held for down and move, and 0 on release.
  e.wparam = message == WM_LBUTTONUP ? 0 : 1;
  // y goes in the high half and x in the low half, each cut to 16 bits: x 10, y 20 gives
  // 0x0014000A.
  e.lparam = static_cast<LParam>((static_cast<uint32_t>(y) & 0xFFFF) << 16 | (static_cast<uint32_t>(x) & 0xFFFF));
  Add(std::move(e));
}

void HeadlessBackend::AddFocus(uint32_t at, bool gained) {
  Event e;
  e.at = at;
  e.kind = kFocus;
  e.value = gained ? 1 : 0;
  Add(std::move(e));
}

void HeadlessBackend::AddPost(uint32_t at, uint32_t message, WParam wparam, LParam lparam) {
  Event e;
  e.at = at;
  e.kind = kPost;
  e.message = message;
  e.wparam = wparam;
  e.lparam = lparam;
  Add(std::move(e));
}

void HeadlessBackend::AddCapture(uint32_t at, const std::string& what) {
  Event e;
  e.at = at;
  e.kind = kCapture;
  e.text = what;
  Add(std::move(e));
}

void HeadlessBackend::AddClose(uint32_t at) {
  Event e;
  e.at = at;
  e.kind = kClose;
  Add(std::move(e));
}

void HeadlessBackend::SetUntil(uint32_t ms_after_start) {
  // Only the earliest end counts.
  if (has_until_ && until_ <= ms_after_start) return;
  has_until_ = true;
  until_ = ms_after_start;
  Event e;
  e.at = ms_after_start;
  e.kind = kUntil;
  Add(std::move(e));
  Event abort;
  abort.at = ms_after_start + kUntilGrace;
  abort.kind = kAbort;
  Add(std::move(abort));
}

bool HeadlessBackend::LoadScript(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  // A byte-order mark that editors put at the start of a UTF-8 file.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) in.seekg(3);
  // The message names the line number and the line as read, comment included; events from the
  // lines before the bad one stay queued.
  auto fail = [&](const std::string& why) {
    if (error) *error = "script line " + std::to_string(line_no) + ": " + why + ": " + line;
    return false;
  };
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Everything from '#' on is dropped and the rest is split on whitespace, so extra spaces or
    // tabs do not matter, and a line with no words is skipped.
    std::string body = line.substr(0, line.find('#'));
    std::istringstream ls(body);
    std::vector<std::string> w;
    for (std::string t; ls >> t;) w.push_back(t);
    if (w.empty()) continue;
    int64_t n = 0;
    if (w[0] == "until") {
      if (w.size() != 2 || !ParseNumber(w[1], 0, 0x7FFFFFFF, &n)) return fail("expected: until <ms>");
      SetUntil(static_cast<uint32_t>(n));
      continue;
    }
    if (w[0] != "at" || w.size() < 3 || !ParseNumber(w[1], 0, 0x7FFFFFFF, &n)) return fail("expected: at <ms> ...");
    const uint32_t at = static_cast<uint32_t>(n);
    const std::string& verb = w[2];
    if (verb == "key") {
      int64_t vk = 0;
      // Key codes run from 0 to 255; the optional flags may follow in any order and may repeat.
      if (w.size() < 5 || (w[3] != "down" && w[3] != "up") || !ParseNumber(w[4], 0, 255, &vk))
        return fail("expected: key down|up <vk> [repeat] [sys]");
      bool repeat = false, sys = false;
      for (size_t i = 5; i < w.size(); ++i) {
        if (w[i] == "repeat") repeat = true;
        else if (w[i] == "sys") sys = true;
        else return fail("unknown key flag");
      }
      AddKey(at, w[3] == "down", static_cast<int32_t>(vk), repeat, sys);
    } else if (verb == "pen") {
      int64_t x = 0, y = 0;
      // Coordinates are limited to 0..65535 because AddPen keeps only 16 bits of each.
      if (w.size() != 6 || !ParseNumber(w[4], 0, 0xFFFF, &x) || !ParseNumber(w[5], 0, 0xFFFF, &y))
        return fail("expected: pen down|move|up <x> <y>");
      uint32_t msg = 0;
      if (w[3] == "down") msg = WM_LBUTTONDOWN;
      else if (w[3] == "up") msg = WM_LBUTTONUP;
      else if (w[3] == "move") msg = WM_MOUSEMOVE;
      if (msg == 0) return fail("expected: pen down|move|up <x> <y>");
      AddPen(at, msg, static_cast<int32_t>(x), static_cast<int32_t>(y));
    } else if (verb == "focus") {
      if (w.size() != 4 || (w[3] != "lost" && w[3] != "gained")) return fail("expected: focus lost|gained");
      AddFocus(at, w[3] == "gained");
    } else if (verb == "foreground") {
      if (w.size() != 4 || (w[3] != "other" && w[3] != "self")) return fail("expected: foreground other|self");
      Event e;
      e.at = at;
      e.kind = kForeground;
      e.value = w[3] == "self" ? 1 : 0;
      Add(std::move(e));
    } else if (verb == "post") {
      int64_t m = 0, wp = 0, lp = 0;
      // The message takes any 32-bit value; wParam and lParam may be negative, and ParseNumber's
      // own limit keeps them within about ±2^62.
      if (w.size() != 6 || !ParseNumber(w[3], 0, 0xFFFFFFFFll, &m) || !ParseNumber(w[4], INT64_MIN / 2, INT64_MAX / 2, &wp) ||
          !ParseNumber(w[5], INT64_MIN / 2, INT64_MAX / 2, &lp))
        return fail("expected: post <message> <wParam> <lParam>");
      AddPost(at, static_cast<uint32_t>(m), static_cast<WParam>(wp), static_cast<LParam>(lp));
    } else if (verb == "memory") {
      int64_t bytes = 0;
      if (w.size() != 4 || !ParseNumber(w[3], 0, INT64_MAX / 2, &bytes)) return fail("expected: memory <bytes>");
      Event e;
      e.at = at;
      e.kind = kMemory;
      e.value = static_cast<uint64_t>(bytes);
      Add(std::move(e));
    } else if (verb == "capture") {
      std::string what;
      // "capture back hash" passes the check below as the file "hash", and DoCapture then hashes
      // the back buffer instead of writing a file.
      if (w.size() == 4 && w[3] == "hash") what = "hash";
      else if (w.size() == 4) what = w[3];
      else if (w.size() == 5 && w[3] == "back") what = "back " + w[4];
      else return fail("expected: capture <file.png>|hash|back <file.png>");
      // Capture names are plain file names inside the capture folder.
      std::string file = what.rfind("back ", 0) == 0 ? what.substr(5) : what;
      if (file != "hash" && !PlainFileName(file)) return fail("capture names a plain file name");
      AddCapture(at, what);
    } else if (verb == "power") {
      int64_t type = 0, flags = 0;
      if (w.size() != 5 || !ParseNumber(w[3], 0, 0xFFFFFFFFll, &type) || !ParseNumber(w[4], 0, 0xFFFFFFFFll, &flags))
        return fail("expected: power <type> <flags>");
      Event e;
      e.at = at;
      e.kind = kPower;
      e.wparam = static_cast<WParam>(type);
      e.value = static_cast<uint64_t>(flags);
      Add(std::move(e));
    } else if (verb == "close") {
      if (w.size() != 3) return fail("expected: close");
      AddClose(at);
    } else {
      return fail("unknown event");
    }
  }
  return true;
}

bool HeadlessBackend::LoadScriptFile(const std::string& path, std::string* error) {
  std::error_code ec;
  // A folder is checked first so that it gets its own message rather than a read error.
  if (std::filesystem::is_directory(path, ec)) {
    if (error) *error = "the script " + path + " is a folder, not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // "(no such file)" is added only when the path does not exist, so an existing file that cannot
    // be opened reads differently.
    if (error) *error = "cannot read the script " + path + (std::filesystem::exists(path, ec) ? "" : " (no such file)");
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    if (error) *error = "cannot read the script " + path;
    return false;
  }
  return LoadScript(ss.str(), error);
}

void HeadlessBackend::Fire(const Event& e) {
  switch (e.kind) {
    case kInput:
      PushInput(Msg{nullptr, e.message, e.wparam, e.lparam, 0});
      break;
    case kFocus:
      foreground_ = e.value != 0;
      PushFocus(e.value != 0);
      break;
    // Only what HasFocus reports changes; unlike a focus event, no notification is pushed.
    case kForeground:
      foreground_ = e.value != 0;
      break;
    case kPost: {
      Msg m{nullptr, e.message, e.wparam, e.lparam, 0};
      PushInput(m);  // addressed to the focus window (or the first one)
      break;
    }
    case kMemory:
      SetAvailablePhysicalMemory(e.value);
      break;
    case kCapture:
      DoCapture(e.text);
      break;
    case kClose:
    // An explicit close and the until end both post WM_CLOSE with no window, in the same way as
    // scripted input.
    case kUntil:
      PushInput(Msg{nullptr, WM_CLOSE, 0, 0, 0});
      break;
    case kPower:
      // The power type travels in wparam and the flags in value, with an empty name.
      InjectPowerNotification(static_cast<uint32_t>(e.wparam), static_cast<uint32_t>(e.value), u"");
      break;
    case kAbort:
      // Reached only if the program is still polling kUntilGrace ms after the until close.
      std::fputs("granary: the run did not end after its end time\n", stderr);
      Exit(1);
  }
}

void HeadlessBackend::DoCapture(const std::string& what) {
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  std::string file;
  // A back-buffer capture needs a buffer whose pixel count equals its width times its height;
  // otherwise the failure is counted and nothing is written.
  if (what.rfind("back ", 0) == 0) {
    file = what.substr(5);
    if (!ReadBackBuffer(&px, &w, &h) || px.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) {
      std::fprintf(stderr, "granary: capture %s: the program has no back buffer to capture\n", file.c_str());
      ++capture_failures_;
      return;
    }
  } else {
    ReadScreenPicture(&px);
    w = GetScreenMemory().width;
    h = GetScreenMemory().height;
    file = what;
  }
  // A hash capture writes no file: a line with the 64-bit hash as 16 hex digits goes both to
  // captures_ and to stdout.
  if (file == "hash") {
    char line[64];
    std::snprintf(line, sizeof line, "hash %016llx",
                  static_cast<unsigned long long>(HashPixels(px.data(), px.size())));
    captures_.push_back(line);
    std::printf("%s\n", line);
    return;
  }
  // Files go under capture_dir_, which is "." unless changed; an empty folder leaves the name
  // relative to the working folder.
  std::string path = capture_dir_.empty() ? file : capture_dir_ + "/" + file;
  if (WritePngRgb565(path, px.data(), w, h)) {
    captures_.push_back(path);
  } else {
    std::fprintf(stderr, "granary: cannot write the capture %s\n", path.c_str());
    ++capture_failures_;
  }
}

void HeadlessBackend::Poll() {
  DefaultMixer().PumpTo(clock_);  // the mixer is pulled by the virtual clock
  // Fires, in queue order, every pending event whose time start_ + at the clock has reached. Each
  // event is copied out first, so the copy stays valid even if the vector changes during Fire.
  while (next_ < events_.size() && TickDiff(clock_, start_ + events_[next_].at) >= 0) {
    Event e = events_[next_++];
    Fire(e);
  }
}

bool HeadlessBackend::Wait(bool has_deadline, uint32_t deadline) {
  const bool has_event = next_ < events_.size();
  if (!has_event) return false;  // the script ran out: nothing scripted can arrive any more
  uint32_t target = start_ + events_[next_].at;
  // The clock moves to the next event or the deadline, whichever comes first, and never moves
  // back. With start_ 1000, the next event at 300, a deadline of 1200 and the clock at 1100, the
  // clock becomes 1200; with the clock already at 1250, it stays there.
  if (has_deadline && TickBefore(deadline, target)) target = deadline;
  if (TickDiff(target, clock_) > 0) clock_ = target;
  return true;
}

namespace {
// The orientation shared by the display settings call and the test getter and setter; it starts at
// DMDO_0.
uint32_t g_orientation = DMDO_0;
int32_t HeadlessChangeDisplaySettings(const char16_t*, DevMode* mode, Hwnd, uint32_t flags, void*) {
  // A missing mode, or one without the orientation field, gives -1. With CDS_TEST the current
  // orientation is copied into the mode; any other call stores the mode's orientation instead, and
  // both of these return 0.
  if (mode == nullptr || !(mode->fields & DM_DISPLAYORIENTATION)) return -1;
  if (flags & CDS_TEST) mode->display_orientation = g_orientation;
  else g_orientation = mode->display_orientation;
  return 0;
}
}  // namespace

void RegisterHeadlessDisplaySettings() {
  RegisterLibrarySymbol("coredll.dll", "ChangeDisplaySettingsEx", reinterpret_cast<void*>(&HeadlessChangeDisplaySettings));
}
uint32_t HeadlessDisplayOrientation() { return g_orientation; }
void SetHeadlessDisplayOrientation(uint32_t orientation) { g_orientation = orientation; }

}  // namespace plat

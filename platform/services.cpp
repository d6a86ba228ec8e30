#include "platform/services.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/backend.h"
#include "platform/device.h"

namespace plat {

namespace {
constexpr size_t kDebugKeep = 64 * 1024;

struct Services {
  std::mutex mu;  // debug output may come from the power thread
  std::string debug;
  std::vector<RecordedMessageBox> boxes;
  std::optional<uint64_t> memory;
  std::optional<std::string> oem;
  std::vector<ExitHook> hooks;
  FatalWriter fatal_writer = nullptr;
  std::u16string fatal_written;
  bool has_fatal_written = false;
};

Services& V() {
  static Services* v = new Services;
  return *v;
}
}  // namespace

std::string Utf8(std::u16string_view w) {
  std::string out;
  for (char16_t c : w) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

void DebugOutput(const std::string& text) {
  static const bool to_stderr = std::getenv("GRANARY_DEBUG") != nullptr;
  if (to_stderr) std::fputs(text.c_str(), stderr);
  Services& v = V();
  std::lock_guard<std::mutex> lock(v.mu);
  v.debug += text;
  if (v.debug.size() > kDebugKeep) v.debug.erase(0, v.debug.size() - kDebugKeep / 2);
}

const std::string& DebugLog() { return V().debug; }
void ClearDebugLog() {
  std::lock_guard<std::mutex> lock(V().mu);
  V().debug.clear();
}

std::u16string EscapeControls(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if ((c < 0x20 && c != u'\n') || c == 0x7F) {
      static const char16_t hex[] = u"0123456789ABCDEF";
      out += u"\\x";
      out.push_back(hex[(c >> 4) & 0xF]);
      out.push_back(hex[c & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

int MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags) {
  V().boxes.push_back(RecordedMessageBox{text, caption, flags});
  // Every box also reaches the terminal: a run without a window has no other place to
  // show it, and a box in the window may be closed unread.
  std::string line = Utf8(EscapeControls(text));
  for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 3)) line.replace(at, 1, "\n  ");
  std::fprintf(stderr, "dunmar: [%s] %s\n", Utf8(EscapeControls(caption)).c_str(), line.c_str());
  std::fflush(stderr);
  return GetBackend()->ShowMessageBox(text, caption, flags);
}

void SetFatalWriter(FatalWriter writer) { V().fatal_writer = writer; }
void NoteFatalWritten(const std::u16string& text) {
  V().fatal_written = text;
  V().has_fatal_written = true;
}

const std::vector<RecordedMessageBox>& RecordedMessageBoxes() { return V().boxes; }
void ClearRecordedMessageBoxes() { V().boxes.clear(); }

uint64_t AvailablePhysicalMemory() {
  if (V().memory) return *V().memory;
  return CurrentDevice().ram_bytes;
}
void SetAvailablePhysicalMemory(uint64_t bytes) { V().memory = bytes; }
void ClearAvailablePhysicalMemory() { V().memory.reset(); }

std::u16string GetOemInfo(size_t capacity) {
  const std::string& name = V().oem ? *V().oem : CurrentDevice().oem_name;
  std::u16string out;
  for (size_t i = 0; i < name.size() && i + 1 < capacity; ++i) out.push_back(static_cast<unsigned char>(name[i]));
  return out;
}
void SetOemName(const std::string& name) { V().oem = name; }
void ClearOemName() { V().oem.reset(); }

void AddExitHook(ExitHook hook) {
  for (ExitHook h : V().hooks)
    if (h == hook) return;
  V().hooks.push_back(hook);
}
void RemoveExitHook(ExitHook hook) {
  auto& hooks = V().hooks;
  for (size_t i = 0; i < hooks.size(); ++i)
    if (hooks[i] == hook) {
      hooks.erase(hooks.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

void RunExitHooks() {
  auto& hooks = V().hooks;
  while (!hooks.empty()) {
    ExitHook h = hooks.back();
    hooks.pop_back();
    h();
  }
}

void Exit(int code) {
  Services& v = V();
  if (code == 1 && v.fatal_writer != nullptr && !v.boxes.empty()) {
    const std::u16string& last = v.boxes.back().text;
    if (!v.has_fatal_written || v.fatal_written != last) {
      NoteFatalWritten(last);
      v.fatal_writer(last);
    }
  }
  RunExitHooks();
  // Threads (power notifications, audio output) may still run: no global destructor
  // runs under them. Everything the program writes is closed or flushed by now.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace plat

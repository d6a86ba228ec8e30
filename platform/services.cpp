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
};
Services& V() {
  static Services* v = new Services;
  return *v;
}
}  // namespace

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

int MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags) {
  V().boxes.push_back(RecordedMessageBox{text, caption, flags});
  return GetBackend()->ShowMessageBox(text, caption, flags);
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
  RunExitHooks();
  // Threads (power notifications, audio output) may still run: no global destructor
  // runs under them. Everything the program writes is closed or flushed by now.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace plat

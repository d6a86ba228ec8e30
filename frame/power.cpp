#include "frame/power.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/power_queue.h"
#include "platform/services.h"
#include "platform/symbols.h"

namespace {

// Held by pointer: a process that ends while the thread runs must not run its destructor.
std::thread* g_thread = nullptr;
bool g_running = false;
plat::Event* g_stop = nullptr;
std::atomic<plat::Hwnd> g_target{nullptr};

}  // namespace

std::vector<PowerMessage> DecodePowerNotification(uint32_t type, uint32_t flags) {
  std::vector<PowerMessage> out;
  if ((type & plat::PBT_TRANSITION) && (flags & (plat::POWER_STATE_SUSPEND | plat::POWER_STATE_CRITICAL)))
    out.push_back({WM_POWER_SUSPEND, flags});
  if (type & plat::PBT_RESUME) out.push_back({WM_POWER_RESUME, 0});
  return out;
}

void PowerThread_Run() {
  plat::Library* lib = plat::LoadLibrary("coredll.dll");
  if (!lib) return;
  auto create = reinterpret_cast<plat::CreateMsgQueueFn>(plat::GetProcAddress(lib, "CreateMsgQueue"));
  auto read = reinterpret_cast<plat::ReadMsgQueueFn>(plat::GetProcAddress(lib, "ReadMsgQueue"));
  auto close = reinterpret_cast<plat::CloseMsgQueueFn>(plat::GetProcAddress(lib, "CloseMsgQueue"));
  auto request =
      reinterpret_cast<plat::RequestPowerNotificationsFn>(plat::GetProcAddress(lib, "RequestPowerNotifications"));
  auto stop = reinterpret_cast<plat::StopPowerNotificationsFn>(plat::GetProcAddress(lib, "StopPowerNotifications"));
  if (!create || !read || !close || !request || !stop) {
    plat::FreeLibrary(lib);
    return;  // no power notices on this device
  }
  plat::MsgQueueOptions options;  // size 20, no pre-commit, 10 messages of at most 100 bytes, read access
  plat::MsgQueue* queue = create(u"GranaryPowerNot", &options);
  void* notifications = queue ? request(queue, plat::POWER_NOTIFY_ALL) : nullptr;
  if (queue) {
    alignas(4) uint8_t buffer[532];
    while (plat::WaitForEventOrQueue(g_stop, queue) == 1) {
      uint32_t got = 0, flags = 0;
      if (!read(queue, buffer, sizeof buffer, &got, plat::kInfinite, &flags) || got < 8) continue;
      uint32_t type, state;
      std::memcpy(&type, buffer, 4);
      std::memcpy(&state, buffer + 4, 4);
      for (const PowerMessage& m : DecodePowerNotification(type, state))
        plat::PostMessage(g_target.load(), m.message, m.wparam, 0);
    }
  }
  if (notifications) stop(notifications);
  if (queue) close(queue);
  plat::FreeLibrary(lib);
}

void PowerThread_Start(plat::Hwnd main_window) {
  g_target = main_window;
  if (g_running) return;
  g_stop = plat::CreateEvent(false, false);
  g_thread = new std::thread(PowerThread_Run);
  g_running = true;
  plat::AddExitHook(&PowerThread_Stop);  // every way out stops it first
}

void PowerThread_Stop() {
  if (!g_running) return;
  plat::SetEvent(g_stop);
  // The thread waits on the stop event too, so it ends promptly; it is joined before
  // the event it uses goes away.
  g_thread->join();
  delete g_thread;
  g_thread = nullptr;
  plat::RemoveExitHook(&PowerThread_Stop);
  plat::CloseEvent(g_stop);
  g_stop = nullptr;
  g_running = false;
}

bool PowerThread_Running() { return g_running; }

/*
 * Emulates the device's message queues, events and power notifications in process memory. All
 * queues and events share one mutex and one condition variable in Shared, so WaitForEventOrQueue
 * can sleep on an event and a queue at once. CreateMsgQueue lists each queue so
 * InjectPowerNotification can append a record to every queue that RequestPowerNotifications
 * enabled. ReadMsgQueue removes records, while WaitForEventOrQueue only waits for one.
 * CloseMsgQueue unlists a queue before freeing it.
 */
#include "platform/power_queue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/symbols.h"

namespace plat {

struct MsgQueue {
  std::u16string name;
  MsgQueueOptions options;
  std::deque<std::vector<uint8_t>> messages;
  // Set by RequestPowerNotifications and cleared by StopPowerNotifications; only queues with it
  // set receive injected records.
  bool notifications = false;
};

struct Event {
  bool manual = false;
  // Signalled state; for an auto-reset event (manual false) the wait that consumes it clears it.
  bool set = false;
};

namespace {

// One lock and one wake-up for every queue and event: waits look at both at once. Never
// destroyed: a process may end (Exit) while the power thread still waits on them.
struct Shared {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<MsgQueue*> queues;
};
Shared& S() {
  static Shared* shared = new Shared;
  return *shared;
}

struct NotifyHandle {
  MsgQueue* queue;
};

}  // namespace

MsgQueue* CreateMsgQueue(const char16_t* name, const MsgQueueOptions* options) {
  auto* q = new MsgQueue;
  if (name) q->name = name;
  if (options) q->options = *options;
  std::lock_guard<std::mutex> lock(S().mu);
  S().queues.push_back(q);
  return q;
}

int32_t ReadMsgQueue(MsgQueue* queue, void* buffer, uint32_t size, uint32_t* read, uint32_t timeout_ms,
                     uint32_t* flags) {
  if (!queue || !buffer) return 0;
  std::unique_lock<std::mutex> lock(S().mu);
  // A queued message is taken at once whatever the timeout; 0 only polls, kInfinite waits without
  // limit, and any other value returns 0 if nothing arrived in time.
  if (queue->messages.empty()) {
    if (timeout_ms == 0) return 0;
    if (timeout_ms == kInfinite)
      S().cv.wait(lock, [&] { return !queue->messages.empty(); });
    else if (!S().cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !queue->messages.empty(); }))
      return 0;
  }
  std::vector<uint8_t> m = std::move(queue->messages.front());
  queue->messages.pop_front();
  if (m.size() > size) return 0;  // the message does not fit the buffer: it is lost
  std::memcpy(buffer, m.data(), m.size());
  if (read) *read = uint32_t(m.size());
  if (flags) *flags = 0;
  return 1;
}

int32_t CloseMsgQueue(MsgQueue* queue) {
  if (!queue) return 0;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    S().queues.erase(std::remove(S().queues.begin(), S().queues.end(), queue), S().queues.end());
  }
  delete queue;
  return 1;
}

void* RequestPowerNotifications(MsgQueue* queue, uint32_t flags) {
  if (!queue) return nullptr;
  std::lock_guard<std::mutex> lock(S().mu);
  queue->notifications = true;
  return new NotifyHandle{queue};
}

int32_t StopPowerNotifications(void* handle) {
  auto* h = static_cast<NotifyHandle*>(handle);
  if (!h) return 0;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    // The handle can outlive its queue, so the pointer is touched only while the queue is still in
    // the list that CloseMsgQueue removes it from.
    if (std::find(S().queues.begin(), S().queues.end(), h->queue) != S().queues.end()) h->queue->notifications = false;
  }
  delete h;
  return 1;
}

void RegisterPowerQueueSymbols() {
  RegisterLibrarySymbol("coredll.dll", "CreateMsgQueue", reinterpret_cast<void*>(&CreateMsgQueue));
  RegisterLibrarySymbol("coredll.dll", "ReadMsgQueue", reinterpret_cast<void*>(&ReadMsgQueue));
  RegisterLibrarySymbol("coredll.dll", "CloseMsgQueue", reinterpret_cast<void*>(&CloseMsgQueue));
  RegisterLibrarySymbol("coredll.dll", "RequestPowerNotifications",
                        reinterpret_cast<void*>(&RequestPowerNotifications));
  RegisterLibrarySymbol("coredll.dll", "StopPowerNotifications", reinterpret_cast<void*>(&StopPowerNotifications));
}

Event* CreateEvent(bool manual_reset, bool initially_set) { return new Event{manual_reset, initially_set}; }

void SetEvent(Event* event) {
  if (!event) return;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    event->set = true;
  }
  // notify_all rather than notify_one, because waiters on every event and queue share this one
  // condition variable and each rechecks its own condition.
  S().cv.notify_all();
}

void CloseEvent(Event* event) { delete event; }

int32_t WaitForEventOrQueue(Event* event, MsgQueue* queue) {
  std::unique_lock<std::mutex> lock(S().mu);
  S().cv.wait(lock, [&] { return (event && event->set) || (queue && !queue->messages.empty()); });
  // The event is tested first, so when both are ready the event wins and the message stays for a
  // later read.
  if (event && event->set) {
    if (!event->manual) event->set = false;
    return 0;
  }
  return 1;
}

int32_t InjectPowerNotification(uint32_t type, uint32_t flags, const char16_t* state_name) {
  std::u16string name = state_name ? state_name : u"";
  int32_t delivered = 0;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    for (MsgQueue* q : S().queues) {
      // A queue already holding max_messages records (10 by default) is skipped and not counted in
      // the result.
      if (!q->notifications || q->messages.size() >= q->options.max_messages) continue;
      // {type, flags, length, name}: the name is cut to what the queue's message size allows.
      size_t room = q->options.max_message > 12 ? (q->options.max_message - 12) / 2 : 0;
      // Example: with the default max_message of 100, room is (100 - 12) / 2 = 44 characters, so a
      // 7-character name gives a 26-byte message whose length field is 14; a max_message of 12 or
      // less sends only the 12-byte header.
      size_t chars = std::min(name.size(), room);
      std::vector<uint8_t> m(12 + chars * 2);
      uint32_t length = uint32_t(chars * 2);
      std::memcpy(m.data(), &type, 4);
      std::memcpy(m.data() + 4, &flags, 4);
      std::memcpy(m.data() + 8, &length, 4);
      if (chars) std::memcpy(m.data() + 12, name.data(), chars * 2);
      q->messages.push_back(std::move(m));
      ++delivered;
    }
  }
  S().cv.notify_all();
  return delivered;
}

}  // namespace plat

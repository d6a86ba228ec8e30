// Message queues, events and power notifications of the device. The five queue and
// notification calls are offered as "coredll.dll" entries (RegisterPowerQueueSymbols),
// so a back-end without them makes the power thread end at once. Tests and the headless
// script feed notifications with InjectPowerNotification.
#pragma once

#include <cstdint>

namespace plat {

struct MsgQueue;
struct Event;

struct MsgQueueOptions {
  uint32_t size = 20;
  uint32_t flags = 1;           // 1: no pre-commit
  uint32_t max_messages = 10;
  uint32_t max_message = 100;   // bytes
  bool read_access = true;
};

constexpr uint32_t kInfinite = 0xFFFFFFFF;

// The power broadcast record as it arrives in a notification queue.
enum : uint32_t {
  PBT_TRANSITION = 0x1,
  PBT_RESUME = 0x2,
  POWER_STATE_CRITICAL = 0x40000,
  POWER_STATE_SUSPEND = 0x200000,
  POWER_NOTIFY_ALL = 0xFFFFFFFF,
};

// Entry types, as looked up by name.
using CreateMsgQueueFn = MsgQueue* (*)(const char16_t* name, const MsgQueueOptions* options);
using ReadMsgQueueFn = int32_t (*)(MsgQueue* queue, void* buffer, uint32_t size, uint32_t* read,
                                   uint32_t timeout_ms, uint32_t* flags);
using CloseMsgQueueFn = int32_t (*)(MsgQueue* queue);
using RequestPowerNotificationsFn = void* (*)(MsgQueue* queue, uint32_t flags);
using StopPowerNotificationsFn = int32_t (*)(void* handle);

MsgQueue* CreateMsgQueue(const char16_t* name, const MsgQueueOptions* options);
int32_t ReadMsgQueue(MsgQueue* queue, void* buffer, uint32_t size, uint32_t* read, uint32_t timeout_ms,
                     uint32_t* flags);
int32_t CloseMsgQueue(MsgQueue* queue);
void* RequestPowerNotifications(MsgQueue* queue, uint32_t flags);
int32_t StopPowerNotifications(void* handle);

// Registers the five entries above under "coredll.dll".
void RegisterPowerQueueSymbols();

// Auto-reset or manual-reset events.
Event* CreateEvent(bool manual_reset, bool initially_set);
void SetEvent(Event* event);
void CloseEvent(Event* event);
// Waits without limit for the event (returns 0) or for a message in the queue (returns 1).
int32_t WaitForEventOrQueue(Event* event, MsgQueue* queue);

// Sends a power broadcast {type, flags, length, state name} to every queue that asked for
// notifications. Returns how many queues got it.
int32_t InjectPowerNotification(uint32_t type, uint32_t flags, const char16_t* state_name);

}  // namespace plat

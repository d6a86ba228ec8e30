// The power-notification thread: reads the device's power notifications from the queue
// "GranaryPowerNot" and posts suspend (6025) and resume (6026) to the main window.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window.h"

enum : uint32_t { WM_POWER_SUSPEND = 6025, WM_POWER_RESUME = 6026 };

struct PowerMessage {
  uint32_t message;
  uintptr_t wparam;
};
// The messages one notification {type, flags} gives, in posting order.
std::vector<PowerMessage> DecodePowerNotification(uint32_t type, uint32_t flags);

// Starts the thread (unless one runs); its messages go to `main_window`.
void PowerThread_Start(plat::Hwnd main_window);
// Signals the thread to stop and joins it.
void PowerThread_Stop();
bool PowerThread_Running();
// The thread body.
void PowerThread_Run();

// The SDL back-end: a window showing the device screen (scaled by the largest integer
// factor that fits, centred on black, at most once per display refresh, only the rows
// that changed), keys as device virtual keys, the left mouse button as the stylus,
// focus events, window close as WM_CLOSE.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

struct SDL_Window;

namespace plat {

// The file descriptor of the window system's connection behind an SDL window (X11), or
// -1 when SDL drives another kind of display.
int SdlWindowSystemFd(SDL_Window* window);

struct SdlOptions {
  int32_t scale = 0;  // 0: the largest integer scale that fits the desktop, at most 3
  bool fullscreen = false;
};

// Null with `error` filled when no window can be opened.
std::unique_ptr<Backend> CreateSdlBackend(const SdlOptions& options, std::string* error);

}  // namespace plat

// The X11 connection behind an SDL window. Kept apart: the X11 headers define names
// (True, None, Status, ...) that clash with ordinary code.
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/sdl/sdl_backend.h"

namespace plat {

int SdlWindowSystemFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
      info.info.x11.display != nullptr)
    return ConnectionNumber(info.info.x11.display);
#else
  (void)window;
#endif
  return -1;
}

}  // namespace plat

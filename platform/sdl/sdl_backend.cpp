#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/window.h"

namespace plat {

namespace {

// Host keys to the device's virtual keys; 0 for keys the device does not have.
int32_t VirtualKey(SDL_Keycode k) {
  switch (k) {
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_SPACE: return 32;
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_F1: return 193;
    case SDLK_F2: return 194;
    case SDLK_F3: return 195;
    case SDLK_F4: return 196;
    case SDLK_F5: return 197;
    default: break;
  }
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<int32_t>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<int32_t>('0' + (k - SDLK_0));
  return 0;
}

class SdlBackend final : public Backend {
 public:
  ~SdlBackend() override {
    if (wake_fd_ >= 0) close(wake_fd_);
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  bool Open(const SdlOptions& options, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      if (error)
        *error = std::string("cannot open a window: ") + SDL_GetError() +
                 " (no display? --headless runs the game without a window)";
      return false;
    }
    // Without a display SDL falls back to drivers that show nothing: the game would run
    // invisibly. They are used only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
                              SDL_strcmp(driver, "evdev") == 0)) {
      if (asked == nullptr || SDL_strcasestr(asked, driver) == nullptr) {
        if (error)
          *error = std::string("no display to open a window on (SDL offers only its \"") + driver +
                   "\" driver, which shows nothing); --headless runs the game without a window, or set "
                   "SDL_VIDEODRIVER=" + driver + " to use that driver anyway";
        return false;
      }
    }
    const ScreenMemory& m = GetScreenMemory();
    width_ = m.width;
    height_ = m.height;
    int32_t scale = options.scale;
    if (scale <= 0) {
      SDL_DisplayMode mode;
      scale = 1;
      if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        while (scale < 3 && (scale + 1) * width_ <= mode.w * 4 / 5 && (scale + 1) * height_ <= mode.h * 4 / 5) ++scale;
      }
    }
    fullscreen_ = options.fullscreen;
    scale_ = scale;
    wake_event_ = SDL_RegisterEvents(1);
    return true;
  }

  // The window appears only when the program creates its own: a second start, which
  // hands over to the running game before that, shows nothing and takes no focus.
  bool OpenWindow(std::string* error) override {
    if (window_ != nullptr) return texture_ != nullptr;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    window_ = SDL_CreateWindow("Dunmar 'Iron Meadow'", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_ * scale_,
                               height_ * scale_, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
      if (error) *error = std::string("cannot draw into the window: ") + SDL_GetError();
      return false;
    }
    SDL_RenderSetLogicalSize(renderer_, width_, height_);
    SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, width_, height_);
    if (texture_ == nullptr) {
      if (error) *error = std::string("cannot make the screen texture: ") + SDL_GetError();
      return false;
    }
    // On X11 the wait sleeps on the display connection itself (and on a wake-up counter
    // for other threads): one look at the window system per wake-up instead of the
    // several that SDL's own timed wait takes.
    const int connection = SdlWindowSystemFd(window_);
    if (connection >= 0) {
      wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      if (wake_fd_ >= 0) display_fd_ = connection;
    }
    force_ = true;
    Refresh();
    return true;
  }

  uint32_t Now() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
  }

  void Sleep(uint32_t ms) override { SDL_Delay(ms); }

  void Poll() override {
    // The window system is asked only when it may have something: on X11 when its
    // connection has data or something was drawn since the last look (drawing reads
    // from the connection too), and at least every half second for its own upkeep;
    // elsewhere at most once per millisecond (the message loop polls several times per
    // message). Events already fetched are taken every time.
    const uint32_t now = Now();
    if (display_fd_ >= 0 ? (unseen_ || ConnectionReadable() || TickDiff(now, last_pump_) >= kUpkeepMs)
                         : now != last_pump_)
      LookAtWindowSystem();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(e);
    DefaultMixer().PumpTo(Now());  // without an audio device (or muted) the music still moves on
  }

  bool Wait(bool has_deadline, uint32_t deadline) override {
    if (Refresh()) unseen_ = true;
    if (display_fd_ >= 0) return WaitOnDisplay(has_deadline, deadline);
    SDL_Event e;
    int got = 0;
    if (has_deadline) {
      const int32_t left = TickDiff(deadline, Now());
      if (left <= 0) return true;
      got = SDL_WaitEventTimeout(&e, left);
    } else {
      got = SDL_WaitEvent(&e);
    }
    last_pump_ = Now();
    if (got) Handle(e);
    return true;
  }

  void Wake() override {
    SDL_Event e;
    SDL_zero(e);
    e.type = wake_event_;
    SDL_PushEvent(&e);
    if (wake_fd_ >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
    }
  }

  int32_t ShowMessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags) override {
    Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
    if ((flags & 0xF0) == MB_ICONEXCLAMATION_) kind = SDL_MESSAGEBOX_WARNING;
    if ((flags & 0xF0) == MB_ICONHAND_) kind = SDL_MESSAGEBOX_ERROR;
    const std::string t = Utf8(text), c = Utf8(caption);
    SDL_ShowSimpleMessageBox(kind, c.c_str(), t.c_str(), window_);  // the text is on stderr as well
    unseen_ = true;
    return 1;
  }

  void ScreenUpdated() override { force_ = true; }
  // Calls into the window system may read its connection: the next poll looks at it.
  void Raise() override {
    if (window_ == nullptr) return;
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
    // Raising asks the window manager; without one (or when it declines) the keys would
    // stay with another program, so the window takes the input focus itself.
    SDL_SetWindowInputFocus(window_);
    unseen_ = true;
  }
  void FullScreen() override {
    if (window_ == nullptr) return;
    if (fullscreen_ && !fullscreen_done_) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    fullscreen_done_ = true;
    unseen_ = true;
  }
  void Capture(bool on) override {
    if (window_ == nullptr) return;
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
    unseen_ = true;
  }
  bool HasFocus() override { return focus_; }

 private:
  // Everything the window system sent is fetched first (so nothing waits unseen in the
  // connection's buffer), then the wait sleeps until the connection has more, another
  // thread wakes it, or the deadline comes. Only calls into the window system read from
  // the connection: after a look with nothing drawn since, nothing can wait unseen.
  bool WaitOnDisplay(bool has_deadline, uint32_t deadline) {
    if (unseen_) LookAtWindowSystem();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
    int timeout = -1;
    if (has_deadline) {
      const int32_t left = TickDiff(deadline, Now());
      if (left <= 0) return true;
      timeout = left;
    }
    pollfd fds[2] = {{display_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    poll(fds, 2, timeout);
    if (fds[1].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t n = read(wake_fd_, &count, sizeof count);
    }
    if (fds[0].revents != 0) LookAtWindowSystem();
    return true;
  }

  void LookAtWindowSystem() {
    SDL_PumpEvents();
    last_pump_ = Now();
    unseen_ = false;
  }

  bool ConnectionReadable() const {
    pollfd p = {display_fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && p.revents != 0;
  }

  // Shows the device screen when its memory changed since the last look (true when it
  // drew). Every writer of the frame memory counts its writes, so an unchanged count
  // costs nothing to check.
  bool Refresh() {
    if (renderer_ == nullptr) return false;
    const uint32_t touches = ScreenTouchCount();
    if (!force_ && touches == seen_touches_) return false;
    seen_touches_ = touches;
    ReadScreenPicture(&picture_);
    if (!force_ && picture_ == shown_) return false;
    force_ = false;
    shown_ = picture_;
    SDL_UpdateTexture(texture_, nullptr, shown_.data(), width_ * 2);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    return true;
  }

  LParam Point(int32_t x, int32_t y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return static_cast<LParam>(static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x));
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        PushInput(Msg{nullptr, WM_CLOSE, 0, 0, 0});
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const int32_t vk = VirtualKey(e.key.keysym.sym);
        if (vk == 0) break;
        const bool down = e.type == SDL_KEYDOWN;
        uint32_t lp = 1;
        if (!down || e.key.repeat) lp |= 1u << 30;
        if (!down) lp |= 1u << 31;
        PushInput(Msg{nullptr, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WParam>(vk), static_cast<LParam>(lp), 0});
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT) break;
        pen_down_ = true;
        PushInput(Msg{nullptr, WM_LBUTTONDOWN, 1, Point(e.button.x, e.button.y), 0});
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT || !pen_down_) break;
        pen_down_ = false;
        PushInput(Msg{nullptr, WM_LBUTTONUP, 0, Point(e.button.x, e.button.y), 0});
        break;
      case SDL_MOUSEMOTION:
        if (pen_down_) PushInput(Msg{nullptr, WM_MOUSEMOVE, 1, Point(e.motion.x, e.motion.y), 0});
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            focus_ = true;
            PushFocus(true);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            focus_ = false;
            PushFocus(false);
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            force_ = true;
            break;
          default:
            break;
        }
        break;
      default:
        break;  // wake-ups and everything else only end the wait
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int32_t width_ = 0, height_ = 0, scale_ = 1;
  Uint32 wake_event_ = 0;
  bool focus_ = true;
  bool force_ = true;
  uint32_t seen_touches_ = 0;
  uint32_t last_pump_ = 0;
  int display_fd_ = -1;  // the X11 connection, when the wait sleeps on it
  bool unseen_ = true;   // the window system may hold events not looked at yet
  static constexpr int32_t kUpkeepMs = 500;
  int wake_fd_ = -1;
  bool fullscreen_ = false, fullscreen_done_ = false;
  bool pen_down_ = false;
  std::vector<uint16_t> picture_, shown_;
};

}  // namespace

std::unique_ptr<Backend> CreateSdlBackend(const SdlOptions& options, std::string* error) {
  auto b = std::make_unique<SdlBackend>();
  if (!b->Open(options, error)) return nullptr;
  return b;
}

}  // namespace plat

#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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
    case SDLK_TAB: return 9;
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
    window_scale_ = scale;
    wake_event_ = SDL_RegisterEvents(1);
    return true;
  }

  // The window appears only when the program creates its own: a second start, which
  // hands over to the running game before that, shows nothing and takes no focus.
  bool OpenWindow(std::string* error) override {
    if (window_ != nullptr) return drawable_;
    // The picture is scaled by the program into the window's own pixels, and only the
    // rows that changed are handed to the window system. On X11 SDL would otherwise put
    // an OpenGL texture behind the window's pixels (without a GPU a software rasteriser
    // with its threads and a large library); the plain shared-memory image is cheaper
    // for a picture this small, GPU or not. Drivers without pixels of their own (Wayland)
    // keep SDL's texture behind them. An SDL_FRAMEBUFFER_ACCELERATION setting in the
    // environment still takes precedence.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && (SDL_strcmp(driver, "x11") == 0 || SDL_strcmp(driver, "offscreen") == 0))
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = SDL_CreateWindow("Dunmar 'Iron Meadow'", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width_ * window_scale_, height_ * window_scale_, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
      if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    if (SDL_GetWindowSurface(window_) == nullptr) {
      if (error) *error = std::string("cannot draw into the window: ") + SDL_GetError();
      return false;
    }
    drawable_ = true;
    ReadRefreshRate();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    Layout(w, h);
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
    // message). Events already fetched are taken every time. A connection found quiet
    // less than a millisecond ago is not asked again (the loop polls right after each
    // wait); the wait itself always looks at it.
    const uint32_t now = Now();
    if (display_fd_ >= 0 ? (unseen_ || TickDiff(now, last_pump_) >= kUpkeepMs ||
                            (NowUs() - quiet_at_us_ >= kQuietUs && ConnectionReadable()))
                         : now != last_pump_)
      LookAtWindowSystem();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(e);
    // Without an audio device (or muted) nobody hears the mixer, but the music moves on.
    DefaultMixer().PumpTo(Now(), false);
  }

  bool Wait(bool has_deadline, uint32_t deadline) override {
    if (Refresh()) unseen_ = true;
    // A picture that has to wait for its turn is shown when the turn comes, so the last
    // frame before a quiet spell is never left unseen.
    if (waiting_) {
      const uint64_t due = last_present_us_ + present_interval_us_;
      const uint64_t now = NowUs();
      const uint32_t left_ms = due > now ? static_cast<uint32_t>((due - now + 999) / 1000) : 0;
      const uint32_t turn = Now() + left_ms;
      if (!has_deadline || TickBefore(turn, deadline)) deadline = turn;
      has_deadline = true;
    }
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

  void ScreenUpdated() override { look_ = true; }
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
    if (fds[0].revents != 0) {
      LookAtWindowSystem();
    } else {
      quiet_at_us_ = NowUs();
    }
    return true;
  }

  void LookAtWindowSystem() {
    SDL_PumpEvents();
    last_pump_ = Now();
    unseen_ = false;
  }

  bool ConnectionReadable() {
    pollfd p = {display_fd_, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && p.revents != 0) return true;
    quiet_at_us_ = NowUs();
    return false;
  }

  // The window's display shows a new picture this often; one present per refresh.
  void ReadRefreshRate() {
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window_);
    int32_t hz = 0;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
    if (hz <= 0) hz = kDefaultRefreshHz;  // virtual displays (Xvfb) report none
    present_interval_us_ = 1000000 / static_cast<uint64_t>(hz);
  }

  static uint64_t NowUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
  }

  // Shows the newest picture of the device screen when its memory changed, at most once
  // per display refresh (true when it drew). A change that comes sooner stays waiting
  // (`waiting_`) until its turn. Every writer of the frame memory counts its writes, so
  // an unchanged count costs nothing to check.
  bool Refresh() {
    if (!drawable_) return false;
    const uint32_t touches = ScreenTouchCount();
    if (touches != seen_touches_ || look_ || force_) {
      seen_touches_ = touches;
      look_ = false;
      waiting_ = true;
    }
    if (!waiting_) return false;
    const uint64_t now = NowUs();
    if (last_present_us_ != 0 && now - last_present_us_ < present_interval_us_) return false;
    waiting_ = false;
    if (!Present()) return false;
    last_present_us_ = now;
    return true;
  }

  // The largest integer scale at which the picture fits (at least 1), centred; the
  // window's pixels outside it stay black.
  void Layout(int32_t w, int32_t h) {
    scale_ = std::max(1, std::min(w / width_, h / height_));
    const auto half_floor = [](int32_t v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
    left_ = half_floor(w - width_ * scale_);
    top_ = half_floor(h - height_ * scale_);
  }

  // Draws the rows of the picture that differ from what the window shows (all of them,
  // and the black border, after an expose or a resize) and hands only those rows to
  // the window system. False when nothing was drawn.
  bool Present() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
      if (!draw_failed_) std::fprintf(stderr, "granary: cannot draw into the window: %s\n", SDL_GetError());
      draw_failed_ = true;
      return false;
    }
    draw_failed_ = false;
    bool full = force_ || surface != surface_ || surface->w != surface_w_ || surface->h != surface_h_;
    force_ = false;
    ReadScreenPicture(&picture_);
    if (shown_.size() != picture_.size()) full = true;
    // Runs of changed rows, [first, last] each; many short runs become one.
    runs_.clear();
    if (full) {
      runs_.push_back({0, height_ - 1});
    } else {
      const size_t row = static_cast<size_t>(width_);
      for (int32_t y = 0; y < height_; ++y) {
        const size_t at = static_cast<size_t>(y) * row;
        if (std::memcmp(&picture_[at], &shown_[at], row * 2) == 0) continue;
        if (!runs_.empty() && runs_.back().last >= y - kRowGap) {
          runs_.back().last = y;
        } else {
          runs_.push_back({y, y});
        }
      }
      if (runs_.empty()) return false;
      if (runs_.size() > kMaxRuns) runs_ = {{runs_.front().first, runs_.back().last}};
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
      std::fprintf(stderr, "granary: cannot draw into the window: %s\n", SDL_GetError());
      return false;
    }
    if (full) {
      surface_ = surface;
      surface_w_ = surface->w;
      surface_h_ = surface->h;
      Layout(surface->w, surface->h);
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    rects_.clear();
    for (const Run& r : runs_) DrawRows(surface, r.first, r.last);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    shown_.swap(picture_);
    if (full) rects_ = {{0, 0, surface->w, surface->h}};
    if (rects_.empty()) return true;
    if (SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size())) != 0) {
      std::fprintf(stderr, "granary: cannot show the window: %s\n", SDL_GetError());
      force_ = true;  // try the whole picture again next time
    }
    return true;
  }

  // Device rows [first, last] of `picture_`, converted to the window's pixel format and
  // scaled by `scale_`, into the window's pixels (clipped to them).
  void DrawRows(SDL_Surface* surface, int32_t first, int32_t last) {
    const int bpp = surface->format->BytesPerPixel;
    const int32_t rows = last - first + 1;
    const size_t src_pitch = static_cast<size_t>(width_) * 2;
    const size_t one_pitch = static_cast<size_t>(width_) * static_cast<size_t>(bpp);
    one_.resize(one_pitch * static_cast<size_t>(rows));
    if (SDL_ConvertPixels(width_, rows, SDL_PIXELFORMAT_RGB565, &picture_[static_cast<size_t>(first) * width_],
                          static_cast<int>(src_pitch), surface->format->format, one_.data(),
                          static_cast<int>(one_pitch)) != 0) {
      std::fprintf(stderr, "granary: cannot draw into the window: %s\n", SDL_GetError());
      return;
    }
    // The visible columns of the scaled picture.
    const int32_t x0 = std::max(0, left_), x1 = std::min(surface->w, left_ + width_ * scale_);
    if (x0 >= x1) return;
    const int32_t y_lo = std::max(0, top_ + first * scale_);
    const int32_t y_hi = std::min(surface->h, top_ + (last + 1) * scale_);
    if (y_lo >= y_hi) return;
    wide_.resize(static_cast<size_t>(width_) * static_cast<size_t>(scale_) * static_cast<size_t>(bpp));
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t wy0 = std::max(y_lo, top_ + (first + r) * scale_);
      const int32_t wy1 = std::min(y_hi, top_ + (first + r + 1) * scale_);
      if (wy0 >= wy1) continue;
      const uint8_t* src = one_.data() + static_cast<size_t>(r) * one_pitch;
      Widen(src, bpp);
      const uint8_t* from = wide_.data() + static_cast<size_t>(x0 - left_) * static_cast<size_t>(bpp);
      const size_t bytes = static_cast<size_t>(x1 - x0) * static_cast<size_t>(bpp);
      for (int32_t wy = wy0; wy < wy1; ++wy)
        std::memcpy(pixels + static_cast<size_t>(wy) * static_cast<size_t>(surface->pitch) +
                        static_cast<size_t>(x0) * static_cast<size_t>(bpp),
                    from, bytes);
    }
    rects_.push_back({x0, y_lo, x1 - x0, y_hi - y_lo});
  }

  // One converted row, each pixel repeated `scale_` times, into `wide_`.
  void Widen(const uint8_t* src, int bpp) {
    const int32_t n = width_, s = scale_;
    if (bpp == 4) {
      auto* out = reinterpret_cast<uint32_t*>(wide_.data());
      for (int32_t x = 0; x < n; ++x) {
        uint32_t p;
        std::memcpy(&p, src + static_cast<size_t>(x) * 4, 4);
        for (int32_t k = 0; k < s; ++k) *out++ = p;
      }
    } else if (bpp == 2) {
      auto* out = reinterpret_cast<uint16_t*>(wide_.data());
      for (int32_t x = 0; x < n; ++x) {
        uint16_t p;
        std::memcpy(&p, src + static_cast<size_t>(x) * 2, 2);
        for (int32_t k = 0; k < s; ++k) *out++ = p;
      }
    } else {
      uint8_t* out = wide_.data();
      for (int32_t x = 0; x < n; ++x)
        for (int32_t k = 0; k < s; ++k, out += bpp) std::memcpy(out, src + static_cast<size_t>(x) * bpp, bpp);
    }
  }

  // A window position as the device pixel under it, clamped to the screen.
  LParam Point(int32_t wx, int32_t wy) const {
    const auto floor_div = [](int32_t v, int32_t d) { return v >= 0 ? v / d : -((d - 1 - v) / d); };
    int32_t x = floor_div(wx - left_, scale_), y = floor_div(wy - top_, scale_);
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
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            Layout(e.window.data1, e.window.data2);
            force_ = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            force_ = true;
            break;
          case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            ReadRefreshRate();
            break;
          default:
            break;
        }
        break;
      default:
        break;  // wake-ups and everything else only end the wait
    }
  }

  struct Run {
    int32_t first, last;
  };
  // Changed rows this close together are drawn as one run; more runs than this, as one.
  static constexpr int32_t kRowGap = 4;
  static constexpr size_t kMaxRuns = 8;
  static constexpr int32_t kDefaultRefreshHz = 60;

  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // the window's pixels as last drawn (identity only)
  int32_t surface_w_ = 0, surface_h_ = 0;
  int32_t width_ = 0, height_ = 0;
  int32_t window_scale_ = 1;  // the window's first size, in device screens
  bool drawable_ = false;      // the window is open and has pixels to draw into
  int32_t scale_ = 1, left_ = 0, top_ = 0;  // where the picture sits in the window
  uint64_t present_interval_us_ = 1000000 / kDefaultRefreshHz;
  uint64_t last_present_us_ = 0;
  bool waiting_ = false;  // a changed picture waits for its turn
  bool look_ = false;     // compare the picture even if no write was counted
  bool draw_failed_ = false;
  std::vector<Run> runs_;
  std::vector<SDL_Rect> rects_;
  std::vector<uint8_t> one_, wide_;
  Uint32 wake_event_ = 0;
  bool focus_ = true;
  bool force_ = true;
  uint32_t seen_touches_ = 0;
  uint32_t last_pump_ = 0;
  int display_fd_ = -1;  // the X11 connection, when the wait sleeps on it
  bool unseen_ = true;   // the window system may hold events not looked at yet
  static constexpr int32_t kUpkeepMs = 500;
  static constexpr uint64_t kQuietUs = 1000;
  uint64_t quiet_at_us_ = 0;  // when the connection was last found with nothing to read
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

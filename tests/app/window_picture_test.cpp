// The window shows what the headless run captures, scaled, on the device presets: the
// real program in a window on SDL's offscreen video driver, which saves every picture
// handed to the window system as a BMP file in the working folder. The last picture
// before the main menu goes quiet must be the menu the headless run captures.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/e2e_support.h"

namespace {

namespace fs = std::filesystem;

// Width, height and RGB bytes (top row first) of a 24- or 32-bit BMP file.
bool ReadBmp(const fs::path& file, int32_t* w, int32_t* h, std::vector<uint8_t>* rgb) {
  const std::string d = e2e::ReadAll(file);
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
  const auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
  };
  const uint32_t off = u32(10);
  const int32_t width = static_cast<int32_t>(u32(18));
  const int32_t height = static_cast<int32_t>(u32(22));
  const int bits = static_cast<uint8_t>(d[28]) | static_cast<uint8_t>(d[29]) << 8;
  if (width <= 0 || height == 0 || (bits != 24 && bits != 32)) return false;
  const int32_t rows = height < 0 ? -height : height;
  const size_t step = static_cast<size_t>(bits / 8);
  const size_t stride = (static_cast<size_t>(width) * step + 3) / 4 * 4;
  if (d.size() < off + stride * static_cast<size_t>(rows)) return false;
  rgb->resize(static_cast<size_t>(width) * static_cast<size_t>(rows) * 3);
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t from = height < 0 ? y : rows - 1 - y;  // bottom-up unless the height is negative
    const char* row = d.data() + off + stride * static_cast<size_t>(from);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* out = rgb->data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
      out[0] = static_cast<uint8_t>(row[x * step + 2]);
      out[1] = static_cast<uint8_t>(row[x * step + 1]);
      out[2] = static_cast<uint8_t>(row[x * step]);
    }
  }
  *w = width;
  *h = rows;
  return true;
}

// True when `window` shows `picture` (w x h) at `scale`, compared at the device's
// precision (5 bits of red and blue, 6 of green).
bool ShowsScaled(const std::vector<uint8_t>& window, int32_t ww, int32_t wh, const std::vector<uint8_t>& picture,
                 int32_t w, int32_t h, int32_t scale) {
  if (ww != w * scale || wh != h * scale || window.size() != static_cast<size_t>(ww) * static_cast<size_t>(wh) * 3)
    return false;
  static constexpr uint8_t kMask[3] = {0xF8, 0xFC, 0xF8};
  for (int32_t y = 0; y < wh; ++y)
    for (int32_t x = 0; x < ww; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint8_t got = window[(static_cast<size_t>(y) * static_cast<size_t>(ww) + static_cast<size_t>(x)) * 3 + c];
        const uint8_t want =
            picture[(static_cast<size_t>(y / scale) * static_cast<size_t>(w) + static_cast<size_t>(x / scale)) * 3 + c];
        if ((got & kMask[c]) != (want & kMask[c])) return false;
      }
  return true;
}

// The program in a window on `dir`/wroot (a fresh copy of the demo data), its pictures
// saved into `dir`/frames.
pid_t StartWindow(const fs::path& dir, const std::string& device, int32_t scale) {
  fs::remove_all(dir / "wroot");
  fs::copy(DEMO_DIR, dir / "wroot", fs::copy_options::recursive);
  fs::remove_all(dir / "wroot" / "savegame");
  fs::create_directories(dir / "frames");
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all);
  const std::string root = (dir / "wroot").string(), frames = (dir / "frames").string();
  const std::string run = (dir / "run").string(), out = (dir / "window.txt").string();
  const std::string scale_text = std::to_string(scale);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(frames.c_str()) != 0) _exit(126);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_VIDEO_OFFSCREEN_SAVE_FRAMES", "1", 1);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);  // its own single-instance lock
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  execl(DUNMAR_EXE, DUNMAR_EXE, "--root", root.c_str(), "--device", device.c_str(), "--scale", scale_text.c_str(),
        "--mute", static_cast<char*>(nullptr));
  _exit(127);
}

// The newest saved picture (its number is in the name); older ones are removed as the
// run goes on.
fs::path NewestFrame(const fs::path& frames) {
  fs::path newest;
  std::vector<fs::path> all;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(frames, ec)) all.push_back(e.path());
  for (const fs::path& p : all)
    if (newest.empty() || p.filename().string() > newest.filename().string()) newest = p;
  for (const fs::path& p : all)
    if (p != newest) fs::remove(p, ec);
  return newest;
}

struct Preset {
  const char* device;
  int32_t scale;
};

TEST(WindowPicture, ShowsTheHeadlessMenuScaledOnEachPresetAndClosesCleanly) {
  if (std::getenv("GRANARY_BLIT_PATH") != nullptr) GTEST_SKIP() << "the window adds nothing to the drawing paths";
  const Preset presets[] = {{"desktop", 2}, {"qvga-portrait", 1}, {"vga-portrait", 1}, {"square-240", 3},
                            {"tall-portrait", 2}};
  struct Run {
    Preset preset;
    fs::path dir;
    std::vector<uint8_t> menu;
    int32_t w = 0, h = 0;
    pid_t pid = -1;
    bool shown = false;
  };
  std::vector<Run> runs;
  for (const Preset& p : presets) {
    Run r;
    r.preset = p;
    r.dir = e2e::RunFolder(std::string("window_") + p.device);
    ASSERT_EQ(e2e::RunHeadless(r.dir, std::string("--device ") + p.device, "menu.txt",
                               "at 6000 capture menu.png\nuntil 6100\n"),
              0)
        << p.device;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(e2e::DecodePng(r.dir / "cap" / "menu.png", &w, &h, &r.menu)) << p.device;
    r.w = static_cast<int32_t>(w);
    r.h = static_cast<int32_t>(h);
    runs.push_back(std::move(r));
  }
  for (Run& r : runs) r.pid = StartWindow(r.dir, r.preset.device, r.preset.scale);
  // The title sequence runs in real time; a generous bound only ends a run that never
  // shows the menu.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  size_t left = runs.size();
  while (left > 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (Run& r : runs) {
      if (r.shown) continue;
      const fs::path frame = NewestFrame(r.dir / "frames");
      int32_t ww = 0, wh = 0;
      std::vector<uint8_t> window;
      if (frame.empty() || !ReadBmp(frame, &ww, &wh, &window)) continue;  // none yet, or still being written
      if (ShowsScaled(window, ww, wh, r.menu, r.w, r.h, r.preset.scale)) {
        r.shown = true;
        --left;
      }
    }
  }
  for (Run& r : runs) {
    EXPECT_TRUE(r.shown) << r.preset.device << ": the window never showed the headless menu at scale "
                         << r.preset.scale << "; its output: " << e2e::ReadAll(r.dir / "window.txt");
    // The window manager's close.
    kill(r.pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(r.pid, &status, 0), r.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << r.preset.device << ": " << e2e::ReadAll(r.dir / "window.txt");
  }
}

}  // namespace

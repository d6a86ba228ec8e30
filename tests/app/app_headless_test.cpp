// The whole program in the headless back-end, started as a process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int code = -1;
  double seconds = 0;
};

RunResult RunDunmar(const std::string& args) {
  RunResult r;
  auto t0 = std::chrono::steady_clock::now();
  int status = std::system((std::string(DUNMAR_EXE) + " " + args + " >/dev/null 2>&1").c_str());
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (status != -1 && WIFEXITED(status)) r.code = WEXITSTATUS(status);
  return r;
}

fs::path Scratch(const std::string& name) {
  fs::path d = fs::path(::testing::TempDir()) / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Width, height and RGB bytes of a PNG that EncodePngRgb565 wrote (8-bit RGB, filter 0).
bool DecodePng(const fs::path& file, uint32_t* w, uint32_t* h, std::vector<uint8_t>* rgb) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  if (png.size() < 33) return false;
  auto be32 = [&](size_t o) { return uint32_t(png[o]) << 24 | uint32_t(png[o + 1]) << 16 | uint32_t(png[o + 2]) << 8 | png[o + 3]; };
  *w = be32(16);
  *h = be32(20);
  std::vector<uint8_t> z;
  for (size_t off = 8; off + 12 <= png.size();) {
    uint32_t len = be32(off);
    if (off + 12 + len > png.size()) return false;
    if (std::string(reinterpret_cast<const char*>(&png[off + 4]), 4) == "IDAT")
      z.insert(z.end(), png.begin() + long(off + 8), png.begin() + long(off + 8 + len));
    off += 12 + len;
  }
  std::vector<uint8_t> raw(size_t(*h) * (1 + size_t(*w) * 3));
  uLongf n = raw.size();
  if (uncompress(raw.data(), &n, z.data(), z.size()) != Z_OK || n != raw.size()) return false;
  rgb->clear();
  for (uint32_t y = 0; y < *h; ++y) rgb->insert(rgb->end(), raw.begin() + long(y * (1 + *w * 3) + 1), raw.begin() + long((y + 1) * (1 + *w * 3)));
  return true;
}

TEST(Headless, TenVirtualSecondsEndWithZeroQuicklyAndCaptureAFrame) {
  fs::path dir = Scratch("e2e_run");
  fs::path root = Scratch("e2e_root");
  fs::copy(DEMO_DIR, root, fs::copy_options::recursive);
  std::ofstream(dir / "run.txt") << "at 1200 key down 13\nat 1300 key up 13\nat 1500 pen down 160 120\n"
                                    "at 1600 pen up 160 120\nat 2000 capture title.png\nat 2100 focus lost\n"
                                    "at 2500 focus gained\nat 3000 capture later.png\nuntil 10000\n";
  RunResult r = RunDunmar("--headless --root " + root.string() + " --script " + (dir / "run.txt").string() +
                    " --capture " + dir.string());
  EXPECT_EQ(r.code, 0);
  EXPECT_LT(r.seconds, 5.0);  // generous: the run itself takes a fraction of a second
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(DecodePng(dir / "title.png", &w, &h, &a));
  EXPECT_EQ(w, 320u);
  EXPECT_EQ(h, 240u);
  bool varied = false;
  for (size_t i = 3; i < a.size() && !varied; ++i) varied = a[i] != a[0];
  EXPECT_TRUE(varied) << "the captured frame is one flat colour";
  ASSERT_TRUE(DecodePng(dir / "later.png", &w, &h, &b));
  EXPECT_NE(a, b) << "the screen did not move between the captures";
}

TEST(Headless, AScriptThatRunsOutOrCannotBeReadEndsWithAnError) {
  fs::path dir = Scratch("e2e_bad");
  std::ofstream(dir / "short.txt") << "at 300 key down 13\n";
  std::ofstream(dir / "bad.txt") << "at 300 fly away\n";
  EXPECT_EQ(RunDunmar("--headless --root " + std::string(DEMO_DIR) + " --script " + (dir / "short.txt").string()).code, 1);
  EXPECT_EQ(RunDunmar("--headless --root " + std::string(DEMO_DIR) + " --script " + (dir / "bad.txt").string()).code, 1);
  EXPECT_EQ(RunDunmar("--headless --script " + (dir / "missing.txt").string()).code, 1);
  EXPECT_EQ(RunDunmar("--headless --device no-such-device --until 100").code, 1);
  EXPECT_EQ(RunDunmar("--bogus").code, 1);
}

TEST(Headless, EveryDevicePresetRunsNearTheWrap) {
  for (const char* device : {"desktop", "qvga-portrait", "vga-portrait", "square-240", "small", "probe-transposed"}) {
    fs::path dir = Scratch(std::string("e2e_dev_") + device);
    RunResult r = RunDunmar("--headless --root " + std::string(DEMO_DIR) + " --device " + device +
                      " --start-tick 4294966000 --until 3000 --capture " + dir.string());
    EXPECT_EQ(r.code, 0) << device;
  }
}

}  // namespace

// The whole program in the headless back-end, started as a process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_support.h"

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

using e2e::DecodePng;

// A fresh copy of the demo data for one run: runs never write into the generator's output.
std::string DemoRoot(const std::string& name) { return e2e::DemoCopy(name).string(); }

TEST(Headless, TenVirtualSecondsEndWithZeroAndCaptureAFrame) {
  fs::path dir = Scratch("e2e_run");
  fs::path root = Scratch("e2e_root");
  fs::copy(DEMO_DIR, root, fs::copy_options::recursive);
  std::ofstream(dir / "run.txt") << "at 1200 key down 13\nat 1300 key up 13\nat 1500 pen down 160 120\n"
                                    "at 1600 pen up 160 120\nat 2000 capture title.png\nat 2100 focus lost\n"
                                    "at 2500 focus gained\nat 3000 capture later.png\nuntil 10000\n";
  RunResult r = RunDunmar("--headless --root " + root.string() + " --script " + (dir / "run.txt").string() +
                    " --capture " + dir.string());
  EXPECT_EQ(r.code, 0);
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
  EXPECT_EQ(RunDunmar("--headless --root " + DemoRoot("e2e_bad_root") + " --script " + (dir / "short.txt").string()).code, 1);
  EXPECT_EQ(RunDunmar("--headless --root " + DemoRoot("e2e_bad_root") + " --script " + (dir / "bad.txt").string()).code, 1);
  EXPECT_EQ(RunDunmar("--headless --script " + (dir / "missing.txt").string()).code, 1);
  EXPECT_EQ(RunDunmar("--headless --device no-such-device --until 100").code, 1);
  EXPECT_EQ(RunDunmar("--bogus").code, 1);
}

TEST(Headless, EveryDevicePresetRunsNearTheWrap) {
  for (const char* device : {"desktop", "qvga-portrait", "vga-portrait", "square-240", "small", "probe-transposed"}) {
    fs::path dir = Scratch(std::string("e2e_dev_") + device);
    RunResult r = RunDunmar("--headless --root " + DemoRoot(std::string("e2e_dev_root_") + device) + " --device " + device +
                      " --start-tick 4294966000 --until 3000 --capture " + dir.string());
    EXPECT_EQ(r.code, 0) << device;
  }
}

std::vector<std::string> CaptureHashes(const std::string& args, int* code);

using e2e::ReadAll;
using e2e::RunStderr;

TEST(Headless, FatalDataErrorsReachStderrAndTheErrorFile) {
  struct Case {
    const char* name;
    const char* file;      // written into the program folder over the demo data
    std::string content;
    const char* expected;  // in stderr and in granary_error.txt
  };
  const std::vector<Case> cases = {
      // Not a record archive at all.
      {"story", "Story/story.rpg", "damaged", "story.rpg"},
      // A missing required bitmap: the title's first splash.
      {"missing", "title/loading1.spr", "bmp = \"title/no_such_picture.bmp\"\n", "no_such_picture.bmp"},
  };
  for (const Case& c : cases) {
    fs::path root = e2e::DemoCopy(std::string("e2e_fatal_") + c.name);
    fs::create_directories((root / c.file).parent_path());
    std::ofstream(root / c.file, std::ios::binary) << c.content;
    int code = -1;
    const std::string err = RunStderr("--headless --root " + root.string() + " --until 8000", &code);
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_NE(err.find(c.expected), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(ReadAll(root / "granary_error.txt").find(c.expected), std::string::npos) << c.name;
  }
}

TEST(Headless, CapturesThatCannotBeWrittenEndTheRunWithOne) {
  fs::path dir = Scratch("e2e_capture");
  std::ofstream(dir / "run.txt") << "at 500 capture a.png\nuntil 600\n";
  std::ofstream(dir / "afile") << "x";
  const std::string base = "--headless --root " + DemoRoot("e2e_capture_root") + " --script " + (dir / "run.txt").string();
  int code = -1;
  // A capture folder that does not exist yet is made.
  RunStderr(base + " --capture " + (dir / "new" / "deeper").string(), &code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::exists(dir / "new" / "deeper" / "a.png"));
  // A file in the folder's place, and a name too long for the file system.
  for (const std::string& bad : {(dir / "afile").string(), (dir / std::string(300, 'n')).string()}) {
    const std::string err = RunStderr(base + " --capture " + bad, &code);
    EXPECT_EQ(code, 1) << bad;
    EXPECT_NE(err.find("capture"), std::string::npos) << err;
  }
  // A folder that no one can write into, not even the super-user.
  const std::string err = RunStderr(base + " --capture /proc", &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("a.png"), std::string::npos) << err;
}

TEST(Headless, ScriptNumbersAreDecimalAndAByteOrderMarkIsSkipped) {
  fs::path dir = Scratch("e2e_script_numbers");
  // "0700" is 700 ms: a capture then and one at 448 ms (what an octal reading gives)
  // must differ, because the title fades in between.
  std::ofstream(dir / "run.txt", std::ios::binary) << "\xEF\xBB\xBF"
                                                       "at 0700 capture hash\nat 448 capture hash\n"
                                                       "at 700 capture hash\nuntil 800\n";
  int code = -1;
  const std::vector<std::string> hashes =
      CaptureHashes("--headless --root " + DemoRoot("e2e_script_numbers_root") + " --script " + (dir / "run.txt").string(), &code);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(hashes.size(), 3u);
  // Sorted by time: 448, then the two at 700.
  EXPECT_EQ(hashes[1], hashes[2]);
  EXPECT_NE(hashes[0], hashes[1]);
  // A folder given as the script is refused with a message.
  const std::string err = RunStderr("--headless --root " + DemoRoot("e2e_script_numbers_root") + " --script " + dir.string(), &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("folder"), std::string::npos) << err;
}

// Everything a run writes to stdout, and its exit code.
std::string RunStdout(const std::string& args, int* code) {
  std::string out;
  FILE* p = popen((std::string(DUNMAR_EXE) + " " + args + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  const int status = pclose(p);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(CommandLine, HelpVersionAndAFolderWithoutData) {
  int code = -1;
  for (const char* flag : {"--help", "-h"}) {
    const std::string out = RunStdout(flag, &code);
    EXPECT_EQ(code, 0) << flag;
    EXPECT_NE(out.find("usage: dunmar"), std::string::npos) << out;
    for (const char* device : {"desktop", "qvga-portrait", "square-320", "probe-transposed"})
      EXPECT_NE(out.find(device), std::string::npos) << flag << " lacks " << device;
    // The window picks its own scale only up to 3.
    EXPECT_NE(out.find("the largest of 1, 2 and 3"), std::string::npos) << out;
  }
  EXPECT_NE(RunStdout("--version", &code).find("dunmar "), std::string::npos);
  EXPECT_EQ(code, 0);
  fs::path empty = Scratch("e2e_no_data");
  const std::string err = RunStderr("--headless --until 100 --root " + empty.string(), &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find(empty.string()), std::string::npos) << err;
  EXPECT_NE(err.find("demo"), std::string::npos) << err;
}

TEST(CommandLine, TheWindowRefusesToRunInvisiblyWithoutADisplay) {
  fs::path runtime = Scratch("e2e_no_display");
  int code = -1;
  // No display of any kind and no driver asked for: SDL could only offer drivers that
  // show nothing.
  const std::string err = RunStderr("--root " + DemoRoot("e2e_no_display_root") + " --mute", &code,
                                    "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR=" +
                                        runtime.string() + " ");
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("--headless"), std::string::npos) << err;
}

TEST(CommandLine, WithoutARunTimeFolderOnlyTheGamesOwnMessageIsShown) {
  fs::path missing = Scratch("e2e_no_runtime") / "gone";
  // No display, and no run-time folder for a Wayland socket: unset, empty, or gone.
  for (const std::string& runtime : {std::string("-u XDG_RUNTIME_DIR"), std::string("XDG_RUNTIME_DIR="),
                                    "XDG_RUNTIME_DIR=" + missing.string()}) {
    int code = -1;
    const std::string err = RunStderr("--root " + DemoRoot("e2e_no_runtime_root") + " --mute", &code,
                                      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + runtime + " ");
    EXPECT_EQ(code, 1) << runtime;
    EXPECT_EQ(err.rfind("dunmar: ", 0), 0u) << runtime << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << runtime << ": " << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << runtime << ": " << err;
  }
}

TEST(Headless, ScriptedMessageParametersAreNeverDereferenced) {
  fs::path dir = Scratch("e2e_notify");
  // WM_NOTIFY with a parameter that points nowhere.
  std::ofstream(dir / "run.txt") << "at 1500 post 78 0 4096\nat 1600 post 78 5 1\nuntil 2000\n";
  int code = -1;
  RunStderr("--headless --root " + DemoRoot("e2e_notify_root") + " --script " + (dir / "run.txt").string(), &code);
  EXPECT_EQ(code, 0);
}

// The hashes a headless run prints for its captures, in order, and its exit code.
std::vector<std::string> CaptureHashes(const std::string& args, int* code) {
  std::vector<std::string> hashes;
  FILE* p = popen((std::string(DUNMAR_EXE) + " " + args + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return hashes;
  char line[256];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    const std::string l(line);
    if (l.rfind("hash ", 0) == 0) hashes.push_back(l.substr(5, 16));
  }
  const int status = pclose(p);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return hashes;
}

TEST(Headless, RunsStartedNearTheWrapShowTheSameFramesAsARunStartedAtZero) {
  fs::path dir = Scratch("e2e_wrap");
  std::string script;
  for (int ms = 500; ms <= 4500; ms += 20) script += "at " + std::to_string(ms) + " capture hash\n";
  script += "until 4600\n";
  std::ofstream(dir / "run.txt") << script;
  auto run = [&](uint32_t start, int* code) {
    fs::path root = Scratch("e2e_wrap_root");
    fs::copy(DEMO_DIR, root, fs::copy_options::recursive);
    return CaptureHashes("--headless --root " + root.string() + " --script " + (dir / "run.txt").string() +
                             " --start-tick " + std::to_string(start),
                         code);
  };
  int code = -1;
  const std::vector<std::string> reference = run(0, &code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(reference.size(), 201u);
  // The clocks start at the deferred start-up, 100 ms after the start, and step by 20 ms
  // (title updates) and 100 ms: these starts put steps of both clocks exactly on tick 0,
  // one a step of only one clock, one the wrap itself between two steps.
  for (uint32_t start : {4294966796u, 4294965196u, 4294967176u, 4294967295u, 4294967000u}) {
    const std::vector<std::string> hashes = run(start, &code);
    EXPECT_EQ(code, 0) << start;
    ASSERT_EQ(hashes.size(), reference.size()) << start;
    int differ = 0;
    for (size_t i = 0; i < hashes.size(); ++i) differ += hashes[i] != reference[i] ? 1 : 0;
    EXPECT_EQ(differ, 0) << "start tick " << start;
  }
}

}  // namespace

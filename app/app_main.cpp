// The command line of the game and the choice of back-end.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "frame/crash.h"
#include "frame/screen.h"
#include "frame/shell.h"
#include "game/game_screen.h"
#include "game/menu_io.h"
#include "story/save_game.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/headless/headless.h"
#include "platform/instance.h"
#include "platform/registry.h"
#include "platform/screen.h"
#include "platform/sdl/audio_sdl.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/services.h"

namespace {

// The parsed command line; each field keeps its default when its flag is absent. App_Main copies
// scale unchanged into the SDL options, and 0 there means no --scale was given.
struct Options {
  std::string root;
  std::string device;
  int32_t scale = 0;
  bool fullscreen = false;
  bool mute = false;
  bool headless = false;
  std::string script;
  // The working folder unless --capture names another; headless runs create it when it is missing.
  std::string capture = ".";
  // Records that --until was given, so "--until 0" still reaches SetUntil while a run without the
  // flag never calls it.
  bool has_until = false;
  uint32_t until = 0;
  // Handed to the HeadlessBackend constructor. The check after parsing treats 0 as not given, so
  // "--start-tick 0" passes even without --headless.
  uint32_t start_tick = 0;
  // Copied into g_gameScreenStartWalking after the services are installed.
  bool start_walking = false;
};

// Prints the reason and the usage to stderr and returns 1, so each caller ends App_Main with
// "return Usage(...)" and exit code 1.
int Usage(const char* why) {
  std::fprintf(stderr,
               "dunmar: %s\n"
               "usage: dunmar [--root DIR] [--device NAME] [--scale N] [--fullscreen] [--mute]\n"
               "              [--headless [--script FILE] [--capture DIR] [--until MS] [--start-tick N]]\n"
               "              [--start-walking]\n",
               why);
  return 1;
}

constexpr const char* kVersion = "dunmar 0.1 (Granary engine)";

// --help: the usage and the device presets, on stdout.
int Help() {
  std::printf("usage: dunmar [--root DIR] [--device NAME] [--scale N] [--fullscreen] [--mute]\n"
              "              [--headless [--script FILE] [--capture DIR] [--until MS] [--start-tick N]]\n"
              "              [--start-walking]\n"
              "       dunmar --help | --version\n"
              "\n"
              "  --root DIR       the program folder with the game data (default: the executable's folder)\n"
              "  --device NAME    the virtual device:");
  // The preset names come from plat::DevicePresets, so this list follows the preset table, as does
  // the list in App_Main's unknown-device message.
  for (const auto& d : plat::DevicePresets()) std::printf(" %s", d.name.c_str());
  std::printf("\n"
              "  --scale N        window scale 1 to 16 (default: the largest of 1, 2 and 3 whose window\n"
              "                   fits in four fifths of the screen)\n"
              "  --fullscreen     a full-screen window\n"
              "  --mute           no sound output\n"
              "  --headless       run without a window on a virtual clock (tests, CI)\n"
              "  --script FILE    headless input script (lines such as 'at 1200 key down 13')\n"
              "  --capture DIR    folder for the script's captures (created when missing)\n"
              "  --until MS       end the headless run after MS virtual milliseconds\n"
              "  --start-tick N   the virtual clock's start value\n"
              "  --start-walking  developer option: walk the level where the game starts, without the menu\n");
  return 0;
}

// Decimal only: "010" is ten.
bool ParseU32(const char* s, uint32_t* out) {
  // A null or empty string is rejected. Any sign, space or other non-digit fails the loop below.
  if (s == nullptr || *s == 0) return false;
  // The value is gathered in 64 bits and checked after every digit, so it fails before it can
  // wrap: "4294967295" passes, while "4294967296" exceeds the limit on its last digit and is
  // rejected. Leading zeros stay harmless because the value stays small.
  uint64_t v = 0;
  for (const char* p = s; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

// Whether a folder holds game data: the data pack or the title folder.
bool HasGameData(const std::filesystem::path& folder) {
  // With the error_code overload, a folder that is missing or unreadable gives an empty loop and
  // the result false, and nothing is thrown.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    // Names are lowered first, so "Data.ZIP" or "TITLE" also count. The entry's kind is not
    // checked, so a plain file named "title" counts too.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "data.zip" || name == "title") return true;
  }
  return false;
}

// A Wayland display is reached through a socket in the user's run-time folder (unless
// WAYLAND_DISPLAY names the socket by its full path). Without that folder the Wayland
// library would only print its own complaint about XDG_RUNTIME_DIR before the window fails,
// so SDL is asked for its other video drivers; a driver the user names is left alone.
void AvoidWaylandWithoutRuntimeFolder() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  // A non-empty SDL_VIDEODRIVER is the user's choice and is never replaced.
  if (asked != nullptr && *asked != 0) return;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An absolute WAYLAND_DISPLAY names its socket directly and needs no run-time folder.
  if (wayland != nullptr && wayland[0] == '/') return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  // The run-time folder must be an absolute path that exists as a directory; a relative value
  // counts as missing.
  if (runtime != nullptr && runtime[0] == '/' && std::filesystem::is_directory(runtime, ec)) return;
  setenv("SDL_VIDEODRIVER", "x11,kmsdrm", 1);
}

// Set only in the windowed branch of App_Main, so in headless runs it stays empty and SaveRegistry
// writes nothing.
std::string g_registryFile;
void SaveRegistry() {
  if (!g_registryFile.empty()) plat::RegistrySave(g_registryFile);
}

void ActivateFromOtherInstance() {
  // Installed as the single-instance signal handler. It asks the main window, if one exists yet,
  // to come to the front.
  if (g_mainWindow != nullptr) plat::PostMessage(g_mainWindow, MSG_ACTIVATE, 0, 0);
}

}  // namespace

// Steps run in this order: parse, device and screen, program folder and data check, device folder,
// mute, back-end, services and crash handlers, the shell, then failure counts and teardown. Every
// early failure returns 1.
int App_Main(int argc, char** argv) {
  Options o;
  // Flags are read left to right, and a repeated flag overrides the earlier one. The value lambda
  // takes the next argument by advancing i, and fails when the flag is the last argument.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char** out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    uint32_t n = 0;
    // --help and --version return at once, so no argument after them is checked.
    if (a == "--help" || a == "-h") {
      return Help();
    } else if (a == "--version") {
      std::printf("%s\n", kVersion);
      return 0;
    } else if (a == "--root") {
      if (!value(&v)) return Usage("--root needs a folder");
      o.root = v;
    } else if (a == "--device") {
      if (!value(&v)) return Usage("--device needs a name");
      o.device = v;
    } else if (a == "--scale") {
      // Only 1 to 16 is accepted. "--scale 0", "--scale 17" and "--scale 2x" all end in the usage.
      if (!value(&v) || !ParseU32(v, &n) || n < 1 || n > 16) return Usage("--scale needs 1 to 16");
      o.scale = static_cast<int32_t>(n);
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--mute") {
      o.mute = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--script") {
      if (!value(&v)) return Usage("--script needs a file");
      o.script = v;
    } else if (a == "--capture") {
      if (!value(&v)) return Usage("--capture needs a folder");
      o.capture = v;
    } else if (a == "--until") {
      // Values above 2147483647 are rejected along with non-numbers.
      if (!value(&v) || !ParseU32(v, &n) || n > 0x7FFFFFFF) return Usage("--until needs milliseconds");
      o.has_until = true;
      o.until = n;
    } else if (a == "--start-walking") {
      o.start_walking = true;
    } else if (a == "--start-tick") {
      if (!value(&v) || !ParseU32(v, &n)) return Usage("--start-tick needs a tick count");
      o.start_tick = n;
    } else {
      // Any other argument, a bare word included, ends the run with the usage.
      return Usage(("unknown option " + a).c_str());
    }
  }
  // --capture is not part of this check, so a windowed run accepts it and ignores it.
  if (!o.headless && (!o.script.empty() || o.has_until || o.start_tick != 0))
    return Usage("--script, --until and --start-tick belong to --headless");

  // The device is looked up before anything else starts. An unknown name lists every preset in the
  // message.
  if (!o.device.empty()) {
    const plat::DevicePreset* p = plat::FindDevicePreset(o.device);
    if (p == nullptr) {
      std::string names;
      for (const auto& d : plat::DevicePresets()) names += " " + d.name;
      return Usage(("unknown device " + o.device + "; known:" + names).c_str());
    }
    plat::SetCurrentDevice(*p);
  }
  // InitScreen runs whether or not --device changed the current device.
  plat::InitScreen(plat::CurrentDevice());

  if (!o.root.empty()) {
    std::error_code ec;
    // The folder is made absolute and normalised, so "--root build/../demo" is stored as the
    // absolute path ending in "demo".
    std::filesystem::path root = std::filesystem::absolute(o.root, ec);
    if (ec || !std::filesystem::is_directory(root, ec)) return Usage(("no folder " + o.root).c_str());
    plat::SetProgramFolder(root.lexically_normal().string());
  }
  // The data check runs on the program folder whether or not --root was given. The hint points to
  // a "demo" folder beside the executable only when that folder itself holds game data.
  if (!HasGameData(plat::ProgramFolder())) {
    std::string hint;
    std::error_code ec;
    const std::filesystem::path demo = std::filesystem::path(plat::ExecutableFolder()) / "demo";
    if (std::filesystem::is_directory(demo, ec) && HasGameData(demo))
      hint = "the demo data is in " + demo.string() + ": dunmar --root " + demo.string();
    else
      hint = "the build writes the demo data into build/demo/ (tools/make_demo.py); start with --root build/demo";
    std::fprintf(stderr, "dunmar: no game data (data.zip or title/) in %s\n%s\n", plat::ProgramFolder().c_str(),
                 hint.c_str());
    return 1;
  }
  {
    std::error_code ec;
    // A failure to create the folder is swallowed here.
    std::filesystem::create_directories(plat::DeviceRoot(), ec);
  }
  plat::SetAudioMuted(o.mute);

  std::unique_ptr<plat::Backend> backend;
  plat::HeadlessBackend* headless = nullptr;
  if (o.headless) {
    // In headless runs the script is loaded and the until limit set before the shell starts. A
    // script error ends the run with 1.
    auto hb = std::make_unique<plat::HeadlessBackend>(o.start_tick);
    plat::RegisterHeadlessDisplaySettings();
    if (!o.script.empty()) {
      std::string error;
      if (!hb->LoadScriptFile(o.script, &error)) {
        std::fprintf(stderr, "dunmar: %s\n", error.c_str());
        return 1;
      }
    }
    if (o.has_until) hb->SetUntil(o.until);
    {
      std::error_code ec;
      std::filesystem::create_directories(o.capture, ec);
      // Creating the folder first lets one check cover both cases. An existing plain file gives
      // "(it is not a folder)"; an OS error gives its message.
      if (!std::filesystem::is_directory(o.capture, ec)) {
        std::fprintf(stderr, "dunmar: cannot use %s as the capture folder%s%s\n", o.capture.c_str(),
                     ec ? ": " : " (it is not a folder)", ec ? ec.message().c_str() : "");
        return 1;
      }
    }
    hb->SetCaptureDir(o.capture);
    // A raw pointer is kept before ownership moves into backend, so the capture failures can still
    // be read after the shell ends.
    headless = hb.get();
    backend = std::move(hb);
  } else {
    // The video driver variable is adjusted before the SDL back-end is created from these options.
    AvoidWaylandWithoutRuntimeFolder();
    plat::SdlOptions so;
    so.scale = o.scale;
    so.fullscreen = o.fullscreen;
    std::string error;
    backend = plat::CreateSdlBackend(so, &error);
    if (!backend) {
      std::fprintf(stderr, "dunmar: %s\n", error.c_str());
      return 1;
    }
    // A muted windowed run gets no SDL audio output attached at all.
    if (!o.mute) plat::DefaultMixer().SetOutput(plat::CreateSdlAudioOutput());
    // The user's own run-time folder; without one the shared temporary folder, where the
    // lock's name carries the user id.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    plat::InstanceLockUseFiles(runtime != nullptr && *runtime != 0 ? runtime : "/tmp");
    plat::InstanceSetSignalHandler(ActivateFromOtherInstance);
    g_registryFile = plat::DeviceRoot() + "/registry.txt";
    // The registry is read here, and the exit hook added below writes it back.
    plat::RegistryLoad(g_registryFile);
    plat::AddExitHook(SaveRegistry);
  }
  // The back-end is published before the services and the shell run.
  plat::SetBackend(backend.get());

  App_InstallServices();
  g_gameScreenStartWalking = o.start_walking;
  Crash_PreparePaths();
  Crash_InstallHandlers();

  // The shell's return value becomes the exit code, unless the checks below turn a 0 into 1.
  int code = MyWinMain(nullptr, nullptr, "", 1);
  // Only headless runs fail on captures that were not written; a nonzero code from the shell is
  // kept as it is.
  if (headless != nullptr && headless->CaptureFailures() > 0) {
    std::fprintf(stderr, "dunmar: %d capture(s) could not be written\n", static_cast<int>(headless->CaptureFailures()));
    if (code == 0) code = 1;
  }
  // Both counts are read in every mode, but only a headless run lets them change the exit code.
  const int32_t write_failures = SaveFiles_WriteFailures() + GameManager_OrientationWriteFailures();
  if (headless != nullptr && write_failures > 0) {
    std::fprintf(stderr, "dunmar: %d save or settings write(s) failed or were not confirmed on disk\n", static_cast<int>(write_failures));
    if (code == 0) code = 1;
  }
  SaveRegistry();
  plat::InstanceLockRelease();
  std::fflush(stdout);
  // Nothing after the shell's end needs the back-end's clean-up (the window closes with
  // the process); ending here keeps threads of the audio output from outliving it.
  plat::RunExitHooks();
  // The global is cleared before the back-end is destroyed, so no later call reaches a freed
  // back-end through it.
  plat::SetBackend(nullptr);
  backend.reset();
  return code;
}

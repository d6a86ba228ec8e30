// The command line of the game and the choice of back-end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "frame/crash.h"
#include "frame/shell.h"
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

struct Options {
  std::string root;
  std::string device;
  int32_t scale = 0;
  bool fullscreen = false;
  bool mute = false;
  bool headless = false;
  std::string script;
  std::string capture = ".";
  bool has_until = false;
  uint32_t until = 0;
  uint32_t start_tick = 0;
};

int Usage(const char* why) {
  std::fprintf(stderr,
               "dunmar: %s\n"
               "usage: dunmar [--root DIR] [--device NAME] [--scale N] [--fullscreen] [--mute]\n"
               "              [--headless [--script FILE] [--capture DIR] [--until MS] [--start-tick N]]\n",
               why);
  return 1;
}

bool ParseU32(const char* s, uint32_t* out) {
  if (s == nullptr || *s == 0) return false;
  char* end = nullptr;
  unsigned long long v = std::strtoull(s, &end, 0);
  if (*end != 0 || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

std::string g_registryFile;
void SaveRegistry() {
  if (!g_registryFile.empty()) plat::RegistrySave(g_registryFile);
}

void ActivateFromOtherInstance() {
  if (g_mainWindow != nullptr) plat::PostMessage(g_mainWindow, MSG_ACTIVATE, 0, 0);
}

}  // namespace

int App_Main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char** out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    uint32_t n = 0;
    if (a == "--root") {
      if (!value(&v)) return Usage("--root needs a folder");
      o.root = v;
    } else if (a == "--device") {
      if (!value(&v)) return Usage("--device needs a name");
      o.device = v;
    } else if (a == "--scale") {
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
      if (!value(&v) || !ParseU32(v, &n) || n > 0x7FFFFFFF) return Usage("--until needs milliseconds");
      o.has_until = true;
      o.until = n;
    } else if (a == "--start-tick") {
      if (!value(&v) || !ParseU32(v, &n)) return Usage("--start-tick needs a tick count");
      o.start_tick = n;
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  if (!o.headless && (!o.script.empty() || o.has_until || o.start_tick != 0))
    return Usage("--script, --until and --start-tick belong to --headless");

  if (!o.device.empty()) {
    const plat::DevicePreset* p = plat::FindDevicePreset(o.device);
    if (p == nullptr) {
      std::string names;
      for (const auto& d : plat::DevicePresets()) names += " " + d.name;
      return Usage(("unknown device " + o.device + "; known:" + names).c_str());
    }
    plat::SetCurrentDevice(*p);
  }
  plat::InitScreen(plat::CurrentDevice());

  if (!o.root.empty()) {
    std::error_code ec;
    std::filesystem::path root = std::filesystem::absolute(o.root, ec);
    if (ec || !std::filesystem::is_directory(root, ec)) return Usage(("no folder " + o.root).c_str());
    plat::SetProgramFolder(root.lexically_normal().string());
  }
  {
    std::error_code ec;
    std::filesystem::create_directories(plat::DeviceRoot(), ec);
  }
  plat::SetAudioMuted(o.mute);

  std::unique_ptr<plat::Backend> backend;
  if (o.headless) {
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
    hb->SetCaptureDir(o.capture);
    backend = std::move(hb);
  } else {
    plat::SdlOptions so;
    so.scale = o.scale;
    so.fullscreen = o.fullscreen;
    std::string error;
    backend = plat::CreateSdlBackend(so, &error);
    if (!backend) {
      std::fprintf(stderr, "dunmar: %s\n", error.c_str());
      return 1;
    }
    if (!o.mute) plat::DefaultMixer().SetOutput(plat::CreateSdlAudioOutput());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    plat::InstanceLockUseFiles(runtime != nullptr && *runtime != 0 ? runtime : "/tmp");
    plat::InstanceSetSignalHandler(ActivateFromOtherInstance);
    g_registryFile = plat::DeviceRoot() + "/registry.txt";
    plat::RegistryLoad(g_registryFile);
    plat::AddExitHook(SaveRegistry);
  }
  plat::SetBackend(backend.get());

  App_InstallServices();
  Crash_PreparePaths();
  Crash_InstallHandlers();

  const int code = MyWinMain(nullptr, nullptr, "", 1);
  SaveRegistry();
  plat::InstanceLockRelease();
  std::fflush(stdout);
  // Nothing after the shell's end needs the back-end's clean-up (the window closes with
  // the process); ending here keeps threads of the audio output from outliving it.
  plat::RunExitHooks();
  plat::SetBackend(nullptr);
  backend.reset();
  return code;
}

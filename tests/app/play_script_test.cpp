// scripts/play.sh without a desktop session stops before it installs or builds anything,
// with what dunmar itself says in that session and dunmar's exit code; with a display it
// installs, builds and starts the game as before. The script runs from a copy of the
// scripts folder whose set-up and build stand-ins only note that they ran, beside a
// stand-in dunmar.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

// stderr and the exit code of a command run in the shell.
std::string RunShell(const std::string& command, int* code) {
  std::string out;
  FILE* p = popen((command + " 2>&1 >/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  const int status = pclose(p);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

void WriteScript(const fs::path& file, const std::string& body) {
  e2e::WriteBytes(file, "#!/usr/bin/env bash\n" + body);
  fs::permissions(file, fs::perms::owner_all);
}

// A copy of play.sh in `dir`/scripts with stand-ins that append their names to `dir`/ran.
fs::path StandIns(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir / "scripts");
  fs::copy_file(fs::path(SOURCE_DIR) / "scripts" / "play.sh", dir / "scripts" / "play.sh");
  const std::string note = "echo \"$(basename \"$0\")\" >>\"" + (dir / "ran").string() + "\"\n";
  WriteScript(dir / "scripts" / "setup.sh", note);
  WriteScript(dir / "scripts" / "build.sh", note);
  WriteScript(dir / "build" / "dunmar", note);
  return dir;
}

bool ConsoleGraphics() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/dev/dri", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("card", 0) == 0 && access(e.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

TEST(PlayScript, WithoutADisplayItStopsAtOnceWithTheGamesOwnMessage) {
  if (ConsoleGraphics()) GTEST_SKIP() << "this machine's console graphics device can show the window";
  const fs::path dir = StandIns(fs::path(::testing::TempDir()) / "play_script_no_display");
  const fs::path runtime = dir / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  // With and without a run-time folder: dunmar asks SDL for different drivers and says so
  // differently.
  for (const std::string& session : {"XDG_RUNTIME_DIR=" + runtime.string(), std::string()}) {
    SCOPED_TRACE(session.empty() ? "no run-time folder" : session);
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER " + session + " ";
    int game_code = -1, script_code = -1;
    const std::string game = e2e::RunStderr("--root " + std::string(DEMO_DIR), &game_code, env);
    const std::string script = RunShell(env + (dir / "scripts" / "play.sh").string() + " --mute", &script_code);
    ASSERT_FALSE(game.empty());
    EXPECT_EQ(script.substr(0, game.size()), game);
    EXPECT_NE(script.find("--headless", game.size()), std::string::npos) << script;
    EXPECT_EQ(script_code, game_code);
    EXPECT_NE(script_code, 0);
    EXPECT_FALSE(fs::exists(dir / "ran")) << e2e::ReadAll(dir / "ran");
  }
}

TEST(PlayScript, WithADisplayItSetsUpBuildsAndStartsTheGame) {
  const fs::path dir = StandIns(fs::path(::testing::TempDir()) / "play_script_display");
  int code = -1;
  const std::string err =
      RunShell("env -u WAYLAND_DISPLAY DISPLAY=:0 " + (dir / "scripts" / "play.sh").string() + " --mute", &code);
  EXPECT_EQ(code, 0) << err;
  EXPECT_EQ(e2e::ReadAll(dir / "ran"), "setup.sh\nbuild.sh\ndunmar\n");
}

}  // namespace

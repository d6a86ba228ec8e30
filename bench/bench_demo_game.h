#pragma once
// The set-up the game benchmarks share: a fresh copy of the demo folder under the temp
// folder, the file system and caches on it, the story loaded and the game screen entered,
// walking. Each benchmark adds its own state on top.
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/filesystem.h"
#include "frame/screen.h"
#include "frame/shell.h"
#include "game/game_screen.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "platform/files.h"
#include "platform/services.h"
#include "story/story_world.h"

namespace bench {

inline void DestroyDemoWorld(StoryWorld* w) { delete w; }
inline void* DemoLevelOf(StoryWorld* w) { return w->currentLevel; }

struct DemoGame {
  std::filesystem::path root;
  FileSystem files;
  GameManager* manager = nullptr;
  GameScreen* game = nullptr;  // null when the demo data could not be copied or its story loaded
  std::vector<uint16_t> frame = std::vector<uint16_t>(320 * 240);

  // `folder` names the copy under the temp folder; `create` makes the story world.
  DemoGame(const char* folder, StoryWorld* (*create)()) {
    root = std::filesystem::temp_directory_path() / folder;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::copy(DEMO_DIR, root, std::filesystem::copy_options::recursive, ec);
    if (ec) return;
    std::filesystem::remove_all(root / "savegame", ec);
    plat::SetProgramFolder(root.string());
    plat::SetAvailablePhysicalMemory(64ull << 20);
    FileSystem_Init(&files);
    g_fileSystem = &files;
    Scene_InstallFrameOps();
    Caches_Create(&files);
    StoryWorldOps ops;
    ops.create = create;
    ops.destroy = DestroyDemoWorld;
    ops.current_level = DemoLevelOf;
    GameManager_SetStoryWorldOps(ops);
    manager = new GameManager();
    g_gameManager = manager;
    if (StoryWorld_LoadStoryFiles(manager->world, "Story") != 1) return;
    game = new GameScreen(nullptr, "Game");
    ScreenManager_AddScreen(manager, game);
    ScreenManager_SwitchScreen(manager, "Game", 0);
    GameScreen_SwitchState(game, "Walking", 0);
  }
  ~DemoGame() {
    if (manager != nullptr) {
      ScreenManager_ClearScreens(manager);
      delete manager;
    }
    g_gameManager = nullptr;
    g_currentScreen = nullptr;
    Caches_Destroy();
    g_fileSystem = nullptr;
    FileSystem_Destroy(&files);
    plat::ClearAvailablePhysicalMemory();
  }
  DemoGame(const DemoGame&) = delete;
  DemoGame& operator=(const DemoGame&) = delete;
};

}  // namespace bench

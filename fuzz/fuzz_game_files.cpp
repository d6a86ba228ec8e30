// The game layer's own data files as the game states read them: one of "characters.ini",
// "layout.ini", "combat/combat_layout.ini", "combat/monsters/combatspr.ini" and
// "Story/story.txt" is the input, beside the demo data (a copy of it in a temporary
// program folder); the game screen starts a new game on the demo story (the story's
// start), and the states that read these files run for some update steps each: walking,
// the fight against the crow, the hero's book, the statistics and the zoom map. Pictures the files name are always there
// (fuzz_support.h). A required file the input names that is still missing is a fatal
// stop, as in the game: its hook ends the input there and the game screen is taken
// down. What the unwound calls held is then not freed (the real program ends there), so
// this target runs with leak detection off: -detect_leaks=0, ASAN_OPTIONS=detect_leaks=0.
// Input: the kind byte (0..4), then the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include <unistd.h>

#include "core/fatal.h"
#include "core/filesystem.h"
#include "core/mem.h"
#include "core/text.h"
#include "frame/screen.h"
#include "frame/shell.h"
#include "fuzz_support.h"
#include "game/game_screen.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/services.h"
#include "sound/sound_manager.h"
#include "story/story_world.h"
#include "world/gfxlists.h"
#include "world/hero.h"
#include "world/region.h"

namespace {

constexpr uint32_t kCrow = 0x200;

const char16_t* const kFiles[] = {u"characters.ini", u"layout.ini", u"combat\\combat_layout.ini",
                                  u"combat\\monsters\\combatspr.ini", u"Story\\story.txt"};

StoryWorld* CreateWorld() {
  auto* world = new StoryWorld(0, RegionWorldModel());
  LoadGfxIni(world);
  return world;
}
void DestroyWorld(StoryWorld* w) { delete w; }
void* LevelOf(StoryWorld* w) { return w->currentLevel; }

struct FatalStop {};
[[noreturn]] void StopInput() { throw FatalStop{}; }

std::filesystem::path g_folder;
std::string g_original[std::size(kFiles)];
void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

// The program folder: a copy of the demo data, made once in the scratch folder
// (TEST_TMPDIR when set) and removed at a normal exit (a libFuzzer run that ends on
// its time limit leaves it behind).
bool Prepare() {
  static int ready = -1;
  if (ready >= 0) return ready == 1;
  namespace fs = std::filesystem;
  std::error_code ec;
  const char* scratch = std::getenv("TEST_TMPDIR");
  const fs::path base = scratch != nullptr && *scratch != 0 ? fs::path(scratch) : fs::temp_directory_path();
  const fs::path dir = base / ("granary_fuzz_game_" + std::to_string(::getpid()));
  g_folder = dir;
  std::atexit(RemoveFolder);
  fs::remove_all(dir, ec);
  fs::create_directories(dir / "combat" / "monsters", ec);
  fs::create_directories(dir / "Story", ec);
  fs::copy(GRANARY_DEMO_DIR, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  ready = fs::exists(dir / "data.zip") ? 1 : 0;
  plat::SetProgramFolder(dir.string());
  // The demo's own five files, written back beside each input's file so no input sees
  // the one before it.
  FileSystem data;
  FileSystem_Init(&data);
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    uint8_t* bytes = nullptr;
    uint32_t n = 0;
    if (FileSystem_ReadWholeFile(&data, kFiles[i], &bytes, &n) == 0 && bytes != nullptr)
      g_original[i].assign(reinterpret_cast<const char*>(bytes), n);
    MemFree(bytes);
  }
  FileSystem_Destroy(&data);
  plat::SetAvailablePhysicalMemory(64ull << 20);
  Scene_InstallFrameOps();
  SetFatalErrorHook([] { StopInput(); });
  StoryWorldOps ops;
  ops.create = CreateWorld;
  ops.destroy = DestroyWorld;
  ops.current_level = LevelOf;
  GameManager_SetStoryWorldOps(ops);
  return ready == 1;
}

void Steps(GameScreen* game, int n) {
  for (int i = 0; i < n && game->current_state != nullptr; ++i) game->current_state->Update();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !Prepare()) return 0;
  const uint8_t kind = data[0] % 5;
  for (uint8_t i = 0; i < std::size(kFiles); ++i) {
    const plat::WriteResult written =
        i == kind ? plat::WriteFileAtomic(MakeAppPath(kFiles[i]), data + 1, size - 1)
                  : plat::WriteFileAtomic(MakeAppPath(kFiles[i]), g_original[i].data(), g_original[i].size());
    if (written == plat::WriteResult::kFailed) return 0;
  }
  plat::Srand(7);

  // The data, then what the input may name that is not there: one file system for the
  // image cache, one for the sprite definition cache, one for everything else.
  FileSystem files, images, definitions;
  FileSystem_Init(&files);
  FileSystem_AddSource(&files, new fuzz::AnyPictureSource(fuzz::Serve::kLayouts));
  FileSystem_Init(&images);
  FileSystem_AddSource(&images, new fuzz::AnyPictureSource(fuzz::Serve::kImages));
  FileSystem_Init(&definitions);
  FileSystem_AddSource(&definitions, new fuzz::AnyPictureSource(fuzz::Serve::kDefinitions));
  FileSystem* old = g_fileSystem;
  g_fileSystem = &files;
  Caches_Create(&files);
  g_imageCache->fileSystem = &images;
  g_spriteDefCache->fileSystem = &definitions;
  auto* manager = new GameManager();
  g_gameManager = manager;
  try {
    if (StoryWorld_LoadStoryFiles(manager->world, "Story") == 1) {
      auto* game = new GameScreen(nullptr, "Game");
      ScreenManager_AddScreen(manager, game);
      ScreenManager_SwitchScreen(manager, "Game", 0);
      StoryWorld* world = manager->world;
      MapHero* hero = GameScreen_Hero(game);
      if (game->scene != nullptr && hero != nullptr) {
        hero->character = 1 + (size % 5);
        GameScreen_LoadStoryStart(game);  // as a new game: the hero gets the start items
        GameScreen_SwitchState(game, "Walking", 0);
        Steps(game, 3);
        {
          M_MONSTER* record = StoryWorld_FindMonsterByUid(world, kCrow);
          StoryRecord* level = world->currentLevel;
          if (record != nullptr && level != nullptr && world->model != nullptr) {
            WorldObject* monster = world->model->PlaceMonster(*world, record, level, 64, 64);
            if (monster != nullptr) {
              GameScreen_SwitchState(game, "Combat2", reinterpret_cast<intptr_t>(monster));
              Steps(game, 120);
            }
          }
        }
        {
          GameScreen_SwitchState(game, "Inventory", 0);
          Steps(game, 20);
          GameScreen_SwitchState(game, "Stats", 0);
          Steps(game, 20);
        }
        {
          GameScreen_SwitchState(game, "Zoom", 0);
          Steps(game, 10);
        }
      }
    }
  } catch (const FatalStop&) {
    // The stop's message is written; the game screen goes as at any other end.
  }
  ScreenManager_ClearScreens(manager);
  delete manager;
  g_gameManager = nullptr;
  g_currentScreen = nullptr;
  delete g_soundManager;
  g_soundManager = nullptr;
  Caches_Destroy();
  g_fileSystem = old;
  FileSystem_Destroy(&definitions);
  FileSystem_Destroy(&images);
  FileSystem_Destroy(&files);
  return 0;
}

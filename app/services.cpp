// The wiring of every subsystem into the shell. Each service that has not landed yet is
// a null entry here and nowhere else.
#include "app/app.h"

#include "core/filesystem.h"
#include "frame/screen.h"
#include "frame/shell.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "story/string_arena.h"
#include "app/standin_game.h"
#include "ui/gameframe.h"

namespace {

void CreateCaches() { Caches_Create(g_fileSystem); }

void SetCacheKeep(int32_t keep) {
  if (g_imageCache != nullptr) g_imageCache->keep = keep;
  if (g_spriteDefCache != nullptr) g_spriteDefCache->keep = keep;
}

}  // namespace

void App_InstallServices() {
  Scene_InstallFrameOps();
  ShellServices s;
  s.create_caches = CreateCaches;
  s.set_cache_keep = SetCacheKeep;
  s.empty_caches = nullptr;  // emptied and destroyed together by destroy_caches
  s.destroy_caches = Caches_Destroy;
  s.create_string_arena = StringArena_Create;
  s.destroy_string_arena = StringArena_Destroy;
  s.create_title_screen = CreateTitleScreen;
  s.start_title = StartTitleScreen;
  s.load_story = nullptr;                          // pending: story loading
  s.create_game_screen = CreateStandinGameScreen;  // pending: the game screen (a menu stand-in)
  s.store_settings = nullptr;                      // pending: the story world's settings
  s.autosave_wanted = nullptr;                     // pending: save games
  s.autosave = nullptr;                            // pending: save games
  Shell_SetServices(s);
  // pending: GameManager_SetStoryWorldOps (the story world)
}

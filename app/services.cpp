// The wiring of every subsystem into the shell. Each service that has not landed yet is
// a null entry here and nowhere else.
#include "app/app.h"

#include "core/filesystem.h"
#include "frame/screen.h"
#include "frame/shell.h"
#include "gfx/imagecache.h"
#include "gfx/scene.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/services.h"
#include "story/save_game.h"
#include "story/story_world.h"
#include "story/string_arena.h"
#include "world/gfxlists.h"
#include "world/region.h"
#include "game/game_screen.h"
#include "ui/gameframe.h"

namespace {

// What a save or settings write cut off by a kill or a power cut left behind: its
// temporary file. Only the atomic write's own (".<name>.granary-XXXXXX") of a file we write
// (a stop's "granary_error.txt" is written the same way), in the two folders we write into;
// the player's copies ("save1.dat.backup", "io.ini.before") are theirs, whatever they look
// like. Run once at start-up, after the single-instance lock is held, so no running
// instance is mid-write.
void RemoveInterruptedWrites() {
  auto note = [](const char* folder, const std::vector<std::string>& removed) {
    for (const std::string& name : removed)
      plat::DebugOutput(std::string("Removed ") + folder + name + ", left by an interrupted write\n");
  };
  note("", plat::RemoveStaleTemporaries(u"", [](std::string_view name) {
         std::string low(name);
         for (char& c : low)
           if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
         return low == "settings.ini" || low == "orient.dat" || low == "granary_error.txt";
       }));
  note("savegame/", plat::RemoveStaleTemporaries(u"savegame", SaveFiles_IsOwnName));
}

// The first service at start-up.
void CreateCaches() {
  RemoveInterruptedWrites();
  Caches_Create(g_fileSystem);
}

void SetCacheKeep(int32_t keep) {
  if (g_imageCache != nullptr) g_imageCache->keep = keep;
  if (g_spriteDefCache != nullptr) g_spriteDefCache->keep = keep;
}

// The story world with its fonts, graphics lists and layout file (read from "gfx.ini" and
// "layout.ini" once the file system and the caches are there).
StoryWorld* CreateStoryWorld() {
  auto* world = new StoryWorld(plat::GetTickCount(), RegionWorldModel());
  LoadGfxIni(world);
  return world;
}
void DestroyStoryWorld(StoryWorld* world) { delete world; }
void* CurrentLevel(StoryWorld* world) { return world->currentLevel; }

// A story that cannot be read is fatal with a message naming the file and the fault.
void LoadStory(GameManager* manager) {
  if (manager->world != nullptr) StoryWorld_LoadStoryFilesOrDie(manager->world, "Story");
}

void StoreSettings(GameManager* manager, int32_t music, int32_t sound, int32_t quality) {
  if (manager->world == nullptr) return;
  manager->world->MusicVol = music;
  manager->world->SoundVol = sound;
  manager->world->SndQuality = quality;
}

int32_t AutosaveWanted(GameManager* manager) {
  return manager->world != nullptr && manager->world->autosaveAtExit ? 1 : 0;
}

// A failure is reported by the autosave itself (a message box, stderr, the failed-write count).
void AutosaveAtExit(GameManager* manager) {
  if (manager->world != nullptr) StoryWorld_AutosaveAtExit(manager->world);
}

}  // namespace

void App_InstallServices() {
  Scene_InstallFrameOps();
  ShellServices s;
  s.create_caches = CreateCaches;
  s.set_cache_keep = SetCacheKeep;
  s.empty_caches = Caches_Empty;
  s.destroy_caches = Caches_Destroy;
  s.create_string_arena = StringArena_Create;
  s.destroy_string_arena = StringArena_Destroy;
  s.create_title_screen = CreateTitleScreen;
  s.start_title = StartTitleScreen;
  s.load_story = LoadStory;
  s.create_game_screen = CreateGameScreen;
  s.store_settings = StoreSettings;
  s.autosave_wanted = AutosaveWanted;
  s.autosave = AutosaveAtExit;
  Shell_SetServices(s);
  StoryWorldOps world_ops;
  world_ops.create = CreateStoryWorld;
  world_ops.destroy = DestroyStoryWorld;
  world_ops.current_level = CurrentLevel;
  GameManager_SetStoryWorldOps(world_ops);
}

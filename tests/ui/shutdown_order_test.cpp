// The shutdown order: the caches are emptied right after the screens and the game
// manager go, while the file system they loaded from still exists; the cache objects
// themselves are freed last.
#include <gtest/gtest.h>

#include "core/filesystem.h"
#include "frame/shell.h"
#include "gfx/image.h"
#include "gfx/imagecache.h"
#include "platform/headless/headless.h"
#include "platform/services.h"
#include "ui_fixtures.h"

namespace {

struct Seen {
  int32_t images_at_arena = -1;
  bool file_system_at_arena = false;
  bool file_system_at_destroy = true;
} g_seen;

void ProbeAtArena() {
  g_seen.images_at_arena = g_imageCache != nullptr ? g_imageCache->objects.count : -1;
  g_seen.file_system_at_arena = g_fileSystem != nullptr;
}
void ProbeAtDestroy() { g_seen.file_system_at_destroy = g_fileSystem != nullptr; }

TEST(ShutdownOrder, CachesAreEmptiedWhileTheFileSystemStillExists) {
  plat::HeadlessBackend backend;
  plat::SetBackend(&backend);
  {
    uitest::UiData data;
    g_imageCache->keep = 1;  // released images stay cached, as in the running game
    Image* image = ImageCache_Get(g_imageCache, u"ui/pic.bmp", 0, false);
    ASSERT_NE(image, nullptr);
    ImageCache_Release(g_imageCache, image);
    ASSERT_EQ(g_imageCache->objects.count, 1);

    ShellServices services;
    services.empty_caches = Caches_Empty;
    services.destroy_string_arena = ProbeAtArena;  // the step after the caches are emptied
    services.destroy_caches = ProbeAtDestroy;      // the last step
    Shell_SetServices(services);
    g_fileSystem = FileSystem_Init(new FileSystem);
    g_seen = Seen{};
    ShutdownGame();
    Shell_SetServices(ShellServices{});
    EXPECT_EQ(g_seen.images_at_arena, 0);
    EXPECT_TRUE(g_seen.file_system_at_arena);
    EXPECT_FALSE(g_seen.file_system_at_destroy);
    EXPECT_NE(g_imageCache, nullptr);  // emptied, not freed: the last step frees it
  }
  plat::SetBackend(nullptr);
}

}  // namespace

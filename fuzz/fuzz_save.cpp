// A save game from arbitrary bytes, applied to the small test story.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/memsource.h"
#include "story/save_game.h"
#include "story/story_world.h"
#include "world/region.h"
#include "../tests/world/story_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem mfs;
  MountFixtureStory(mfs);
  StoryWorld world(0, RegionWorldModel());
  if (!StoryWorld_LoadStoryFiles(&world, "Story")) __builtin_trap();
  std::vector<uint8_t> bytes(data, data + size);
  if (StoryWorld_LoadGameBytes(&world, bytes)) StoryWorld_SaveGameBytes(&world);
  return 0;
}

// Story records from arbitrary bytes: a whole "story.rpg" parse into a story world.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memsource.h"
#include "story/story_world.h"
#include "world/region.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem mfs;
  mfs.Add(u"Story/story.rpg", data, size);
  StoryWorld world(0, RegionWorldModel());
  StoryLoadError err;
  StoryWorld_LoadStoryFiles(&world, "Story", &err);
  return 0;
}

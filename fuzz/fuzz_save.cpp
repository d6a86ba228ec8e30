// A save game from arbitrary bytes, applied to a small story world.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/memsource.h"
#include "story/save_game.h"
#include "story/story_world.h"
#include "world/region.h"

namespace {
// One region, one map, one 4 x 3 level 0x111; a flag 0x500; an item 0x301 (weapon).
const uint8_t kStory[] = {
    0x23, 9, 0, 0,
    1, 0, 5, 1, 0, 0, 0, 0, 3, 0, 0, 2, 0, 'W', 0, 1, 0,
    20, 0x01, 0x03, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 2, 0, 'S', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
    0, 0,
    1, 0, 3, 2, 0, 'M', 0, 0x00, 0x01, 0, 0, 1, 0,
    7, 0x10, 0x01, 0, 0, 2, 0, 'V', 0, 4, 0, 0, 0, 3, 0, 0, 0, 1, 0,
    19, 0x11, 0x01, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 'g', 0,
    0, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0,
    0, 0, 0, 0,
    1, 0, 4, 1, 0, 0, 0x00, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x11, 0x01, 0, 0,
    0, 0,
    0, 0};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem mfs;
  mfs.Add(u"Story/story.rpg", kStory, sizeof kStory);
  StoryWorld world(0, RegionWorldModel());
  if (!StoryWorld_LoadStoryFiles(&world, "Story")) __builtin_trap();
  std::vector<uint8_t> bytes(data, data + size);
  if (StoryWorld_LoadGameBytes(&world, bytes)) StoryWorld_SaveGameBytes(&world);
  return 0;
}

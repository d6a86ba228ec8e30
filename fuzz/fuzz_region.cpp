// A region file from arbitrary bytes, read into a region of two levels.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memsource.h"
#include "story/story_world.h"
#include "world/region.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem mfs;
  // The input is stored as "00000100.rgn" in "Story", the folder and UID (0x100) the region is
  // given below.
  mfs.Add(u"Story/00000100.rgn", data, size);
  StoryWorld world(0, RegionWorldModel());
  world.storyFolder = "Story";
  auto region = std::make_unique<MS_MAPREGION>(&world);
  region->UID = 0x100;
  auto map = std::make_unique<MS_MAP>(region.get());
  // There are two levels, 3 x 2 and 4 x 3, each holding one wall change at cell (1, 1) before the
  // load.
  for (uint32_t i = 0; i < 2; ++i) {
    auto level = std::make_unique<MS_MAPLEVEL>(map.get());
    level->SizeX = 3 + i;
    level->SizeY = 2 + i;
    level->changes.push_back(MapCellChange{1, 1, LAYER_WALL, 0x1234});
    map->lLevels.push_back(std::move(level));
  }
  region->lMaps.push_back(std::move(map));
  std::string error;
  MS_MAPREGION_LoadMapData(region.get(), &error);
  // The switch and stairs calls run on the second level, the 4 x 3 one, whether the load succeeded
  // or not.
  MS_MAPLEVEL* l = region->lMaps[0]->lLevels[1].get();
  MS_MAPLEVEL_SetSwitch(l, 1, 1, 0, 1);
  MS_MAPLEVEL_GetSwitch(l, 2, 2, 1);
  MS_MAPLEVEL_StairsOffset(l, 0, 0);
  return 0;
}

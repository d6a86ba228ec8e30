// "gfx.ini" from arbitrary text: the five graphics lists, then the pictures a range of
// looks would be drawn from (premade numbers past the list, layer numbers wrapping round
// lists that may be empty).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ini.h"
#include "story/story_world.h"
#include "world/charpics.h"
#include "world/gfxlists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniFile ini;
  IniFile_Init(&ini);
  IniFile_Parse(&ini, std::string_view(reinterpret_cast<const char*>(data), size));
  StoryWorld world(0, nullptr);
  world.npcBody = GfxList_Read(&ini, "npcbody");
  world.npcPremade = GfxList_Read(&ini, "npcpremade");
  world.npcHair = GfxList_Read(&ini, "npchair");
  world.npcHead = GfxList_Read(&ini, "npchead");
  world.combatBg = GfxList_Read(&ini, "combatbg");
  size_t sum = 0;
  const uint32_t values[] = {0, 1, 2, 3, 7, 21, 255, 256, 0x7FFFFFFFu, 0xFFFFFFFFu};
  for (uint32_t premade : values)
    for (uint32_t body : values) {
      const uint32_t head = body * 7 + premade, hair = premade ^ body;
      const WalkSheetSource src = WalkSheetSourceOf(&world, premade, body, head, hair);
      for (const std::string& f : src.files) sum += f.size();
      sum += WalkSheetCacheKey(body, head, hair, 1).size();
    }
  return sum == 0x7FFFFFFF ? 1 : 0;
}

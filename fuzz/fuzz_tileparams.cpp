// "Story\\tileparams.ini" from arbitrary text, then every table read through the bounded
// accessors with values from across the cell ranges.
#include <cstddef>
#include <cstdint>

#include "core/memsource.h"
#include "world/mapblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem mfs;
  mfs.Add(u"Story/tileparams.ini", data, size);
  TileParams_Load(nullptr);
  int sum = 0;
  for (uint32_t v : {0u, 1u, 31u, 32u, 63u, 64u, 255u, 640u, 641u, 832u, 833u, 65535u, 0x3FFFFFFFu}) {
    sum += g_tileParams.Background(v) + g_tileParams.Wall(v) + g_tileParams.Object(v) +
           g_tileParams.Tree(v) + g_tileParams.AnimObject(v);
    sum += TileRule_Wall(g_tileParams.Wall(v), 32).z + TileRule_Object(g_tileParams.Object(v), 64).z +
           TileRule_AnimObject(g_tileParams.AnimObject(v), 96).z;
  }
  g_tileParams = TileParams{};
  return sum == 12345678 ? 1 : 0;
}

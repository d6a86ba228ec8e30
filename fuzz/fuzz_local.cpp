// The localisation file "local_%s.txt".
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LocalisationTable table;
  LocalisationTable_Parse(&table, std::string_view(reinterpret_cast<const char*>(data), size));
  // Each entry's wide text is walked to its terminating zero, so every string the parser built is
  // read to its end; entries without wide text are skipped.
  for (int32_t i = 0; i < table.count; ++i)
    if (table.entries[i].wide)
      for (const char16_t* p = table.entries[i].wide; *p; ++p) {
      }
  return 0;
}

// The configuration parser over arbitrary text, with a symbol table, then lookups.
#include <cstdint>
#include <string>

#include "core/ini.h"

namespace {
// Each entry pairs a name with a value and an all-ones third field; the entry with a null name
// closes the table.
const IniSymbol kSymbols[] = {
    {"FLIP_HORIZONTAL", 1, 0xFFFFFFFFu}, {"ALPHA_LAYER", 2, 0xFFFFFFFFu}, {"PLAY_ALWAYS", 4, 0xFFFFFFFFu},
    {nullptr, 0, 0},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniFile ini;
  IniFile_Init(&ini);
  // The table and the extra symbol are both in place before IniFile_Parse reads the input.
  IniFile_SetSymbolTable(&ini, kSymbols);
  IniFile_AddSymbol(&ini, "MY_SYM", 8);
  IniFile_Parse(&ini, std::string_view(reinterpret_cast<const char*>(data), size));
  for (IniSection* s : ini.sections) {
    for (IniInstance* in : s->instances) {
      for (IniKey* k : in->keys) {
        // Every stored value of the key is read by index up to its count, as an int, a narrow
        // string and a wide string, each with an empty or zero default.
        for (int32_t i = 0; i < k->values.count; ++i) {
          (void)IniKey_GetIntAt(k, 0, i);
          (void)IniKey_GetStringAt(k, "", i);
          (void)IniKey_GetWStringAt(k, u"", i);
        }
        (void)IniFile_GetInt(&ini, 0, k->name, s->name, in->index, 0);
        (void)IniFile_GetWString(&ini, u"", k->name, s->name, in->index, 1);
      }
    }
  }
  // The sections, instances and keys walked above belong to `ini`, so it is destroyed only after
  // the last lookup.
  IniFile_Destroy(&ini);
  return 0;
}

// Configuration-style text files: sections, numbered instances of a section, keys and
// typed values, parsed whole into memory and looked up by (key, section, instance,
// position) with a caller-supplied default. Reading only; files the program writes are
// written by their own code.
//
// Usage:
//   IniFile ini; IniFile_Init(&ini);
//   IniFile_SetSymbolTable(&ini, kSymbols);          // before parsing
//   if (IniFile_Load(&ini, u"settings.ini")) { ... IniFile_GetInt(&ini, 2, "MusicVol", "SETTINGS", 0, 0) ... }
//   IniFile_Destroy(&ini);
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/mem.h"

// Value types.
enum : uint8_t {
  INI_INT = 1,     // signed 32-bit integer
  INI_STRING = 3,  // 8-bit string owned by the IniFile
  INI_FIXED = 4,   // double equal to the 16.16 value / 65536 (no getter returns it: read value.d)
  INI_INT_ALT = 5, // read like INI_INT by the getters; the parser never produces it
};

// A symbol row {name, value, hash}. A static table ends with a row whose name is null;
// rows whose hash is 0xFFFFFFFF get it computed by IniFile_SetSymbolTable.
struct IniSymbol {
  const char* name;
  int32_t value;
  uint32_t hash;
};

// h = 0; for every byte b (as a signed 8-bit number): h = h * 13 + b, wrapping at 32 bits.
uint32_t IniSymbolHash(std::string_view name);

struct IniValue {
  uint8_t position;  // place in the key's comma-separated list, 0 first
  uint8_t type;      // INI_*
  union {
    int32_t i;
    char* s;
    double d;
  } value;
  // UTF-16 copy made by the first wide read (each byte sign-extended); kept for the
  // value's lifetime, so every wide read of one value returns the same stable pointer.
  mutable char16_t* wide;
};

struct IniKey {
  ~IniKey();  // frees the values' strings and wide copies
  const char* name;  // from the name pool
  DynArray<IniValue> values;  // by value, in order of creation
};

struct IniInstance {
  uint32_t index;
  DynArray<IniKey*> keys;
};

struct IniSection {
  const char* name;  // from the name pool; null for the nameless section
  DynArray<IniInstance*> instances;  // in order of creation (index i sits at i)
};

struct IniFile {
  IniFile() = default;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;
  ~IniFile();
  DynArray<IniSection*> sections;
  DynArray<IniSymbol*, DynArrayMemFree<IniSymbol>> symbols;  // dynamic symbols (name owned)
  const IniSymbol* static_table = nullptr;  // the caller's table (never written)
  DynArray<IniSymbol> static_rows;  // its rows with their hashes computed
  DynArray<char*, DynArrayMemFree<char>> name_pool;
  std::u16string file_name;  // the last loaded name
  // Parse bookkeeping: case-folded name -> pooled name; (section, key) -> next instance.
  std::unordered_map<std::string, char*> pool_index;
  std::map<std::pair<const char*, const char*>, uint32_t> next_instance;
};

IniFile* IniFile_Init(IniFile* ini);
void IniFile_Destroy(IniFile* ini);
void IniFile_Clear(IniFile* ini);
// Reads the file whole through the global FileSystem and parses it into the object
// (adding to what it already holds). 1 when parsed, 0 when no source has it.
int IniFile_Load(IniFile* ini, std::u16string_view name);
// Parses `text` (ends at its first NUL or at the end of the view).
void IniFile_Parse(IniFile* ini, std::string_view text);
void IniFile_AddSymbol(IniFile* ini, const char* name, int32_t value);
void IniFile_SetSymbolTable(IniFile* ini, const IniSymbol* table);

// Getters: key and section compared ignoring ASCII case; section null = the nameless section.
int32_t IniFile_GetInt(IniFile* ini, int32_t def, const char* key, const char* section,
                       uint32_t instance, uint32_t position);
const char* IniFile_GetString(IniFile* ini, const char* def, const char* key,
                              const char* section, uint32_t instance, uint32_t position);
const char16_t* IniFile_GetWString(IniFile* ini, const char16_t* def, const char* key,
                                   const char* section, uint32_t instance, uint32_t position);
int IniFile_HasValue(IniFile* ini, const char* key, const char* section, uint32_t instance,
                     uint32_t position);

// Lower-level lookups (each returns the first match, or null).
IniSection* IniFile_FindSection(IniFile* ini, const char* name);
inline IniSection* IniFile_GetSection(IniFile* ini, const char* name) {
  return IniFile_FindSection(ini, name);
}
IniInstance* IniSection_FindInstance(IniSection* section, uint32_t instance);
IniKey* IniFile_FindKey(IniFile* ini, const char* section, uint32_t instance, const char* key);
IniKey* IniSection_FindKey(IniSection* section, uint32_t instance, const char* key);
IniValue* IniSection_GetValue(IniSection* section, uint32_t instance, const char* key,
                              uint32_t position);
IniValue* IniKey_FindValue(IniKey* key, uint32_t position);

int32_t IniValue_GetInt(const IniValue* value, int32_t def);
const char* IniValue_GetString(const IniValue* value, const char* def);
const char16_t* IniValue_GetWString(const IniValue* value, const char16_t* def);
// The index-th record of the key in list order (not by position byte).
int32_t IniKey_GetIntAt(IniKey* key, int32_t def, int32_t index);
const char* IniKey_GetStringAt(IniKey* key, const char* def, int32_t index);
const char16_t* IniKey_GetWStringAt(IniKey* key, const char16_t* def, int32_t index);

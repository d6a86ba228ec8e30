// The device registry: keys under a few roots, values with a type and bytes. Paths and
// value names compare ignoring ASCII case. Kept in memory; the SDL back-end loads and
// saves it from a file (RegistryLoad / RegistrySave).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum class RegRoot : uint32_t {
  ClassesRoot = 0x80000000u,
  CurrentUser = 0x80000001u,
  LocalMachine = 0x80000002u,
};
enum : uint32_t { REG_NONE = 0, REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };

struct RegKeyObj;
using RegKey = RegKeyObj*;

// Opens an existing key; false when it does not exist.
bool RegOpenKey(RegRoot root, const std::string& path, bool write, RegKey* out);
// Opens the key, creating it (and its parents) when missing; false when writes fail.
bool RegCreateKey(RegRoot root, const std::string& path, RegKey* out);
bool RegQueryValue(RegKey key, const std::string& name, uint32_t* type, std::vector<uint8_t>* data);
bool RegSetValue(RegKey key, const std::string& name, uint32_t type, const void* data, uint32_t size);
void RegCloseKey(RegKey key);

// Direct access for back-ends and tests.
void RegistrySeedDword(RegRoot root, const std::string& path, const std::string& name, uint32_t value);
// False when the value is absent or not 4 bytes.
bool RegistryPeekDword(RegRoot root, const std::string& path, const std::string& name, uint32_t* value);
void RegistryClear();
// Makes every key creation and value write fail (tests).
void RegistrySetWritesFail(bool fail);
// Text file of the whole registry; a missing or malformed file leaves it empty.
bool RegistryLoad(const std::string& file);
bool RegistrySave(const std::string& file);

}  // namespace plat

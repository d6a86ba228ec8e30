/*
 * Keeps an in-memory registry keyed by root and lower-cased path, each key mapping lower-cased
 * value names to a type and a byte string. Handles from RegOpenKey and RegCreateKey hold only
 * root, path and write permission. Every query or write therefore looks the key up again, and it
 * fails once RegistryClear or RegistryLoad has dropped that key. The writes_fail switch blocks key
 * creation and handle writes, but the seed and peek helpers bypass both handles and switch.
 * RegistryLoad and RegistrySave move the whole map to and from a tab-separated text file.
 */
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace plat {

struct RegKeyObj {
  uint32_t root;
  std::string path;  // lower case
  // Checked by RegSetValue; handles from RegCreateKey always have it.
  bool write;
};

namespace {
struct Value {
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
};
using Key = std::map<std::string, Value>;  // by lower-cased name
struct Registry {
  std::map<std::pair<uint32_t, std::string>, Key> keys;
  bool writes_fail = false;
};
Registry& R() {
  static Registry* r = new Registry;
  return *r;
}

// Only ASCII letters are folded, so other bytes, such as UTF-8 sequences, must match exactly.
std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool ValidRoot(RegRoot root) {
  return root == RegRoot::ClassesRoot || root == RegRoot::CurrentUser || root == RegRoot::LocalMachine;
}
}  // namespace

bool RegOpenKey(RegRoot root, const std::string& path, bool write, RegKey* out) {
  *out = nullptr;
  if (!ValidRoot(root)) return false;
  auto id = std::make_pair(static_cast<uint32_t>(root), Lower(path));
  if (R().keys.find(id) == R().keys.end()) return false;
  *out = new RegKeyObj{id.first, id.second, write};
  return true;
}

bool RegCreateKey(RegRoot root, const std::string& path, RegKey* out) {
  *out = nullptr;
  if (!ValidRoot(root) || R().writes_fail) return false;
  auto id = std::make_pair(static_cast<uint32_t>(root), Lower(path));
  // operator[] adds an empty key when missing and leaves an existing key's values untouched.
  R().keys[id];
  *out = new RegKeyObj{id.first, id.second, true};
  return true;
}

bool RegQueryValue(RegKey key, const std::string& name, uint32_t* type, std::vector<uint8_t>* data) {
  if (key == nullptr) return false;
  auto kit = R().keys.find({key->root, key->path});
  if (kit == R().keys.end()) return false;
  auto vit = kit->second.find(Lower(name));
  if (vit == kit->second.end()) return false;
  if (type != nullptr) *type = vit->second.type;
  if (data != nullptr) *data = vit->second.data;
  return true;
}

bool RegSetValue(RegKey key, const std::string& name, uint32_t type, const void* data, uint32_t size) {
  if (key == nullptr || !key->write || R().writes_fail) return false;
  auto kit = R().keys.find({key->root, key->path});
  if (kit == R().keys.end()) return false;
  Value v;
  v.type = type;
  const auto* p = static_cast<const uint8_t*>(data);
  // Zero size or null data stores the type with empty data.
  if (size > 0 && p != nullptr) v.data.assign(p, p + size);
  kit->second[Lower(name)] = std::move(v);
  return true;
}

void RegCloseKey(RegKey key) { delete key; }

void RegistrySeedDword(RegRoot root, const std::string& path, const std::string& name, uint32_t value) {
  Value v;
  v.type = REG_DWORD;
  // Stored little-endian: 0x12345678 becomes bytes 78 56 34 12, the order RegistryPeekDword
  // reassembles.
  for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<uint8_t>(value >> (8 * i)));
  R().keys[{static_cast<uint32_t>(root), Lower(path)}][Lower(name)] = v;
}

bool RegistryPeekDword(RegRoot root, const std::string& path, const std::string& name, uint32_t* value) {
  auto kit = R().keys.find({static_cast<uint32_t>(root), Lower(path)});
  if (kit == R().keys.end()) return false;
  auto vit = kit->second.find(Lower(name));
  if (vit == kit->second.end() || vit->second.data.size() != 4) return false;
  const auto& d = vit->second.data;
  *value = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
  return true;
}

void RegistryClear() {
  R().keys.clear();
  R().writes_fail = false;
}

void RegistrySetWritesFail(bool fail) { R().writes_fail = fail; }

// File format, one value per line: root, key path, value name, type, hex bytes, separated
// by tabs. Key paths and names hold no tabs or line ends (they come from the program).
bool RegistryLoad(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  // Lines go into a local map that replaces the registry only after the whole file parsed, so a
  // missing file or any bad line returns false with the registry in memory unchanged.
  std::map<std::pair<uint32_t, std::string>, Key> keys;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, '\t')) f.push_back(part);
    // getline yields no trailing empty field, so without this a value with no data, saved as a
    // line ending in a tab, would give four fields and be rejected.
    if (line.back() == '\t') f.push_back("");
    if (f.size() != 5) return false;
    char* end = nullptr;
    unsigned long root = std::strtoul(f[0].c_str(), &end, 10);
    if (*end != 0 || !ValidRoot(static_cast<RegRoot>(root))) return false;
    unsigned long type = std::strtoul(f[3].c_str(), &end, 10);
    // Data may be at most 65536 bytes, two hex digits each.
    if (*end != 0 || f[4].size() % 2 != 0 || f[4].size() > 2 * 65536) return false;
    Value v;
    v.type = static_cast<uint32_t>(type);
    for (size_t i = 0; i < f[4].size(); i += 2) {
      unsigned int byte = 0;
      if (std::sscanf(f[4].c_str() + i, "%2x", &byte) != 1) return false;
      v.data.push_back(static_cast<uint8_t>(byte));
    }
    keys[{static_cast<uint32_t>(root), Lower(f[1])}][Lower(f[2])] = v;
  }
  R().keys = std::move(keys);
  return true;
}

bool RegistrySave(const std::string& file) {
  // Written to file.tmp and renamed over file only when the stream reports no error, so a failed
  // save leaves the old file whole.
  std::string tmp = file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const auto& [id, key] : R().keys) {
      for (const auto& [name, v] : key) {
        out << id.first << '\t' << id.second << '\t' << name << '\t' << v.type << '\t';
        char hex[3];
        for (uint8_t b : v.data) {
          std::snprintf(hex, sizeof hex, "%02x", b);
          out << hex;
        }
        out << '\n';
      }
    }
    out.flush();
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), file.c_str()) == 0;
}

}  // namespace plat

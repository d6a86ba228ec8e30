/*
 * Keeps one process-wide table of libraries keyed by lower-cased name, each mapping entry names to
 * pointers that back-ends register, so LoadLibrary and GetProcAddress return null for anything
 * absent and the caller falls back. A Library object is created on its first registration, or on
 * loading "coredll.dll", and is never freed, so handles already given out stay usable after the
 * table is cleared.
 */
#include "platform/symbols.h"

#include <map>
#include <string>

namespace plat {

struct Library {
  std::string name;
  std::map<std::string, void*> entries;
};

namespace {
// ASCII-only folding: library names match regardless of case, while entry names in `entries` stay
// case-sensitive.
std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}
std::map<std::string, Library*>& Libs() {
  // Heap-allocated and never destroyed, so lookups made during static teardown still find a live
  // map.
  static auto* libs = new std::map<std::string, Library*>;
  return *libs;
}
Library* Find(const std::string& name, bool create) {
  auto& libs = Libs();
  std::string key = Lower(name);
  auto it = libs.find(key);
  if (it != libs.end()) return it->second;
  if (!create) return nullptr;
  Library* lib = new Library{key, {}};
  libs[key] = lib;
  return lib;
}
}  // namespace

Library* LoadLibrary(const std::string& name) {
  Library* lib = Find(name, false);
  // Only "coredll.dll" is created by loading; any other name loads only after
  // RegisterLibrarySymbol has created it.
  if (lib == nullptr && Lower(name) == "coredll.dll") lib = Find(name, true);
  return lib;
}

// Nothing to release: libraries live as long as the process.
void FreeLibrary(Library*) {}

void* GetProcAddress(Library* lib, const std::string& name) {
  if (lib == nullptr) return nullptr;
  auto it = lib->entries.find(name);
  return it == lib->entries.end() ? nullptr : it->second;
}

void* LookupLibrarySymbol(const std::string& lib, const std::string& name) {
  return GetProcAddress(LoadLibrary(lib), name);
}

void RegisterLibrarySymbol(const std::string& lib, const std::string& name, void* entry) {
  Find(lib, true)->entries[name] = entry;
}

void RemoveLibrarySymbol(const std::string& lib, const std::string& name) {
  if (Library* l = Find(lib, false)) l->entries.erase(name);
}

void ClearLibrarySymbols() {
  // Library objects stay allocated: handles given out stay harmless.
  for (auto& [k, lib] : Libs()) lib->entries.clear();
}

}  // namespace plat

// The localisation table: numbered texts read from "local_%s.txt" (the language code)
// or "local.txt" at start and freed at exit.
#pragma once

#include <cstdint>
#include <string_view>

struct LocalisationEntry {
  int32_t id;
  char16_t* wide;  // owned, null for an entry without texts
  char* narrow;    // owned, null for an entry without texts
};

struct LocalisationTable {
  int32_t count = 0;
  LocalisationEntry* entries = nullptr;  // MemAlloc'd
  int32_t capacity = 0;                  // entries allocated (grows by doubling)
  char16_t language[3] = {u'e', u'n', 0};

  ~LocalisationTable();
};

// The process-wide language code ("en").
extern const char16_t* const g_languageCode;

LocalisationTable* LocalisationTable_Init(LocalisationTable* table);
// Reads the file through the global FileSystem; a missing file leaves the table empty.
void LocalisationTable_Load(LocalisationTable* table);
// Adds the entries of one file's text.
void LocalisationTable_Parse(LocalisationTable* table, std::string_view text);
void LocalisationTable_Clear(LocalisationTable* table);

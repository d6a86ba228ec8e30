/*
 * Keeps a run-wide set of folded file names and prints a notice line only when a name is inserted
 * for the first time. NoticeIfEmptyIni searches every key of every instance for a value before
 * giving such a notice. ForgetDataFileNotices empties the set, so the next notice about any file
 * is printed again.
 */
#include "core/notice.h"

#include <cstdio>
#include <set>

#include "core/ini.h"
#include "core/text.h"
#include "platform/services.h"

namespace {

std::set<std::string>& Noticed() {
  // Allocated once and never deleted, so the set is still usable from code running during static
  // destruction.
  static std::set<std::string>* noticed = new std::set<std::string>;
  return *noticed;
}

bool Notice(std::string folded, const std::string& line) {
  // insert reports false for a name already present, so nothing is printed then.
  if (!Noticed().insert(std::move(folded)).second) return false;
  plat::DebugOutput(line + "\n");
  std::fprintf(stderr, "dunmar: %s\n", line.c_str());
  std::fflush(stderr);
  return true;
}

}  // namespace

bool NoticeDataFileOnce(std::u16string_view file, const std::string& line) { return Notice(FoldFileName(file), line); }
bool NoticeDataFileOnce(std::string_view file, const std::string& line) { return Notice(FoldFileName(file), line); }

bool NoticeIfEmptyIni(const IniFile* ini, std::u16string_view file, const std::string& consequence) {
  for (const IniSection* section : ini->sections)
    for (const IniInstance* instance : section->instances)
      for (const IniKey* key : instance->keys)
        if (key->values.count > 0) return false;
  NoticeDataFileOnce(file, plat::Utf8(plat::QuoteName(file)) + " is empty (no values in it): " + consequence);
  return true;
}

void ForgetDataFileNotices() { Noticed().clear(); }

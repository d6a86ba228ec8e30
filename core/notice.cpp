#include "core/notice.h"

#include <cstdio>
#include <set>

#include "core/text.h"
#include "platform/services.h"

namespace {

std::set<std::string>& Noticed() {
  static std::set<std::string>* noticed = new std::set<std::string>;
  return *noticed;
}

bool Notice(std::string folded, const std::string& line) {
  if (!Noticed().insert(std::move(folded)).second) return false;
  plat::DebugOutput(line + "\n");
  std::fprintf(stderr, "dunmar: %s\n", line.c_str());
  std::fflush(stderr);
  return true;
}

}  // namespace

bool NoticeDataFileOnce(std::u16string_view file, const std::string& line) { return Notice(FoldFileName(file), line); }
bool NoticeDataFileOnce(std::string_view file, const std::string& line) { return Notice(FoldFileName(file), line); }

void ForgetDataFileNotices() { Noticed().clear(); }

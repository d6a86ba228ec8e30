// The zip reader over arbitrary bytes: open, look up and read every member, both
// through the current-file interface and through independent readers.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::tmpfile();
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fflush(f);
  ZipArchive* a = ZipArchive_OpenFile(f);
  if (!a) return 0;
  static uint8_t buf[65536];
  size_t n = a->entries.size() < 64 ? a->entries.size() : 64;
  for (size_t i = 0; i < n; ++i) {
    std::string name = a->entries[i].name;
    if (ZipArchive_LocateFile(a, name) == ZIP_OK && ZipArchive_OpenCurrentFile(a) == ZIP_OK) {
      int got;
      uint32_t total = 0;
      while ((got = ZipArchive_ReadCurrentFile(a, buf, 4093)) > 0 && total < (4u << 20)) total += static_cast<uint32_t>(got);
      ZipArchive_CloseCurrentFile(a);
    }
    ZipMemberReader* r = nullptr;
    if (ZipMember_Open(a, static_cast<int32_t>(i), &r) == ZIP_OK) {
      (void)ZipMember_Read(r, buf, sizeof buf);
      ZipMember_Close(r);
    }
  }
  ZipArchive_Close(a);
  return 0;
}

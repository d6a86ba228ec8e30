// Reader of zip archives (the data pack): the central directory is read once into a
// name table; members are read through their local headers, stored or raw-deflated,
// and checked against their CRC-32 when read to the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Results.
enum : int {
  ZIP_OK = 0,
  ZIP_ERRNO = -1,         // a seek or read of the file failed
  ZIP_END_OF_LIST = -100, // no such member
  ZIP_PARAM_ERROR = -102, // no archive, no open member, no current entry, name too long
  ZIP_BAD_ZIPFILE = -103, // not usable (damaged data, CRC mismatch, unsupported member)
};

struct ZipEntry {
  std::string name;         // as stored, backslashes turned into slashes
  std::string folded;       // ASCII lower case, for lookups
  uint32_t dir_position;    // offset of its central header in the directory
  uint16_t flags;
  uint16_t method;
  uint32_t crc;
  uint32_t compressed_size;
  uint32_t uncompressed_size;
  uint32_t local_header_offset;
};

// The reader of one member; several may be open at once over one archive file.
struct ZipMemberReader {
  uint8_t* buffer;            // compressed input
  uint32_t buffer_size;
  void* stream;               // the zlib stream (z_stream*) for deflated members
  bool stream_ready;
  uint64_t next_position;     // file position of the next compressed byte
  uint32_t compressed_left;
  uint32_t uncompressed_left;
  uint32_t uncompressed_size;
  uint32_t input_held;        // unconsumed compressed bytes in the buffer
  uint32_t input_offset;
  uint16_t method;
  uint32_t expected_crc;
  uint32_t crc;
  bool failed;
  std::FILE* file;
  const char* name;           // the member's name (owned by the archive's entry)
};

class ZipArchive {
 public:
  ~ZipArchive();
  std::FILE* file = nullptr;
  uint64_t file_size = 0;
  uint32_t entry_count = 0;
  uint32_t comment_length = 0;
  uint64_t bytes_before = 0;
  uint64_t end_record_position = 0;
  uint32_t directory_size = 0;
  uint32_t directory_offset = 0;
  int32_t current_entry = -1;  // index into entries, -1 none
  ZipMemberReader* open_member = nullptr;
  std::vector<ZipEntry> entries;
  std::unordered_map<std::string, int32_t> index;  // folded name -> first entry of that name
};

// Opens an archive at a device path (platform/files.h); null when it is not usable, and
// then `why` (when given) says what is wrong with it, e.g. "it is empty".
ZipArchive* ZipArchive_Open(std::u16string_view path, std::string* why = nullptr);
// Opens an archive from an already open file (taken over; closed with the archive).
ZipArchive* ZipArchive_OpenFile(std::FILE* file, std::string* why = nullptr);
int ZipArchive_Close(ZipArchive* archive);
int ZipArchive_LocateFile(ZipArchive* archive, std::string_view name);
int ZipArchive_OpenCurrentFile(ZipArchive* archive);
int ZipArchive_ReadCurrentFile(ZipArchive* archive, void* buffer, uint32_t count);
int ZipArchive_CloseCurrentFile(ZipArchive* archive);
// The current entry's uncompressed size (0 without one).
uint32_t ZipArchive_CurrentSize(ZipArchive* archive);

// Independent member readers (what the pack's streams use).
int ZipMember_Open(ZipArchive* archive, int32_t entry, ZipMemberReader** reader);
// Bytes delivered (0 at the end) or a negative result.
int ZipMember_Read(ZipMemberReader* reader, void* buffer, uint32_t count);
void ZipMember_Close(ZipMemberReader* reader);

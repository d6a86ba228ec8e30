// Zip archive reader over zlib's raw inflate. The central directory is read once and
// checked entry by entry; member data is found through each member's local header
// (archivers write different extra fields there than in the directory) and checked
// against its CRC-32 once read to the end.
#include "core/zip.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "core/fatal.h"
#include "core/mem.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/services.h"

namespace {

// Compressed data is read in pieces of up to 64 KB (fewer, larger inflate calls: each
// call also refreshes zlib's 32 KB window); small members get a buffer of their size.
constexpr uint32_t kReadBufferSize = 65536;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kLocalHeaderSize = 30;

// Little-endian reads assembled byte by byte, so they need no alignment and give the same result
// on any host.
inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads exactly `size` bytes at `offset`; false on a failed or short read.
bool ReadAt(std::FILE* file, uint64_t offset, void* buffer, size_t size) {
  // Offsets that off_t cannot hold are refused before the cast could make them negative.
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  int fd = fileno(file);
  auto* p = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    // pread leaves the FILE's position alone, so the directory read and several member readers
    // share one file without seeking. A short read is continued, and 0 (end of file) or an error
    // gives false.
    ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The product is taken in 64 bits so it cannot wrap. A zero or too large request gives Z_NULL,
// which zlib treats as an allocation failure.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
  uint64_t bytes = static_cast<uint64_t>(items) * size;
  if (bytes == 0 || bytes > 0x7FFFFFFFu) return Z_NULL;
  return MemAlloc(static_cast<size_t>(bytes));
}
void ZFree(voidpf, voidpf block) { MemFree(block); }

// The end record's position, or -1: the backward search in steps of 1024 bytes over
// the last 65535 bytes, with the full 22-byte record required to lie inside the file.
int64_t FindEndRecord(std::FILE* file, uint64_t file_size) {
  // Example: a 5000-byte file gives max_back 5000. The passes read 1028 bytes from 3972, then from
  // 2948, and so on, each overlapping the last by 4 bytes so a signature split between passes is
  // still seen, until back = 5000 reads from offset 0.
  uint64_t max_back = file_size < 65535 ? file_size : 65535;
  if (max_back < 5) return -1;
  uint8_t block[1028];
  uint64_t back = 4;
  while (back < max_back) {
    back = back + 1024 < max_back ? back + 1024 : max_back;
    uint64_t start = file_size - back;
    size_t len = static_cast<size_t>(back < 1028 ? back : 1028);
    if (!ReadAt(file, start, block, len)) return -1;
    // Scanning from the block's end makes the signature nearest the file's end win. Starting at
    // len - 4 keeps block[i + 3] inside the bytes read.
    for (int64_t i = static_cast<int64_t>(len) - 4; i >= 0; --i) {
      if (block[i] == 'P' && block[i + 1] == 'K' && block[i + 2] == 5 && block[i + 3] == 6) {
        uint64_t pos = start + static_cast<uint64_t>(i);
        if (pos == 0) return -1;
        if (pos + kEndRecordSize > file_size) continue;  // too close to the end to be one
        return static_cast<int64_t>(pos);
      }
    }
  }
  return -1;
}

}  // namespace

// Readers made with ZipMember_Open are not tracked here. They use the archive's FILE and entry
// names, so they must be closed before it.
ZipArchive::~ZipArchive() {
  if (open_member) ZipMember_Close(open_member);
  if (file) std::fclose(file);
}

// The archive owns the file from here: each later failure goes through fail, whose delete closes
// the file in the destructor. reason refers to a local string when why is null, so it can be
// assigned unconditionally.
ZipArchive* ZipArchive_OpenFile(std::FILE* file, std::string* why) {
  std::string unused;
  std::string& reason = why ? *why : unused;
  reason.clear();
  if (!file) {
    reason = "it cannot be opened";
    return nullptr;
  }
  auto* a = new ZipArchive;
  a->file = file;
  auto fail = [a, &reason](const char* what) -> ZipArchive* {
    reason = what;
    delete a;
    return nullptr;
  };
  constexpr const char* kUnreadable = "it cannot be read";
  constexpr const char* kDamaged = "its directory is damaged";
  if (std::fseek(file, 0, SEEK_END) != 0) return fail(kUnreadable);
  long end = std::ftell(file);
  if (end < 0) return fail(kUnreadable);
  a->file_size = static_cast<uint64_t>(end);
  if (a->file_size == 0) return fail("it is empty");
  int64_t eocd = FindEndRecord(file, a->file_size);
  if (eocd < 0) return fail("its directory is missing (the file is cut short, or is no zip file)");
  uint8_t rec[kEndRecordSize];
  if (!ReadAt(file, static_cast<uint64_t>(eocd), rec, sizeof rec)) return fail(kUnreadable);
  // Spanned archives are refused: both disk numbers must be 0, and the entry counts on this disk
  // and in total must agree.
  uint16_t disk = U16(rec + 4), dir_disk = U16(rec + 6);
  uint16_t entries_here = U16(rec + 8), entries_total = U16(rec + 10);
  a->directory_size = U32(rec + 12);
  a->directory_offset = U32(rec + 16);
  a->comment_length = U16(rec + 20);
  a->entry_count = entries_total;
  a->end_record_position = static_cast<uint64_t>(eocd);
  if (disk != 0 || dir_disk != 0 || entries_here != entries_total) return fail(kDamaged);
  uint64_t dir_end = static_cast<uint64_t>(a->directory_offset) + a->directory_size;
  if (a->end_record_position < dir_end) return fail(kDamaged);
  // bytes_before is the shift applied to every stored offset when other data precedes the archive
  // in the file. Example: offset 1000, size 200 and the record at 1300 give 100, so the directory
  // is read at 1100.
  a->bytes_before = a->end_record_position - dir_end;

  // The whole directory, then every entry checked to lie inside it.
  uint8_t* dir = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(a->directory_size) + 1));
  // The +1 above keeps the allocation nonzero for an empty directory. A failed read skips the loop
  // and reports the file unreadable; any failed entry check reports it damaged.
  bool ok = ReadAt(file, a->directory_offset + a->bytes_before, dir, a->directory_size);
  const char* problem = ok ? kDamaged : kUnreadable;
  uint64_t pos = 0;
  a->entries.reserve(entries_total);
  for (uint32_t i = 0; ok && i < entries_total; ++i) {
    // Before anything is copied, the fixed 46 bytes, the signature and the name, extra and comment
    // lengths (at 28, 30 and 32) must all lie inside the directory.
    if (pos + kCentralHeaderSize > a->directory_size) { ok = false; break; }
    const uint8_t* h = dir + pos;
    if (U32(h) != 0x02014b50u) { ok = false; break; }
    uint32_t n = U16(h + 28), e = U16(h + 30), c = U16(h + 32);
    uint64_t next = pos + kCentralHeaderSize + n + e + c;
    if (next > a->directory_size) { ok = false; break; }
    ZipEntry z;
    z.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), n);
    for (char& ch : z.name)
      if (ch == '\\') ch = '/';
    z.folded = FoldFileName(std::string_view(z.name));
    z.dir_position = static_cast<uint32_t>(pos);
    z.flags = U16(h + 8);
    z.method = U16(h + 10);
    z.crc = U32(h + 16);
    z.compressed_size = U32(h + 20);
    z.uncompressed_size = U32(h + 24);
    z.local_header_offset = U32(h + 42);
    // The index is taken before push_back, so it is this entry's own. emplace keeps an existing
    // key, so when names fold alike, lookups find the first.
    a->index.emplace(z.folded, static_cast<int32_t>(a->entries.size()));  // keeps the first
    a->entries.push_back(std::move(z));
    pos = next;
  }
  MemFree(dir);
  if (!ok) return fail(problem);
  a->current_entry = a->entries.empty() ? -1 : 0;
  return a;
}

ZipArchive* ZipArchive_Open(std::u16string_view path, std::string* why) {
  std::FILE* file = plat::OpenFile(path, "rb");
  if (!file && why) {
    *why = plat::FileExists(path) ? "it cannot be opened" : "it is not there";
    return nullptr;
  }
  return ZipArchive_OpenFile(file, why);
}

int ZipArchive_Close(ZipArchive* archive) {
  if (!archive) return ZIP_PARAM_ERROR;
  delete archive;
  return ZIP_OK;
}

// Matching goes through the folded name, and a miss leaves current_entry unchanged.
int ZipArchive_LocateFile(ZipArchive* archive, std::string_view name) {
  if (!archive || name.size() >= 256) return ZIP_PARAM_ERROR;
  if (archive->entries.empty()) return ZIP_END_OF_LIST;
  auto it = archive->index.find(FoldFileName(name));
  if (it == archive->index.end()) return ZIP_END_OF_LIST;
  archive->current_entry = it->second;
  return ZIP_OK;
}

uint32_t ZipArchive_CurrentSize(ZipArchive* archive) {
  if (!archive || archive->current_entry < 0) return 0;
  return archive->entries[static_cast<size_t>(archive->current_entry)].uncompressed_size;
}

int ZipMember_Open(ZipArchive* archive, int32_t index, ZipMemberReader** out) {
  *out = nullptr;
  if (!archive || index < 0 || static_cast<size_t>(index) >= archive->entries.size()) return ZIP_PARAM_ERROR;
  const ZipEntry& e = archive->entries[static_cast<size_t>(index)];
  // Encrypted members, methods other than stored and deflated, and zip64 markers are
  // not readable here.
  if ((e.flags & 1) || (e.method != 0 && e.method != 8)) return ZIP_BAD_ZIPFILE;
  if (e.compressed_size == 0xFFFFFFFFu || e.uncompressed_size == 0xFFFFFFFFu ||
      e.local_header_offset == 0xFFFFFFFFu)
    return ZIP_BAD_ZIPFILE;
  // Stored data is copied as is, so both sizes must match. A deflated member may claim at most
  // 1032 times its compressed size plus 1024, so 10 compressed bytes allow up to 11344.
  if (e.method == 0 && e.compressed_size != e.uncompressed_size) return ZIP_BAD_ZIPFILE;
  // Deflate cannot expand by more than about 1032:1.
  if (e.method == 8 && static_cast<uint64_t>(e.uncompressed_size) > static_cast<uint64_t>(e.compressed_size) * 1032 + 1024)
    return ZIP_BAD_ZIPFILE;
  uint64_t local = static_cast<uint64_t>(e.local_header_offset) + archive->bytes_before;
  uint8_t lh[kLocalHeaderSize];
  if (local + kLocalHeaderSize > archive->file_size) return ZIP_BAD_ZIPFILE;
  if (!ReadAt(archive->file, local, lh, sizeof lh)) return ZIP_ERRNO;
  if (U32(lh) != 0x04034b50u) return ZIP_BAD_ZIPFILE;
  // Data follows the local header's own name and extra lengths (at 26 and 28), and it must end
  // inside the file.
  uint64_t data = local + kLocalHeaderSize + U16(lh + 26) + U16(lh + 28);
  if (data + e.compressed_size > archive->file_size) return ZIP_BAD_ZIPFILE;

  auto* r = static_cast<ZipMemberReader*>(MemAlloc(sizeof(ZipMemberReader)));
  std::memset(r, 0, sizeof *r);
  // Example: 1000 compressed bytes get a 1000-byte buffer and 200000 get 65536; an empty member
  // still gets 1 byte.
  r->buffer_size = e.compressed_size < kReadBufferSize ? (e.compressed_size ? e.compressed_size : 1) : kReadBufferSize;
  r->buffer = static_cast<uint8_t*>(MemAlloc(r->buffer_size));
  r->next_position = data;
  r->compressed_left = e.compressed_size;
  r->uncompressed_left = e.uncompressed_size;
  r->uncompressed_size = e.uncompressed_size;
  r->method = e.method;
  r->expected_crc = e.crc;
  // Points into the entry's string, so it is valid only while the archive's entries are unchanged.
  r->name = e.name.c_str();
  // crc32 with a null buffer gives the starting value, and each read folds its output into it.
  r->crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  r->file = archive->file;
  if (r->method != 0) {
    auto* z = static_cast<z_stream*>(MemAlloc(sizeof(z_stream)));
    std::memset(z, 0, sizeof *z);
    z->zalloc = ZAlloc;
    z->zfree = ZFree;
    // Negative window bits select raw deflate with no zlib header, as zip members store it. On
    // failure everything allocated so far is freed.
    if (inflateInit2(z, -MAX_WBITS) != Z_OK) {
      MemFree(z);
      MemFree(r->buffer);
      MemFree(r);
      return ZIP_BAD_ZIPFILE;
    }
    r->stream = z;
    r->stream_ready = true;
  }
  *out = r;
  return ZIP_OK;
}

namespace {
// A member whose data turned out wrong reads no further, and a fatal stop for it says it
// is damaged rather than missing.
int Damaged(ZipMemberReader* r) {
  r->failed = true;
  if (r->name != nullptr) NoteFileFault(NarrowToWide(r->name), FileFault::kDamagedMember);
  return ZIP_BAD_ZIPFILE;
}
}  // namespace

int ZipMember_Read(ZipMemberReader* r, void* buffer, uint32_t count) {
  if (!r) return ZIP_PARAM_ERROR;
  if (r->failed) return ZIP_BAD_ZIPFILE;
  // Clamping to the remaining declared size keeps inflate from producing bytes past the member,
  // and makes a read at the end return 0.
  if (count > r->uncompressed_left) count = r->uncompressed_left;
  if (count == 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t delivered = 0;
  auto* z = static_cast<z_stream*>(r->stream);
  while (delivered < count) {
    // The buffer is refilled only once it is fully consumed. A failed file read sets failed but
    // returns ZIP_ERRNO without the damaged-member note.
    if (r->input_held == 0 && r->compressed_left > 0) {
      uint32_t n = r->compressed_left < r->buffer_size ? r->compressed_left : r->buffer_size;
      if (!ReadAt(r->file, r->next_position, r->buffer, n)) {
        r->failed = true;
        return ZIP_ERRNO;
      }
      r->next_position += n;
      r->compressed_left -= n;
      r->input_held = n;
      r->input_offset = 0;
    }
    uint32_t wanted = count - delivered;
    if (r->method == 0) {
      if (r->input_held == 0) break;
      uint32_t n = wanted < r->input_held ? wanted : r->input_held;
      std::memcpy(out + delivered, r->buffer + r->input_offset, n);
      r->input_offset += n;
      r->input_held -= n;
      delivered += n;
    } else {
      // The bytes inflate consumed are input_held minus avail_in: with 500 held and 120 left,
      // input_offset moves on by 380.
      z->next_in = r->buffer + r->input_offset;
      z->avail_in = r->input_held;
      z->next_out = out + delivered;
      z->avail_out = wanted;
      int zr = inflate(z, Z_SYNC_FLUSH);
      uint32_t produced = wanted - z->avail_out;
      r->input_offset += r->input_held - z->avail_in;
      r->input_held = z->avail_in;
      delivered += produced;
      // End of stream, or input exhausted, leaves the loop. If fewer than count bytes came out,
      // the member is then marked damaged below.
      if (zr == Z_STREAM_END) break;
      if (zr == Z_BUF_ERROR && r->input_held == 0 && r->compressed_left == 0) break;  // ran dry
      if (zr != Z_OK && zr != Z_BUF_ERROR) {
        return Damaged(r);
      }
      // No output while input is still held means inflate is stuck, and returning stops the loop
      // from spinning. With nothing held and compressed data left, the loop refills instead.
      if (zr == Z_BUF_ERROR && produced == 0 && r->input_held > 0) {
        return Damaged(r);
      }
    }
  }
  r->crc = static_cast<uint32_t>(crc32(r->crc, out, delivered));
  r->uncompressed_left -= delivered;
  if (delivered < count) {
    // The data ended before the member's size: truncated or damaged.
    return Damaged(r);
  }
  // The CRC covers every byte handed out, so it is compared only once uncompressed_left reaches 0.
  // A caller that stops early never gets the check.
  if (r->uncompressed_left == 0 && r->crc != r->expected_crc) {
    // Told as what it is here and in a fatal stop for the member; the caller only learns
    // that the member could not be read.
    // The name comes from the pack: quoted as every name from data is.
    const std::string shown = plat::QuoteNameA(r->name != nullptr ? r->name : "?");
    std::fprintf(stderr, "dunmar: the data pack member %s fails its CRC-32 check (the pack is damaged)\n",
                 shown.c_str());
    return Damaged(r);
  }
  return static_cast<int>(delivered);
}

// Accepts null, and calls inflateEnd only when inflateInit2 succeeded.
void ZipMember_Close(ZipMemberReader* r) {
  if (!r) return;
  if (r->stream) {
    auto* z = static_cast<z_stream*>(r->stream);
    if (r->stream_ready) inflateEnd(z);
    MemFree(z);
  }
  MemFree(r->buffer);
  MemFree(r);
}

// An archive holds at most one current-member reader, so a previous one is closed first. Any
// failure other than a parameter error, ZIP_ERRNO included, becomes ZIP_BAD_ZIPFILE.
int ZipArchive_OpenCurrentFile(ZipArchive* archive) {
  if (!archive || archive->current_entry < 0) return ZIP_PARAM_ERROR;
  if (archive->open_member) {
    ZipMember_Close(archive->open_member);
    archive->open_member = nullptr;
  }
  ZipMemberReader* r = nullptr;
  int rc = ZipMember_Open(archive, archive->current_entry, &r);
  if (rc != ZIP_OK) return rc == ZIP_PARAM_ERROR ? rc : ZIP_BAD_ZIPFILE;
  archive->open_member = r;
  return ZIP_OK;
}

int ZipArchive_ReadCurrentFile(ZipArchive* archive, void* buffer, uint32_t count) {
  if (!archive || !archive->open_member) return ZIP_PARAM_ERROR;
  return ZipMember_Read(archive->open_member, buffer, count);
}

int ZipArchive_CloseCurrentFile(ZipArchive* archive) {
  if (!archive || !archive->open_member) return ZIP_PARAM_ERROR;
  ZipMember_Close(archive->open_member);
  archive->open_member = nullptr;
  return ZIP_OK;
}

// The file system: ordered sources, whole-file loads and writes, streams and the two
// buffered readers.
#include "core/filesystem.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/text.h"
#include "core/zip.h"
#include "platform/files.h"
#include "platform/services.h"

// The global that BlockReader_Fill, Refill and StreamReader_Init read through; it must point at an
// initialised FileSystem before those readers are used, since with null FileSystem_ReadFile
// returns 0 and every byte reads as zero.
FileSystem* g_fileSystem = nullptr;

namespace {

// Members larger than this are not loaded (a size from the directory is outside input).
constexpr uint64_t kMaxMemberSize = 256u << 20;

// The size of an open loose file, or -1.
int64_t FileSizeOf(std::FILE* f) {
  // Seeking back to the start after measuring is needed because callers fread from the current
  // position right after this call.
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return -1;
  // The cap keeps the size plus the two zero bytes LoadFile appends inside 32 bits: 0xFFFFFFFD + 2
  // = 0xFFFFFFFF.
  if (static_cast<uint64_t>(size) > 0xFFFFFFFDu) return -1;
  return size;
}

// Opens a loose data file for reading and learns its size; null when either fails.
std::FILE* OpenSized(std::u16string_view name, int64_t* size) {
  std::FILE* f = plat::OpenFile(MakeAppPath(name), "rb", plat::MAP_DATA);
  if (!f) return nullptr;
  *size = FileSizeOf(f);
  // The file is closed here so a failed size never leaks the open FILE; callers only ever see
  // null.
  if (*size < 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

}  // namespace

// ---- FileSource defaults ----

FileSource::~FileSource() = default;
// The base defaults fail every operation with FS_CANNOT_OPEN and read nothing; OpenStream alone
// has no default, so each source must supply it.
int FileSource::Mount(int) { return FS_CANNOT_OPEN; }
int FileSource::LoadFile(std::u16string_view, uint8_t**, uint32_t*) { return FS_CANNOT_OPEN; }
int FileSource::SaveFile(std::u16string_view, const void*, uint32_t) { return FS_CANNOT_OPEN; }
int FileSource::Unmount() { return FS_CANNOT_OPEN; }
uint32_t FileSource::Read(FileHandle*, void*, uint32_t) { return 0; }
int FileSource::Close(FileHandle*) { return FS_CANNOT_OPEN; }

// ---- FolderSource ----

int FolderSource::LoadFile(std::u16string_view name, uint8_t** buffer, uint32_t* size) {
  int64_t n = 0;
  std::FILE* f = OpenSized(name, &n);
  if (!f) return FS_CANNOT_OPEN;
  auto* buf = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n) + 2));
  // One item of the whole size: an empty file (or a short read) is not loaded.
  if (std::fread(buf, static_cast<size_t>(n), 1, f) != 1) {
    std::fclose(f);
    MemFree(buf);
    return FS_CANNOT_OPEN;
  }
  std::fclose(f);
  // The buffer ends with a zero byte and a zero 16-bit unit after the data, whatever width of text
  // a caller parses from it.
  buf[n] = 0;
  buf[n + 1] = 0;
  *buffer = buf;
  *size = static_cast<uint32_t>(n);
  return FS_OK;
}

int FolderSource::SaveFile(std::u16string_view name, const void* buffer, uint32_t size) {
  // Any result that falls out of the switch, kFailed included, reaches the FS_CANNOT_OPEN below.
  switch (plat::WriteFileAtomic(MakeAppPath(name), buffer, size)) {
    case plat::WriteResult::kWritten: return FS_OK;
    case plat::WriteResult::kUnconfirmed: return FS_UNCONFIRMED;
    case plat::WriteResult::kFailed: break;
  }
  return FS_CANNOT_OPEN;
}

int FolderSource::OpenStream(std::u16string_view name, FileHandle** handle) {
  *handle = nullptr;
  int64_t n = 0;
  std::FILE* f = OpenSized(name, &n);
  if (!f) return FS_CANNOT_OPEN;
  // The handle owns the open FILE from here on; Close (or FileSystem_CloseFile) closes it.
  auto* h = new FileHandle;
  h->size = static_cast<uint32_t>(n);
  h->file = f;
  *handle = h;
  return FS_OK;
}

uint32_t FolderSource::Read(FileHandle* h, void* buffer, uint32_t count) {
  if (!h || !h->file || h->position >= h->size) return 0;
  // Clamps to what remains: size 100, position 90, count 32 gives n = 10. The position moves only
  // by what fread delivered, so a short read leaves the rest for a later call.
  uint32_t n = count < h->size - h->position ? count : h->size - h->position;
  size_t got = std::fread(buffer, 1, n, h->file);
  h->position += static_cast<uint32_t>(got);
  return static_cast<uint32_t>(got);
}

int FolderSource::Close(FileHandle* h) {
  if (h && h->file) std::fclose(h->file);
  delete h;
  return FS_OK;
}

// ---- ZipPackSource ----

ZipPackSource::~ZipPackSource() {
  if (archive) ZipArchive_Close(archive);
}

int ZipPackSource::MountPath(std::u16string_view p) {
  // A remount closes the earlier archive first; the problem is cleared after every attempt, so a
  // successful remount erases one noted by an earlier failure.
  if (archive) ZipArchive_Close(archive);
  path = p;
  std::string why;
  archive = ZipArchive_Open(path, &why);
  ClearDataPackProblem();
  if (archive) return FS_OK;
  // The game goes on without the pack, finding only loose files; a pack that is there
  // but unreadable is said at once, and again by a stop for a file it should have held.
  const size_t cut = path.find_last_of(u"/\\");
  // Only the last path component is told, e.g. "dir/data.zip" becomes "data.zip".
  const std::u16string pack = cut == std::u16string::npos ? path : path.substr(cut + 1);
  const std::string quoted = plat::QuoteNameA(WideToNarrow(pack));
  // A pack that is absent is only traced and not noted, so a later stop for a missing file does
  // not blame the pack; any other reason is noted and printed to stderr.
  if (why == "it is not there") {
    plat::DebugOutput("the data pack " + quoted + " is not there: only loose files are read\n");
  } else {
    const std::string line = "the data pack " + quoted + " could not be read: " + why;
    plat::DebugOutput(line + "\n");
    NoteDataPackProblem(NarrowToWide(line));
    std::fprintf(stderr, "dunmar: %s\n", line.c_str());
    std::fflush(stderr);
  }
  return FS_CANNOT_OPEN;
}

int ZipPackSource::Mount(int kind) {
  // Kind 1 mounts "data_local.zip"; every other kind mounts "data.zip".
  return MountPath(MakeAppPath(kind == 1 ? u"data_local.zip" : u"data.zip"));
}

int ZipPackSource::Unmount() {
  if (archive) ZipArchive_Close(archive);
  // Nulling the pointer keeps the destructor from closing the archive again and makes later loads
  // report the member as absent.
  archive = nullptr;
  return FS_OK;
}

int ZipPackSource::LoadFile(std::u16string_view name, uint8_t** buffer, uint32_t* size) {
  // LocateFile must come first: ZipMember_Open below is given archive->current_entry. No archive,
  // or no such member, is FS_ABSENT, so FileSystem_ReadWholeFile just asks the next source.
  if (!archive || ZipArchive_LocateFile(archive, WideToNarrow(name)) != ZIP_OK) return FS_ABSENT;
  uint32_t n = ZipArchive_CurrentSize(archive);
  // A member over 256 MiB is refused before anything is allocated.
  if (n > kMaxMemberSize) return FS_READ_ERROR;
  ZipMemberReader* r = nullptr;
  if (ZipMember_Open(archive, archive->current_entry, &r) != ZIP_OK) return FS_READ_ERROR;
  auto* buf = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n) + 2));
  int got = ZipMember_Read(r, buf, n);
  ZipMember_Close(r);
  // A failed or short read frees the buffer and reports FS_READ_ERROR; no partial data is handed
  // out.
  if (got < 0 || static_cast<uint32_t>(got) != n) {
    MemFree(buf);
    return FS_READ_ERROR;
  }
  buf[n] = 0;
  buf[static_cast<size_t>(n) + 1] = 0;
  *buffer = buf;
  *size = n;
  return FS_OK;
}

// Writing through the pack's index therefore reports success while nothing is stored.
int ZipPackSource::SaveFile(std::u16string_view, const void*, uint32_t) { return FS_OK; }

int ZipPackSource::OpenStream(std::u16string_view name, FileHandle** handle) {
  *handle = nullptr;
  // Unlike LoadFile, a missing member here is FS_CANNOT_OPEN.
  if (!archive || ZipArchive_LocateFile(archive, WideToNarrow(name)) != ZIP_OK) return FS_CANNOT_OPEN;
  ZipMemberReader* r = nullptr;
  if (ZipMember_Open(archive, archive->current_entry, &r) != ZIP_OK) return FS_READ_ERROR;
  auto* h = new FileHandle;
  h->size = r->uncompressed_size;
  h->member = r;
  *handle = h;
  return FS_OK;
}

uint32_t ZipPackSource::Read(FileHandle* h, void* buffer, uint32_t count) {
  if (!h || !h->member || h->position >= h->size) return 0;
  uint32_t n = count < h->size - h->position ? count : h->size - h->position;
  int got = ZipMember_Read(h->member, buffer, n);
  // The position is left unchanged, so every later call also returns 0.
  if (got <= 0) return 0;  // a damaged member delivers nothing more
  h->position += static_cast<uint32_t>(got);
  return static_cast<uint32_t>(got);
}

int ZipPackSource::Close(FileHandle* h) {
  if (h) ZipMember_Close(h->member);
  delete h;
  return FS_OK;
}

// ---- FileSystem ----

FileSystem* FileSystem_Init(FileSystem* fs) {
  // The folder comes first, so a loose file overrides a pack member of the same name; the folder
  // sits at index 0 and the pack at 1, the indexes FileSystem_WriteWholeFile takes.
  FileSource* folder = new FolderSource;
  folder->Mount(0);
  fs->sources.Append(folder);
  FileSource* pack = new ZipPackSource;
  pack->Mount(0);
  fs->sources.Append(pack);
  return fs;
}

int32_t FileSystem_AddSource(FileSystem* fs, FileSource* source) { return fs->sources.Append(source); }

void FileSystem_Destroy(FileSystem* fs) {
  if (!fs) return;
  // Every source is unmounted before any is deleted.
  for (FileSource* s : fs->sources)
    if (s) s->Unmount();
  fs->sources.DeleteAll();
}

int FileSystem_ReadWholeFile(FileSystem* fs, std::u16string_view name, uint8_t** buffer, uint32_t* size) {
  if (!fs) return 1;
  // The first source that loads the file wins; any other result, a read error included, moves on
  // to the next, so a damaged member and an absent one both end as 1.
  for (FileSource* s : fs->sources) {
    uint8_t* buf = nullptr;
    uint32_t n = 0;
    if (s && s->LoadFile(name, &buf, &n) == FS_OK) {
      *buffer = buf;
      *size = n;
      return 0;
    }
  }
  return 1;
}

int FileSystem_ReadWholeFileA(FileSystem* fs, const char* name, uint8_t** buffer, uint32_t* size) {
  // A null name is read as an empty one.
  return FileSystem_ReadWholeFile(fs, NarrowToWide(name ? name : ""), buffer, size);
}

int FileSystem_WriteWholeFile(FileSystem* fs, std::u16string_view name, const void* buffer,
                              uint32_t size, uint32_t source_index) {
  if (!fs || source_index >= static_cast<uint32_t>(fs->sources.count)) return FS_CANNOT_OPEN;
  FileSource* s = fs->sources[static_cast<int32_t>(source_index)];
  const int r = s ? s->SaveFile(name, buffer, size) : FS_CANNOT_OPEN;
  // FS_OK and FS_UNCONFIRMED pass through; every other code, FS_READ_ERROR say, becomes
  // FS_CANNOT_OPEN.
  return r == FS_OK || r == FS_UNCONFIRMED ? r : FS_CANNOT_OPEN;
}

plat::WriteResult FileSystem_WriteResultOf(int code) {
  if (code == FS_OK) return plat::WriteResult::kWritten;
  return code == FS_UNCONFIRMED ? plat::WriteResult::kUnconfirmed : plat::WriteResult::kFailed;
}

FileHandle* FileSystem_OpenFile(FileSystem* fs, std::u16string_view name) {
  if (!fs) return nullptr;
  for (int32_t i = 0; i < fs->sources.count; ++i) {
    FileHandle* h = nullptr;
    // The source index and name are stored in the handle so FileSystem_ReadFile and
    // FileSystem_CloseFile go back to the same source.
    if (fs->sources[i] && fs->sources[i]->OpenStream(name, &h) == FS_OK && h) {
      h->source = static_cast<uint32_t>(i);
      h->name = name;
      return h;
    }
  }
  return nullptr;
}

uint32_t FileSystem_ReadFile(FileSystem* fs, FileHandle* handle, void* buffer, uint32_t count) {
  if (!fs || !handle || handle->source >= static_cast<uint32_t>(fs->sources.count)) return 0;
  return fs->sources[static_cast<int32_t>(handle->source)]->Read(handle, buffer, count);
}

void FileSystem_CloseFile(FileSystem* fs, FileHandle* handle) {
  if (!handle) return;
  // Without a valid source the handle's state of every kind is released here directly.
  if (!fs || handle->source >= static_cast<uint32_t>(fs->sources.count)) {
    if (handle->file) std::fclose(handle->file);
    ZipMember_Close(handle->member);
    MemFree(const_cast<uint8_t*>(handle->memory));
    delete handle;
    return;
  }
  fs->sources[static_cast<int32_t>(handle->source)]->Close(handle);
}

// ---- BlockReader ----

BlockReader* BlockReader_Init(BlockReader* reader, FileHandle* handle, uint32_t block_size) {
  // A zero block size becomes 1 so the allocation and memset are never empty; position equal to
  // block_size marks the reader empty until the first Fill.
  if (block_size == 0) block_size = 1;
  reader->handle = handle;
  reader->buffer = static_cast<uint8_t*>(MemAlloc(block_size));
  std::memset(reader->buffer, 0, block_size);
  reader->position = block_size;
  reader->block_size = block_size;
  reader->filled = 0;
  return reader;
}

uint32_t BlockReader_Fill(BlockReader* reader) {
  // Reads through g_fileSystem, not a file system handed in.
  uint32_t got = FileSystem_ReadFile(g_fileSystem, reader->handle, reader->buffer, reader->block_size);
  // What the file did not deliver reads as zeros, never as the previous block.
  if (got < reader->block_size) std::memset(reader->buffer + got, 0, reader->block_size - got);
  reader->filled = got;
  reader->position = 0;
  return got;
}

void BlockReader_Destroy(BlockReader* reader) {
  // Only the buffer is freed; the handle stays open for its owner to close.
  MemFree(reader->buffer);
  reader->buffer = nullptr;
}

// ---- StreamReader ----

namespace {

// Before taking n bytes: when they would reach the buffer's end, the unread tail moves
// to the front and the rest of the buffer is filled from the file.
void Refill(StreamReader* r, uint32_t n) {
  // The test is strict: with an 8-byte buffer, position 6 and n 2, 8 < 8 fails and a refill runs.
  // Adding in 64 bits keeps a large n from wrapping.
  if (static_cast<uint64_t>(r->position) + n < r->buffer_size) return;
  // The tail is 0 once reads have gone past the valid bytes, where position exceeds valid.
  uint32_t tail = r->valid > r->position ? r->valid - r->position : 0;
  if (tail > 0 && r->position > 0) std::memmove(r->buffer, r->buffer + r->position, tail);
  uint32_t got = 0;
  if (r->buffer_size > tail)
    got = FileSystem_ReadFile(g_fileSystem, r->handle, r->buffer + tail, r->buffer_size - tail);
  // With valid 8 and position 6, the 2 unread bytes move to the front and up to 6 more are read in
  // behind them.
  r->valid = tail + got;
  if (r->valid < r->buffer_size) std::memset(r->buffer + r->valid, 0, r->buffer_size - r->valid);
  r->position = 0;
}

}  // namespace

StreamReader* StreamReader_Init(StreamReader* reader, FileHandle* handle, uint32_t buffer_size) {
  // Clamped to 1 for the same reason as BlockReader_Init; the buffer is filled at once, so the
  // first read needs no refill.
  if (buffer_size == 0) buffer_size = 1;
  reader->handle = handle;
  reader->buffer = static_cast<uint8_t*>(MemAlloc(buffer_size));
  reader->buffer_size = buffer_size;
  reader->eof = false;
  uint32_t got = FileSystem_ReadFile(g_fileSystem, handle, reader->buffer, buffer_size);
  reader->valid = got;
  if (got < buffer_size) std::memset(reader->buffer + got, 0, buffer_size - got);
  reader->position = 0;
  return reader;
}

void StreamReader_Destroy(StreamReader* reader) {
  MemFree(reader->buffer);
  reader->buffer = nullptr;
}

void StreamReader_ReadBytes(StreamReader* r, void* destination, uint32_t count) {
  auto* out = static_cast<uint8_t*>(destination);
  while (count > 0) {
    // Pieces never exceed the buffer, so Refill can always hold one: count 10 with a 4-byte buffer
    // reads 4, 4, then 2.
    uint32_t piece = count < r->buffer_size ? count : r->buffer_size;
    Refill(r, piece);
    uint32_t have = r->valid > r->position ? r->valid - r->position : 0;
    // What the file lacks is zero-filled and flags eof; the position still advances by the whole
    // piece.
    if (have < piece) {
      r->eof = true;
      if (have) std::memcpy(out, r->buffer + r->position, have);
      std::memset(out + have, 0, piece - have);
    } else {
      std::memcpy(out, r->buffer + r->position, piece);
    }
    r->position += piece;
    out += piece;
    count -= piece;
  }
}

uint8_t StreamReader_ReadU8(StreamReader* r) {
  uint8_t b[1];
  StreamReader_ReadBytes(r, b, 1);
  return b[0];
}

uint16_t StreamReader_ReadU16(StreamReader* r) {
  uint8_t b[2];
  StreamReader_ReadBytes(r, b, 2);
  // The first byte is the low one: 0x34 then 0x12 gives 0x1234.
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

int32_t StreamReader_ReadI32(StreamReader* r) {
  uint8_t b[4];
  StreamReader_ReadBytes(r, b, 4);
  // Assembled unsigned, then converted: the bytes FF FF FF FF read as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

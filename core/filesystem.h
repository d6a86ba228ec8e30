// The file system every data file is read through: an ordered list of sources, the
// folder of loose files below the program folder first, then the data pack "data.zip".
// Whole files are loaded in one call; streams are read piecewise through a FileHandle,
// with the BlockReader (whole blocks) and the StreamReader (little-endian values) on top.
//
// Names are UTF-16 paths relative to the program folder, "\\" or "/" as separators,
// matched ignoring ASCII case. A name from data that holds ".." or is absolute (and
// does not lie in the program folder) is refused as absent.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/mem.h"
#include "platform/files.h"

class ZipArchive;
struct ZipMemberReader;

// Source results.
enum : int {
  FS_OK = 0,
  FS_ABSENT = 1,
  FS_CANNOT_OPEN = 2,
  FS_READ_ERROR = 3,
  // Written and in place, but the system did not confirm that it is on disk.
  FS_UNCONFIRMED = 4,
};

struct FileHandle {
  uint32_t position = 0;  // bytes already read
  uint32_t size = 0;      // total size (a pack member: its uncompressed size)
  uint32_t source = 0;    // index of the source in the FileSystem that opened it
  std::FILE* file = nullptr;  // the open loose file; none for the pack or memory
  std::u16string name;    // the name it was opened with
  // Source-private state: each pack stream keeps its own member reader, so two streams
  // open at once (a sprite definition and its image) both read correctly.
  ZipMemberReader* member = nullptr;
  const uint8_t* memory = nullptr;  // MemorySource data
};

class FileSource {
 public:
  virtual ~FileSource();
  virtual int Mount(int kind);  // 0 / 2
  // On success *buffer is a MemAlloc block of size + 2 bytes whose last two bytes are 0.
  virtual int LoadFile(std::u16string_view name, uint8_t** buffer, uint32_t* size);
  virtual int SaveFile(std::u16string_view name, const void* buffer, uint32_t size);
  virtual int Unmount();
  // 0 with a new handle / 2 cannot be opened (absent) / 3 cannot be read.
  virtual int OpenStream(std::u16string_view name, FileHandle** handle) = 0;
  // Bytes read (0 at the end or on error).
  virtual uint32_t Read(FileHandle* handle, void* buffer, uint32_t count);
  // Frees the handle.
  virtual int Close(FileHandle* handle);
};

// Loose files below the program folder (case-insensitive per component).
class FolderSource : public FileSource {
 public:
  int Unmount() override { return 0; }
  int LoadFile(std::u16string_view name, uint8_t** buffer, uint32_t* size) override;
  // Written atomically (temporary file, flush, rename); 2 on any failure.
  int SaveFile(std::u16string_view name, const void* buffer, uint32_t size) override;
  int OpenStream(std::u16string_view name, FileHandle** handle) override;
  uint32_t Read(FileHandle* handle, void* buffer, uint32_t count) override;
  int Close(FileHandle* handle) override;
};

// Members of "data.zip" (kind 1: "data_local.zip") in the program folder.
class ZipPackSource : public FileSource {
 public:
  ~ZipPackSource() override;
  int Mount(int kind) override;
  // Opens an archive at a full device path (tests and tools).
  int MountPath(std::u16string_view path);
  int LoadFile(std::u16string_view name, uint8_t** buffer, uint32_t* size) override;
  int SaveFile(std::u16string_view name, const void* buffer, uint32_t size) override;  // 0, writes nothing
  int Unmount() override;
  int OpenStream(std::u16string_view name, FileHandle** handle) override;
  uint32_t Read(FileHandle* handle, void* buffer, uint32_t count) override;
  int Close(FileHandle* handle) override;

  ZipArchive* archive = nullptr;
  std::u16string path;
};

struct FileSystem {
  DynArray<FileSource*> sources;  // owning, in the order they are asked
};

// The program's file system. Tests may point it at their own FileSystem and back.
extern FileSystem* g_fileSystem;

// Creates the FolderSource and the ZipPackSource, mounts both (results not looked at).
FileSystem* FileSystem_Init(FileSystem* fs);
// Appends a source (the FileSystem owns it); returns its index.
int32_t FileSystem_AddSource(FileSystem* fs, FileSource* source);
// Unmounts every source in order, then deletes them.
void FileSystem_Destroy(FileSystem* fs);
// 0 loaded (buffer: MemAlloc, size + 2 bytes, the last two 0; free with MemFree) / 1 none had it.
int FileSystem_ReadWholeFile(FileSystem* fs, std::u16string_view name, uint8_t** buffer,
                             uint32_t* size);
int FileSystem_ReadWholeFileA(FileSystem* fs, const char* name, uint8_t** buffer, uint32_t* size);
// 0 / FS_UNCONFIRMED (written, not confirmed on disk) / 2 (index not in the list, or the
// source failed).
int FileSystem_WriteWholeFile(FileSystem* fs, std::u16string_view name, const void* buffer,
                              uint32_t size, uint32_t source_index);
// A whole-file write's code as the atomic write's result: FS_OK written, FS_UNCONFIRMED in
// place but not confirmed on disk, anything else failed.
plat::WriteResult FileSystem_WriteResultOf(int code);
FileHandle* FileSystem_OpenFile(FileSystem* fs, std::u16string_view name);
uint32_t FileSystem_ReadFile(FileSystem* fs, FileHandle* handle, void* buffer, uint32_t count);
void FileSystem_CloseFile(FileSystem* fs, FileHandle* handle);

// Whole blocks of a stream; starts empty (position == block size).
struct BlockReader {
  FileHandle* handle = nullptr;
  uint8_t* buffer = nullptr;
  uint32_t position = 0;
  uint32_t block_size = 0;
  uint32_t filled = 0;  // bytes the last fill delivered (the rest of the block is zero)
};
BlockReader* BlockReader_Init(BlockReader* reader, FileHandle* handle, uint32_t block_size);
uint32_t BlockReader_Fill(BlockReader* reader);
void BlockReader_Destroy(BlockReader* reader);

// Buffered little-endian reads, assembled byte by byte. Bytes past the end of the file
// read as 0 and set `eof`, so a reader can tell a truncated file.
struct StreamReader {
  FileHandle* handle = nullptr;
  uint8_t* buffer = nullptr;
  uint32_t position = 0;  // next unread byte
  uint32_t buffer_size = 0;
  uint32_t valid = 0;     // bytes of the buffer that hold file data
  bool eof = false;       // a read went past the end of the file
};
StreamReader* StreamReader_Init(StreamReader* reader, FileHandle* handle, uint32_t buffer_size);
void StreamReader_Destroy(StreamReader* reader);
uint8_t StreamReader_ReadU8(StreamReader* reader);
uint16_t StreamReader_ReadU16(StreamReader* reader);
int32_t StreamReader_ReadI32(StreamReader* reader);
void StreamReader_ReadBytes(StreamReader* reader, void* destination, uint32_t count);

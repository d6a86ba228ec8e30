// An in-memory file source: mounts fixtures without a disk. Names match like the
// pack's (ASCII case ignored, "\\" equal to "/"). SaveFile stores into memory too.
//
//   MemoryFileSystem mfs;                 // installs itself as g_fileSystem
//   mfs.Add(u"sprites/hero.spr", "bmp = \"hero.bmp\"\n");
//   ... code under test reads through g_fileSystem ...
//   // the previous g_fileSystem comes back when mfs goes out of scope
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/filesystem.h"

class MemorySource : public FileSource {
 public:
  void Add(std::u16string_view name, std::string_view bytes);
  void Add(std::u16string_view name, const void* data, size_t size);
  void Remove(std::u16string_view name);
  // The stored bytes of a name, or null.
  const std::string* Find(std::u16string_view name) const;

  int Mount(int kind) override { return 0; }
  int Unmount() override { return 0; }
  int LoadFile(std::u16string_view name, uint8_t** buffer, uint32_t* size) override;
  int SaveFile(std::u16string_view name, const void* buffer, uint32_t size) override;
  int OpenStream(std::u16string_view name, FileHandle** handle) override;
  uint32_t Read(FileHandle* handle, void* buffer, uint32_t count) override;
  int Close(FileHandle* handle) override;

 private:
  std::vector<std::pair<std::string, std::string>> files_;  // folded name, bytes
};

// A FileSystem holding one MemorySource, installed as g_fileSystem for its lifetime.
class MemoryFileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem();
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  void Add(std::u16string_view name, std::string_view bytes) { source->Add(name, bytes); }
  void Add(std::u16string_view name, const void* data, size_t size) { source->Add(name, data, size); }

  FileSystem fs;
  MemorySource* source;  // owned by fs
 private:
  FileSystem* previous_;
};

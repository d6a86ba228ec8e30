// The in-memory file source used to mount fixtures without a disk.
#include "core/memsource.h"

#include <cstring>

#include "core/text.h"

// Add looks up the folded name, so "A\B.txt" and "a/b.txt" are the same fixture. A second Add
// replaces the bytes in place, which keeps each folded name at most once in files_ and keeps its
// position.
void MemorySource::Add(std::u16string_view name, std::string_view bytes) {
  std::string key = FoldFileName(name);
  for (auto& f : files_) {
    if (f.first == key) {
      f.second.assign(bytes);
      return;
    }
  }
  files_.emplace_back(std::move(key), std::string(bytes));
}

void MemorySource::Add(std::u16string_view name, const void* data, size_t size) {
  Add(name, std::string_view(static_cast<const char*>(data), size));
}

// Folded names are unique, so erasing the first match removes the fixture. An absent name is
// ignored.
void MemorySource::Remove(std::u16string_view name) {
  std::string key = FoldFileName(name);
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].first == key) {
      files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

// Linear scan over folded keys. The returned pointer points into files_, so it stays valid only
// until a later Add of a new name or a Remove changes the vector.
const std::string* MemorySource::Find(std::u16string_view name) const {
  std::string key = FoldFileName(name);
  for (const auto& f : files_)
    if (f.first == key) return &f.second;
  return nullptr;
}

int MemorySource::LoadFile(std::u16string_view name, uint8_t** buffer, uint32_t* size) {
  const std::string* data = Find(name);
  if (!data) return FS_ABSENT;
  // Two zero bytes follow the data, so the buffer reads as NUL-terminated text whether narrow or
  // UTF-16. The reported size leaves them out, and the buffer comes from MemAlloc.
  auto* buf = static_cast<uint8_t*>(MemAlloc(data->size() + 2));
  if (!data->empty()) std::memcpy(buf, data->data(), data->size());
  buf[data->size()] = 0;
  buf[data->size() + 1] = 0;
  *buffer = buf;
  *size = static_cast<uint32_t>(data->size());
  return FS_OK;
}

// Saving is an Add, so it overwrites any fixture with the same folded name and reports FS_OK.
int MemorySource::SaveFile(std::u16string_view name, const void* buffer, uint32_t size) {
  Add(name, buffer, size);
  return FS_OK;
}

int MemorySource::OpenStream(std::u16string_view name, FileHandle** handle) {
  *handle = nullptr;
  const std::string* data = Find(name);
  if (!data) return FS_CANNOT_OPEN;
  auto* h = new FileHandle;
  // A private copy, so the stream stays valid if the fixture is replaced meanwhile.
  auto* copy = static_cast<uint8_t*>(MemAlloc(data->size() + 1));
  if (!data->empty()) std::memcpy(copy, data->data(), data->size());
  h->memory = copy;
  h->size = static_cast<uint32_t>(data->size());
  *handle = h;
  return FS_OK;
}

uint32_t MemorySource::Read(FileHandle* h, void* buffer, uint32_t count) {
  if (!h || !h->memory || h->position >= h->size) return 0;
  // Copies min(count, bytes left). With size 10, position 8 and count 5, it copies 2 bytes and
  // position becomes 10; later calls return 0.
  uint32_t n = count < h->size - h->position ? count : h->size - h->position;
  std::memcpy(buffer, h->memory + h->position, n);
  h->position += n;
  return n;
}

// Frees the handle's private copy, then the handle itself. A null handle is accepted.
int MemorySource::Close(FileHandle* h) {
  if (h) MemFree(const_cast<uint8_t*>(h->memory));
  delete h;
  return FS_OK;
}

// previous_ is captured in the initializer list, before the body replaces g_fileSystem with &fs.
MemoryFileSystem::MemoryFileSystem() : source(new MemorySource), previous_(g_fileSystem) {
  FileSystem_AddSource(&fs, source);
  g_fileSystem = &fs;
}

MemoryFileSystem::~MemoryFileSystem() {
  // Restores only if this fs is still the one installed, so nested instances unwinding in reverse
  // order each put back their predecessor. fs is torn down only after g_fileSystem no longer
  // points at it.
  if (g_fileSystem == &fs) g_fileSystem = previous_;
  FileSystem_Destroy(&fs);
}

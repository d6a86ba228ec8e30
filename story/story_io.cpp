/*
 * Routes the story layer's file reads, writes and folder creation through replaceable hooks, using
 * the file-system default wherever a hook is null; SetStoryFileHooks returns the previous set for
 * restoring.
 */
#include "story/story_io.h"

#include "core/filesystem.h"
#include "core/text.h"
#include "platform/files.h"

namespace {

bool DefaultRead(const std::string& path, std::vector<uint8_t>& out) {
  if (!g_fileSystem) return false;
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  // A nonzero status or a null buffer means unreadable; otherwise the bytes are copied out and the
  // file system's buffer is freed.
  if (FileSystem_ReadWholeFileA(g_fileSystem, path.c_str(), &buffer, &size) != 0 || !buffer)
    return false;
  out.assign(buffer, buffer + size);
  MemFree(buffer);
  return true;
}

// Source 0 is the program folder; its whole-file save is the atomic write.
plat::WriteResult DefaultWrite(const std::string& path, const void* data, size_t size) {
  // The write call takes a 32-bit size, so larger data fails instead of being truncated.
  if (!g_fileSystem || size > 0xFFFFFFFFu) return plat::WriteResult::kFailed;
  return FileSystem_WriteResultOf(
      FileSystem_WriteWholeFile(g_fileSystem, NarrowToWide(path), data, static_cast<uint32_t>(size), 0));
}

bool DefaultMakeDir(const std::string& path) { return plat::CreateDirectory(NarrowToWide(path)); }

StoryFileHooks g_hooks;

}  // namespace

const StoryFileHooks& StoryFiles() { return g_hooks; }

StoryFileHooks SetStoryFileHooks(const StoryFileHooks& hooks) {
  StoryFileHooks old = g_hooks;
  g_hooks = hooks;
  return old;
}

bool StoryReadFile(const std::string& path, std::vector<uint8_t>& out) {
  return g_hooks.read ? g_hooks.read(path, out) : DefaultRead(path, out);
}

plat::WriteResult StoryWriteFile(const std::string& path, const void* data, size_t size) {
  if (g_hooks.write == nullptr) return DefaultWrite(path, data, size);
  // A hook reports only success or failure, so it never yields kUnconfirmed.
  return g_hooks.write(path, data, size) ? plat::WriteResult::kWritten : plat::WriteResult::kFailed;
}

bool StoryMakeDir(const std::string& path) {
  return g_hooks.make_dir ? g_hooks.make_dir(path) : DefaultMakeDir(path);
}

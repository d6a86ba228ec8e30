// File access of the story layer: whole-file reads through the file system, whole-file
// writes into the program folder through the atomic write. Tests replace the hooks with
// an in-memory store (and can make writes fail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

struct StoryFileHooks {
  // Reads the whole file (loose file first, then the data pack). False when it does not open.
  bool (*read)(const std::string& path, std::vector<uint8_t>& out) = nullptr;
  // Replaces the file under the program folder in one piece. False on any failure; the old
  // file is then left as it was. (A test's write is confirmed whenever it succeeds.)
  bool (*write)(const std::string& path, const void* data, size_t size) = nullptr;
  // Creates a folder under the program folder (an existing one is fine).
  bool (*make_dir)(const std::string& path) = nullptr;
};

// The hooks in use (the file-system defaults unless a test installed its own).
const StoryFileHooks& StoryFiles();
// Installs hooks; a null member falls back to the default. Returns the previous set.
StoryFileHooks SetStoryFileHooks(const StoryFileHooks& hooks);

bool StoryReadFile(const std::string& path, std::vector<uint8_t>& out);
// kWritten, kUnconfirmed (in place, but the system did not confirm it is on disk) or kFailed
// (the old file as it was).
plat::WriteResult StoryWriteFile(const std::string& path, const void* data, size_t size);
bool StoryMakeDir(const std::string& path);

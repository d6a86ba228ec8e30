// The store of the story's immutable strings: 16 KB chunks filled first-fit. Interning the
// same text again returns the copy already held, so texts read again and again (actions of
// characters and level triggers loaded on demand) do not grow the arena. A text too long
// for a chunk gets a chunk of its own.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kStringArenaChunkSize = 16384;

void StringArena_Create();
void StringArena_Destroy();
// Takes a MemAlloc text (frees it) and returns the arena copy; null gives null. Creates the
// arena when none exists.
const char* StringArena_Intern(char* text);
// Interns a copy of a text the caller keeps.
const char* StringArena_InternCopy(const char* text);

// For tests and diagnostics.
struct StringArenaStats {
  size_t chunks = 0;
  uint32_t used[8] = {};  // used bytes of the first eight chunks
};
StringArenaStats StringArena_Stats();

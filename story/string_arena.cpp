/*
 * Deduplicates the story's strings into one global arena that is created on first use. An intern
 * call looks the text up in a hash set of views into arena memory; only on a miss does it copy the
 * text, with its terminator, into the first standard chunk with room. Returned pointers stay valid
 * until StringArena_Destroy frees every chunk.
 */
#include "story/string_arena.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/mem.h"

namespace {

struct Chunk {
  std::unique_ptr<char[]> data;
  uint32_t size = 0;
  uint32_t used = 0;
};

struct Arena {
  std::vector<Chunk> chunks;
  std::unordered_set<std::string_view> index;
};

Arena* g_arena = nullptr;

// First-fit covers standard-size chunks only, so a chunk made for an oversized text is never
// reused; the strict < means used 16370 plus n 14 does not fit and opens a new chunk.
const char* Place(Arena& a, const char* text, size_t n) {
  for (Chunk& c : a.chunks) {
    if (c.size == kStringArenaChunkSize && c.used + n < kStringArenaChunkSize) {
      char* dst = c.data.get() + c.used;
      std::memcpy(dst, text, n);
      c.used += static_cast<uint32_t>(n);
      return dst;
    }
  }
  Chunk c;
  c.size = n < kStringArenaChunkSize ? kStringArenaChunkSize : static_cast<uint32_t>(n);
  c.data.reset(new char[c.size]);
  std::memcpy(c.data.get(), text, n);
  c.used = static_cast<uint32_t>(n);
  // Moving a Chunk moves only its owning pointer, so earlier returned pointers and index views
  // stay put when the vector grows.
  a.chunks.push_back(std::move(c));
  return a.chunks.back().data.get();
}

const char* InternInto(Arena& a, const char* text) {
  std::string_view key(text);
  auto it = a.index.find(key);
  if (it != a.index.end()) return it->data();
  // n counts the terminator so the copy is a C string; the index key leaves it out to match lookup
  // views.
  const char* copy = Place(a, text, key.size() + 1);
  a.index.insert(std::string_view(copy, key.size()));
  return copy;
}

}  // namespace

void StringArena_Create() {
  if (!g_arena) g_arena = new Arena();
}

void StringArena_Destroy() {
  delete g_arena;
  g_arena = nullptr;
}

const char* StringArena_Intern(char* text) {
  if (!text) return nullptr;
  const char* copy = StringArena_InternCopy(text);
  // Freed on a hit as well as after a fresh copy.
  MemFree(text);
  return copy;
}

const char* StringArena_InternCopy(const char* text) {
  if (!text) return nullptr;
  StringArena_Create();
  return InternInto(*g_arena, text);
}

StringArenaStats StringArena_Stats() {
  StringArenaStats s;
  if (!g_arena) return s;
  s.chunks = g_arena->chunks.size();
  for (size_t i = 0; i < s.chunks && i < 8; ++i) s.used[i] = g_arena->chunks[i].used;
  return s;
}

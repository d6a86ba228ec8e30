/*
 * Serves the program's allocations. Requests under 128 bytes come from eight classes of 16- to
 * 128-byte blocks, cut from chunks of 256 blocks; larger requests go to the C heap. Each pooled
 * block carries a header tag that marks it in use or free and records its class. Each class keeps
 * a stack of free payload pointers. MemFree finds a pointer's chunk by scanning the chunk table
 * and hands any pointer outside every chunk to free(). A failed heap request first frees the
 * reserve, or purges caches through the hooks, retries once, and on a second failure ends the
 * process with a message.
 */
#include "core/mem.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/services.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRANARY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GRANARY_ASAN 1
#endif
#ifdef GRANARY_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr int kClasses = 8;
constexpr int kBlocksPerChunk = 256;
constexpr uint32_t kTagInUse = 0x48425300u;  // "HBS"
constexpr uint32_t kTagFree = 0x48425200u;   // "HBR"
constexpr size_t kReserveSize = 0x80000;
// Each block is an 8-byte header (the 32-bit tag word, padded so payloads stay 8-byte
// aligned for 64-bit values) followed by 16(c + 1) bytes of payload.
constexpr size_t kHeader = 8;

// A class-0 block takes 24 bytes and a class-7 block 136 bytes, so a class-7 chunk is 34816 bytes.
size_t BlockSize(int c) { return kHeader + 16u * static_cast<size_t>(c + 1); }
size_t ChunkSize(int c) { return BlockSize(c) * kBlocksPerChunk; }

// stacks[c] holds stack_used[c] free payload pointers in room for stack_cap[c]. The three chunk
// arrays run in parallel, one row per chunk. They are only ever appended to, since nothing here
// returns a chunk to the heap.
struct Pools {
  bool ready = false;
  void** stacks[kClasses] = {};
  int32_t stack_used[kClasses] = {};
  int32_t stack_cap[kClasses] = {};
  int32_t chunks_per_class[kClasses] = {};
  uintptr_t* chunk_base = nullptr;
  size_t* chunk_size = nullptr;
  int32_t* chunk_class = nullptr;
  int32_t chunk_count = 0;
  int32_t chunk_cap = 0;
};
Pools g_pools;
void* g_reserve = nullptr;
bool g_low_memory = false;
int g_injected_failures = 0;
MemPurgeHooks g_hooks;
bool g_in_purge = false;

// While the counter is positive, each heap request fails and counts it down. A zero-byte request
// asks for one byte, so a null result always means failure.
void* HeapAlloc(size_t n) {
  if (g_injected_failures > 0) { --g_injected_failures; return nullptr; }
  return std::malloc(n ? n : 1);
}
void* HeapRealloc(void* p, size_t n) {
  if (g_injected_failures > 0) { --g_injected_failures; return nullptr; }
  return std::realloc(p, n ? n : 1);
}

// place is the number of the calling site. The request size is printed only for place 5, the large
// request in MemAlloc.
[[noreturn]] void OutOfMemory(int place, size_t size) {
  char line[64];
  if (place == 5) {
    std::snprintf(line, sizeof line, "Allocing %d bytes\n", static_cast<int>(size));
    plat::DebugOutput(line);
  }
  if (place == 7)
    std::snprintf(line, sizeof line, "Out of memory #7");
  else
    std::snprintf(line, sizeof line, "Out of memory #%d\n", place);
  plat::DebugOutput(line);
  char msg[64];
  std::snprintf(msg, sizeof msg, "Not enough memory at %d", place);
  std::string m(msg);
  plat::MessageBox(std::u16string(m.begin(), m.end()), u"Error", plat::MB_OK_);
  plat::Exit(1);
}

// A system-heap request with the reserve/purge retry and the fatal end.
void* HeapAllocOrDie(size_t n, int place) {
  // The first failure frees the reserve, or purges caches if the reserve is already gone. The
  // request is retried once, and a second failure is fatal.
  void* p = HeapAlloc(n);
  if (!p) {
    ReleaseMemoryReserve();
    p = HeapAlloc(n);
    if (!p) OutOfMemory(place, n);
  }
  return p;
}
void* HeapReallocOrDie(void* old, size_t n, int place) {
  void* p = HeapRealloc(old, n);
  if (!p) {
    ReleaseMemoryReserve();
    p = HeapRealloc(old, n);
    if (!p) OutOfMemory(place, n);
  }
  return p;
}

uint32_t& HeaderOf(void* payload) {
  return *reinterpret_cast<uint32_t*>(static_cast<char*>(payload) - kHeader);
}

void AddChunk(int c) {
  Pools& P = g_pools;
  size_t size = ChunkSize(c);
  char* chunk = static_cast<char*>(HeapAllocOrDie(size, 1));
  // The stack grows by exactly one chunk's worth, so it can hold every block of the class at once
  // and MemFree never has to grow it.
  int32_t cap = P.stack_cap[c] + kBlocksPerChunk;
  P.stacks[c] = static_cast<void**>(HeapReallocOrDie(P.stacks[c], sizeof(void*) * cap, 2));
  P.stack_cap[c] = cap;
  for (int i = 0; i < kBlocksPerChunk; ++i) {
    char* block = chunk + BlockSize(c) * static_cast<size_t>(i);
    *reinterpret_cast<uint32_t*>(block) = kTagFree + static_cast<uint32_t>(c);
    P.stacks[c][P.stack_used[c]++] = block + kHeader;
  }
  POISON(chunk, size);
  // The chunk table grows by 128 rows at a time. Each row records the chunk's base, size and class
  // for FindChunk.
  if (P.chunk_count >= P.chunk_cap) {
    int32_t ncap = P.chunk_cap + 128;
    P.chunk_base = static_cast<uintptr_t*>(HeapReallocOrDie(P.chunk_base, sizeof(uintptr_t) * ncap, 3));
    P.chunk_size = static_cast<size_t*>(HeapReallocOrDie(P.chunk_size, sizeof(size_t) * ncap, 4));
    P.chunk_class = static_cast<int32_t*>(HeapReallocOrDie(P.chunk_class, sizeof(int32_t) * ncap, 4));
    P.chunk_cap = ncap;
  }
  P.chunk_base[P.chunk_count] = reinterpret_cast<uintptr_t>(chunk);
  P.chunk_size[P.chunk_count] = size;
  P.chunk_class[P.chunk_count] = c;
  ++P.chunk_count;
  ++P.chunks_per_class[c];
}

// Runs on the first small request and gives every class one chunk up front.
void SetUpPools() {
  char line[64];
  std::snprintf(line, sizeof line, "Free memory: %d\n", static_cast<int>(plat::AvailablePhysicalMemory()));
  plat::DebugOutput(line);
  g_pools.ready = true;
  for (int c = 0; c < kClasses; ++c) AddChunk(c);
}

// The chunk holding `p`, or -1.
int FindChunk(const void* p) {
  if (!g_pools.ready) return -1;
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  // A linear scan, so the cost grows with the number of chunks.
  for (int i = 0; i < g_pools.chunk_count; ++i)
    if (a >= g_pools.chunk_base[i] && a < g_pools.chunk_base[i] + g_pools.chunk_size[i]) return i;
  return -1;
}

// Class of a pooled payload in use, or -1 when `p` is not a pooled payload in use.
int PooledClassInUse(const void* p) {
  int ci = FindChunk(p);
  // -2 marks a pointer outside every chunk, and MemFree and MemRealloc treat such a pointer as a
  // heap block.
  if (ci < 0) return -2;
  int c = g_pools.chunk_class[ci];
  uintptr_t off = reinterpret_cast<uintptr_t>(p) - g_pools.chunk_base[ci];
  // In class 1 (40-byte blocks), a payload at chunk offset 48 gives 48 % 40 = 8 and passes, while
  // an interior pointer at offset 50 fails.
  if (off % BlockSize(c) != kHeader) return -1;  // not a payload start: ignore
  void* hdr = const_cast<char*>(static_cast<const char*>(p)) - kHeader;
  UNPOISON(hdr, 4);
  uint32_t h = *static_cast<uint32_t*>(hdr);
  // Only the in-use tag of the chunk's own class is accepted. A free tag is rejected, and so is
  // any other value.
  int result = (h == kTagInUse + static_cast<uint32_t>(c)) ? c : -1;
  if (result < 0) POISON(hdr, 4);
  return result;
}

}  // namespace

void* MemAlloc(size_t size) {
  if (size >= 128) return HeapAllocOrDie(size, 5);
  if (!g_pools.ready) SetUpPools();
  // Sizes 1 to 16 map to class 0, 17 to 32 to class 1, and 113 to 127 to class 7. A size of 0 also
  // takes class 0.
  int c = size == 0 ? 0 : static_cast<int>((size - 1) / 16);
  if (g_pools.stack_used[c] == 0) AddChunk(c);
  void* p = g_pools.stacks[c][--g_pools.stack_used[c]];
  // The whole block is unpoisoned, then the header is poisoned again, so the caller may touch only
  // the payload.
  UNPOISON(static_cast<char*>(p) - kHeader, BlockSize(c));
  HeaderOf(p) = kTagInUse + static_cast<uint32_t>(c);
  POISON(static_cast<char*>(p) - kHeader, kHeader);
  return p;
}

void MemFree(void* block) {
  if (!block) return;
  int c = PooledClassInUse(block);
  if (c == -2) { std::free(block); return; }
  if (c < 0) return;  // already free: a second release is ignored
  UNPOISON(static_cast<char*>(block) - kHeader, kHeader);
  HeaderOf(block) = kTagFree + static_cast<uint32_t>(c);
  // A freed block is pushed on top of the stack, so MemAlloc hands out the most recently freed
  // block of a class first.
  g_pools.stacks[c][g_pools.stack_used[c]++] = block;
  POISON(static_cast<char*>(block) - kHeader, BlockSize(c));
}

void* MemRealloc(void* block, size_t size) {
  if (!block) return MemAlloc(size);
  if (size == 0) { MemFree(block); return nullptr; }
  int c = PooledClassInUse(block);
  if (c == -2) {
    // A heap block stays on the heap; the pools only serve fresh requests.
    return HeapReallocOrDie(block, size, 7);
  }
  if (c < 0) return MemAlloc(size);  // a freed pooled block holds nothing to keep
  size_t payload = 16u * static_cast<size_t>(c + 1);
  void* fresh = MemAlloc(size);
  // Copies at most the old payload. A class-1 block grown to 100 bytes copies 32 bytes into a
  // class-6 block. Even a request that fits the same class gets a new block.
  std::memcpy(fresh, block, size < payload ? size : payload);
  MemFree(block);
  return fresh;
}

char* StrDup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* p = static_cast<char*>(MemAlloc(n));
  std::memcpy(p, text, n);
  return p;
}

char16_t* WcsDup(const char16_t* text) {
  if (!text) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  ++n;
  char16_t* p = static_cast<char16_t*>(MemAlloc(n * sizeof(char16_t)));
  std::memcpy(p, text, n * sizeof(char16_t));
  return p;
}

uint32_t GetFreeMemoryMB() { return static_cast<uint32_t>(plat::AvailablePhysicalMemory() >> 20); }

static void PurgeCaches() {
  if (g_in_purge) return;  // a purge that allocates must not re-enter the caches
  g_in_purge = true;
  if (g_hooks.purge_sprite_defs) g_hooks.purge_sprite_defs();
  if (g_hooks.purge_images) g_hooks.purge_images();
  g_in_purge = false;
}

// Both branches set the low-memory flag. The first call frees the reserve; later calls, with the
// reserve gone, purge caches instead.
void ReleaseMemoryReserve() {
  g_low_memory = true;
  if (g_reserve) {
    std::free(g_reserve);
    g_reserve = nullptr;
  } else {
    PurgeCaches();
  }
}

// Caches are purged once on leaving low memory. If the new reserve cannot be allocated, it stays
// absent and the next heap failure purges instead.
void RestoreMemoryReserve() {
  if (g_low_memory) {
    PurgeCaches();
    g_low_memory = false;
  }
  if (!g_reserve) g_reserve = HeapAlloc(kReserveSize);
}

void FreeMemoryReserve() {
  std::free(g_reserve);
  g_reserve = nullptr;
}

bool MemLowMemoryFlag() { return g_low_memory; }
bool MemHasReserve() { return g_reserve != nullptr; }
void MemSetPurgeHooks(const MemPurgeHooks& hooks) { g_hooks = hooks; }
void MemInjectHeapFailures(int count) { g_injected_failures = count; }

MemPoolStats MemGetPoolStats() {
  MemPoolStats s{};
  for (int c = 0; c < kClasses; ++c) {
    s.chunks[c] = g_pools.chunks_per_class[c];
    // free_blocks is the depth of each class's free stack.
    s.free_blocks[c] = g_pools.stack_used[c];
  }
  return s;
}

int MemPooledClass(const void* block) {
  if (!block) return -1;
  int c = PooledClassInUse(block);
  return c < 0 ? -1 : c;
}

int32_t IntArray_Append(IntArray* a, const int32_t* value) {
  if (a->count + 1 > a->capacity) {
    // Capacity grows by a quarter plus two: 2, 4, 7, 10, 14, 19, 25, 33. The index of the new item
    // is returned.
    int32_t cap = a->capacity + a->capacity / 4 + 2;
    // The array stays in the pool while it is under 128 bytes. A capacity of 33 ints (132 bytes)
    // is the first one that MemRealloc moves to the heap.
    a->items = static_cast<int32_t*>(MemRealloc(a->items, sizeof(int32_t) * static_cast<size_t>(cap)));
    a->capacity = cap;
  }
  a->items[a->count] = *value;
  return a->count++;
}

void IntArray_Free(IntArray* a) {
  MemFree(a->items);
  a->items = nullptr;
  a->count = 0;
  a->capacity = 0;
}

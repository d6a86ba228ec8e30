// Allocation interface and growable arrays.
//
// Requests under 128 bytes come from eight pooled size classes; larger ones from the
// system heap. A 512 KB reserve is given up the first time the heap refuses a request
// (later refusals purge unreferenced cached images and sprite definitions instead);
// a request that still fails ends the program with "Not enough memory at %d".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

void* MemAlloc(size_t size);
void MemFree(void* block);
void* MemRealloc(void* block, size_t size);
char* StrDup(const char* text);
char16_t* WcsDup(const char16_t* text);

// Available physical memory in whole megabytes (rounded down).
uint32_t GetFreeMemoryMB();

void ReleaseMemoryReserve();
void RestoreMemoryReserve();
void FreeMemoryReserve();
// True while a low-memory event has happened and RestoreMemoryReserve has not yet run.
bool MemLowMemoryFlag();

// Hooks the caches install so the allocator can purge unreferenced entries
// (sprite definitions first, then images). Either may be null.
struct MemPurgeHooks {
  void (*purge_sprite_defs)() = nullptr;
  void (*purge_images)() = nullptr;
};
void MemSetPurgeHooks(const MemPurgeHooks& hooks);

// Introspection for tests and diagnostics.
struct MemPoolStats {
  int32_t chunks[8];       // chunks per class
  int32_t free_blocks[8];  // entries on each class's free stack
};
MemPoolStats MemGetPoolStats();
// Class of a pooled block in use (0..7), or -1 for a heap block / none.
int MemPooledClass(const void* block);
bool MemHasReserve();

// Test hook: makes the next `count` system-heap requests fail (0 = normal).
void MemInjectHeapFailures(int count);

// How an owning DynArray deletes an element. Pointer elements are deleted with
// `delete` unless a deleter is given; value elements are never deleted.
template <class T>
struct DynArrayDelete {
  void operator()(T&) const {}
};
template <class T>
struct DynArrayDelete<T*> {
  void operator()(T* p) const { delete p; }
};
// For plain records allocated with MemAlloc.
template <class T>
struct DynArrayMemFree {
  void operator()(T* p) const { MemFree(p); }
};

// Growable array: items, count, capacity and an owns-its-elements flag. A full array
// grows to capacity + capacity / 4 + 2; removal shifts the tail down and never shrinks.
// Items must be trivially copyable (pointers or small records).
template <class T, class Deleter = DynArrayDelete<T>>
class DynArray {
  static_assert(std::is_trivially_copyable_v<T>, "DynArray holds pointers or plain records");

 public:
  T* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  uint32_t owns = 1;

  DynArray() = default;
  explicit DynArray(uint32_t owns_elements) : owns(owns_elements) {}
  DynArray(const DynArray&) = delete;
  DynArray& operator=(const DynArray&) = delete;
  DynArray(DynArray&& o) noexcept { *this = std::move(o); }
  DynArray& operator=(DynArray&& o) noexcept {
    if (this != &o) {
      DeleteAll();
      items = o.items; count = o.count; capacity = o.capacity; owns = o.owns;
      o.items = nullptr; o.count = 0; o.capacity = 0;
    }
    return *this;
  }
  ~DynArray() { DeleteAll(); }

  int32_t Append(const T& item) {
    if (count + 1 > capacity) {
      int32_t cap = capacity + capacity / 4 + 2;
      items = static_cast<T*>(MemRealloc(items, sizeof(T) * static_cast<size_t>(cap)));
      capacity = cap;
    }
    std::memcpy(static_cast<void*>(&items[count]), &item, sizeof(T));
    return count++;
  }
  int32_t AppendValue(const T* value) { return Append(*value); }

  // Removes the item at `index`, deleting it when the array owns its elements.
  int32_t RemoveAt(int32_t index) {
    if (index < 0 || index >= count) return count;
    if (owns) DeleteItem(items[index]);
    return RemoveAtNoDelete(index);
  }
  int32_t RemoveAtNoDelete(int32_t index) {
    if (index < 0 || index >= count) return count;
    if (index + 1 < count)
      std::memmove(static_cast<void*>(&items[index]), &items[index + 1],
                   sizeof(T) * static_cast<size_t>(count - index - 1));
    return --count;
  }
  // Takes the first item equal to `item` out without deleting it.
  int RemoveItem(const T& item) {
    for (int32_t i = 0; i < count; ++i) {
      if (std::memcmp(&items[i], &item, sizeof(T)) == 0) {
        RemoveAtNoDelete(i);
        return 1;
      }
    }
    return 0;
  }
  int32_t IndexOf(const T& item) const {
    for (int32_t i = 0; i < count; ++i)
      if (std::memcmp(&items[i], &item, sizeof(T)) == 0) return i;
    return -1;
  }
  // Deletes every element (when owning), then frees the item block.
  void DeleteAll() {
    if (owns && count > 0) {
      // Detach first so a destructor that looks at this array sees it consistent.
      T* old = items;
      int32_t n = count;
      items = nullptr; count = 0; capacity = 0;
      for (int32_t i = 0; i < n; ++i) DeleteItem(old[i]);
      MemFree(old);
      return;
    }
    Free();
  }
  // Frees the item block without touching the elements.
  void Free() {
    MemFree(items);
    items = nullptr;
    count = 0;
    capacity = 0;
  }

  T& operator[](int32_t i) { return items[i]; }
  const T& operator[](int32_t i) const { return items[i]; }
  T* begin() { return items; }
  T* end() { return items + count; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }
  int32_t size() const { return count; }
  bool empty() const { return count == 0; }

 private:
  static void DeleteItem(T& item) {
    if constexpr (std::is_pointer_v<T>) {
      if (item == nullptr) return;
    }
    Deleter()(item);
  }
};

// 32-bit values without an owns flag.
struct IntArray {
  int32_t* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
int32_t IntArray_Append(IntArray* array, const int32_t* value);
void IntArray_Free(IntArray* array);

/*
 * Checks the pooled allocator and the array container built on it. Pooled requests fall into
 * 16-byte size classes: 1 to 16 bytes is class 0 and 17 to 32 is class 1, up to 127 bytes in class
 * 7, and 128 or more is not pooled. One test fills a pool to force an extra chunk, and others
 * check realloc moves and the reserve-then-purge path when the heap fails, ending in a fatal exit
 * on a second failure. DynArray is checked for growth, removal return values, and deleting
 * pointers only when it owns them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/mem.h"
#include "support/box_probe.h"

TEST(MemPools, SizeClassesByRequest) {
  // Zero bytes still gets a class-0 block, and 128 gives -1 because it is not pooled.
  struct Case { size_t size; int cls; } cases[] = {{0, 0}, {1, 0}, {16, 0}, {17, 1}, {32, 1}, {33, 2}, {127, 7}, {128, -1}};
  for (auto c : cases) {
    void* p = MemAlloc(c.size);
    EXPECT_EQ(MemPooledClass(p), c.cls) << c.size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << "blocks are aligned for 64-bit values";
    MemFree(p);
  }
}

// A 100-byte block falls in class 6. Taking every free block plus one forces exactly one new
// chunk.
TEST(MemPools, ExtraChunkAndDoubleFree) {
  MemFree(MemAlloc(100));  // pools exist
  MemPoolStats before = MemGetPoolStats();
  int free6 = before.free_blocks[6];
  std::vector<void*> held;
  for (int i = 0; i < free6 + 1; ++i) held.push_back(MemAlloc(100));
  MemPoolStats grown = MemGetPoolStats();
  EXPECT_EQ(grown.chunks[6], before.chunks[6] + 1);
  for (void* p : held) MemFree(p);
  int after_free = MemGetPoolStats().free_blocks[6];
  // Freeing the same block a second time leaves the free-block count unchanged.
  MemFree(held[0]);  // second release is ignored
  EXPECT_EQ(MemGetPoolStats().free_blocks[6], after_free);
}

TEST(MemPools, ReallocRules) {
  char* p = static_cast<char*>(MemAlloc(20));
  for (int i = 0; i < 20; ++i) p[i] = static_cast<char>(i + 1);
  // Shrinking 20 bytes to 10 moves the data into a class-0 block, and only the first 10 bytes come
  // across.
  char* q = static_cast<char*>(MemRealloc(p, 10));
  EXPECT_NE(p, q);
  EXPECT_EQ(MemPooledClass(q), 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(q[i], i + 1);
  // A zero size releases the block and returns null, while a null pointer makes realloc act as a
  // plain allocation.
  EXPECT_EQ(MemRealloc(q, 0), nullptr);
  void* r = MemRealloc(nullptr, 50);
  EXPECT_EQ(MemPooledClass(r), 3);
  MemFree(r);
  char* big = static_cast<char*>(MemRealloc(MemAlloc(300), 4000));
  big[3999] = 1;
  MemFree(big);
}

TEST(MemReserve, FirstFailureCostsReserveLaterPurges) {
  // Which purge ran, in order: "D" sprite definitions, "I" images.
  static std::string purges;
  MemSetPurgeHooks({[] { purges += "D"; }, [] { purges += "I"; }});
  RestoreMemoryReserve();
  ASSERT_TRUE(MemHasReserve());
  purges.clear();
  MemInjectHeapFailures(1);
  // The first heap failure gives up the reserve and sets the low-memory flag, and then a retry
  // succeeds without running any purge.
  void* p = MemAlloc(1000);  // fails once, reserve released, retry succeeds
  EXPECT_NE(p, nullptr);
  EXPECT_FALSE(MemHasReserve());
  EXPECT_TRUE(MemLowMemoryFlag());
  EXPECT_EQ(purges, "");
  MemInjectHeapFailures(1);
  void* q = MemAlloc(1000);  // no reserve left: definitions, then the images they let go
  EXPECT_EQ(purges, "DI");
  MemFree(p);
  MemFree(q);
  // Restoring after a low-memory event runs the purges again and clears the flag. A second restore
  // while the reserve is held does nothing.
  RestoreMemoryReserve();  // after a low-memory event: the same purge once more
  EXPECT_EQ(purges, "DIDI");
  EXPECT_TRUE(MemHasReserve());
  EXPECT_FALSE(MemLowMemoryFlag());
  RestoreMemoryReserve();
  EXPECT_EQ(purges, "DIDI");
  // Clearing the hooks keeps later tests from appending to purges.
  MemSetPurgeHooks({});
}

// EXPECT_EXIT runs this in a child process. Two failures in a row end it with code 1 after an
// error box and the expected debug-log lines. The log is cleared first so it holds only this
// allocation's lines.
TEST(MemReserveDeath, SecondFailureIsFatal) {
  testsupport::ScopedBoxProbe boxes;
  const std::string log = "Allocing 5000 bytes\nOut of memory #5\n";
  EXPECT_EXIT(
      {
        plat::ClearDebugLog();
        MemInjectHeapFailures(2);
        MemAlloc(5000);
      },
      ::testing::ExitedWithCode(1), testsupport::BoxLine("Error", 0x0, "Not enough memory at 5", &log));
}

namespace {
// Counts live instances, so the test can see which pointers a DynArray deletes.
struct Counted {
  static int alive;
  Counted() { ++alive; }
  ~Counted() { --alive; }
};
int Counted::alive = 0;
}  // namespace

TEST(DynArray, GrowthRemovalAndOwnership) {
  DynArray<int32_t> a(0);
  std::vector<int32_t> caps;
  for (int i = 0; i < 9; ++i) {
    a.Append(i);
    caps.push_back(a.capacity);
  }
  // The capacity steps recorded after each append, starting from empty.
  EXPECT_EQ(caps, (std::vector<int32_t>{2, 2, 4, 4, 7, 7, 7, 10, 10}));
  // RemoveAt returns the new count and shifts later items down, while the capacity stays the same.
  // RemoveItem returns 1 when the item is found and 0 when it is not.
  EXPECT_EQ(a.RemoveAt(8), 8);  // last item: nothing moves
  EXPECT_EQ(a.capacity, 10);
  EXPECT_EQ(a.RemoveAt(0), 7);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a.RemoveItem(5), 1);
  EXPECT_EQ(a.RemoveItem(42), 0);
  EXPECT_EQ(a.count, 6);

  {
    // Built without an argument, the array deletes the pointers it removes, and a null item is
    // allowed. RemoveAtNoDelete detaches an item without deleting it. DeleteAll deletes the
    // remaining items, frees the block and resets items and capacity.
    DynArray<Counted*> owning;
    for (int i = 0; i < 5; ++i) owning.Append(new Counted);
    owning.Append(nullptr);
    EXPECT_EQ(Counted::alive, 5);
    owning.RemoveAt(1);
    EXPECT_EQ(Counted::alive, 4);
    Counted* kept = owning[0];
    owning.RemoveAtNoDelete(0);
    EXPECT_EQ(Counted::alive, 4);
    delete kept;
    owning.DeleteAll();
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(owning.items, nullptr);
    EXPECT_EQ(owning.capacity, 0);
  }
  Counted* loose = new Counted;
  {
    // Built with 0, as opposed to the default.
    DynArray<Counted*> borrowed(0);
    borrowed.Append(loose);
    borrowed.DeleteAll();  // non-owning: only the item block goes
  }
  EXPECT_EQ(Counted::alive, 1);
  delete loose;
}

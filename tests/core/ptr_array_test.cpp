// Pointer arrays: growth, order-keeping removal, release, null reports and the
// u16 capacity limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/heap.h"
#include "core/ptr_array.h"
#include "platform/testkit/testkit.h"
#include "tests/core/heap_leak_fixture.h"

namespace {

// Elements are small integers disguised as pointers; the release function
// records what it was given.
void* E(uintptr_t v) {
  return reinterpret_cast<void*>(v);
}
uintptr_t V(void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

std::vector<uintptr_t> g_released;
void Record(void* e) {
  g_released.push_back(V(e));
}

std::vector<uintptr_t> Contents(PtrArray* a) {
  std::vector<uintptr_t> out;
  for (uint32_t i = 0; i < sys_PtrArrayCount(a); ++i) out.push_back(V(sys_PtrArrayAt(a, i)));
  return out;
}

class PtrArrayTest : public HeapLeakTest<> {
 protected:
  void SetUp() override {
    HeapLeakTest::SetUp();
    g_released.clear();
  }
  PtrArray* Filled(uint32_t n) {
    PtrArray* a = sys_PtrArrayCreateDefault();
    for (uintptr_t i = 0; i < n; ++i) sys_PtrArrayAppend(a, E(i));
    return a;
  }
};

TEST_F(PtrArrayTest, GrowsTenSlotsAtATime) {
  struct Case {
    uint32_t created, appended, capacity;
  };
  const Case cases[] = {{10, 10, 10}, {10, 11, 20}, {0, 1, 10}, {3, 4, 13}, {0, 21, 30}};
  for (const Case& c : cases) {
    PtrArray* a = sys_PtrArrayCreate(c.created);
    for (uintptr_t i = 0; i < c.appended; ++i) sys_PtrArrayAppend(a, E(i + 1));
    EXPECT_EQ(a->capacity, c.capacity) << "created " << c.created << " appended " << c.appended;
    EXPECT_EQ(sys_PtrArrayCount(a), c.appended);
    EXPECT_EQ(V(sys_PtrArrayBack(a)), c.appended);  // order and contents survive the copies
    EXPECT_EQ(V(sys_PtrArrayFront(a)), 1u);
    sys_PtrArrayFree(a);
  }
}

TEST_F(PtrArrayTest, ReserveOnlyGrows) {
  PtrArray* a = Filled(3);
  sys_PtrArrayReserve(a, 5);
  EXPECT_EQ(a->capacity, 10);
  sys_PtrArrayReserve(a, 40);
  EXPECT_EQ(a->capacity, 40);
  EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{0, 1, 2}));
  sys_PtrArrayFree(a);
}

TEST_F(PtrArrayTest, RemoveIfKeepsOrderAndReleasesInOrder) {
  PtrArray* a = Filled(5);
  sys_PtrArraySetDestructor(a, Record);
  std::vector<uintptr_t> asked;
  auto odd = [](void* e, void* user) -> int {
    static_cast<std::vector<uintptr_t>*>(user)->push_back(V(e));
    return (V(e) == 1 || V(e) == 3) ? 1 : 0;
  };
  sys_PtrArrayRemoveIf(a, odd, &asked, 1);
  EXPECT_EQ(asked, (std::vector<uintptr_t>{0, 1, 2, 3, 4}));  // once each, in order
  EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{0, 2, 4}));
  EXPECT_EQ(g_released, (std::vector<uintptr_t>{1, 3}));

  g_released.clear();
  asked.clear();
  sys_PtrArrayAppend(a, E(3));
  sys_PtrArrayRemoveIf(a, odd, &asked, 0);
  EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{0, 2, 4}));
  EXPECT_TRUE(g_released.empty());
  sys_PtrArrayFree(a);
}

TEST_F(PtrArrayTest, RemoveTakesOnlyTheFirstCopy) {
  PtrArray* a = Filled(3);
  sys_PtrArrayAppend(a, E(1));
  EXPECT_EQ(V(sys_PtrArrayRemove(a, E(1))), 1u);
  EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{0, 2, 1}));
  EXPECT_EQ(sys_PtrArrayRemove(a, E(9)), nullptr);
  EXPECT_EQ(sys_PtrArrayCount(a), 3);
  sys_PtrArrayFree(a);
}

TEST_F(PtrArrayTest, AccessorsOnEmptyAndOutOfRange) {
  PtrArray* a = sys_PtrArrayCreateDefault();
  EXPECT_EQ(sys_PtrArrayBack(a), nullptr);
  EXPECT_EQ(sys_PtrArrayFront(a), nullptr);
  EXPECT_EQ(sys_PtrArrayPopFront(a), nullptr);
  sys_PtrArrayAppend(a, E(7));
  sys_PtrArrayAppend(a, E(8));
  EXPECT_EQ(sys_PtrArrayAt(a, 2), nullptr);
  EXPECT_EQ(V(sys_PtrArrayPopFront(a)), 7u);
  EXPECT_EQ(V(sys_PtrArrayPopFront(a)), 8u);
  EXPECT_EQ(sys_PtrArrayCount(a), 0);
  sys_PtrArrayFree(a);
}

TEST_F(PtrArrayTest, ClearReleasesOnlyWhenAsked) {
  PtrArray* a = sys_PtrArrayCreateDefault();  // default release: sys_Free
  void* b1 = sys_Malloc(8);
  void* b2 = sys_Malloc(8);
  sys_PtrArrayAppend(a, b1);
  sys_PtrArrayAppend(a, b2);
  const uint32_t with_elements = sys_HeapLiveBlocks();
  sys_PtrArrayClear(a, 0);
  EXPECT_EQ(sys_PtrArrayCount(a), 0);
  EXPECT_EQ(a->capacity, 10);
  EXPECT_EQ(sys_HeapLiveBlocks(), with_elements);  // elements alive, slots kept

  sys_PtrArrayAppend(a, b1);
  sys_PtrArrayAppend(a, b2);
  sys_PtrArrayClear(a, 1);
  EXPECT_EQ(sys_HeapLiveBlocks(), with_elements - 2);
  sys_PtrArrayFree(a);
}

TEST_F(PtrArrayTest, FindForEachAndSort) {
  PtrArray* a = sys_PtrArrayCreateDefault();
  for (uintptr_t v : {5, 3, 9, 1}) sys_PtrArrayAppend(a, E(v));
  auto above4 = [](void* e, void*) -> int { return V(e) > 4 ? 1 : 0; };
  EXPECT_EQ(V(sys_PtrArrayFindIf(a, above4, nullptr)), 5u);
  EXPECT_EQ(sys_PtrArrayFindIf(a, [](void*, void*) -> int { return 0; }, nullptr), nullptr);

  std::vector<uintptr_t> seen;
  sys_PtrArrayForEach(a, [](void* e, void* u) { static_cast<std::vector<uintptr_t>*>(u)->push_back(V(e)); }, &seen);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{5, 3, 9, 1}));

  sys_PtrArraySort(a, [](const void* x, const void* y) -> int {
    const uintptr_t l = V(*static_cast<void* const*>(x));
    const uintptr_t r = V(*static_cast<void* const*>(y));
    return l < r ? -1 : (l > r ? 1 : 0);
  });
  EXPECT_EQ(Contents(a), (std::vector<uintptr_t>{1, 3, 5, 9}));
  sys_PtrArrayFree(a);
}

TEST_F(PtrArrayTest, NullArrayIsReportedWithTheOperationsCode) {
  struct Case {
    void (*op)();
    uint32_t code;
  };
  const Case cases[] = {
      {[] { sys_PtrArraySetDestructor(nullptr, Record); }, PTR_ARRAY_LOG_SET_DESTRUCTOR},
      {[] { sys_PtrArrayFree(nullptr); }, PTR_ARRAY_LOG_FREE},
      {[] { sys_PtrArrayAppend(nullptr, E(1)); }, PTR_ARRAY_LOG_APPEND},
      {[] { EXPECT_EQ(sys_PtrArrayRemove(nullptr, E(1)), nullptr); }, PTR_ARRAY_LOG_REMOVE},
      {[] { EXPECT_EQ(sys_PtrArrayCount(nullptr), 0); }, PTR_ARRAY_LOG_COUNT},
      {[] { sys_PtrArrayClear(nullptr, 1); }, PTR_ARRAY_LOG_CLEAR},
      {[] { sys_PtrArrayRemoveIf(nullptr, [](void*, void*) -> int { return 1; }, nullptr, 1); },
       PTR_ARRAY_LOG_REMOVE_IF},
      {[] { EXPECT_EQ(sys_PtrArrayFindIf(nullptr, [](void*, void*) -> int { return 1; }, nullptr), nullptr); },
       PTR_ARRAY_LOG_FIND_IF},
      {[] { sys_PtrArrayForEach(nullptr, [](void*, void*) {}, nullptr); }, PTR_ARRAY_LOG_FOR_EACH},
  };
  for (const Case& c : cases) {
    tk::ClearLogs();
    c.op();
    EXPECT_EQ(tk::LogCount(c.code), 1u) << "code " << c.code;
    EXPECT_EQ(tk::Logs().size(), 1u) << "code " << c.code;
  }
}

TEST_F(PtrArrayTest, NullArrayMisuseIsFatal) {
  EXPECT_FATAL(sys_PtrArrayReserve(nullptr, 4), 0u, 4u);
  EXPECT_FATAL(sys_PtrArrayAt(nullptr, 0), 0u, 0u);
  EXPECT_FATAL(sys_PtrArrayPopFront(nullptr), 0u, 0u);
}

// "count + 10" used to wrap the u16 capacity to a handful of slots, so the
// next append wrote past the slot block.
TEST_F(PtrArrayTest, CapacityBeyondU16IsFatalNotWrapped) {
  PtrArray* a = sys_PtrArrayCreate(PTR_ARRAY_MAX_CAPACITY);
  for (uintptr_t i = 0; i < PTR_ARRAY_MAX_CAPACITY; ++i) sys_PtrArrayAppend(a, E(i));
  EXPECT_EQ(V(sys_PtrArrayBack(a)), 65534u);
  EXPECT_FATAL(sys_PtrArrayAppend(a, E(1)), 65535u, 65535u);
  EXPECT_EQ(sys_PtrArrayCount(a), 65535);
  sys_PtrArrayFree(a);

  EXPECT_FATAL(sys_PtrArrayCreate(65536), 65536u, 0u);
  PtrArray* b = sys_PtrArrayCreate(0);
  EXPECT_FATAL(sys_PtrArrayReserve(b, 70000), 70000u, 0u);
  EXPECT_EQ(b->capacity, 0);
  sys_PtrArrayFree(b);
}

}  // namespace

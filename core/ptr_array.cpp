// Growable pointer arrays.

#include "core/ptr_array.h"

#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "platform/hal/hal.h"

namespace {

void** slots_new(uint32_t n) {
  return n == 0 ? nullptr : static_cast<void**>(sys_Malloc(n * sizeof(void*)));
}

void release_default(void* element) {
  sys_Free(element);
}

void reserve(PtrArray* a, uint32_t n, uint32_t pc) {
  if (a->capacity >= n) {
    return;
  }
  if (n > PTR_ARRAY_MAX_CAPACITY) {
    sys_Fatal(n, 0, pc);
  }
  void** slots = slots_new(n);
  if (a->count != 0) {
    std::memcpy(slots, a->slots, a->count * sizeof(void*));
  }
  sys_Free(a->slots);
  a->slots = slots;
  a->capacity = static_cast<uint16_t>(n);
}

// Closes the gap at index, keeping the order of the rest.
void remove_at(PtrArray* a, uint32_t index) {
  const uint32_t tail = a->count - index - 1;
  if (tail != 0) {
    std::memmove(&a->slots[index], &a->slots[index + 1], tail * sizeof(void*));
  }
  --a->count;
}

void require(const PtrArray* a, uint32_t pc) {
  if (a == nullptr) {
    sys_Fatal(0, 0, pc);
  }
}

void* at(const PtrArray* a, uint32_t index) {
  return index < a->count ? a->slots[index] : nullptr;
}

}  // namespace

PtrArray* sys_PtrArrayCreate(uint32_t capacity) {
  if (capacity > PTR_ARRAY_MAX_CAPACITY) {
    sys_Fatal(capacity, 0, HAL_CALLER());
  }
  auto* a = static_cast<PtrArray*>(sys_Malloc(sizeof(PtrArray)));
  a->slots = slots_new(capacity);
  a->count = 0;
  a->capacity = static_cast<uint16_t>(capacity);
  a->release = release_default;
  return a;
}

PtrArray* sys_PtrArrayCreateDefault() {
  return sys_PtrArrayCreate(PTR_ARRAY_DEFAULT_CAPACITY);
}

void sys_PtrArrayReserve(PtrArray* array, uint32_t n) {
  const uint32_t pc = HAL_CALLER();
  if (array == nullptr) {
    sys_Fatal(0, n, pc);
  }
  reserve(array, n, pc);
}

void sys_PtrArrayFree(PtrArray* array) {
  if (array == nullptr) {
    log_Error(PTR_ARRAY_LOG_FREE, HAL_CALLER(), 0, 0);
    return;
  }
  sys_Free(array->slots);
  sys_Free(array);
}

void sys_PtrArraySetDestructor(PtrArray* array, PtrArrayRelease fn) {
  if (array == nullptr) {
    log_Error(PTR_ARRAY_LOG_SET_DESTRUCTOR, HAL_CALLER(), 0, 0);
    return;
  }
  array->release = fn;
}

void sys_PtrArrayAppend(PtrArray* array, void* element) {
  const uint32_t pc = HAL_CALLER();
  if (array == nullptr) {
    log_Error(PTR_ARRAY_LOG_APPEND, pc, 0, 0);
    return;
  }
  if (array->count == array->capacity) {
    // The u16 capacity must not wrap: the last step is cut at the maximum, and
    // a full array of the maximum size cannot take one more element.
    if (array->capacity == PTR_ARRAY_MAX_CAPACITY) {
      sys_Fatal(array->count, array->capacity, pc);
    }
    uint32_t n = array->count + PTR_ARRAY_GROWTH;
    if (n > PTR_ARRAY_MAX_CAPACITY) {
      n = PTR_ARRAY_MAX_CAPACITY;
    }
    reserve(array, n, pc);
  }
  array->slots[array->count++] = element;
}

void* sys_PtrArrayRemove(PtrArray* array, void* element) {
  if (array == nullptr) {
    log_Error(PTR_ARRAY_LOG_REMOVE, HAL_CALLER(), 0, 0);
    return nullptr;
  }
  for (uint32_t i = 0; i < array->count; ++i) {
    if (array->slots[i] == element) {
      remove_at(array, i);
      return element;
    }
  }
  return nullptr;
}

void sys_PtrArrayRemoveIf(PtrArray* array, PtrArrayPred pred, void* user, int release) {
  if (array == nullptr) {
    log_Error(PTR_ARRAY_LOG_REMOVE_IF, HAL_CALLER(), 0, 0);
    return;
  }
  // One pass: kept elements move down over the removed ones.
  uint32_t kept = 0;
  const uint32_t n = array->count;
  for (uint32_t i = 0; i < n; ++i) {
    void* e = array->slots[i];
    if (pred(e, user) != 0) {
      if (release != 0 && array->release != nullptr) {
        array->release(e);
      }
    } else {
      array->slots[kept++] = e;
    }
  }
  array->count = static_cast<uint16_t>(kept);
}

void* sys_PtrArrayFindIf(PtrArray* array, PtrArrayPred pred, void* user) {
  if (array == nullptr) {
    log_Error(PTR_ARRAY_LOG_FIND_IF, HAL_CALLER(), 0, 0);
    return nullptr;
  }
  for (uint32_t i = 0; i < array->count; ++i) {
    if (pred(array->slots[i], user) != 0) {
      return array->slots[i];
    }
  }
  return nullptr;
}

void sys_PtrArrayForEach(PtrArray* array, PtrArrayVisit fn, void* user) {
  if (array == nullptr) {
    log_Error(PTR_ARRAY_LOG_FOR_EACH, HAL_CALLER(), 0, 0);
    return;
  }
  for (uint32_t i = 0; i < array->count; ++i) {
    fn(array->slots[i], user);
  }
}

void sys_PtrArrayClear(PtrArray* array, int release) {
  if (array == nullptr) {
    log_Error(PTR_ARRAY_LOG_CLEAR, HAL_CALLER(), 0, 0);
    return;
  }
  if (release != 0 && array->release != nullptr) {
    for (uint32_t i = 0; i < array->count; ++i) {
      array->release(array->slots[i]);
    }
  }
  array->count = 0;
}

void sys_PtrArraySort(PtrArray* array, PtrArrayCompare cmp) {
  require(array, HAL_CALLER());
  if (array->count > 1) {
    std::qsort(array->slots, array->count, sizeof(void*), cmp);
  }
}

void* sys_PtrArrayAt(PtrArray* array, uint32_t index) {
  require(array, HAL_CALLER());
  return at(array, index);
}

void* sys_PtrArrayFront(PtrArray* array) {
  require(array, HAL_CALLER());
  return at(array, 0);
}

void* sys_PtrArrayBack(PtrArray* array) {
  require(array, HAL_CALLER());
  return array->count == 0 ? nullptr : at(array, array->count - 1u);
}

void* sys_PtrArrayPopFront(PtrArray* array) {
  require(array, HAL_CALLER());
  if (array->count == 0) {
    return nullptr;
  }
  void* e = array->slots[0];
  remove_at(array, 0);
  return e;
}

uint16_t sys_PtrArrayCount(PtrArray* array) {
  if (array == nullptr) {
    log_Error(PTR_ARRAY_LOG_COUNT, HAL_CALLER(), 0, 0);
    return 0;
  }
  return array->count;
}

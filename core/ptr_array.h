// PtrArray: a growable array of pointers in insertion order, for the dynamic
// lists of the modules (listeners, pending requests, run-time tables).
//
// The array and its slot block come from sys_Malloc; sys_PtrArrayFree releases
// both but never the elements. The array holds its elements without owning
// them: only the operations given a non-zero release flag (RemoveIf, Clear)
// pass elements to the release function (sys_Free unless changed). Null is a
// legal element, but the accessors return null for "none", so callers do not
// store it.
//
// Growth is 10 slots at a time. The capacity is a u16: growing beyond 65535
// slots stops the system (count, capacity), as does creating or reserving more
// (requested, 0). A null array is reported (codes below) and the operation
// does nothing; Reserve, At, Front, Back, PopFront and Sort on a null array
// stop the system (0, 0).
//
// No lock: an array belongs to one task, or its owner guards it.
#pragma once

#include <cstdint>

using PtrArrayRelease = void (*)(void* element);
using PtrArrayPred = int (*)(void* element, void* user);
using PtrArrayVisit = void (*)(void* element, void* user);
// Receives pointers to two slots (each a void* const*); negative, 0, positive.
using PtrArrayCompare = int (*)(const void* slot_a, const void* slot_b);

struct PtrArray {
  void** slots;             // sys_Malloc block of capacity pointers (null while 0)
  uint16_t count;           // slots 0..count-1 in use
  uint16_t capacity;        // slots allocated
  PtrArrayRelease release;  // releases one element; sys_Free unless changed
};

constexpr uint32_t PTR_ARRAY_DEFAULT_CAPACITY = 10;
constexpr uint32_t PTR_ARRAY_GROWTH = 10;
constexpr uint32_t PTR_ARRAY_MAX_CAPACITY = 0xFFFF;

enum PtrArrayLogCode : uint32_t {
  PTR_ARRAY_LOG_SET_DESTRUCTOR = 81,
  PTR_ARRAY_LOG_FREE = 88,
  PTR_ARRAY_LOG_APPEND = 96,
  PTR_ARRAY_LOG_REMOVE = 118,
  PTR_ARRAY_LOG_COUNT = 195,
  PTR_ARRAY_LOG_CLEAR = 236,
  PTR_ARRAY_LOG_REMOVE_IF = 267,
  PTR_ARRAY_LOG_FIND_IF = 315,
  PTR_ARRAY_LOG_FOR_EACH = 380,
};

PtrArray* sys_PtrArrayCreate(uint32_t capacity);
PtrArray* sys_PtrArrayCreateDefault();
void sys_PtrArrayReserve(PtrArray* array, uint32_t n);
void sys_PtrArrayFree(PtrArray* array);
void sys_PtrArraySetDestructor(PtrArray* array, PtrArrayRelease fn);

void sys_PtrArrayAppend(PtrArray* array, void* element);
// The element, after removing the first slot that holds it (order kept); null
// when absent. The element is not released.
void* sys_PtrArrayRemove(PtrArray* array, void* element);
// Removes every element for which pred is non-zero in one pass (pred called
// once per element, in order); with release non-zero each removed element is
// passed to the release function, in order.
void sys_PtrArrayRemoveIf(PtrArray* array, PtrArrayPred pred, void* user, int release);
void* sys_PtrArrayFindIf(PtrArray* array, PtrArrayPred pred, void* user);
void sys_PtrArrayForEach(PtrArray* array, PtrArrayVisit fn, void* user);
// With release non-zero, passes every element to the release function in
// order; then count 0 (the slots stay allocated).
void sys_PtrArrayClear(PtrArray* array, int release);
// qsort: the order of equal elements is not kept.
void sys_PtrArraySort(PtrArray* array, PtrArrayCompare cmp);

void* sys_PtrArrayAt(PtrArray* array, uint32_t index);
void* sys_PtrArrayFront(PtrArray* array);
void* sys_PtrArrayBack(PtrArray* array);
void* sys_PtrArrayPopFront(PtrArray* array);
uint16_t sys_PtrArrayCount(PtrArray* array);

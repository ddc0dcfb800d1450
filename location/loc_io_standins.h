// The location module's hold of the call-back with which it sets I/O
// functions (a record {u32 function, u8 value}). Not built yet: a stand-in
// (marked PLACEHOLDER) that keeps the call-back for the tests.
#pragma once

#include <cstdint>

struct LocIoRecord {
  uint32_t function;
  uint8_t value;  // 1 or 0
};
using LocIoCallback = void (*)(const LocIoRecord* record);

void loc_IoCallbackSet(LocIoCallback callback);

// Tests: the call-back last given (null before).
LocIoCallback loc_IoCallbackKept();
void loc_IoStandinsTestReset();

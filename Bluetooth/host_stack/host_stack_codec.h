// The host stack's two readers and writer of outside bytes: the bond store
// image (kept in flash through the store hooks) and the controller's Command
// Complete event. Pure functions: no state, no allocation.
//
// Bond store (at most 1500 bytes, big-endian):
//   offset size field
//   0      2    magic 0x4253 ("BS")
//   2      1    version 1 (another version is not read)
//   3      1    count n (0..6)
//   4      ...  n entries: address (6, most significant byte first), device
//                id (2, not 0), kind (4), name length (1, 0..32), name
// Example: one bond of 00:1B:DC:0F:10:20, id 1, kind 1, name "HS":
//   42 53 01 01 00 1B DC 0F 10 20 00 01 00 00 00 01 02 48 53
// An image decodes only whole: every length bounded, ids and addresses
// distinct, no byte left over; anything else is refused (no bonds).
#pragma once

#include <cstdint>

#include "Bluetooth/host_stack/host_stack.h"

constexpr uint32_t BTHS_NAME_MAX = 32;
constexpr uint32_t BTHS_STORE_ENTRY_MAX = 13 + BTHS_NAME_MAX;
constexpr uint32_t BTHS_STORE_IMAGE_MAX = 4 + BTHS_MAX_BONDS * BTHS_STORE_ENTRY_MAX;
static_assert(BTHS_STORE_IMAGE_MAX <= BTHS_STORE_MAX);

struct BthsStoredBond {
  uint64_t address;              // 48 bits
  uint16_t id;                   // not 0
  uint32_t kind;
  char name[BTHS_NAME_MAX + 1];  // NUL-terminated
};

// Writes count (at most BTHS_MAX_BONDS) bonds into out (BTHS_STORE_IMAGE_MAX
// bytes) and returns the image's length.
uint32_t bths_StoreEncode(const BthsStoredBond* bonds, uint32_t count, uint8_t* out);
// Reads an image into out (BTHS_MAX_BONDS entries); false, with *count 0,
// for an image that does not decode whole.
bool bths_StoreDecode(const uint8_t* image, uint32_t length, BthsStoredBond* out, uint32_t* count);

// One controller event (event code, parameter length, parameters): true for
// a Command Complete whose parameters hold the opcode and status.
bool bths_EventCommandComplete(const uint8_t* event, uint32_t length, uint16_t* opcode, uint8_t* status);

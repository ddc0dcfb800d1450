// Stored channel memories: sixteen channel addresses the user stores and
// recalls by row, kept in persistent variable 69 so they survive a restart.
//
// Item 69 layout (32 bytes, big-endian):
//   OFFSET  SIZE  FIELD
//   2 x s   2     slot s (0..15): a channel address, 0xFFFF for empty
// Rows name slots through a fixed map: rows 0-5 use slots 0-5, row 6 slot
// 15, rows 7-15 slots 6-14. Example: row 6 = channel 0x0102 leaves bytes
// 30..31 = 01 02.
//
// Runs on the PERS task (its request dispatcher's store and recall codes).
// A fresh radio has never written the item: its first use writes sixteen
// empty slots.
#pragma once

#include <cstdint>

constexpr uint16_t CALL_NV_CHANNEL_MEMORIES = 69;
constexpr uint32_t CALL_CHANNEL_MEMORY_ROWS = 16;
constexpr uint16_t CALL_CHANNEL_MEMORY_EMPTY = 0xFFFF;

enum : uint32_t {
  CALL_LOG_MEMORY_READ_GET = 192,  // item 69 unreadable on a recall (row, 0)
  CALL_LOG_MEMORY_READ_SET = 221,  // item 69 unreadable on a store (row, value)
};

// The address in a row; 0xFFFF for an empty row or a row above 15.
uint16_t call_GetChannelMemory(uint32_t row);
// Stores the address in a row and writes item 69 back when an update
// session opens; rows above 15 change nothing.
void call_SetChannelMemory(uint32_t row, uint16_t value);
// Writes item 69 as sixteen empty slots.
void call_ResetChannelMemories();

// The request dispatcher's names for the same memories: Set returns the row.
uint16_t call_AddressSlotGet(uint32_t row);
uint32_t call_AddressSlotSet(uint32_t row, uint16_t value);

// Tests: forget that item 69 was read (as after a restart).
void call_ChannelMemoriesTestReset();

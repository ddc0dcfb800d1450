// Small operations other subsystems call here: the per-head selection block
// of the MMI engine with its three readers, and the PACKET_DATA structured
// log record written for every transmit request and delivered datagram.
//
// PACKET_DATA record payload (after the log's record header, big-endian):
//   OFFSET SIZE FIELD
//   0      4    uptime in ms, low 32 bits
//   4      1    direction: 0 transmit request, 1 delivered datagram
//   5      2    datagram length in octets
// Example: a 12-octet delivery at 1000 ms is 00 00 03 E8 01 00 0C.
#pragma once

#include <cstdint>
#include "cp/upcalls.h"

constexpr uint32_t MMI_SELECTION_ENTRIES = 11;

// One per control head; the MMI engine fills it from message 0x1C3F.
struct SelectionBlock {
  uint8_t data[84];
  uint32_t index;  // selected entry, 0..10
  uint32_t value;  // second word of the selected entry
  struct {
    uint32_t first;
    uint32_t second;
  } entries[MMI_SELECTION_ENTRIES];
  uint32_t flags;  // the MMI engine reads bit 1
  uint8_t settings[5];
};

// A new block from the heap, every byte 0 (the heap stops the radio when it
// is exhausted).
SelectionBlock* mmi_SelectionBlockNew();
// The current control head's block; null without a current head.
SelectionBlock* mmi_SelectionBlockGet();
// Its index and value; 0 without a current head.
uint32_t mmi_SelectionIndexGet();
uint32_t mmi_SelectionValueGet();

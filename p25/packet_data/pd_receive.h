// P25 packet data receive: takes the header and data blocks of received
// packets from the receive path one block at a time, keeps the packets in
// receive slots and answers what the link does next.
//
// Not built yet: stand-ins with their final names. pd_RxBlock records the
// blocks it is given and answers what a test set ({2, 0} at start). CP task.
#pragma once

#include <cstdint>

// Status 0: more blocks follow; 1: one block follows, the packet's last;
// 2: the packet has ended or is discarded (wait for a new header).
// confirmed 1: the packet is confirmed (its blocks come as type 5).
struct PdRxAnswer {
  uint32_t status;
  uint32_t confirmed;
};
// block: 18 octets, one per unit in the low 8 bits (the 36-byte record); the
// caller keeps it. is_header 1 for a header block.
PdRxAnswer pd_RxBlock(const uint16_t* block, uint32_t is_header);

// Test support.
struct PdRxFake {
  PdRxAnswer answer;  // what pd_RxBlock returns
  uint32_t calls;
  uint32_t header_calls;
  uint16_t last_block[18];
  uint32_t last_is_header;
};
PdRxFake* pd_RxFake();
void pd_RxFakeReset();

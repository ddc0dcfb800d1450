// The two frame formats of the SIBT data links.
//
// Type 0, framed: a 16-bit sync word, then L bytes (L from the link's
// record, 1..128; a record with another length is logged at creation and its
// receiver drops every byte, its sends are refused).
//
// Type 1, slotted: polls heard from the air carry a slot number, a cycle
// code and an address; the link works out when its own slot comes and sends
// a short report frame in it.
//
//   poll, after the sync word (14 bytes):
//     0      bits 7-6 cycle code c; bits 5-0 polled slot bits 9-4
//     1      bits 7-4 polled slot bits 3-0; bits 3-0 address bits 19-16
//     2-3    address bits 15-0
//     4-11   payload
//     12-13  CRC over 0-11, low byte first
//   report (16 bytes built, bytes 4-15 sent):
//     0-3    as the poll with the last code, own slot and own address
//     4-13   up to 10 payload bytes, zero padded
//     14-15  CRC over 0-13, low byte first
//   Cycle: code 0/1/2/3 = 150/300/450/900 slots of 66.7 ms (single
//   precision, truncated to ms).
//
// Check: CRC-16 (polynomial 0x8005 reflected, initial and final 0xFFFF), the
// low byte first: "123456789" gives 0xB4C8, carried C8 B4.
// Scrambling: the byte pairs of a frame (high byte first) XORed with the
// whitening sequence of cp/core/whitening.h from its word 0 onwards for each
// frame, with a position of the link's own (the object machines' shared
// positions are not touched). An odd last byte takes the high byte of its
// word. Worked example: bytes 12 34 scrambled are 12^EB 34^62 = F9 56.
//
// CP task only.
#pragma once

#include <cstdint>

#include "core/sw_timer.h"
#include "core/timer_start_count.h"

struct DataLink;

constexpr uint32_t LINK_FRAME_MAX = 128;
constexpr uint32_t LINK_POLL_BYTES = 12;    // before the CRC
constexpr uint32_t LINK_REPORT_FRAME = 16;  // built
constexpr uint32_t LINK_REPORT_SENT = 12;   // bytes 4-15
constexpr uint32_t LINK_REPORT_PAYLOAD = 10;
constexpr uint32_t LINK_SLOT_FIRST_MS = 100;
constexpr uint32_t LINK_SLOT_REPEAT_MS = 90000;
constexpr uint32_t LINK_SLOT_SEND_US = 63000;  // after the poll's sync word
constexpr uint32_t LINK_SLOT_AHEAD_MS = 150;
constexpr uint32_t LINK_SLOT_NEAR_MS = 300;

struct FramedRx {
  uint8_t phase;  // 0 sync high byte, 1 sync low byte, 2 collecting
  uint32_t position;
  uint8_t buffer[LINK_FRAME_MAX];
};

struct SlottedRx {
  uint8_t phase;  // 0..8
  uint32_t syncTime;  // us, of the sync high byte
  uint8_t buffer[LINK_POLL_BYTES];
  uint32_t count;  // bytes stored
  uint8_t crc[2];  // as received
};

struct LinkFrameState {
  uint16_t frameLength;  // type 0
  bool frameLengthValid;
  FramedRx framed;
  SlottedRx slotted;
  uint16_t ownSlot;   // 10 bits
  uint32_t address;   // 20 bits
  uint8_t lastCode;   // 2 bits
  uint32_t cycle;     // slots
  SwTimer* slotTimer;
  SwStartCount slotCount;
  uint32_t scramblePosition;  // the link's own position in the sequence
};

// The CRC of n bytes as carried: the first byte sent is the high byte.
uint16_t link_FrameCrc(const uint8_t* bytes, uint32_t n);
// XORs n bytes with the sequence from *position on (pairs high byte first);
// *position moves on by the words used, from 146 back to 0.
void link_Scramble(uint8_t* bytes, uint32_t n, uint32_t* position);
// Cycle length in slots of code c (0..3).
uint32_t link_CycleSlots(uint32_t code);
// m x 66.7 - 150 ms: the slot timer after a poll for the own slot.
uint32_t link_OwnSlotMs(uint32_t slots);
// ((t + m - u) mod m) x 66.7 ms.
uint32_t link_SlotDistanceMs(uint32_t own, uint32_t polled, uint32_t slots);

void framed_Receive(DataLink* link, uint32_t now_us, uint32_t count, const uint8_t* bytes);
bool framed_Send(DataLink* link, const uint8_t* bytes, uint32_t len);
void framed_ReceiverReset(DataLink* link);
void slotted_Receive(DataLink* link, uint32_t now_us, uint32_t count, const uint8_t* bytes);
bool slotted_Send(DataLink* link, const uint8_t* bytes, uint32_t len);
void slotted_ParserReset(DataLink* link);
// The slot timer: created and started with 100 ms; deleted with the link.
void slotted_TimerStart(DataLink* link);
void slotted_TimerDelete(DataLink* link);

// Messages that the PERS task's services build and copy into the PERS ring,
// and the two reports whose repeats are suppressed: the channel status
// 0x1C84 and the channel details 0x1C46.
//
// Both are copy messages (kind 0) to the PERS task, address local: sender
// node and port = this node and port, receiver the same. Big-endian fields;
// unwritten bytes are zero. A text is a length byte (the length as copied)
// followed by the text in its room (room includes the terminating zero).
//
// 0x1C84, 32 bytes:
//   OFFSET SIZE FIELD
//   12     2    channel
//   16     4    a (the reported channel service mode)
//   20     4    b (the status word)
//   24     4    c
//   28     1    e
//   29     1    d (the simplex flag)
// Example: channel 0, a 0, b 0x14000, d 1 on node 1 port 0:
//   00 20 1C 84 00 00 00 00 | 01 00 01 00 | 00 00 .. | 00 00 00 00 | 00 01 40 00 |
//   00 00 00 00 | 00 01 00 00
//
// 0x1C46, 144 bytes: 12 a, 13 b, 14 c, 15 d (bytes); 16 u32 e; 20 u16 f;
// 22 text1 (room 11); 34 text2 (room 32); 67 text3 (room 32); 100 text4
// (room 15); 116 text5 (room 15); 132 u16 g; 134 u16 h; 136 u16 i;
// 138 u16 j; 140 u8 k; 141 u8 l; 142 u16 m.
//
// 0x1C80 call result, 28 bytes, reply address (8 the requester's node,
// 9 its port, 10 and 11 this node and port): 12 u32 a (code); 16 u8 c
// (value); 20 u32 b (kind); 24 u32 d (flag).
// Example: code 0, value 2, kind 3, flag 0 to (5, 3) on node 1 port 0:
//   00 1C 1C 80 00 00 00 00 | 05 03 01 00 | 00 00 00 00 | 02 00 00 00 |
//   00 00 00 03 | 00 00 00 00
// 0x1C86 trunking state, 24 bytes, local address: 12 u32 state; 16 u8 1 when
// the state is 0; 20 u32 value.
//
// Repeat suppression: each keeps the last message it sent. A message equal
// to it in every byte is dropped unless force is set; a forced 0x1C84 is
// sent but does not replace the kept copy; 0x1C46 always replaces it.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint16_t PERS_MSG_CHANNEL_STATUS = 0x1C84;
constexpr uint16_t PERS_MSG_CHANNEL_DETAILS = 0x1C46;
constexpr uint32_t PERS_CHANNEL_STATUS_BYTES = 32;
constexpr uint32_t PERS_CHANNEL_DETAILS_BYTES = 144;

// Copies m (m->size bytes) into the PERS task's ring.
void pers_PostToPers(const TaskMessage* m);

// Test support: a tap that sees every message pers_PostToPers copies, before
// it is posted (null removes it).
using PersPostTap = void (*)(const TaskMessage* m);
void pers_SetPostTap(PersPostTap tap);

void pers_PostChannelStatus(uint16_t channel, uint32_t a, uint32_t b, uint32_t c, uint8_t d, uint8_t e, uint8_t force);
// Bit 13 of the last b given to pers_PostChannelStatus.
bool pers_ChannelStatusBit13();

// The fields of 0x1C46 in argument order; null texts stay empty.
struct PersChannelDetails {
  uint8_t a, b, c, d;
  uint32_t e;
  uint16_t f;
  const char* text1;
  const char* text2;
  const char* text3;
  const char* text4;
  const char* text5;
  uint16_t g, h, i, j;
  uint8_t k, l;
  uint16_t m;
};
void pers_PostChannelDetails(const PersChannelDetails& details, uint8_t force);

constexpr uint16_t PERS_MSG_CALL_RESULT = 0x1C80;
constexpr uint16_t PERS_MSG_TRUNKING_STATE = 0x1C86;
void pers_PostTrunkReply1C80(uint8_t node, uint8_t port, uint32_t a, uint32_t b, uint8_t c, uint32_t d);
// The call result in the call services' argument order: code, kind, value, flag.
void pers_SendCallResult(uint8_t node, uint8_t port, uint32_t code, uint32_t kind, uint32_t value, uint32_t flag);
void pers_SendTrunkingState(uint32_t state, uint32_t value);

// Forgets both kept copies (start of the PERS task and tests).
void pers_ChannelReportsReset();

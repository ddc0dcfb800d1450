// Channel information replies and the periodic radio status, the second step
// of the PERS hub: every 0x1C00-class message is copied to the UIMMI_ENGINE
// task, the 0x2C00-class information requests are answered from the
// codeplug, and the radio status 0x1C83 is reported every 500 ms. Also the
// task that owns a 0x1C00-class id (the UILOW task's routing).
//
// The copy to UIMMI_ENGINE: the whole message, receiver node local and
// receiver port 4; a sender node outside 7..11 is replaced by the local node
// and port (in the copy only).
//
// Requests (offsets from the message start; +8/+9 the requester) and what
// each reads; a shorter request is logged and dropped, and with codeplug
// instance 1 closed those marked * are logged and not answered:
//   id      reads  handling
//   0x2C00  8      the call services' handler
//   0x2C03  8      the call services' handler
//   0x2C05  20 *   0x1C70 (+8, +9, word 12, word 16, bit 0x11908 of record
//                  u16 14, 1)
//   0x2C06  24 *   indication (1, 17, 0) when word 16 is set, then (3, 0, 2 +
//                  the 0x11507 bit of the network of channel u16 22)
//   0x2C16  18 *   0x1CAB for list u16 12, channels u16 14 (b) and 16 (d)
//   0x2C18  16 *   0x1CA8: channel u16 14 a member of list u16 12
//   0x2C19  26 *   0x1CAE kind 1 for channel u16 12 (none for 0xFFFF); a, b,
//                  value from word 16, word 20, u16 24
//   0x2C1B  14 *   0x1CAE kind 2 for channel u16 12; a 4, b 2, value 0
//   0x2C1C  14 *   0x1CAE kind 5 for channel u16 12; a 4, b 2, value the channel
//   0x2C1D  14     0x1CB0 echoing u16 12
//   0x2C36  8      radio status request bit 0 on; 0x2C37 off
//
// Replies, heap messages of kind 126 to the PERS task, address (+8, +9 of the
// request, local node, local port):
//   0x1CAB  396  12 u16 list; 16 u32 type code B; 20 u32 (list type 1); 24
//                u32 type code A; 28 byte 0x1100A; 32 name record of the
//                list; 120 of channel b; 208 of channel d; 296 membership;
//                300 zone record; 388 (0x11024 set); 389 (the list is the
//                current network's list); 390 (requester port not 1); 392
//                u16 the request's u16 14
//   0x1CAE  204  12 u32 kind; 16 name record 1; 104 name record 2; 192 u32
//                a; 196 u32 b; 200 u16 value
//   0x1CA8  16   12 membership
//   0x1CB0  20   12 u32 1; 16 u16 0; 18 u16 the request's u16 12
// Name record (88 bytes): 48 u32 value, 52 name length, 53 the name (at most
// 34 characters, zero-terminated). Zone record (88): 0 name length, 1 the
// zone name (at most 45), 48 u32 zone number. A list or channel that names
// no record gives an empty name and value 0.
// Type code A: the list's 0x11006 of 1, 2, 3 as is, else 0. Type code B: the
// list's 0x1101D (when 0x11002 is set) or 0x1100D of 2, 3, 4 as 2, 1, 3,
// else 0.
//
// Radio status: 0x1C83 (pers_PostChannelInfo1C83(0, 1, 1, level / 10, none,
// 0, 0, the receiver status word, request bits)) on every expiry of a 500 ms
// periodic timer and of a 50 ms one-shot started when the request bits
// change (bit 0 from 0x2C36/0x2C37, bit 1 the path owner state), which also
// restarts the 500 ms period. The level is the override level when one is set
// (not -1300), else RF control's level reading.
//
// PERS task; the timers' and the path owner's call-backs only post to it.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"

constexpr int16_t LEVEL_NONE = -1300;
constexpr uint32_t PERS_STATUS_PERIOD_MS = 500;
constexpr uint32_t PERS_STATUS_PROMPT_MS = 50;
constexpr uint8_t PERS_ENGINE_PORT = 4;
// The replies' fields (the addressed form), one definition for the builders
// here and their readers (the heads, the engine's request display, the lists).
constexpr uint16_t PERS_LIST_DETAILS_BYTES = 396;         // 0x1CAB
constexpr uint32_t PERS_LIST_DETAILS_AT_LIST = 12;             // u16
constexpr uint32_t PERS_LIST_DETAILS_AT_CODE_B = 16;           // u32
constexpr uint32_t PERS_LIST_DETAILS_AT_TYPE = 20;             // u32
constexpr uint32_t PERS_LIST_DETAILS_AT_CODE_A = 24;           // u32
constexpr uint32_t PERS_LIST_DETAILS_AT_BYTE = 28;             // u8
constexpr uint32_t PERS_LIST_DETAILS_AT_LIST_NAME = 32;        // name record
constexpr uint32_t PERS_LIST_DETAILS_AT_B_NAME = 120;          // name record
constexpr uint32_t PERS_LIST_DETAILS_AT_D_NAME = 208;          // name record
constexpr uint32_t PERS_LIST_DETAILS_AT_MEMBER = 296;          // u8
constexpr uint32_t PERS_LIST_DETAILS_AT_ZONE = 300;            // zone record
constexpr uint32_t PERS_LIST_DETAILS_AT_FLAGS = 388;           // three u8
constexpr uint32_t PERS_LIST_DETAILS_AT_ECHO = 392;            // u16 the request's u16 14
constexpr uint16_t PERS_LIST_MEMBER_BYTES = 16;           // 0x1CA8
constexpr uint32_t PERS_LIST_MEMBER_AT_MEMBER = 12;       // u8
constexpr uint16_t PERS_ENTRY_ECHO_BYTES = 20;            // 0x1CB0
constexpr uint32_t PERS_ENTRY_ECHO_AT_WORD = 12;          // u32 1
constexpr uint32_t PERS_ENTRY_ECHO_AT_ECHO = 18;          // u16 the request's u16 12
static_assert(PERS_LIST_DETAILS_AT_LIST_NAME + 88 == PERS_LIST_DETAILS_AT_B_NAME && PERS_LIST_DETAILS_AT_B_NAME + 88 == PERS_LIST_DETAILS_AT_D_NAME &&
              PERS_LIST_DETAILS_AT_D_NAME + 88 == PERS_LIST_DETAILS_AT_MEMBER && PERS_LIST_DETAILS_AT_ZONE + 88 == PERS_LIST_DETAILS_AT_FLAGS &&
              PERS_LIST_DETAILS_AT_ECHO + 4 == PERS_LIST_DETAILS_BYTES);
static_assert(PERS_LIST_MEMBER_AT_MEMBER == MSG_ADDRESSED_AT_BODY && PERS_ENTRY_ECHO_AT_ECHO + 2 == PERS_ENTRY_ECHO_BYTES);
constexpr uint32_t PERS_NAME_RECORD_BYTES = 88;
constexpr uint32_t PERS_NAME_MAX = 34;
constexpr uint32_t PERS_ZONE_NAME_MAX = 45;

// Hub step: the copy to the UIMMI_ENGINE task, then the 0x2C00-class dispatch.
void pers_ChannelInfoRequest(TaskMessage* m);
// The task of a 0x1C00-class id: the CP task for 0x1CC8 and 0x1CC9, else PERS.
uint32_t pers_MessageTaskFor(uint16_t id);
// Sets the override level to LEVEL_NONE, creates the two timers, registers
// the path owner and starts the 500 ms report.
void pers_PeriodicStatusStart();
void pers_RadioStatusRequest(uint32_t on);  // request bit 0
void pers_RadioStatusPathSet(uint32_t on);  // request bit 1
// Builds and sends one 0x1C83 (PERS task).
void pers_RadioStatusReport();

// Test support: an override level (no part of the radio sets one) and the
// request bits.
void pers_RadioStatusOverrideSet(int16_t level, bool on);
uint32_t pers_RadioStatusBits();
void pers_ChannelInfoTestReset();  // forgets the timers and bits, the own send back (a new boot)
// The send of each copy made for the UIMMI_ENGINE task (a heap message,
// taken): at start-up the own (pers_EngineCopySendOwn: to the task); a test
// that watches the copies puts its own here (null, or the test reset: the
// own again); the one in place before is returned.
using PersEngineCopySendFn = void (*)(TaskMessage* copy);
PersEngineCopySendFn pers_EngineCopySendOwn();
PersEngineCopySendFn pers_EngineCopySendTestSet(PersEngineCopySendFn fn);

enum : uint32_t {
  PERS_LOG_INFO_SHORT = 9250,      // a hub request shorter than it reads (id, size)
  PERS_LOG_INFO_NO_CODEPLUG = 9251,  // a request that reads the codeplug with instance 1 closed (id, 0)
  PERS_LOG_INFO_COPY_SHORT = 9252,   // a 0x1C00-class message without an address (id, size)
};

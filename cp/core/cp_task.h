// The CP task's spine: the task entry that brings up the radio-side services,
// the start-up that starts the call-processing modules when the PERS task
// says how the radio runs, the task state word, and the routing of every
// message that reaches the task's handler.
//
// State (CpState) moves 1 -> 2 on the start message 0x1837, 1 -> 3 on 0x1838
// or 0x1859 (answered to the PERS task with event 0x0C36, byte 1, once the
// start-up has run), and 1, 2 or 3 -> 4 on the shutdown message 0x184d; nothing leads
// out of 4. The start-up runs once, on the way out of 1; the module stops of
// the shutdown run only when it has run (2 or 3).
//
// Routing: a few ids are served first in every state (the audio, status and
// object machine messages, and the shutdown). Then by state: 1 serves only the
// start messages and 0x1805 and drops the rest; 2 routes every id of classes
// 3, 5 and 7 it knows and stops the radio (sys_Fatal(id, CpState)) on any
// other id, except the packet link's client messages 0x1069..0x1070, which a
// data user's registration sends in any state: 2 logs and drops them
// (CP_LOG_LINK_CLIENT_DROP); 3 serves the P25 link, packet data and trunking set and hands
// everything else to 2's routing; 4 drops everything.
//
// Message bodies are the bytes after the TaskMessage head, fields big-endian
// at their natural alignment (the data service bodies 0x1065-0x1068 carry
// their datagram and handler as 32-bit handles, cp/network/data_service.h).
// A body shorter than its route reads is logged (CP_LOG_SHORT_BODY) and
// dropped.
//
// Everything runs on the CP task, one message at a time, except cp_IsBusy,
// which the IO side calls and which reads flags only.
#pragma once

#include <cstdint>

#include "core/msg.h"

enum : uint32_t {
  CP_STATE_STARTUP = 1,
  CP_STATE_RUNNING = 2,
  CP_STATE_ALTERNATE = 3,
  CP_STATE_SHUTDOWN = 4,
};

// Ids the spine itself acts on.
enum : uint16_t {
  CP_MSG_START = 0x1837,            // body: u8 start flag; running state
  CP_MSG_START_ALTERNATE = 0x1838,  // body: u8 start flag; alternate state
  CP_MSG_START_ALTERNATE2 = 0x1859, // the same
  CP_MSG_SHUTDOWN = 0x184d,         // body: u8 erase the channel overrides
  CP_MSG_TX_ENDED = 0x1805,
  CP_EVT_SHUTDOWN_DONE = 0x0C3A,    // to PERS: the CP task has shut down
  CP_EVT_TX_ENDED = 0x0C06,         // to PERS: answer of 0x1805 in the start-up state
  CP_EVT_MODE_ANSWER = 0x0C36,      // to PERS: byte 1, the start message's mode is entered
  CP_EVT_RF_NOTICE_3 = 0x0C46,
  CP_EVT_RF_NOTICE_4 = 0x0C47,
  CP_MSG_TEST_CALL_REPLY = 0x2C5A,  // to PERS: the test call parameters read
};

// Log codes of the CP task's core (aux words in brackets).
enum CpLogCode : uint32_t {
  CP_LOG_BAD_STATE = 5001,          // a message in an unknown state (id, state)
  CP_LOG_SHORT_BODY = 5002,         // a body shorter than its route reads (id, size)
  CP_LOG_FORCED_MODE = 5003,        // 0x186b with a mode above 2 (mode, 0)
  CP_LOG_OWNER_CAPACITY = 5004,     // received words beyond the owner's buffer (words, capacity)
  CP_LOG_RX_WORDS_LONG = 5005,      // an in-band word record above 12 bytes (count, 12)
  CP_LOG_RX_FRAME_LONG = 5006,      // an in-band frame record above 20 bytes (count, 20)
  CP_LOG_LINK_CLIENT_DROP = 5007,   // a link client message 0x1069..0x1070 in the running state (id, 0)
};

void cp_TaskInit();
void cp_TaskMessage(TaskMessage* m);
// The handler's two hooks, as the task reaches them. At start-up the entry is
// the task's own routing (cp_TaskEntryOwn) and the route notice, told the
// route each message took (the receiver's name, or "drop"), is the radio's
// own, which does nothing. A test that plays a receiver, or watches the
// routes, puts its own here (null, or the task's test reset: the own again);
// the hook in place before is returned.
using CpTaskEntryFn = void (*)(TaskMessage* m);
using CpRouteNoticeFn = void (*)(uint16_t id, const char* route);
CpTaskEntryFn cp_TaskEntryOwn();
CpTaskEntryFn cp_TaskEntryTestSet(CpTaskEntryFn entry);
CpRouteNoticeFn cp_RouteNoticeOwn();
CpRouteNoticeFn cp_RouteNoticeTestSet(CpRouteNoticeFn notice);
void cp_Startup();
void cp_AlternateEnter();
uint32_t cp_CpStateGet();
uint32_t cp_CpStateSet(uint32_t value);
void cp_StartFlagSet(uint8_t flag);
// 1 while call processing is busy (a channel sweep runs, the PERS event
// fan-out is on, or a scan is active and not suspended).
uint8_t cp_IsBusy();

// Test call parameters (body of 0x185e and of its answer 0x2C5A), 28 bytes,
// big-endian:
//   OFFSET SIZE FIELD
//   0      1    direction: 0 read, otherwise write
//   2      2    transmit NAC          4  2  receive NAC
//   6      2    transmit talkgroup    8  4  transmit target unit
//   12     4    own unit id           16 2  transmit MFID
//   18     2    low-speed data word   20 2  algorithm id
//   22     2    key id                24 2  link parameter (low 16 bits)
//   26     2    padding
constexpr uint32_t CP_TEST_CALL_BODY = 28;


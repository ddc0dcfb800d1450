// Call sessions: one service request on a channel. A requester asks that a
// service with a key be switched on for a channel in one of three modes; the
// channel service of the CP side (cp/network/signalling_session.h) carries it
// out while the session competes on the call activity stack as an activity
// of type 33 (34 when the channel's network has profile flag 0x14306). Up to
// four sessions live at a time (the pool of four SessionObject records).
// While a session is established its {key, channel} stands in the four-entry
// hold table, which holds service 10 of the exclusive level machine off.
//
// Session states: 0 idle, 1 switching on (mode 2), 2 switching on (mode 0),
// 3 established, 4 switching on again (mode 1). Types: 0 text, 1 plain,
// 2 address.
//
// Handles: a session is named outside this module by a u32 handle, the
// record's pool index in bits 0-7 and its allocation generation in bits
// 8-31 (cp_SessionHandle). The close timer's 0x142A, the activity's user
// block and a plain session's request slot key carry a handle, never a
// pointer: a handle of a record released, or released and taken again by a
// new open, names no live session and is logged and dropped.
//
// Result (kind, code) pairs reported:
//   1, 2  refused by the activity stack, or the channel has no network
//   1, 4  busy in another state
//   1, 5  address session whose key is listed in none of the network's lists
//   1, 8  no free record, or the channel service failed while switching on
//   2, 7  closed by another session, by the close timer or by a clear
//   0, 0  established while a close was pending
//
// Messages (big-endian; bytes 0-7 the task message head):
//   0x1C4C  28, PERS (pers_PostReply1C4C): 8 requester node, 9 port, 10/11
//           own node/port, u16 channel at 12, u32 mode at 16, u32 key at 20,
//           byte value at 24
//   0x2C06  24, PERS, at the channel service's confirmation unless mode 2:
//           byte requester port at 8, byte 100 at 12, byte class at 20, u16
//           channel at 22
//           e.g. port 3, class 16, channel 5:
//           00 18 2C 06 00 00 00 00 03 00 00 00 64 00 00 00 00 00 00 00 10 00 00 05
//   0x142A  12, PERS, from the close timer: u32 session handle at 8
//   0x1C4D  >= 24, PERS, from the user interface: u16 channel at 12, u32
//           sub-command at 16 (1 or 2), u32 key at 20
//   0x1C44  12, PERS, from the user interface (reopen)
//
// Ownership: an open copies the text (heap, freed when the record is
// released); the report and owner tables stay the caller's and must live as
// long as the session. The activity's 8-byte user block {u32 handle, byte
// closing} is taken from the heap at each push and freed by the stack.
//
// PERS task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/network/signalling_session.h"
#include "messages/pers.h"

constexpr uint32_t CALL_SESSION_KEY_TEXT = 221;  // key of text and plain sessions
constexpr uint32_t CALL_SESSION_CLASS = 16;
constexpr uint32_t CALL_SESSION_CLOSE_MS = 30000;
constexpr uint32_t CALL_SESSION_TYPE_BASE = 33;  // activity type; 34 with profile flag 0x14306
constexpr uint32_t CALL_SESSION_TYPE_FLAGGED = 34;
constexpr uint16_t CALL_MSG_SESSION_CLOSE = MSG_ID_SESSION_CLOSE;  // layout: messages/pers.h
constexpr uint16_t CALL_MSG_SESSION_CONFIRMED = MSG_ID_HANDOVER;
constexpr uint16_t CALL_MSG_SESSION_REQUEST = MSG_ID_SESSION_REQUEST;

enum : uint32_t {
  CALL_SESSION_IDLE = 0,
  CALL_SESSION_ON_MODE2 = 1,
  CALL_SESSION_ON_MODE0 = 2,
  CALL_SESSION_ESTABLISHED = 3,
  CALL_SESSION_ON_AGAIN = 4,
};
enum : uint32_t {
  CALL_SESSION_TEXT = 0,
  CALL_SESSION_PLAIN = 1,
  CALL_SESSION_ADDRESS = 2,
};

enum : uint32_t {
  CALL_LOG_SESSION_HANDLE = 2275,  // a handle that names no live session (handle, where)
  CALL_LOG_SESSION_STATE = 2276,   // a channel service answer in a state that has none (state, value)
};
// Fatal stops (info1, info2).
constexpr uint32_t CALL_FATAL_SESSION_MODE = 0x2275;  // an open with a mode outside 0-2 (mode)
constexpr uint32_t CALL_FATAL_HOLD_FULL = 0x2276;     // no free hold-table entry (key, channel)

// Opens (or re-asks) a session; the outcome reaches `report`.
void call_SessionOpen(SessionReportFn report, const SessionOwnerTable* owner, uint32_t node, uint32_t port,
                      uint16_t channel, uint16_t extra, uint32_t key, uint32_t cls, uint32_t mode, uint32_t type,
                      const char* text, uint8_t tag);
void call_SessionOpenAddress(SessionReportFn report, uint32_t node, uint32_t port, uint16_t channel, uint16_t extra,
                             uint32_t key, uint32_t cls, uint32_t mode, uint8_t tag);
void call_SessionOpenText(SessionReportFn report, uint32_t node, uint32_t port, uint16_t channel, uint16_t extra,
                          uint32_t mode, const char* text);
// A plain session: owner is also the plain-session observer, whose entry 0
// hears (session, 1 when the key was added) when the command is accepted.
void call_SessionOpenPlain(SessionReportFn report, const SessionOwnerTable* owner, uint32_t node, uint32_t port,
                           uint16_t channel, uint16_t extra);

// PERS 0x1C4D sub-commands 1 (mode 1) and 2 (mode 2), 0x1C44 (tag 1; the
// clear passes 0), 0x142A.
void call_OnMsg1C4DA(TaskMessage* m);
void call_OnMsg1C4DB(TaskMessage* m);
void call_OnMsg1C44(uint32_t tag);
void call_OnRequest142A(TaskMessage* m);
// Close all: every live session gets (2, 7) and each that is not a plain
// session is cancelled; true when any existed (also PERS 0x2830).
bool call_OnMsg2830A();
// Close all, then clear the hold table.
void call_SessionClear();
// Close all, reopen with tag 0, clear the hold table (level 0, 0x1400).
void call_OnRequest1400B();
// The PERS start: the pool back to four free records.
void call_SessionPoolReset();

// Hold table. Every change runs the channel service's hold evaluation; a
// removal that frees nothing forces it.
bool call_SessionHoldAdd(uint32_t key, uint16_t channel);  // true when added
void call_SessionHoldRemove(uint32_t key);
void call_SessionHoldKeepOnly(uint32_t key);
void call_SessionHoldClear();
bool call_SessionHoldFirst(uint32_t* key, uint16_t* channel);

// The plain-session observer kept by the last call_SessionOpenPlain.
const SessionOwnerTable* call_SessionPlainObserver();

// Tests: the activity operations every session pushes and the request slot
// operations of a plain session's command.
struct CallActivityOps;
struct RequestSlotOps;
const CallActivityOps* call_SessionActivityOps();
const RequestSlotOps* call_SessionPlainOps();

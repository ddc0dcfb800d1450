// The UILOW task (task 7): starts the user interface and serves a few
// messages.
//
// Start: unless a crash record is pending, the task entry sends itself the
// event 0x7805; its handler works out the start kind from the restart
// letter the boot loader handed over, tells the PERS task that the user
// interface is up (0x1D4F) and then copies the start message 0x8406 to the
// UIMMI_ENGINE task.
//
//   letter   start kind  detail
//   '%'      1           0
//   '!'      2           11
//   '#'      2           0
//   '$'      3           0
//   '^'      5           0
//   other    0           0   when all four codeplug instances are open (the
//                            database is then marked validated), else 2 / 3
//
// 0x8406 (24 bytes; offsets from the message start): u8 8 valid (1), 9..11
// zero, u32 12 start kind, u32 16 detail, u8 20 boot mode 'm', u8 21 UI flag
// (1), 22..23 zero.
// 0x1D4F (16 bytes): 8 local node, 9 local port, 10 local node, 11 local
// port, u32 12 = 3.
// Example: letter '!' on node 1 port 0 sends the PERS task
//   00 10 1D 4F | kind | 01 00 01 00 | 00 00 00 03
// and then the engine task
//   00 18 84 06 | kind | 01 00 00 00 | 00 00 00 02 | 00 00 00 0B | 00 01 00 00
//
// Messages (UILOW task): 0x7805 the start; 0x7808 a stack-watch step; 0x8811
// answered by the event 0x8408 to the engine task; other ids of 0x7800-0x7BFF
// and 0x8800-0x8BFF log line 275; 0x1C00-0x1FFF copied to the task the PERS
// hub names for the id; 0x2400-0x27FF to the hub's pre-handler; id 0 and
// every other class log line 234.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint16_t MSG_ID_UILOW_START = 0x7805;
constexpr uint16_t MSG_ID_STACK_WATCH = 0x7808;
constexpr uint16_t MSG_ID_UILOW_SYNC = 0x8811;
constexpr uint16_t MSG_ID_UILOW_SYNC_DONE = 0x8408;
constexpr uint16_t MSG_ID_UI_START = 0x8406;
constexpr uint16_t MSG_ID_UI_READY = 0x1D4F;
constexpr uint32_t UI_START_SIZE = 24;
constexpr uint32_t UI_READY_SIZE = 16;
constexpr uint32_t UI_READY_VALUE = 3;

enum : uint32_t {
  UILOW_LOG_UNKNOWN_ID = 275,     // an id of the task's own classes without an entry (id, 0)
  UILOW_LOG_UNKNOWN_CLASS = 234,  // id 0 or a class the task does not serve (id, 0)
};

void mmi_UilowTaskStart();
void mmi_UilowMessage(TaskMessage* m);
void mmi_UilowStart();
// The task's two signals, as it sends them: at start-up its own
// (mmi_UilowSignalsOwn): the start event the task entry sends itself, and
// the engine's answer 0x8408 to each 0x8811. A test that plays the start or
// the answer itself (a test of the PERS start-up that posts its own 0x1D4F,
// a test that answers the engine when it wants) puts its own table here
// (null: the own again); the table in place before is returned.
struct UilowSignals {
  void (*start)();
  void (*syncDone)();
};
const UilowSignals* mmi_UilowSignalsOwn();
const UilowSignals* mmi_UilowSignalsTestSet(const UilowSignals* signals);

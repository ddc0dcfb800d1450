// The PERS hub's pre-handler, the handlers of hub mode 0 (start-up) and hub
// modes 1 and 2 (restricted), and the activity notice.
//
// Hub mode handlers: a message is sorted by its id class, and the steps of
// its class run in the order of the table (I the indexed operations, A the
// alert outputs, O the operating handler, S the id's own step, M the hub mode
// step of 0x1C6A):
//
//   ids                      hub mode 0     hub modes 1 and 2
//   0x1C7E, 0x1CED, 0x1C27   M A I O        S A I      (never O)
//   other 0x1C00-0x1FFF      M A I O        O A I
//   0x2000-0x23FF            I A O          I A O
//   0x2C00-0x2FFF            A O            I S A O
//   id 0, every other id     O              O
//
// These handlers are the only road by which hub messages reach the indexed
// operations and the alert outputs; hub modes 3..6 run O alone.
// Hub mode step (hub mode 0, 0x1C6A word 12): 0 -> 1, 2 -> 2, 3 -> 4, 4 -> 5,
// 5 -> 3; 1 and above 5 leave it.
//
// Activity notice: message 0x1C04 to the UILOW task, at most one per 750 ms.
// 0x1C04, 16 bytes, copy: address (local node, local port) twice; 12 u32 the
// kind. e.g. kind 1 on node 8 port 0: 00 10 1C 04 00 00 00 00 | 08 00 08 00 |
// 00 00 00 01. The notice timer is an event timer of the task that first
// calls pers_HubRepeatStart (0x2005 to PERS, or the MMI engine's own event);
// a notice while it runs is kept as the one pending kind (the latest), which
// the tick sends when the period ends. The record is shared by the PERS and
// UIMMI_ENGINE tasks: each step runs under the scheduler lock, so two tasks
// never both send for one period.
//
// Messages read from other nodes are checked for size (logged and dropped
// when short); a step that reads the codeplug is skipped and logged while
// instance 1 is closed, and an entry or list index that names no record is
// logged and skipped.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint16_t PERS_MSG_HUB_MODE = 0x1C6A;
constexpr uint16_t PERS_MSG_ACTIVITY_NOTICE = MSG_ID_ACTIVITY_NOTICE;
constexpr uint16_t PERS_EVT_HUB_REPEAT = 0x2005;
constexpr uint32_t PERS_ACTIVITY_NOTICE_BYTES = ACTIVITY_NOTICE_BYTES;
constexpr uint32_t PERS_ACTIVITY_PERIOD_MS = 750;

enum : uint32_t {
  PERS_LOG_HUB_1C27_WORD = 9173,  // 0x1C27 with word 24 other than 2 (word, 0)
};

// 0x2400 to the console transport, every other id to pers_HubPreDispatch.
// PERS task (the hub) and UILOW task (its 0x2400 class).
void pers_HubPreHandler(TaskMessage* m);
void pers_HubModeStartup(TaskMessage* m);
void pers_HubModeRestricted(TaskMessage* m);

// Creates the notice timer on first use (posting timer_event to the calling
// task; an existing timer is kept) and, for an event id other than 0, stores
// (event id, task) as the notification sent after each notice.
void pers_HubRepeatStart(uint16_t timer_event, uint16_t event_id, uint32_t task);
void pers_ActivityNotice(uint32_t kind);
void pers_ActivityNotice1();
void pers_ActivityNotice2();
// The timer event's step: sends the pending kind, if any.
void pers_HubRepeatTick();

// Tests: the notice record as a fresh start finds it.
void pers_ActivityNoticeTestReset();

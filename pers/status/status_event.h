// Service state messages and the status event.
//
// A service that is switched off or on, or changes state, reports it as a
// StatusEvent 0x1C5C to the PERS task; clients switch a service category
// (0..27) with 0x1C5B and ask its state with 0x1C59, answered by 0x1C5A.
//
// StatusEvent 0x1C5C, 24 bytes, heap-built (kind 126), to the PERS task:
//   OFFSET SIZE FIELD
//   0      2    size 24            2  2  id 0x1C5C      4  4  kind 126
//   8      1    sender node (local)                      9  1  sender port 0
//   10     1    receiver node (local)                    11 1  receiver port (local)
//   12     4    category           16 4  code
//   20     1    qualifier          21 1  announce (1: the UI announces it)
// Example: category 21 code 1 on node 1, port 2:
//   .. 01 00 01 02 | 00 00 00 15 | 00 00 00 01 | 00 01 ..
// ServiceControlRequest 0x1C5B has the same layout: u32 12 category, u32 16
// action (0, 3 off; 1 on; 5 check), byte 20 the argument.
// ServiceStateReply 0x1C5A, 20 bytes, heap 126, addressed as the event:
// u32 12 category, u32 16 state (1 on, 0 off, 4 not applicable).
// The deferred block of pers_PostStatusEvent: {u32 category, u32 code, u8
// qualifier, u8 announce, 2 padding}.
//
// pers_SendStatusEvent may be called from any task (it only allocates and
// queues); the fan-outs, the query and the category-4 helpers run on the
// PERS task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "cp/upcalls.h"

constexpr uint16_t PERS_MSG_STATUS_EVENT = 0x1C5C;
constexpr uint16_t PERS_MSG_SERVICE_CONTROL = MSG_ID_SERVICE_CONTROL;  // layout: messages/pers.h
constexpr uint16_t PERS_MSG_SERVICE_QUERY = MSG_ID_SERVICE_QUERY;
constexpr uint16_t PERS_MSG_SERVICE_REPLY = 0x1C5A;
constexpr uint16_t PERS_STATUS_EVENT_SIZE = 24;
constexpr uint16_t PERS_SERVICE_REPLY_SIZE = 20;
constexpr uint32_t PERS_SERVICE_CATEGORIES = 28;

enum : uint32_t {
  PERS_LOG_SERVICE_OFF = 241,    // no off entry for the category (category, 0)
  PERS_LOG_SERVICE_ON = 386,     // no on entry for the category (category, 0)
  PERS_LOG_SERVICE_CHECK = 405,  // a check of a category other than 19 (category, 0)
  PERS_LOG_SERVICE_QUERY = 584,  // a query of category 8, 18 or above 19 (category, 0)
};

// PersStatusEventBlock: cp/upcalls.h.

void pers_SendStatusEvent(uint32_t category, uint32_t code, uint8_t qualifier, uint8_t announce);
void pers_ServiceOff(TaskMessage* m);
void pers_ServiceOn(TaskMessage* m);
void pers_ServiceCheck19(TaskMessage* m);
void pers_ServiceStateQuery(TaskMessage* m);
void pers_ReportCategory4On();
void pers_ReportCategory4Off();
void pers_ReportCategory4Code4();
uint32_t pers_Category4State();
void pers_StatusEventTestReset();

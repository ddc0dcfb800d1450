// Test access to the message requests' state (tests only).
#pragma once

#include <cstdint>

#include "calls/message_requests.h"

struct MessageRequestsView {
  uint8_t waiting[CALL_MSG_TYPES];  // the waiting request's slot per type, 255 none
  uint8_t commandSlot;              // 255 none
  uint32_t commandType;     // the command holding commandSlot
  uint32_t commandArg;
  uint32_t pendingCommand;  // the type of the command asked while busy, 0 none
  uint32_t emergencyState;  // 0 none, 1 waits, 2 sent on
  bool hasPendingValue;
  uint16_t pendingValue;
  uint32_t refusedNoSlot;  // requests refused because no request slot was free
  uint8_t completions;     // bit n: a typed request with a completion holds request slot n
  uint32_t emergencyResults[2];  // the emergency-kind request's completions with result 0 and 1
};
// True while one of the message requests holds the request slot.
bool call_MessageRequestsTestHolds(uint8_t slot);
MessageRequestsView call_MessageRequestsTestView();
// Back to the power-up state; the own notice is back.
void call_MessageRequestsTestReset();
// The notice of each entry as it is called, with its words (at start-up the
// module's own, which does nothing: call_MessageRequestsNoticeOwn; a test
// that watches the entries puts its own here, null or the test reset: the
// own again; the one in place before is returned):
//   call_MsgRequestPost: type, flag, channel
//   call_PostCommand: a, type
//   call_MsgEmergencyAdvance: none
//   call_MsgTypeRequest, call_MsgTypeRequestCb: type
//   call_PendingValueRequest: channel
using MessageRequestsNoticeFn = void (*)(const char* call, uint32_t a, uint32_t b, uint32_t c);
MessageRequestsNoticeFn call_MessageRequestsNoticeOwn();
MessageRequestsNoticeFn call_MessageRequestsNoticeTestSet(MessageRequestsNoticeFn notice);

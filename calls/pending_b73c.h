// Calls the received message services make of parts built elsewhere at the
// same time: the received message framing and its indication helpers, the
// received number report, the status event handling of the data path's
// support services; and calls no part builds yet: the data path's direct
// presentation, the session objects' received-record and class-4 hand-overs
// and the session slots' notice of a presented message. Minimal bodies
// (marked PLACEHOLDER) that record their calls in call_PendingB73cFake and
// answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/service_requests.h"

// Frames an 80-byte MessageRecord as a 0x1C13 call/message frame and raises
// its indication (or posts the confirm step of the message service).
void call_FrameReceivedMessage(const uint8_t* record);
// The received number report of an 84-byte message payload.
void call_ReportReceivedNumber(const uint8_t* payload);
// Indication helpers: kind 6 code 0; kind 1 code 6; kind 1 code 35; kind 1
// code 5 (with the alert rule when `alert` is non-zero), now or posted to
// the PERS task.
void call_RaiseMessageKind6();
void call_RaiseMessageShown();
void call_RaiseMessageShownDirect();
void call_RaiseMessageEnded(uint8_t alert);
void call_PostRaiseMessageEnded(uint8_t alert);
// The status event handling of a received status value on a channel.
void msg_StatusEvent(uint16_t channel, uint32_t event);

// The data path presents a message directly (its own presentation).
void msg_DataPathPresentDirect(ServiceRequestRecord* request);
// Session objects: a session that takes received records is active; the
// record (the 64 bytes of 0x0C37) handed to it; the two hand-overs of the
// class-4 service's kind-3 requests.
bool call_ObjectsReceivedSessionActive();
void call_ObjectsTakeReceivedRecord(const uint8_t* record);
void call_ObjectsClass4First(ServiceRequestRecord* request);
void call_ObjectsClass4Second(ServiceRequestRecord* request);
// Session slots: a received message was presented (0x2C04 sent).
void call_SessionSlotMessageNotice();

struct PendingB73cFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
  bool received_session_active;
};
PendingB73cFake* call_PendingB73cFake();
void call_PendingB73cTestReset();

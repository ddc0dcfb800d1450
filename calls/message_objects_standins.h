// Calls the received message services make of parts not built yet: the data
// path's direct presentation, the session objects' received-record and
// class-4 hand-overs and the session slots' notice of a presented message.
// Minimal bodies (marked PLACEHOLDER) that record their calls in
// call_MessageObjectsFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/service_requests.h"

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

struct MessageObjectsFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
  bool received_session_active;
};
MessageObjectsFake* call_MessageObjectsFake();
void call_MessageObjectsTestReset();

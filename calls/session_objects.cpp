#include "calls/session_objects.h"

#include <cstring>

#include "calls/call_requests.h"
#include "calls/data_requests.h"
#include "calls/message_classes.h"
#include "calls/outgoing_call.h"
#include "calls/session_objects_test_hooks.h"
#include "calls/session_slots.h"
#include "core/heap.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;

SessionObjectsView g = {kNone, 0, 0, 0, 0, kNone, 0, 0, 0, 0, 0, 0};

// A text send's completion, kept on the heap from the send to its end.
struct TextSend {
  SessionTextDoneFn done;
};

void TextEnded(void* arg, const DataEndRecord* record) {
  auto* send = static_cast<TextSend*>(arg);
  const SessionTextDoneFn done = send->done;
  sys_Free(send);
  if (done != nullptr) done(record->result);
}

}  // namespace

void call_ObjectsTellAddress(uint16_t address) { g.address = address; }
void call_ObjectsTellNoAddress() { g.address = kNone; }

void call_ObjectsRefresh() {
  uint16_t address = kNone;
  g.address = call_GetPendingAddress(&address) ? address : kNone;
}

void call_ObjectsSelectionUnusable() { g.address = kNone; }

void call_ObjectsTrunkedEnded() {
  g.address = kNone;
  g.stateWord = 0;
}

uint32_t call_ObjectsStateWord() { return g.stateWord; }
void call_ObjectsTellState(uint32_t value) { g.stateWord = value; }
bool call_ObjectsFirstSlotFree() { return call_SessionSlotFree(0); }
bool call_ObjectsAccept(uint32_t) { return !call_OutgoingCallActive(); }

void call_ObjectsEvent(uint32_t event, uint32_t form) {
  g.lastEvent = event;
  g.lastForm = form;
}

void call_ObjectsSetupStarted(uint32_t tag) { g.setupTag = tag; }
uint32_t call_ObjectsCurrentValue() { return g.stateWord; }
void call_ObjectsCallIdle() { g.stateWord = 0; }
bool call_ObjectsLinked() { return false; }
void call_ObjectsLinkedCleanup() {}
void call_ObjectsLinkedClose(uint32_t) {}

bool call_GetPendingAddress(uint16_t* address) {
  SessionSummary summary{};
  if (call_GetSessionSummary(&summary) == 0 || summary.addrState != 0) return false;
  *address = summary.address;
  return true;
}

void call_DataPathChannel(uint16_t channel, uint8_t service) {
  g.dataPathChannel = channel;
  g.dataPathService = service;
}

void call_ObjectsNetworkReset(uint16_t network) {
  g.address = kNone;
  call_ServiceNetworkChanged(network);
  call_SessionSlotLoadOptions(network);
}

void call_PostCallParameters(uint8_t flag11570, uint16_t value11572, uint8_t bit11509, uint8_t locA, uint8_t locB) {
  g.paramFlag = flag11570;
  g.paramValue = value11572;
  g.paramBit = bit11509;
  g.paramLocA = locA;
  g.paramLocB = locB;
}

void call_ObjectsClass4First(ServiceRequestRecord*) { call_ClassServiceResult(SVC_CLASS_4, 0); }
void call_ObjectsClass4Second(ServiceRequestRecord*) { call_ClassServiceResult(SVC_CLASS_4, 0); }

bool call_SessionTextSend(SessionTextDoneFn done, uint8_t node, uint8_t port, uint16_t channel, uint32_t, uint32_t,
                          const char* text) {
  auto* send = static_cast<TextSend*>(sys_Malloc(sizeof(TextSend)));
  send->done = done;
  const DataRequestCaller caller = {node, port, 0, 0, 0, TextEnded, send};
  const char* t = text != nullptr ? text : "";
  (void)call_SendTextData(&caller, channel, t, static_cast<uint32_t>(std::strlen(t)) + 1);
  return true;
}

SessionObjectsView call_SessionObjectsTestView() { return g; }
void call_SessionObjectsTestReset() { g = {kNone, 0, 0, 0, 0, kNone, 0, 0, 0, 0, 0, 0}; }

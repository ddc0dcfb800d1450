#include "calls/message_objects_standins.h"

#include "core/bitfield.h"
#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

MessageObjectsFake g_pending;

void Record(const std::string& call) { sys_StandinRecord(g_pending, call); }

}  // namespace

MessageObjectsFake* call_MessageObjectsFake() { return &g_pending; }
void call_MessageObjectsTestReset() { g_pending = {}; }

void msg_DataPathPresentDirect(ServiceRequestRecord*) {
  PLACEHOLDER("msg_DataPathPresentDirect");
  Record("msg_DataPathPresentDirect");
}

bool call_ObjectsReceivedSessionActive() {
  PLACEHOLDER("call_ObjectsReceivedSessionActive");
  return g_pending.received_session_active;
}

void call_ObjectsTakeReceivedRecord(const uint8_t*) {
  PLACEHOLDER("call_ObjectsTakeReceivedRecord");
  Record("call_ObjectsTakeReceivedRecord");
}

void call_ObjectsClass4First(ServiceRequestRecord*) {
  PLACEHOLDER("call_ObjectsClass4First");
  Record("call_ObjectsClass4First");
}

void call_ObjectsClass4Second(ServiceRequestRecord*) {
  PLACEHOLDER("call_ObjectsClass4Second");
  Record("call_ObjectsClass4Second");
}

void call_SessionSlotMessageNotice() {
  PLACEHOLDER("call_SessionSlotMessageNotice");
  Record("call_SessionSlotMessageNotice");
}

#include "calls/pending_b73c.h"

#include "core/bitfield.h"
#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

PendingB73cFake g_pending;

void Record(const std::string& call) { sys_StandinRecord(g_pending, call); }
std::string Num(uint32_t v) { return std::to_string(v); }

}  // namespace

PendingB73cFake* call_PendingB73cFake() { return &g_pending; }
void call_PendingB73cTestReset() { g_pending = {}; }

void call_FrameReceivedMessage(const uint8_t* record) {
  PLACEHOLDER("call_FrameReceivedMessage");
  Record("call_FrameReceivedMessage " + Num(sys_GetBe32(record + 12)));
}

void call_ReportReceivedNumber(const uint8_t* payload) {
  PLACEHOLDER("call_ReportReceivedNumber");
  Record("call_ReportReceivedNumber " + Num(sys_GetBe32(payload + 8)) + " " + Num(sys_GetBe32(payload + 16)));
}

void call_RaiseMessageKind6() {
  PLACEHOLDER("call_RaiseMessageKind6");
  Record("call_RaiseMessageKind6");
}

void call_RaiseMessageShown() {
  PLACEHOLDER("call_RaiseMessageShown");
  Record("call_RaiseMessageShown");
}

void call_RaiseMessageShownDirect() {
  PLACEHOLDER("call_RaiseMessageShownDirect");
  Record("call_RaiseMessageShownDirect");
}

void call_RaiseMessageEnded(uint8_t alert) {
  PLACEHOLDER("call_RaiseMessageEnded");
  Record("call_RaiseMessageEnded " + Num(alert));
}

void call_PostRaiseMessageEnded(uint8_t alert) {
  PLACEHOLDER("call_PostRaiseMessageEnded");
  Record("call_PostRaiseMessageEnded " + Num(alert));
}

void msg_StatusEvent(uint16_t channel, uint32_t event) {
  PLACEHOLDER("msg_StatusEvent");
  Record("msg_StatusEvent " + Num(channel) + " " + Num(event));
}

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

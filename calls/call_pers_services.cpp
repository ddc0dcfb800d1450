#include "calls/call_pers_services.h"

#include "calls/activity_stack.h"
#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "calls/emergency/monitor_request.h"
#include "calls/message_commands.h"
#include "calls/radio_status.h"
#include "calls/session_slots.h"
#include "calls/slots/slot_jobs.h"
#include "calls/supervision.h"
#include "core/bitfield.h"
#include "core/task.h"
#include "cp/network/signalling_session.h"
#include "platform/hal/hal.h"
#include "trunking/trk_channel_context.h"
#include "messages/pers.h"

namespace {

// Messages the call services take without acting on them, one count each.
uint32_t g_dropped[CALL_DROPPED_IDS];

void Drop(CallDropped id) { ++g_dropped[id]; }

}  // namespace

void call_PersServicesTestReset() {
  for (uint32_t& n : g_dropped) n = 0;
}

// The PERS start's service table step is the activity supervision's start.
void call_ServiceTableInit() {
  call_SupervisionStart();
}
// The GPS port's location settings are the slot jobs' (table 0x145).
void call_LocationSettingsLoad(uint32_t a0) {
  slotjob_LoadLocationSettings(static_cast<uint8_t>(a0));
}
// The first 0x1C07 of a radio mode: the selection made at power-up may not
// be usable, so the session machine is told as for an unusable selection.
void call_FirstChannelCheck() {
  call_NotifySelectionUnusable(0);
}
// The request manager's second start step: the monitor starts off.
void call_RequestManagerStartB() {
  call_MonitorReset();
}
// The first call service start step after the exclusive level's start: the
// slot job machines and their location settings.
void call_ServicesStartA() {
  slotjob_Start();
  slotjob_LoadLocationSettings(1);
}
void call_ServiceTableSetName(int16_t a0, const char* a1, uint32_t a2) {
  call_RadioStatusSetSignal(a0, a1, a2);
}
void call_ServiceTableMessage1CE5(TaskMessage* a0) {
  call_RadioStatusQuery(a0);
}
void call_ServiceTableMessage1CE7A(TaskMessage* a0) {
  call_RadioStatusItems(a0);
}
void call_ServiceTableMessage1CE7B(TaskMessage* a0) {
  call_RadioStatusItems(a0);
}
void call_ServiceTableMessage1D41(TaskMessage* a0) {
  call_RadioStatusCheck(a0);
}
void call_ServiceTableMessage281D() {
  call_HandleSupervisionPing();
}
// The scans' selection report: list, channel, address to the session machine.
void call_OnEvent0C17(uint16_t a0, uint16_t a1, uint16_t a2) {
  call_OnChannelSelected(a0, a1, a2);
}
void call_OnRequest1400() { (void)call_YieldServiceTop(); }
void call_OnRequest1412() {
  call_ShortDataReplyExpired();
}
void call_OnRequest141C() { call_RunPendingClose(); }
// The data path's end {result at 12, detail at 16, big-endian} goes to the
// current session slot; a message too short for them is counted and dropped.
void call_OnRequest1403(TaskMessage* a0) {
  if (a0 == nullptr || a0->size < SESSION_RESULT_BYTES) {
    Drop(CALL_DROPPED_1403);
    return;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(a0);
  call_SessionSlotHandResult(sys_GetBe32(b + SESSION_RESULT_AT_RESULT), sys_GetBe32(b + SESSION_RESULT_AT_DETAIL));
}
void call_OnMsg282E(TaskMessage* a0) {
  call_MessageCommand(a0);
}
void call_OnMsg283D() {
  Drop(CALL_DROPPED_283D);
}
void call_OnMsg2845() {
  call_ShortDataReplySessionMode(0);
}
void call_OnMsg2846() {
  call_ShortDataReplySessionMode(1);
}
bool call_IsServiceActivityPresent() {
  return call_IsServiceActivityQueued() != 0 || call_IsServiceActivityType(call_GetTopActivityType());
}

void call_Message1CAD(TaskMessage*) { Drop(CALL_DROPPED_1CAD); }

// ---- What the list service asks of the call and message services -----------

// Lists of kinds 1 and 44 stay shut while the channel selection is busy.
bool call_IsCallBusy() { return call_IsSelectionBusy(); }

void call_OnMsg2C00(TaskMessage*) { Drop(CALL_DROPPED_2C00); }

void call_OnMsg2C03(TaskMessage*) { Drop(CALL_DROPPED_2C03); }

uint32_t call_DroppedCount(CallDropped id) { return id < CALL_DROPPED_IDS ? g_dropped[id] : 0; }

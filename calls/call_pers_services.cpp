#include "calls/call_pers_services.h"

#include <string>

#include "calls/activity_stack.h"
#include "calls/call_requests.h"
#include "calls/message_commands.h"
#include "calls/radio_status.h"
#include "calls/slots/slot_jobs.h"
#include "calls/supervision.h"
#include "core/bitfield.h"
#include "core/standin_calls.h"
#include "core/task.h"
#include "cp/network/signalling_session.h"
#include "platform/hal/hal.h"
#include "trunking/trk_channel_context.h"

namespace {

CallPersServicesFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

CallPersServicesFake* call_PersServicesFake() { return &g_fake; }
void call_PersServicesFakeReset() {
  g_fake = {};
  call_RemotePortTestSet(false, 0);
  call_NetworkTrackingTestSet(false, 0);  // no network tracked, as after a reset
}

// The PERS start's service table step is the activity supervision's start.
void call_ServiceTableInit() {
  Record("call_ServiceTableInit");
  call_SupervisionStart();
}
void call_LocationSettingsLoad(uint32_t a0) {
  PLACEHOLDER("call_LocationSettingsLoad");
  Record(std::string("call_LocationSettingsLoad") + " " + std::to_string(a0));
}
void call_FirstChannelCheck() {
  PLACEHOLDER("call_FirstChannelCheck");
  Record("call_FirstChannelCheck");
}
uint32_t call_CurrentRequestValue() {
  PLACEHOLDER("call_CurrentRequestValue");
  return 0;
}
void call_RequestManagerStartB() {
  PLACEHOLDER("call_RequestManagerStartB");
  Record("call_RequestManagerStartB");
}
// The first call service start step after the exclusive level's start: the
// slot job machines and their location settings.
void call_ServicesStartA() {
  Record("call_ServicesStartA");
  slotjob_Start();
  slotjob_LoadLocationSettings(1);
}
void call_ServiceTableSetName(int16_t a0, const char* a1, uint32_t a2) {
  Record(std::string("call_ServiceTableSetName") + " " + std::to_string(a0) + " " + std::string(a1) + " " +
         std::to_string(a2));
  call_RadioStatusSetSignal(a0, a1, a2);
}
void call_ServiceTableMessage1CE5(TaskMessage* a0) {
  Record(std::string("call_ServiceTableMessage1CE5") + " " + sys_StandinId(a0));
  call_RadioStatusQuery(a0);
}
void call_ServiceTableMessage1CE7A(TaskMessage* a0) {
  Record(std::string("call_ServiceTableMessage1CE7A") + " " + sys_StandinId(a0));
  call_RadioStatusItems(a0);
}
void call_ServiceTableMessage1CE7B(TaskMessage* a0) {
  Record(std::string("call_ServiceTableMessage1CE7B") + " " + sys_StandinId(a0));
  call_RadioStatusItems(a0);
}
void call_ServiceTableMessage1D41(TaskMessage* a0) {
  Record(std::string("call_ServiceTableMessage1D41") + " " + sys_StandinId(a0));
  call_RadioStatusCheck(a0);
}
void call_ServiceTableMessage281D() {
  Record("call_ServiceTableMessage281D");
  call_HandleSupervisionPing();
}
void call_OnEvent0C17(uint16_t a0, uint16_t a1, uint16_t a2) {
  PLACEHOLDER("call_OnEvent0C17");
  Record(std::string("call_OnEvent0C17") + " " + std::to_string(a0) + " " + std::to_string(a1) + " " +
         std::to_string(a2));
}
void call_OnRequest1400() { (void)call_YieldServiceTop(); }
void call_OnRequest1412() {
  Record("call_OnRequest1412");
  call_ShortDataReplyExpired();
}
void call_OnRequest141C() { call_RunPendingClose(); }
void call_OnRequest1403(TaskMessage* a0) {
  PLACEHOLDER("call_OnRequest1403");
  Record(std::string("call_OnRequest1403") + " " + sys_StandinId(a0));
}
void call_OnMsg2828(TaskMessage* a0) {
  PLACEHOLDER("call_OnMsg2828");
  Record(std::string("call_OnMsg2828") + " " + sys_StandinId(a0));
}
void call_OnMsg282E(TaskMessage* a0) {
  Record(std::string("call_OnMsg282E") + " " + sys_StandinId(a0));
  call_MessageCommand(a0);
}
void call_OnMsg283D() {
  PLACEHOLDER("call_OnMsg283D");
  Record("call_OnMsg283D");
}
void call_OnMsg2845() {
  Record("call_OnMsg2845");
  call_ShortDataReplySessionMode(0);
}
void call_OnMsg2846() {
  Record("call_OnMsg2846");
  call_ShortDataReplySessionMode(1);
}
bool call_IsServiceActivityPresent() {
  return call_IsServiceActivityQueued() != 0 || call_IsServiceActivityType(call_GetTopActivityType());
}

void call_Message1CAD(TaskMessage* m) {
  PLACEHOLDER("call_Message1CAD");
  Record("call_Message1CAD " + sys_StandinId(m));
}

// ---- What the list service asks of the call and message services -----------

namespace {
CallListFake g_list_fake;
}  // namespace

CallListFake* call_ListFake() { return &g_list_fake; }

bool call_SelectionLocked() {
  PLACEHOLDER("call_SelectionLocked");
  return g_list_fake.selection_locked;
}


void call_OnMsg2C00(TaskMessage* m) {
  PLACEHOLDER("call_OnMsg2C00");
  Record(std::string("call_OnMsg2C00 ") + sys_StandinId(m));
}

void call_OnMsg2C03(TaskMessage* m) {
  PLACEHOLDER("call_OnMsg2C03");
  Record(std::string("call_OnMsg2C03 ") + sys_StandinId(m));
}

#include "calls/call_pers_services.h"

#include "core/bitfield.h"
#include "core/task.h"
#include "cp/network/signalling_session.h"
#include "platform/hal/hal.h"
#include "trunking/trk_channel_context.h"

namespace {
constexpr uint16_t kMsgChannelSelect = 0x1800;
}  // namespace

const PortOwnerOps call_RemotePortOps = {call_RemotePortOpen, call_RemotePortClose};

void call_ServiceTableInit() { PLACEHOLDER("call_ServiceTableInit"); }
void call_LocationSettingsLoad(uint32_t) { PLACEHOLDER("call_LocationSettingsLoad"); }
bool call_RemotePortWanted() { return false; }
uint32_t call_RemotePortApiType() {
  PLACEHOLDER("call_RemotePortApiType");
  return 12;
}
uint32_t call_RemotePortOpen(IoDevice*, PortBridge*, IoDevice*, IoDevice*) {
  PLACEHOLDER("call_RemotePortOpen");
  return 0;
}
void call_RemotePortClose(IoDevice*, PortBridge*, IoDevice*, IoDevice*) { PLACEHOLDER("call_RemotePortClose"); }
void msglist_Init() { PLACEHOLDER("msglist_Init"); }
void call_SelectAtPowerUp() {
  PLACEHOLDER("call_SelectAtPowerUp");
  // Zone-channel entry 0 into the channel context first; the machine and
  // its shutdown hook are set up once, whichever start comes first.
  trk_ChannelContextInit();
  trk_SelectChannel(0, 0, 1, 0, 0, 0);
  struct {
    TaskMessage head;
    uint8_t body[4];
  } m{};
  m.head = {sizeof m, kMsgChannelSelect, MSG_KIND_PLAIN};
  sys_PutBe16(m.body, 0);
  sys_SendCopy(TASK_CP, &m.head);
}
void call_NotifySelectionUnusable() { PLACEHOLDER("call_NotifySelectionUnusable"); }
void call_FirstChannelCheck() { PLACEHOLDER("call_FirstChannelCheck"); }
uint32_t call_CurrentRequestValue() {
  PLACEHOLDER("call_CurrentRequestValue");
  return 0;
}
void call_RequestManagerStartA() { PLACEHOLDER("call_RequestManagerStartA"); }
void call_RequestManagerStartB() { PLACEHOLDER("call_RequestManagerStartB"); }
void call_NetworkTrackingReset() { PLACEHOLDER("call_NetworkTrackingReset"); }
void alert_Init() { PLACEHOLDER("alert_Init"); }
void call_ExclusiveStart() { PLACEHOLDER("call_ExclusiveStart"); }
void call_ServicesStartA() { PLACEHOLDER("call_ServicesStartA"); }
void call_ServicesStartB() { PLACEHOLDER("call_ServicesStartB"); }
void call_ServicesStartC() { PLACEHOLDER("call_ServicesStartC"); }
void call_SessionPoolReset() {
  PLACEHOLDER("call_SessionPoolReset");
  cp_SessionPoolClear();
}
void call_TxPowerLimitStart(uint32_t) { PLACEHOLDER("call_TxPowerLimitStart"); }
void call_EmergencyStart() { PLACEHOLDER("call_EmergencyStart"); }
void linkc_SetHooks() { PLACEHOLDER("linkc_SetHooks"); }
void linkc_OnEvent(TaskMessage*) { PLACEHOLDER("linkc_OnEvent"); }
void call_ServiceTableSetName(int16_t, const char*, uint32_t) { PLACEHOLDER("call_ServiceTableSetName"); }
void call_ServiceTableMessage1CE5(TaskMessage*) { PLACEHOLDER("call_ServiceTableMessage1CE5"); }
void call_ServiceTableMessage1CE7A(TaskMessage*) { PLACEHOLDER("call_ServiceTableMessage1CE7A"); }
void call_ServiceTableMessage1CE7B(TaskMessage*) { PLACEHOLDER("call_ServiceTableMessage1CE7B"); }
void call_ServiceTableMessage1D41(TaskMessage*) { PLACEHOLDER("call_ServiceTableMessage1D41"); }
void call_ServiceTableMessage281D() { PLACEHOLDER("call_ServiceTableMessage281D"); }
void alert_InhibitSet(uint32_t) { PLACEHOLDER("alert_InhibitSet"); }
void alert_InhibitClear(uint32_t) { PLACEHOLDER("alert_InhibitClear"); }
void alert_ModeEnter() { PLACEHOLDER("alert_ModeEnter"); }
void alert_ModeLeave(uint32_t) { PLACEHOLDER("alert_ModeLeave"); }
uint32_t alert_ModeState() {
  PLACEHOLDER("alert_ModeState");
  return 0;
}
void call_MonitorOn(uint32_t, uint32_t) { PLACEHOLDER("call_MonitorOn"); }
void call_MonitorOff(uint32_t) { PLACEHOLDER("call_MonitorOff"); }
void call_ExclusiveEvent1(uint32_t) { PLACEHOLDER("call_ExclusiveEvent1"); }
void call_ExclusiveEvent2(uint32_t, uint32_t) { PLACEHOLDER("call_ExclusiveEvent2"); }
void call_ExclusiveEvent4() { PLACEHOLDER("call_ExclusiveEvent4"); }
void call_ExclusiveEvent5(uint32_t) { PLACEHOLDER("call_ExclusiveEvent5"); }
uint32_t call_ExclusiveService9Off() {
  PLACEHOLDER("call_ExclusiveService9Off");
  return 0;
}
uint32_t call_ReportJobActive() {
  PLACEHOLDER("call_ReportJobActive");
  return 0;
}
void call_Category11Switch(uint32_t) { PLACEHOLDER("call_Category11Switch"); }
uint32_t call_Category11State() {
  PLACEHOLDER("call_Category11State");
  return 0;
}
void call_OnEvent0C00() { PLACEHOLDER("call_OnEvent0C00"); }
void call_OnEvent0C01() { PLACEHOLDER("call_OnEvent0C01"); }
void call_OnEvent0C02() { PLACEHOLDER("call_OnEvent0C02"); }
void call_OnEvent0C03(TaskMessage*) { PLACEHOLDER("call_OnEvent0C03"); }
void call_OnEvent0C06() { PLACEHOLDER("call_OnEvent0C06"); }
void call_OnEvent0C07(TaskMessage*) { PLACEHOLDER("call_OnEvent0C07"); }
void call_OnEvent0C0D() { PLACEHOLDER("call_OnEvent0C0D"); }
void call_OnEvent0C0F() { PLACEHOLDER("call_OnEvent0C0F"); }
void call_OnEvent0C10() { PLACEHOLDER("call_OnEvent0C10"); }
void call_OnEvent0C12(TaskMessage*) { PLACEHOLDER("call_OnEvent0C12"); }
void call_OnEvent0C13() { PLACEHOLDER("call_OnEvent0C13"); }
void call_OnEvent0C14() { PLACEHOLDER("call_OnEvent0C14"); }
void call_OnEvent0C1A() { PLACEHOLDER("call_OnEvent0C1A"); }
void call_OnEvent0C1E() { PLACEHOLDER("call_OnEvent0C1E"); }
void call_OnEvent0C21() { PLACEHOLDER("call_OnEvent0C21"); }
void call_OnEvent0C22(TaskMessage*) { PLACEHOLDER("call_OnEvent0C22"); }
void call_OnEvent0C23() { PLACEHOLDER("call_OnEvent0C23"); }
void call_OnEvent0C30() { PLACEHOLDER("call_OnEvent0C30"); }
void call_OnEvent0C31(TaskMessage*) { PLACEHOLDER("call_OnEvent0C31"); }
void call_OnEvent0C32(TaskMessage*) { PLACEHOLDER("call_OnEvent0C32"); }
void call_OnEvent0C33() { PLACEHOLDER("call_OnEvent0C33"); }
void call_OnEvent0C34() { PLACEHOLDER("call_OnEvent0C34"); }
void call_OnEvent0C37(TaskMessage*) { PLACEHOLDER("call_OnEvent0C37"); }
void call_OnEvent0C38() { PLACEHOLDER("call_OnEvent0C38"); }
void call_OnEvent0C40(TaskMessage*) { PLACEHOLDER("call_OnEvent0C40"); }
void call_OnEvent0C45() { PLACEHOLDER("call_OnEvent0C45"); }
void call_OnEvent0C04(uint32_t) { PLACEHOLDER("call_OnEvent0C04"); }
void call_OnEvent0C17(uint16_t, uint16_t, uint16_t) { PLACEHOLDER("call_OnEvent0C17"); }
void call_OnEvent0C18(uint16_t, uint32_t) { PLACEHOLDER("call_OnEvent0C18"); }
void call_OnEvent0C19(uint16_t) { PLACEHOLDER("call_OnEvent0C19"); }
void call_OnEvent0C1B(uint16_t) { PLACEHOLDER("call_OnEvent0C1B"); }
void call_OnEvent0C1C(uint16_t) { PLACEHOLDER("call_OnEvent0C1C"); }
void call_OnEvent0C1D(uint16_t, uint32_t) { PLACEHOLDER("call_OnEvent0C1D"); }
void call_OnEvent0C1F(uint32_t) { PLACEHOLDER("call_OnEvent0C1F"); }
void call_OnEvent0C20(uint16_t, uint32_t, uint32_t, uint8_t, uint32_t) { PLACEHOLDER("call_OnEvent0C20"); }
void call_OnRequest1400() { PLACEHOLDER("call_OnRequest1400"); }
void call_OnRequest1400B() { PLACEHOLDER("call_OnRequest1400B"); }
void call_OnRequest1401() { PLACEHOLDER("call_OnRequest1401"); }
void call_OnRequest1407() { PLACEHOLDER("call_OnRequest1407"); }
void call_OnRequest1408() { PLACEHOLDER("call_OnRequest1408"); }
void call_OnRequest1409() { PLACEHOLDER("call_OnRequest1409"); }
void call_OnRequest140A() { PLACEHOLDER("call_OnRequest140A"); }
void call_OnRequest140B() { PLACEHOLDER("call_OnRequest140B"); }
void call_OnRequest140C() { PLACEHOLDER("call_OnRequest140C"); }
void call_OnRequest140D() { PLACEHOLDER("call_OnRequest140D"); }
void call_OnRequest140E() { PLACEHOLDER("call_OnRequest140E"); }
void call_OnRequest1411() { PLACEHOLDER("call_OnRequest1411"); }
void call_OnRequest1412() { PLACEHOLDER("call_OnRequest1412"); }
void call_OnRequest1413() { PLACEHOLDER("call_OnRequest1413"); }
void call_OnRequest1414() { PLACEHOLDER("call_OnRequest1414"); }
void call_OnRequest1415() { PLACEHOLDER("call_OnRequest1415"); }
void call_OnRequest1416() { PLACEHOLDER("call_OnRequest1416"); }
void call_OnRequest1417() { PLACEHOLDER("call_OnRequest1417"); }
void call_OnRequest1418() { PLACEHOLDER("call_OnRequest1418"); }
void call_OnRequest1419() { PLACEHOLDER("call_OnRequest1419"); }
void call_OnRequest141C() { PLACEHOLDER("call_OnRequest141C"); }
void call_OnRequest141F() { PLACEHOLDER("call_OnRequest141F"); }
void call_OnRequest1400A(uint32_t) { PLACEHOLDER("call_OnRequest1400A"); }
void call_OnRequest1402(TaskMessage*) { PLACEHOLDER("call_OnRequest1402"); }
void call_OnRequest1403(TaskMessage*) { PLACEHOLDER("call_OnRequest1403"); }
void call_OnRequest1404(TaskMessage*) { PLACEHOLDER("call_OnRequest1404"); }
void call_OnRequest1405(TaskMessage*) { PLACEHOLDER("call_OnRequest1405"); }
void call_OnRequest1406(TaskMessage*) { PLACEHOLDER("call_OnRequest1406"); }
void call_OnRequest140F(TaskMessage*) { PLACEHOLDER("call_OnRequest140F"); }
void call_OnRequest141A(TaskMessage*) { PLACEHOLDER("call_OnRequest141A"); }
void call_OnRequest141D(TaskMessage*) { PLACEHOLDER("call_OnRequest141D"); }
void call_OnRequest142A(TaskMessage*) { PLACEHOLDER("call_OnRequest142A"); }
void call_OnRequest1436(TaskMessage*) { PLACEHOLDER("call_OnRequest1436"); }
void call_OnRequest1437(TaskMessage*) { PLACEHOLDER("call_OnRequest1437"); }
void call_EmergencyWaitMask(TaskMessage*) { PLACEHOLDER("call_EmergencyWaitMask"); }
void call_OnMsg1C10(TaskMessage*) { PLACEHOLDER("call_OnMsg1C10"); }
void call_OnMsg1C15(TaskMessage*) { PLACEHOLDER("call_OnMsg1C15"); }
void call_OnMsg1C16(TaskMessage*) { PLACEHOLDER("call_OnMsg1C16"); }
void call_OnMsg1C24(TaskMessage*) { PLACEHOLDER("call_OnMsg1C24"); }
void call_OnMsg1C43(TaskMessage*) { PLACEHOLDER("call_OnMsg1C43"); }
void call_OnMsg1C4DA(TaskMessage*) { PLACEHOLDER("call_OnMsg1C4DA"); }
void call_OnMsg1C4DB(TaskMessage*) { PLACEHOLDER("call_OnMsg1C4DB"); }
void call_OnMsg1CA9(TaskMessage*) { PLACEHOLDER("call_OnMsg1CA9"); }
void call_OnMsg1CED(TaskMessage*) { PLACEHOLDER("call_OnMsg1CED"); }
void call_OnMsg2800(TaskMessage*) { PLACEHOLDER("call_OnMsg2800"); }
void call_OnMsg2810(TaskMessage*) { PLACEHOLDER("call_OnMsg2810"); }
void call_OnMsg2815(TaskMessage*) { PLACEHOLDER("call_OnMsg2815"); }
void call_OnMsg2828(TaskMessage*) { PLACEHOLDER("call_OnMsg2828"); }
void call_OnMsg282E(TaskMessage*) { PLACEHOLDER("call_OnMsg282E"); }
void call_OnMsg283E(TaskMessage*) { PLACEHOLDER("call_OnMsg283E"); }
void call_OnMsg283F(TaskMessage*) { PLACEHOLDER("call_OnMsg283F"); }
void call_OnMsg2840(TaskMessage*) { PLACEHOLDER("call_OnMsg2840"); }
void call_OnMsg2841(TaskMessage*) { PLACEHOLDER("call_OnMsg2841"); }
void call_OnMsg1C28() { PLACEHOLDER("call_OnMsg1C28"); }
void call_OnMsg1C88() { PLACEHOLDER("call_OnMsg1C88"); }
void call_OnMsg282F() { PLACEHOLDER("call_OnMsg282F"); }
void call_OnMsg2830() { PLACEHOLDER("call_OnMsg2830"); }
void call_OnMsg2830A() { PLACEHOLDER("call_OnMsg2830A"); }
void call_OnMsg283D() { PLACEHOLDER("call_OnMsg283D"); }
void call_OnMsg2845() { PLACEHOLDER("call_OnMsg2845"); }
void call_OnMsg2846() { PLACEHOLDER("call_OnMsg2846"); }
void call_OnMsg2849() { PLACEHOLDER("call_OnMsg2849"); }
void call_OnMsg284A() { PLACEHOLDER("call_OnMsg284A"); }
void call_OnMsg1C44(uint32_t) { PLACEHOLDER("call_OnMsg1C44"); }
void call_OnMsg1C7E(bool, uint8_t, uint8_t) { PLACEHOLDER("call_OnMsg1C7E"); }
void call_OnMsg1CAC(uint16_t, uint16_t, uint32_t, uint8_t, uint8_t, uint8_t) { PLACEHOLDER("call_OnMsg1CAC"); }
void call_OnMsg1D1A(TaskMessage*, uint8_t, uint8_t) { PLACEHOLDER("call_OnMsg1D1A"); }
void call_OnMsg1D4E(uint16_t, uint8_t, uint8_t, uint8_t) { PLACEHOLDER("call_OnMsg1D4E"); }
void call_OnMsg2814(uint8_t) { PLACEHOLDER("call_OnMsg2814"); }
void call_OnMsg2821(uint16_t, uint8_t, uint8_t) { PLACEHOLDER("call_OnMsg2821"); }
void call_OnMsg2822(uint32_t, uint8_t, uint8_t) { PLACEHOLDER("call_OnMsg2822"); }
bool call_IsServiceActivityPresent() {
  PLACEHOLDER("call_IsServiceActivityPresent");
  return false;
}
void alert_Command(TaskMessage*) { PLACEHOLDER("alert_Command"); }
void call_EmergencyOnIntent(TaskMessage*) { PLACEHOLDER("call_EmergencyOnIntent"); }
void linksvc_Open(TaskMessage*) { PLACEHOLDER("linksvc_Open"); }
void linksvc_Send(TaskMessage*) { PLACEHOLDER("linksvc_Send"); }
void linksvc_Close(TaskMessage*) { PLACEHOLDER("linksvc_Close"); }
void call_SubmitCallRequest(uint32_t, uint8_t, uint32_t, uint32_t, uint32_t, CallRequestDoneFn, uint32_t, uint16_t, uint8_t, uint32_t, uint32_t, uint32_t) { PLACEHOLDER("call_SubmitCallRequest"); }

#include "pers/pers_service_standins.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "drivers/acc_link.h"
#include "platform/hal/hal.h"
#include "test_console/console_transport.h"

void pers_Hub(TaskMessage* m, uint32_t) {
  PLACEHOLDER("pers_Hub");
  // Until the hub is built: the console reply and the accessory link.
  if (m->id == CCTM_MSG_REPLY) {
    cctm_ReplyReceive(m);
    return;
  }
  pers_AccLinkMessages(m);
}
void pers_HubStart() { PLACEHOLDER("pers_HubStart"); }
void pers_PeriodicStatusStart() { PLACEHOLDER("pers_PeriodicStatusStart"); }
bool pers_AccLinkMessages(TaskMessage* m) {
  switch (m->id) {
    case IO_ACC_MSG_POLL:
      io_LinkMessage2401(m);
      return true;
    case IO_ACC_MSG_COMMAND_TIMER:
      io_LinkMessage2402(m);
      return true;
    case IO_ACC_MSG_DESIRED:
      if (m->size < sizeof(TaskMessage) + 4) {
        log_Error(IO_ACC_LOG_SHORT_MESSAGE, HAL_HERE(), m->id, m->size);
      } else {
        io_LinkSetMode2403(sys_GetBe32(reinterpret_cast<const uint8_t*>(m + 1)));
      }
      return true;
    case IO_ACC_MSG_TARGET:
      io_LinkMessage2404(m);
      return true;
    default:
      return false;
  }
}
void pers_IndexedOpsStart() { PLACEHOLDER("pers_IndexedOpsStart"); }
uint32_t pers_EmergencyInputAction() {
  PLACEHOLDER("pers_EmergencyInputAction");
  return 0;
}
void pers_OnEvent0C06() { PLACEHOLDER("pers_OnEvent0C06"); }
void pers_OnEvent0C08(TaskMessage*) { PLACEHOLDER("pers_OnEvent0C08"); }
void pers_OnEvent0C09(TaskMessage*) { PLACEHOLDER("pers_OnEvent0C09"); }
void pers_OnEvent0C0B(TaskMessage*) { PLACEHOLDER("pers_OnEvent0C0B"); }
void pers_OnEvent0C0E(TaskMessage*) { PLACEHOLDER("pers_OnEvent0C0E"); }
void pers_OnRequest141E(TaskMessage*) { PLACEHOLDER("pers_OnRequest141E"); }
void pers_EmergencyToggleRequest(TaskMessage*) { PLACEHOLDER("pers_EmergencyToggleRequest"); }
void pers_HookInstall() { PLACEHOLDER("pers_HookInstall"); }
void pers_ServiceStateInit() { PLACEHOLDER("pers_ServiceStateInit"); }
void pers_OnRequest1C0A(TaskMessage*) { PLACEHOLDER("pers_OnRequest1C0A"); }
void pers_OnRequest1CBF(TaskMessage*) { PLACEHOLDER("pers_OnRequest1CBF"); }
void pers_KeyPressLog(TaskMessage*) { PLACEHOLDER("pers_KeyPressLog"); }
void pers_OnRequest1D18(TaskMessage*) { PLACEHOLDER("pers_OnRequest1D18"); }
void pers_OnMsg1C71(TaskMessage*) { PLACEHOLDER("pers_OnMsg1C71"); }
void pers_OnMsg2831(TaskMessage*) { PLACEHOLDER("pers_OnMsg2831"); }
void pers_OnMsg2832() { PLACEHOLDER("pers_OnMsg2832"); }
void pers_OnMsg2837(TaskMessage*) { PLACEHOLDER("pers_OnMsg2837"); }
void pers_Category12On(uint8_t, uint8_t, uint8_t) { PLACEHOLDER("pers_Category12On"); }
void pers_Category12Off(uint8_t, uint8_t, uint8_t) { PLACEHOLDER("pers_Category12Off"); }
uint32_t pers_Category12State() {
  PLACEHOLDER("pers_Category12State");
  return 0;
}
void pers_OnRequest1D02(TaskMessage*) { PLACEHOLDER("pers_OnRequest1D02"); }
void pers_OnRequest1D04(TaskMessage*) { PLACEHOLDER("pers_OnRequest1D04"); }
void pers_OnRequest1D06(TaskMessage*) { PLACEHOLDER("pers_OnRequest1D06"); }
void pers_EventStub() { PLACEHOLDER("pers_EventStub"); }
void pers_UnitCallEnd() { PLACEHOLDER("pers_UnitCallEnd"); }
void pers_CallMarkClear() { PLACEHOLDER("pers_CallMarkClear"); }
void pers_DataJobProgress(TaskMessage*) { PLACEHOLDER("pers_DataJobProgress"); }
void pers_DataJobFailQueued(TaskMessage*) { PLACEHOLDER("pers_DataJobFailQueued"); }
void pers_LocationPollReply() { PLACEHOLDER("pers_LocationPollReply"); }
void pers_ReportCycleTick() { PLACEHOLDER("pers_ReportCycleTick"); }
void pers_ReportCycleReset() { PLACEHOLDER("pers_ReportCycleReset"); }
void pers_PositionFeedRequest(TaskMessage*) { PLACEHOLDER("pers_PositionFeedRequest"); }
void pers_PositionFeedControl(TaskMessage*) { PLACEHOLDER("pers_PositionFeedControl"); }
void pers_LocationRequestRelay1430(const uint8_t*, uint32_t) { PLACEHOLDER("pers_LocationRequestRelay1430"); }
void pers_LocationRequestRelay(TaskMessage*) { PLACEHOLDER("pers_LocationRequestRelay"); }
void pers_SentenceQueryRequest(TaskMessage*) { PLACEHOLDER("pers_SentenceQueryRequest"); }
void pers_SentenceQueryDelayDone() { PLACEHOLDER("pers_SentenceQueryDelayDone"); }
void pers_SentenceQueryTimeout() { PLACEHOLDER("pers_SentenceQueryTimeout"); }
void pers_SentenceQueryReplyIn() { PLACEHOLDER("pers_SentenceQueryReplyIn"); }
void pers_ActionSetFlag(uint32_t) { PLACEHOLDER("pers_ActionSetFlag"); }
bool pers_ActionFlag() {
  PLACEHOLDER("pers_ActionFlag");
  return false;
}
void pers_ActionRun(bool) { PLACEHOLDER("pers_ActionRun"); }
void pers_ActionMessage1C76(TaskMessage*) { PLACEHOLDER("pers_ActionMessage1C76"); }
void pers_ActionMessage1C78(TaskMessage*) { PLACEHOLDER("pers_ActionMessage1C78"); }
void pers_ActionMessage1D21(TaskMessage*) { PLACEHOLDER("pers_ActionMessage1D21"); }
void pers_ActionMessage1D52(TaskMessage*) { PLACEHOLDER("pers_ActionMessage1D52"); }
void pers_ActionMessage280F(TaskMessage*) { PLACEHOLDER("pers_ActionMessage280F"); }
void pers_ActionCategory18(uint32_t, bool) { PLACEHOLDER("pers_ActionCategory18"); }
void pers_RouteListenerStart() { PLACEHOLDER("pers_RouteListenerStart"); }
void pers_IndicatorInit() { PLACEHOLDER("pers_IndicatorInit"); }
void pers_AlertsEnable(uint32_t) { PLACEHOLDER("pers_AlertsEnable"); }
void pers_AlertsDisable() { PLACEHOLDER("pers_AlertsDisable"); }
uint32_t pers_AlertsDisabled() {
  PLACEHOLDER("pers_AlertsDisabled");
  return 0;
}

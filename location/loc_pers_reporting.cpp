#include "location/loc_pers_reporting.h"

#include "core/bitfield.h"
#include "core/task.h"
#include "cp/network/data_service.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/core/pers_request_dispatch.h"
#include "pers/pers_service_standins.h"
#include "pers/status/request_services.h"
#include "platform/hal/hal.h"
#include "trunking/trk_channel_context.h"

namespace {
bool (*g_consume)(uint16_t id);
}  // namespace

const PortOwnerOps gps_PortOps = {gps_PortOpen, gps_PortClose};

void loc_ReportingInit() { PLACEHOLDER("loc_ReportingInit"); }
void loc_ReportClientStart() { PLACEHOLDER("loc_ReportClientStart"); }
void nmea_OutputInit() { PLACEHOLDER("nmea_OutputInit"); }
void loc_RequestServicesStart() { PLACEHOLDER("loc_RequestServicesStart"); }
bool loc_PersMessagePreFilter(TaskMessage* m) {
  PLACEHOLDER("loc_PersMessagePreFilter");
  return g_consume != nullptr && g_consume(m->id);
}
void loc_PreFilterTestSet(bool (*consume)(uint16_t id)) { g_consume = consume; }
void gps_Message1CFA(TaskMessage*) { PLACEHOLDER("gps_Message1CFA"); }
void gps_Message1CFB(TaskMessage*) { PLACEHOLDER("gps_Message1CFB"); }
void gps_Message1CFC(TaskMessage*) { PLACEHOLDER("gps_Message1CFC"); }
void loc_RecordStart(uint32_t, uint32_t, uint32_t) { PLACEHOLDER("loc_RecordStart"); }
void loc_OnRequest142C() { PLACEHOLDER("loc_OnRequest142C"); }
void loc_OnRequest142D() { PLACEHOLDER("loc_OnRequest142D"); }
void loc_OnMsg1C16(TaskMessage*) { PLACEHOLDER("loc_OnMsg1C16"); }
void loc_OnMsg2828(TaskMessage*) { PLACEHOLDER("loc_OnMsg2828"); }
uint32_t gps_PortOpen(IoDevice*, PortBridge*, IoDevice*, IoDevice*) {
  PLACEHOLDER("gps_PortOpen");
  return 0;
}
void gps_PortClose(IoDevice*, PortBridge*, IoDevice*, IoDevice*) { PLACEHOLDER("gps_PortClose"); }

namespace {
bool g_mode_reported;
}  // namespace

void loc_DataReportingStart() {
  PLACEHOLDER("loc_DataReportingStart");
  // The first step of trunking's mode-2 start: the current channel and
  // network context.
  trk_ChannelContextInit();
  trk_LoadStartupChannelContext();
  g_mode_reported = false;
  pers_RequestServicesStart();
  pers_SetRequestServicesReady();
  const TaskMessage m = {sizeof(TaskMessage), LOC_MSG_REPORT_MODE, 0};
  sys_SendCopy(TASK_PERS, &m);
}

void loc_DataReportingMessage(TaskMessage* m) {
  PLACEHOLDER("loc_DataReportingMessage");
  switch (m->id) {
    case PD_MSG_DELIVERY:
      return pd_ServiceDeliveryMessage(m);
    case PD_MSG_CONFIRM:
      return pd_ServiceConfirmMessage(m);
    case LOC_MSG_REPORT_MODE:
      if (g_mode_reported) return;
      g_mode_reported = true;
      return pers_ReportMode();
    case 0x1C88:
      if (m->size >= 16) {
        const uint32_t v = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12);
        if (v == 5 || v == 6) return pers_EmergencyToggleRequest(m);
      }
      break;
    default:
      break;
  }
  pers_RequestDispatch(m);
}

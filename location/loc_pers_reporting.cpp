#include "location/loc_pers_reporting.h"

#include <string>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "pers/services/data_jobs.h"
#include "core/standin_calls.h"
#include "core/task.h"
#include "calls/data_bearer.h"
#include "cp/network/data_service.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/core/pers_request_dispatch.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/status/request_services.h"
#include "pers/trunked/emergency_mode.h"
#include "platform/hal/hal.h"
#include "trunking/announce_queue.h"
#include "trunking/group_activity.h"
#include "trunking/group_crypto_state.h"
#include "trunking/group_listeners.h"
#include "trunking/selected_group.h"
#include "trunking/site_events.h"
#include "trunking/traffic_keys.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_pers_services.h"
#include "trunking/unit_services_receive.h"
#include "trunking/unit_services_send.h"

namespace {

LocPersFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

LocPersFake* loc_PersFake() { return &g_fake; }
void loc_PersFakeReset() { g_fake = {}; }

namespace {
bool (*g_consume)(uint16_t id);
}  // namespace

void nmea_OutputInit() {
  PLACEHOLDER("nmea_OutputInit");
  Record("nmea_OutputInit");
}
void loc_RequestServicesStart() {
  PLACEHOLDER("loc_RequestServicesStart");
  Record("loc_RequestServicesStart");
}
bool loc_PersMessagePreFilter(TaskMessage* m) {
  PLACEHOLDER("loc_PersMessagePreFilter");
  return g_consume != nullptr && g_consume(m->id);
}
void loc_PreFilterTestSet(bool (*consume)(uint16_t id)) { g_consume = consume; }
void loc_RecordStart(uint32_t a0, uint32_t a1, uint32_t a2) {
  PLACEHOLDER("loc_RecordStart");
  Record(std::string("loc_RecordStart") + " " + std::to_string(a0) + " " + std::to_string(a1) + " " +
         std::to_string(a2));
}
void loc_OnRequest142C() {
  PLACEHOLDER("loc_OnRequest142C");
  Record("loc_OnRequest142C");
}
void loc_OnRequest142D() {
  PLACEHOLDER("loc_OnRequest142D");
  Record("loc_OnRequest142D");
}
void loc_OnMsg1C16(TaskMessage* a0) {
  PLACEHOLDER("loc_OnMsg1C16");
  Record(std::string("loc_OnMsg1C16") + " " + sys_StandinId(a0));
}
void loc_OnMsg2828(TaskMessage* a0) {
  PLACEHOLDER("loc_OnMsg2828");
  Record(std::string("loc_OnMsg2828") + " " + sys_StandinId(a0));
}

namespace {
bool g_mode_reported;
}  // namespace

void loc_DataReportingStart() {
  PLACEHOLDER("loc_DataReportingStart");
  // The first step of trunking's mode-2 start: the current channel and
  // network context.
  trk_ChannelContextInit();
  trk_LoadStartupChannelContext();
  // The second: the channel and zone selection control's announcement
  // queue, its flags and the tone-78 latch cleared.
  trk_AnnounceStart();
  // The unit-to-unit services' subscriptions.
  trk_UnitServicesInit();
  // The registration and site timers.
  trk_SiteEventsInit();
  // The conventional group listeners, empty before the network scan and
  // the packet data bearer register.
  trk_GroupListenersInit();
  // Step 10, the registration and site timers' second step: the group call
  // activity tracker's subscriptions and listeners.
  trk_GroupActivityInit();
  g_mode_reported = false;
  pers_RequestServicesStart();
  pers_SetRequestServicesReady();
  // Trunking's start steps 17 and 18: the selected talkgroup, the call
  // target (a talkgroup call) and the audio path owner watch.
  trk_SelectedGroupInit(0);
  trk_CallTargetStart();
  trk_PathOwnerRegister();
  // The packet data bearer: no client, empty queues, its layer tables in place.
  pd_DataServiceReset();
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
    // The unit-to-unit services' requests of mode 2.
    case TRK_MSG_KEY_REPORT:
      return trk_RequestBookkeeping(m);
    case 0x1435:
      return trk_HandleServiceCommand(m);
    case 0x1C19:
      return trk_SendPreparedToConfigured(m);
    case 0x1C49:
      return trk_HandleUiServiceRequest(m);
    case 0x2802:
      return trk_HandlePreparedSendRequest(m);
    case 0x2804:
      return trk_HandleUnitCallStart(m);
    case 0x2806:
      return trk_HandleSelectStatus(m);
    case 0x2807:
      return trk_HandleSelectMessage(m);
    case TRK_MSG_SELECT_GROUP_RECORD:
      return trk_SelectGroupRecord(m);
    // The key commands and the talkgroup encryption state applied again.
    case TRK_MSG_KEY_LIST_DEFAULT:
      return trk_KeyListDefaultMessage(m);
    case TRK_MSG_KEY_LIST_SELECT:
      return trk_KeyListSelectMessage(m);
    case 0x281A:
      return trk_ApplySelectedGroup(trk_GetSelectedGroupRecord());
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
namespace {

// The fix call-backs 0x2405 may name, by id: the message carries an id,
// never a code address, so no sender can make the GPS side call anything
// else.
struct FixCallbackRow {
  uint32_t id;
  void (*fn)(const DataJobFixRecord* record);
};
constexpr FixCallbackRow kFixCallbacks[] = {
    {PERS_FIX_CALLBACK_DATA_JOB, pers_DataJobFixArrived},
};

}  // namespace

void gps_ServeFixRequest(TaskMessage* m) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(m);
  const uint16_t slot = m->size >= 16 ? sys_GetBe16(bytes + 8) : DATA_JOB_SLOTS;
  const uint32_t id = m->size >= 16 ? sys_GetBe32(bytes + 12) : 0;
  const FixCallbackRow* row = nullptr;
  for (const FixCallbackRow& r : kFixCallbacks)
    if (r.id == id) row = &r;
  if (row == nullptr || slot >= DATA_JOB_SLOTS) {
    log_Error(PERS_LOG_FIX_REQUEST_BAD, HAL_HERE(), slot, id);
    return;
  }
  // The engine answers at once, on this task: {slot, 0, the latest fix}.
  static void (*s_fn)(const DataJobFixRecord* record);
  s_fn = row->fn;
  gps_FixQuery(slot, [](const GpsFixAnswer* answer) {
    DataJobFixRecord record{};
    record.slot = answer->id;
    record.fix = answer->fix;
    s_fn(&record);
  });
}
void nmea_Message1CFD(TaskMessage* a0) {
  PLACEHOLDER("nmea_Message1CFD");
  Record(std::string("nmea_Message1CFD") + " " + sys_StandinId(a0));
}
void loc_ModeServicesStart() {
  PLACEHOLDER("loc_ModeServicesStart");
  Record("loc_ModeServicesStart");
}

void nmea_Message2C41(TaskMessage* m) {
  PLACEHOLDER("nmea_Message2C41");
  Record("nmea_Message2C41 " + sys_StandinId(m));
}

void loc_IoCallbackSet(LocIoCallback fn) {
  PLACEHOLDER("loc_IoCallbackSet");
  Record(std::string("loc_IoCallbackSet ") + (fn != nullptr ? "set" : "none"));
  g_fake.io_callback = fn;
}

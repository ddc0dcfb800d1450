#include "pers/core/pers_common_dispatch.h"

#include <cstring>

#include "Bluetooth/bt_pers_services.h"
#include "calls/call_pers_services.h"
#include "calls/datalink/link_messages.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg_forms.h"
#include "core/node_id.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "core/stack_watch.h"
#include "core/task.h"
#include "cp/core/boot_identity.h"
#include "drivers/io_pers_messages.h"
#include "drivers/io_tasks.h"
#include "drivers/motion.h"
#include "keymgmt/kmm_message12.h"
#include "location/areas/area_tables.h"
#include "location/loc_pers_reporting.h"
#include "location/units/received_positions.h"
#include "otap/otap_entity.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/pd_pers_services.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/services/data_jobs.h"
#include "pers/services/location_relay.h"
#include "pers/services/pers_posting.h"
#include "pers/services/position_feeds.h"
#include "pers/services/programmable_actions.h"
#include "pers/services/short_data.h"
#include "pers/status/clock_messages.h"
#include "pers/status/location_trigger.h"
#include "pers/status/request_services.h"
#include "pers/status/status_event.h"
#include "pers/trunked/supervision.h"
#include "pers/trunked/unit_call.h"
#include "pers/timed_switch.h"
#include "platform/hal/hal.h"
#include "storage/nv_store.h"
#include "test_console/cctm_pers_services.h"
#include "test_console/dsp_tap_commands.h"
#include "trunking/registration_machine.h"
#include "trunking/trk_pers_services.h"
#include "messages/pers.h"

namespace {

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }
uint32_t W(const TaskMessage* m, uint32_t at) { return sys_GetBe32(Bytes(m) + at); }

constexpr uint16_t kMotionAnswerId = 0x0C57;
constexpr uint32_t kNameMax = 11;  // characters of a 0x1C83 name

struct Row {
  uint16_t id;
  uint16_t need;  // bytes the row reads, head included
  void (*fn)(TaskMessage* m);
};

void SendRadioStateNotice(uint32_t state) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(PERS_RADIO_STATE_BYTES));
  uint8_t* b = reinterpret_cast<uint8_t*>(m);
  // The receiver port is not fixed: 0.
  sys_AddressedPut(b, PERS_RADIO_STATE_BYTES, PERS_MSG_RADIO_STATE, MSG_KIND_HEAP_BUILT,
                   {sys_LocalNodeId(), 2, sys_LocalNodeId(), 0});
  sys_PutBe32(b + PERS_RADIO_STATE_AT_STATE, state);
  sys_SendMessage(TASK_PERS, PERS_MSG_RADIO_STATE, m);
}

void CpState0C0C(TaskMessage* m) {
  constexpr uint32_t kState[] = {3, 0, 1, 2};
  const uint32_t v = sys_WordValue(m);
  if (v < 4) SendRadioStateNotice(kState[v]);
}

void MotionAnswer(TaskMessage* m) {
  const uint32_t v = sys_WordValue(m);
  sys_SendEvent(TASK_PERS, PERS_MSG_MOTION_ANSWER, static_cast<uint8_t>(v == 1 ? 1 : v == 2 ? 2 : 0));
}

void ServiceControl(TaskMessage* m) {
  switch (W(m, SERVICE_CONTROL_AT_ACTION)) {
    case 0:
    case 3:
      return pers_ServiceOff(m);
    case 1:
      return pers_ServiceOn(m);
    case 5:
      return pers_ServiceCheck19(m);
    default:
      log_Error(PERS_LOG_CONTROL_ACTION, HAL_HERE(), W(m, SERVICE_CONTROL_AT_ACTION), W(m, SERVICE_CONTROL_AT_CATEGORY));
  }
}

void PowerDownKind(TaskMessage* m) {
  constexpr uint32_t kKind[] = {0, 4, 3, 2, 1};
  const uint32_t v = W(m, PERS_POWER_DOWN_REQUEST_AT_KIND);
  if (v < 5) path_PowerDownStart(kKind[v]);
}

void PowerMode(TaskMessage* m) {
  switch (W(m, 12)) {
    case 0:
      return path_PowerDownStart(0);
    case 1:
    case 2:
      return pers_PowerDown(false);
    case 3:
      return path_PowerDownStart(2);
    case 4:
      return pers_PowerDown(true);
    default:
      return;
  }
}

// 0x1C83: a name text at byte 25, read within the message, at most 11
// characters.
void ServiceName(TaskMessage* m) {
  if (Bytes(m)[20] == 0 || !pers_MessageHas(m, 25)) return;
  const uint32_t room = m->size - 25u;
  const uint32_t n = room < kNameMax ? room : kNameMax;
  char name[kNameMax + 1] = {};
  std::memcpy(name, Bytes(m) + 25, n);
  call_ServiceTableSetName(static_cast<int16_t>(sys_GetBe16(Bytes(m) + 22)), name, static_cast<uint32_t>(strnlen(name, n)));
}

// 0x1CBE: code 0 is key management's request. Codes 1 and 2 (the two
// trunking request confirmations of the user interface) name no request the
// trunking unit services keep, so they are taken without action, as every
// other code is.
void UnitServices(TaskMessage* m) {
  if (msg_ValueRequestGet(m) == 0) kmm_Message1CBE();
}

void ServiceTable1CE7(TaskMessage* m) {
  switch (msg_RequestSecondWord(m)) {
    case 0:
      return call_ServiceTableMessage1CE7A(m);
    case 1:
      return call_ServiceTableMessage1CE7B(m);
    default:
      log_Error(PERS_LOG_SERVICE_TABLE, HAL_HERE(), msg_RequestSecondWord(m), 0);
  }
}

// The restart fan-out 0x1D40, sent by the MMI engine.
void RestartFanOut(TaskMessage*) {
  const bool pending = trk_IsRegistrationPending();
  otap_EntityStartPost();
  sys_IntervalServiceStep();
  const uint32_t flag = sys_IntervalServiceFlag();
  loc_AreasStart(pending ? 1 : 0, 0, static_cast<uint8_t>(flag));
  pers_EventStub(0);
  pers_RouteStub();
  pd_LinkStateReportDown();
}

void IntervalStep(TaskMessage* m) {
  const uint8_t b20 = Bytes(m)[INTERVAL_STEP_AT_VALUE];
  if (b20 == 0 && sys_IntervalServiceIsIdle()) {
    sys_IntervalServiceStart(1);
  } else if (b20 != 0 && sys_IntervalServiceIsActive()) {
    sys_IntervalServiceOnMode(2);
  }
}

void MotionConfigure(TaskMessage* m) {
  uint32_t request = W(m, SUP_TILT_ANGLES_AT_FLAG);
  if (request > 1) {
    log_Error(PERS_LOG_MOTION_REQUEST, HAL_HERE(), request, 0);
    request = 0;
  }
  alignas(8) uint8_t buf[IO_MOTION_CONFIGURE_SIZE];
  *reinterpret_cast<TaskMessage*>(buf) = {IO_MOTION_CONFIGURE_SIZE, IO_HI_MSG_MOTION_CONFIGURE, MSG_KIND_PLAIN};
  io_MotionConfigurePut(buf, {request, kMotionAnswerId, Bytes(m)[SUP_TILT_ANGLES_AT_ANGLES],
                              Bytes(m)[SUP_TILT_ANGLES_AT_ANGLES + 1]});
  sys_SendCopy(TASK_IO_HI, reinterpret_cast<const TaskMessage*>(buf));
}

void Restart1C64(TaskMessage* m) {
  if (W(m, RESTART_REQUEST_AT_A) <= 1) pers_Restart(6, 0, true);
}

void PowerDownNow(void*) { pers_PowerDown(true); }

// A data link's received frame: the console relays a heap copy of the
// message's bytes as 0x2C07 (it takes and frees the copy). A length the
// message does not hold is logged and dropped.
void RelayToConsole(TaskMessage* m) {
  LinkRelayFields f{};
  if (!linkmsg_GetRelay(m, &f)) {
    log_Error(PERS_LOG_SHORT_MESSAGE, HAL_HERE(), m->id, m->size);
    return;
  }
  auto* copy = static_cast<uint8_t*>(sys_Malloc(f.length != 0 ? f.length : 1));
  if (f.length != 0) std::memcpy(copy, f.bytes, f.length);
  cctm_ForwardDataBlock(copy, f.length);
}

constexpr uint16_t H = 8;  // the head alone

constexpr Row kRows[] = {
    {0x0C0C, MSG_WORD_BYTES, CpState0C0C},
    {0x0C46, H, [](TaskMessage* m) { pers_PostRadioState(m->id); }},
    {0x0C47, H, [](TaskMessage* m) { pers_PostRadioState(m->id); }},
    {0x0C48, H, linkc_OnEvent},
    {LINK_MSG_RELAY, LINK_RELAY_BYTES, RelayToConsole},
    {0x0C57, IO_MOTION_REPORT_BYTES, MotionAnswer},
    {0x141E, H, pers_OnRequest141E},
    {0x1420, H, pers_DataJobProgress},
    {0x142E, H, [](TaskMessage*) { sys_StackWatchStep(); }},
    {0x1430, H, [](TaskMessage* m) { pers_LocationRequestRelay1430(Bytes(m) + 8, m->size - 8u); }},
    {0x1C01, H, [](TaskMessage*) { sys_ShutdownRequest(); }},
    {0x1C02, H, [](TaskMessage*) { sys_Reboot(); }},
    {MSG_ID_SERVICE_START, H, [](TaskMessage*) { pers_OnRequest1C07(); }},
    {0x1C08, H, [](TaskMessage*) { pers_ActionSetFlag(1); }},
    {MSG_ID_USER_LOCK, H, pers_OnRequest1C0A},
    {MSG_ID_SERVICE_QUERY, VALUE_REQUEST_BYTES, pers_ServiceStateQuery},
    {MSG_ID_SERVICE_CONTROL, SERVICE_CONTROL_NEEDS, ServiceControl},
    {MSG_ID_RESTART_REQUEST, RESTART_REQUEST_AT_A + 4, Restart1C64},
    {0x1C66, PERS_POWER_DOWN_REQUEST_BYTES, PowerDownKind},
    {0x1C67, 16, PowerMode},
    {PATH_MSG_NODE_REPORT, H, [](TaskMessage* m) {
       if (path_IsShuttingDown() != 0) (void)path_PowerMessageFilter(m);
     }},
    {0x1C71, 16, sys_IntervalServiceMessage1C71},
    {MSG_ID_POSITION_FEED, H, pers_PositionFeedRequest},
    {MSG_ID_BUTTON_VALUES, H, pers_ActionMessage1C76},
    {MSG_ID_ACTION_RUN, H, pers_ActionMessage1C78},
    {0x1C7D, 88, [](TaskMessage* m) { cp_NodeReportPost(Bytes(m)); }},
    {0x1C83, 21, ServiceName},
    {MSG_ID_UNIT_SERVICES, VALUE_REQUEST_BYTES, UnitServices},
    {MSG_ID_GROUP_SELECT, GROUP_SELECT_READY_BYTES, [](TaskMessage* m) {
       if (W(m, GROUP_SELECT_AT_WORD) == 0) pers_OnRequest1CBF(m);
     }},
    {MSG_ID_ROUTE_VALUE, REQUEST_WORDS_BYTES,
     [](TaskMessage* m) { pers_PostCpWords(msg_RequestFirstWord(m), msg_RequestSecondWord(m)); }},
    {0x1CCB, 16, [](TaskMessage* m) {
       if (pers_ActionFlag()) pers_ActionRun(W(m, 12) != 3);
     }},
    {MSG_ID_KEY_PRESS_REPORT, H, pers_KeyPressLog},
    {MSG_ID_STATUS_QUERY, H, call_ServiceTableMessage1CE5},
    {MSG_ID_STATUS_ITEMS, REQUEST_WORDS_BYTES, ServiceTable1CE7},
    {0x1CFA, H, loc_ReceivedViewMessage},
    {0x1CFB, H, loc_ReceivedGuardMessage},
    {MSG_ID_UNIT_POSITION_REQUEST, H, loc_ReceivedRequestMessage},
    {MSG_ID_LOCATION_REQUEST, H, pers_LocationRequestRelay},
    {0x1D02, H, pers_OnRequest1D02},
    {0x1D04, H, pers_OnRequest1D04},
    {0x1D06, H, pers_OnRequest1D06},
    {MSG_ID_MODE_QUERY_1D08, H, io_Message1D08},
    {MSG_ID_NOTICE_ANSWER, VALUE_REQUEST_BYTES, [](TaskMessage* m) { otap_UserOperationRequest(msg_ValueRequestGet(m)); }},
    {MSG_ID_RECORDING_COMMAND, H, pers_OnRequest1D18},
    {MSG_ID_ACTION_KEY, H, pers_ActionMessage1D21},
    {MSG_ID_MODE_DIALOG_REQUEST, H, bt_Message1D23},
    {0x1D31, H, pers_OnRequest1D31},
    {MSG_ID_SESSION_END, H, RestartFanOut},
    {MSG_ID_STATUS_CHECK, H, call_ServiceTableMessage1D41},
    {MSG_ID_LOCATION_INFO, H, pers_ActionMessage1D52},
    {MSG_ID_INTERVAL_STEP, INTERVAL_STEP_AT_VALUE + 1, IntervalStep},
    {0x280F, H, pers_ActionMessage280F},
    {MSG_ID_SUPERVISION_PING, H, [](TaskMessage*) { call_ServiceTableMessage281D(); }},
    {MSG_ID_CALL_ANSWER, H, [](TaskMessage*) { pers_UnitCallEnd(); }},
    {0x2820, H, pers_PositionFeedControl},
    {0x2842, H, [](TaskMessage*) { pers_PowerDown(false); }},
    {0x2844, 18, MotionConfigure},
};

constexpr bool SortedByClass() {
  for (size_t i = 1; i < sizeof kRows / sizeof kRows[0]; i++)
    if (kRows[i - 1].id >= kRows[i].id) return false;
  for (const Row& r : kRows) {
    const uint32_t cls = r.id >> 10;
    if (cls != 3 && cls != 5 && cls != 7 && cls != 10) return false;
    if (r.need < 8) return false;
  }
  return true;
}
static_assert(SortedByClass(), "rows sorted by id, of classes 0x0C00, 0x1400, 0x1C00 and 0x2800 only");
static_assert(sizeof kRows / sizeof kRows[0] == 57);

const Row* Find(uint16_t id) {
  size_t lo = 0;
  size_t hi = sizeof kRows / sizeof kRows[0];
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (kRows[mid].id == id) return &kRows[mid];
    if (kRows[mid].id < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

}  // namespace

void pers_MessageDispatch(TaskMessage* m) {
  const Row* r = Find(m->id);
  if (r == nullptr || !pers_MessageHas(m, r->need)) return;
  r->fn(m);
}

bool pers_CommonDispatchHasRow(uint16_t id) { return Find(id) != nullptr; }

void pers_PostCpWords(uint32_t a, uint32_t b) {
  alignas(8) uint8_t buf[16] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  *m = {sizeof buf, PERS_MSG_CP_WORDS, 0};
  sys_PutBe32(buf + 8, a);
  sys_PutBe32(buf + 12, b);
  sys_SendCopy(TASK_CP, m);
}

void pers_PostRadioState(uint16_t id) { SendRadioStateNotice(id == 0x0C47 ? 5 : 4); }
void pers_SendRadioState(uint32_t state) { SendRadioStateNotice(state); }

void pers_PowerDown(bool ask_letter_m) {
  if (path_IsShuttingDown() != 0) return;
  if (ask_letter_m) sys_RebootRequestModeM();
  path_PowerDownStart(1);
}

void pers_PostPowerDownCall(void*) { sys_PostCallNoArgs(TASK_PERS, PowerDownNow); }

void pers_Restart(uint32_t target_mode, uint32_t value, bool flag) {
  alignas(8) uint8_t buf[12] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  *m = {sizeof buf, PERS_MSG_RESTART_PREPARED, 0};
  buf[8] = sys_LocalNodeId();
  buf[9] = 0;
  buf[10] = sys_LocalNodeId();
  buf[11] = 0;
  sys_SendCopy(TASK_PERS, m);
  if (flag) sys_IntervalServiceOnMode(target_mode != 7 ? 1 : 0);
  pers_SaveMode(static_cast<uint16_t>(target_mode));
  if ((target_mode == 3 || target_mode == 4) && nv_BeginUpdate()) {
    const auto v = static_cast<uint16_t>(value);
    nv_Write(PERS_NV_RESTART_VALUE, &v, sizeof v);
    nv_EndUpdate(nullptr);
  }
  sys_SetResetReasonN();
  sys_RunWhenIdle(pers_PostPowerDownCall, nullptr);
}

void pers_ReportMode() {
  // The word form (core/msg_forms.h), sent as a built heap message.
  auto* m = static_cast<TaskMessage*>(sys_Malloc(MSG_WORD_BYTES));
  sys_WordPut(reinterpret_cast<uint8_t*>(m), PERS_MSG_MODE_NOTICE, pers_GetMode());
  m->kind = MSG_KIND_HEAP_BUILT;
  sys_SendMessage(TASK_PERS, PERS_MSG_MODE_NOTICE, m);
  pers_SetNv58();
}

void pers_PostServiceChoice(uint32_t value, uint32_t index) {
  alignas(8) uint8_t buf[20] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  *m = {sizeof buf, PERS_MSG_SERVICE_CHOICE, 0};
  buf[8] = sys_LocalNodeId();
  buf[9] = 8;
  buf[10] = sys_LocalNodeId();
  buf[11] = 2;
  sys_PutBe32(buf + 12, value);
  sys_PutBe32(buf + 16, index > 8 ? 1 : index);
  sys_SendCopy(TASK_PERS, m);
}

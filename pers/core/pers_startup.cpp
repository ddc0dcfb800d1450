#include "pers/core/pers_startup.h"

#include <cstring>

#include "Bluetooth/bt_pers_services.h"
#include "calls/arbiter/activity_arbiter.h"
#include "calls/arbiter/remote_commands.h"
#include "calls/call_pers_services.h"
#include "calls/service_sessions.h"
#include "pers/call_service_hooks.h"
#include "pers/pers_task_services.h"
#include "core/bitfield.h"
#include "core/boot_params.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/flash_regions.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/power_down.h"
#include "core/stack_watch.h"
#include "core/task.h"
#include "cp/core/boot_identity.h"
#include "cp/core/cp_pers_services.h"
#include "cp/core/cp_task.h"
#include "cp/network/inband_service.h"
#include "cp/network/radio_state.h"
#include "cp/network/selected_channel.h"
#include "device_api/api_service.h"
#include "drivers/adc.h"
#include "drivers/framed_link.h"
#include "drivers/io_tasks.h"
#include "drivers/logical_inputs.h"
#include "drivers/radio_inhibit.h"
#include "drivers/serial_port_manager.h"
#include "drivers/socket_device.h"
#include "drivers/structured_log.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/kmm_transports.h"
#include "keymgmt/keyfill/kfd_frame.h"
#include "keymgmt/keyfill/kfd_link.h"
#include "location/gps/location_client.h"
#include "location/areas/area_actions.h"
#include "location/areas/position_messages.h"
#include "location/areas/stored_positions.h"
#include "location/loc_pers_reporting.h"
#include "pers/mode2/mode2.h"
#include "location/protocol/location_service.h"
#include "location/units/tracked_units.h"
#include "location/report/loc_report.h"
#include "location/report/loc_report_log.h"
#include "otap/operation_requests.h"
#include "otap/otap_entity.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/pd_pers_services.h"
#include "pers/core/pers_ports.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/core/indexed_ops.h"
#include "pers/core/pers_hub.h"
#include "pers/core/sys_messages.h"
#include "pers/services/alert_outputs.h"
#include "pers/status/small_services.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/services/pers_channel_info.h"
#include "pers/services/pers_hub_modes.h"
#include "core/msg.h"
#include "pers/services/pers_posting.h"
#include "pers/services/programmable_actions.h"
#include "pers/services/route_listener.h"
#include "pers/services/accessory_sessions.h"
#include "pers/status/location_trigger.h"
#include "packet_data/ipnat/static_mappings.h"
#include "packet_data/net/net_interfaces.h"
#include "packet_data/net/net_sockets.h"
#include "pers/core/pers_request_dispatch.h"
#include "pers/trunked/activity_rows.h"
#include "pers/trunked/call_mark.h"
#include "pers/status/request_services.h"
#include "pers/status/status_event.h"
#include "pers/status/status_listeners.h"
#include "pers/timed_switch.h"
#include "pers/trunked/supervision.h"
#include "pers/pers_post.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_lists.h"
#include "trunking/trk_channel_context.h"
#include "radio_hw/dsp_command.h"
#include "radio_hw/event_listeners.h"
#include "radio_hw/iotxrx_control.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_session.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/activity_links.h"
#include "trunking/trk_pers_services.h"
#include "pers/core/pers_list_service.h"
#include "ui/lists/list_slots.h"
#include "ui/lists/zone_lists.h"

namespace {

constexpr uint8_t kInputReady = 27;         // the IO side's ready input
constexpr uint32_t kWaitStepMs = 100;       // the mode-0 wait's sleep
constexpr uint16_t kStackWatchEvent = 0x142E;
constexpr uint32_t kStackWatchEntries = 20;
constexpr uint32_t kPersonalityDefault = 8;
constexpr uint32_t kPersonalityLocation = 5;
constexpr uint8_t kPersonalityFieldLocation = 2;

struct Startup {
  uint32_t mode;
  uint32_t selection;
  uint32_t reason;
  bool started;  // the selection has been started
  uint32_t personality;
  bool evaluate;  // the personality is read again at the next call
  uint32_t modeLogicState;  // 1 while a service request holds the radio
};

Startup g = {PERS_MODE_STARTUP, 0, 0, false, kPersonalityDefault, true, 0};
uint16_t g_cp_start = PERS_CP_START_DECIDE;

// ---- Messages ------------------------------------------------------------------------

void FillAddress(uint8_t* b) {
  b[0] = sys_LocalNodeId();
  b[1] = sys_LocalPortId();
  b[2] = sys_LocalNodeId();
  b[3] = sys_LocalPortId();
}

void PostVerdict(uint16_t id) {
  alignas(8) uint8_t buf[12] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  *m = {sizeof buf, id, 0};
  buf[8] = 0;
  buf[9] = 1;
  buf[10] = 0;
  buf[11] = 1;
  sys_SendCopy(TASK_PERS, m);
}

// The start message to CP: heap-built, 12 bytes, byte 8 (the start flag) 0.
void SendCpStart(uint16_t id) {
  constexpr uint16_t kSize = 12;
  auto* m = static_cast<TaskMessage*>(sys_Malloc(kSize));
  std::memset(m, 0, kSize);
  *m = {kSize, id, MSG_KIND_HEAP_BUILT};
  sys_SendMessage(TASK_CP, id, m);  // frees m
}

// Emergency input kind of 0x2C2F: actions 0..4 give 0, 1, 2, 0, 1.
uint8_t EmergencyInputKind(uint32_t action) {
  constexpr uint8_t kKind[] = {0, 1, 2, 0, 1};
  return action < sizeof kKind ? kKind[action] : 2;
}

void SendSelectionReport(uint8_t code, uint8_t emergency, uint8_t inhibit, uint8_t nv58, uint8_t option) {
  alignas(8) uint8_t buf[PERS_SELECTION_REPORT_BYTES] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  *m = {sizeof buf, PERS_MSG_SELECTION_REPORT, 0};
  FillAddress(buf + MSG_ADDRESSED_AT_ADDRESS);
  const uint8_t fields[PERS_SELECTION_REPORT_FIELDS] = {code, emergency, inhibit, nv58, option, 1, 0};
  std::memcpy(buf + PERS_SELECTION_REPORT_AT_CODE, fields, sizeof fields);
  sys_SendCopy(TASK_PERS, m);
}

void PostModeReport(uint32_t mode, uint32_t reason, uint8_t node) {
  alignas(8) uint8_t buf[PERS_MODE_REPORT_BYTES] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  *m = {sizeof buf, PERS_MSG_MODE_REPORT, 0};
  FillAddress(buf + MSG_ADDRESSED_AT_ADDRESS);
  sys_PutBe32(buf + PERS_MODE_REPORT_AT_MODE, mode);
  sys_PutBe32(buf + PERS_MODE_REPORT_AT_REASON, reason);
  buf[PERS_MODE_REPORT_AT_NODE] = node;
  sys_SendCopy(TASK_PERS, m);
}

void WriteNv16(uint16_t item, uint16_t value) {
  if (!nv_BeginUpdate()) return;
  nv_Write(item, &value, sizeof value);
  nv_EndUpdate(nullptr);
}

// ---- Decision ------------------------------------------------------------------------

void PostService(uint32_t reason) {
  g.reason = reason;
  PostVerdict(PERS_MSG_VERDICT_SERVICE);
}

// The normal start: stops at the first failing check, with its reason.
void StartupCheck() {
  if (!pers_DspHealthy()) return PostService(PERS_REASON_DSP_FAULT);
  if (sys_OtpUserAreaLocked() == 0) return PostService(PERS_REASON_OTP_UNLOCKED);
  if (!db_AreAllInstancesOpen())
    return PostService(db_IsInstanceOpen(0) ? PERS_REASON_DB_PARTIAL : PERS_REASON_DB_MISSING);
  DbInstance* instance = db_OpenInstance(1, 1);
  if (instance == nullptr) SYS_FATAL(1, 1);
  db_MarkValidated();
  const bool type3 = cp_ScanListHasType3(instance);
  const uint16_t info = dsp_GetInfoWord();
  uint32_t reason = 0;
  bool service = false;
  if ((info & 0x8) == 0 && type3) {
    reason = PERS_REASON_DSP_BITS;
    service = true;
  } else if (!iotxrx_Ready() && type3) {
    reason = PERS_REASON_RF_NOT_READY;
    service = true;
  }
  db_ReleaseInstance(&instance);
  if (service) return PostService(reason);
  PostVerdict(PERS_MSG_VERDICT_NORMAL);
}

// '#' while inhibited runs the normal check when the inhibit start array's
// element 0 is 0 or cannot be read.
bool InhibitStartZero() {
  if (!db_IsInstanceOpen(1)) return true;
  uint16_t v[1] = {0};
  if (db_ReadArray(nullptr, PERS_FIELD_INHIBIT_START, 0, 1, DB_ARRAY_U16, v, 0) == 0) return true;
  return v[0] == 0;
}

void StartupDecide() {
  if (otap_OperationPending()) return PostService(PERS_REASON_OTAP);
  switch (sys_BootReasonChar()) {
    case '!':
      return PostService(PERS_REASON_LETTER_BANG);
    case '*':
      return PostService(PERS_REASON_LETTER_STAR);
    case '#':
      if (io_IsInhibited() && InhibitStartZero()) return StartupCheck();
      return PostService(sys_BootSubLetter() == '~' ? PERS_REASON_LETTER_HASH_TILDE : PERS_REASON_LETTER_HASH);
    case '$':
      return PostVerdict(PERS_MSG_VERDICT_KEYFILL);
    case '%':
      if (db_AreAllInstancesOpen()) {
        db_MarkValidated();
        return PostVerdict(PERS_MSG_VERDICT_TEST);
      }
      return PostService(PERS_REASON_DB_PARTIAL);
    case '^':
      // The power event leads to the power-down; the task stays in mode 0.
      return path_PostPowerEventOnce();
    default:
      return StartupCheck();
  }
}

// ---- Modes ---------------------------------------------------------------------------

void EnterMode() {
  switch (g.selection) {
    case PERS_SELECT_TEST:
      g.mode = PERS_MODE_TEST;
      PostModeReport(PERS_MODE_TEST, PERS_REASON_RUN, sys_LocalNodeId());
      pers_AssignPortsTest();
      cp_DigitConsumerPost(pers_OnTestDigits);
      sys_SendEvent(TASK_CP, PERS_MSG_TEST_ENTERED, 0);
      return;
    case PERS_SELECT_RADIO:
      g.mode = PERS_MODE_RADIO;
      PostModeReport(PERS_MODE_RADIO, PERS_REASON_RUN, sys_LocalNodeId());
      pers_AssignPortsRadio();
      pers_RequestServicesStart();
      pers_SetRequestServicesReady();
      return;
    case PERS_SELECT_RADIO_LOCATION:
      g.mode = PERS_MODE_RADIO_LOCATION;
      PostModeReport(PERS_MODE_RADIO_LOCATION, PERS_REASON_RUN, sys_LocalNodeId());
      pers_AssignPortsRadio();
      pers_Mode2Restart();
      // Location reporting over data has started: the host's remote unit
      // command lines (frame "b") are taken from now on.
      sys_PostCallNoArgs(TASK_PERS, [](void*) { call_RemoteTextStart(); });
      pers_PostIndicatorEvent(43, 1);
      return;
    case PERS_SELECT_SERVICE:
      g.mode = PERS_MODE_SERVICE;
      PostModeReport(PERS_MODE_SERVICE, g.reason, 0);
      otap_ResumeAfterStart();
      if (g.reason != PERS_REASON_OTAP && g.reason != PERS_REASON_LETTER_BANG) pers_AssignPortsService();
      return;
    case PERS_SELECT_KEYFILL:
      g.mode = PERS_MODE_KEYFILL;
      PostModeReport(PERS_MODE_KEYFILL, PERS_REASON_RUN, sys_LocalNodeId());
      pers_AssignPortsKeyfill();
      return;
    default:
      log_Error(PERS_LOG_SELECTION_RANGE, HAL_HERE(), g.selection, PERS_SELECT_KEYFILL);
      return;
  }
}

void StartSelection() {
  uint8_t inhibit = 0;
  InhibitState state = 0;
  if (io_ReadInhibitState(&state) && (state == 1 || state == 2)) inhibit = static_cast<uint8_t>(state);
  const uint8_t emergency = EmergencyInputKind(pers_EmergencyInputAction());
  pers_ReadNv58();
  const uint8_t nv58 = pers_GetNv58Cached();
  const auto option = static_cast<uint8_t>(sys_BootNOptionAbsent());
  otap_SendStatusToPers(false);
  switch (g.selection) {
    // The report is queued before the start message, so it is in the PERS
    // ring before the CP task's answer.
    case PERS_SELECT_TEST:
      SendSelectionReport(5, emergency, inhibit, nv58, option);
      SendCpStart(CP_MSG_START_ALTERNATE);
      return;
    case PERS_SELECT_RADIO:
    case PERS_SELECT_RADIO_LOCATION:
      SendSelectionReport(g.selection == PERS_SELECT_RADIO ? 0 : 2, emergency, inhibit, nv58, option);
      SendCpStart(g.selection == PERS_SELECT_RADIO ? CP_MSG_START : CP_MSG_START_ALTERNATE2);
      // The CP task is started: the in-band data service's attach finds it.
      cp_InbandServiceStart();
      cp_InbandSettingsLoad();
      pers_PeriodicStatusStart();
      sys_IntervalServiceSetFlag(0);
      return;
    case PERS_SELECT_SERVICE:
      SendSelectionReport(3, emergency, inhibit, nv58, option);
      EnterMode();
      return;
    default:
      kmm_KeyfillPrepare();
      EnterMode();
      return;
  }
}

void StartSelectionOnce() {
  if (g.started) return;
  g.started = true;
  StartSelection();
}

void EnterSelectedMode(bool accepted) {
  if (path_IsShuttingDown() != 0) return;
  pers_NotifyIoStart();
  if ((dsp_GetInfoWord() & 0x4) == 0) {
    g.selection = PERS_SELECT_SERVICE;
    g.reason = PERS_REASON_DSP_BITS;
  }
  if (g.selection > PERS_SELECT_KEYFILL) {
    log_Error(PERS_LOG_SELECTION_RANGE, HAL_HERE(), g.selection, PERS_SELECT_KEYFILL);
  } else if (!accepted && (g.selection == PERS_SELECT_RADIO || g.selection == PERS_SELECT_RADIO_LOCATION ||
                           g.selection == PERS_SELECT_KEYFILL)) {
    g.selection = PERS_SELECT_SERVICE;
    g.reason = PERS_REASON_DB_MISSING;
  }
  uint8_t option[1] = {0};
  const bool read = db_IsInstanceOpen(1) && db_ReadArray(nullptr, PERS_FIELD_STACK_OPTION, 0, 1, DB_ARRAY_BYTES,
                                                         option, 0) != 0;
  net_SetStackOption(read && option[0] != 0);
  EnterMode();
}

// The IO side must be up (input 27 asserted, the supply in its middle band)
// before the mode-0 handler acts; the PERS task sleeps meanwhile.
void WaitForIo() {
  while (io_IsInputAsserted(kInputReady) != IO_INPUT_ASSERTED || !io_IsAdc2InMidBand()) sys_TaskDelayMs(kWaitStepMs);
}

// The seam's start: the selection and mode the start message stands for.
void SkipStartup() {
  switch (g_cp_start) {
    case CP_MSG_START:
      g.selection = PERS_SELECT_RADIO;
      g.mode = PERS_MODE_RADIO;
      break;
    case CP_MSG_START_ALTERNATE2:
      g.selection = PERS_SELECT_RADIO_LOCATION;
      g.mode = PERS_MODE_RADIO_LOCATION;
      break;
    case CP_MSG_START_ALTERNATE:
      g.selection = PERS_SELECT_TEST;
      g.mode = PERS_MODE_TEST;
      break;
    default:
      return;
  }
  g.started = true;
  SendCpStart(g_cp_start);
  cp_InbandServiceStart();
  cp_InbandSettingsLoad();
  // No mode report on this path: the power-up selection is posted here.
  if (g_cp_start == CP_MSG_START && db_IsInstanceOpen(1)) pers_PostPowerUpSelection();
}

void StartupBegin() {
  if (g_cp_start != PERS_CP_START_DECIDE) return SkipStartup();
  StartupDecide();
}

void StartupSequence() {
  io_PortManagerInit();
  pers_IndexedOpsStart();
  pers_HubStart();
  StartupBegin();
  list_ServiceInit();
  pers_IndicatorInit();
  loc_UnitsInit();
  msglist_Init();
}

}  // namespace

void pers_CpStartSet(uint16_t id) { g_cp_start = id; }
uint16_t pers_CpStartGet() { return g_cp_start; }

void pers_TaskStart() {
  // The IP stack with its socket layer and interfaces first: the socket
  // registry below registers its network client with the layer, which its
  // start would otherwise clear.
  net_Init(true, true);
  net_InterfacesInit();
  // Steps the landed start-up gives this task ahead of its own order: the
  // socket registry (the port manager's network ports) and the selected
  // channel record. The node table starts with the radio mode's ports.
  io_SocketRegistryStart();
  cp_SelectedChannelInit();
  // The call pending state from power-up in every mode (the radio modes'
  // request services start resets it again): a debounce timer kept from
  // before a restart is not this start's.
  call_CallPendingReset();
  // The key tables in every mode, before a mode is entered: a key-fill start
  // saves into them too.
  kmm_KeyTableLoad();
  pers_StatusListenersCreate();
  StartupSequence();
  path_EventListenersInit();
  loc_ReportInit();
  loc_LogStart();
  pers_HookInstall();
  pers_ServiceStateInit();
  sys_StackWatchStart(kStackWatchEntries, kStackWatchEvent, TASK_PERS);
  net_NatStaticLoad();
  pers_RouteListenerStart();
  call_ServiceTableInit();
  pd_PortInit(nullptr, 0);
  cp_ConvPathListenerInit();
  io_FramedLinkStart();
  api_Start();
  pers_HookFlagReset();
}

uint32_t pers_GetMode() { return g.mode; }
void pers_SetModeLogicState(uint32_t state) { g.modeLogicState = state; }
uint32_t pers_ModeLogicState() { return g.modeLogicState; }
void pers_SetPowerDownMode() { g.mode = PERS_MODE_POWERDOWN; }
bool pers_IsRunning() { return g.selection == PERS_SELECT_RADIO || g.selection == PERS_SELECT_RADIO_LOCATION; }
uint32_t pers_GetStartupReason() { return g.reason; }
void pers_SetStartupReason(uint32_t reason) { g.reason = reason; }
uint32_t pers_GetStartupSelection() { return g.selection; }

uint32_t pers_GetPersonality() {
  if (g.evaluate && db_IsInstanceOpen(1)) {
    uint8_t v[1] = {0};
    if (db_ReadArray(nullptr, PERS_FIELD_PERSONALITY, 0, 1, DB_ARRAY_BYTES, v, 0) != 0 &&
        v[0] == kPersonalityFieldLocation) {
      g.personality = kPersonalityLocation;
      pers_SaveMode(0);
      g.evaluate = false;
    } else {
      g.personality = kPersonalityDefault;
    }
  }
  return g.personality;
}

uint16_t pers_GetSavedMode() {
  uint16_t v = 0;
  return nv_Read(PERS_NV_SAVED_MODE, &v, sizeof v) ? v : 0;
}

void pers_SaveMode(uint16_t mode) { WriteNv16(PERS_NV_SAVED_MODE, mode); }

void pers_StartupModeMessage(TaskMessage* m) {
  // The seam skips the start-up, and with it this wait: a test board whose
  // input 27 is low would otherwise stop the task for good.
  if (g_cp_start == PERS_CP_START_DECIDE) WaitForIo();
  switch (m->id) {
    case PERS_MSG_VERDICT_NORMAL: {
      const uint32_t code = pers_GetPersonality();
      uint16_t nv = 0;
      if (code <= 2) {
        g.selection = PERS_SELECT_RADIO;
        nv = 1;
      } else if (code >= 5 && code <= 7) {
        g.selection = PERS_SELECT_RADIO_LOCATION;
        nv = 2;
      } else {
        g.selection = PERS_SELECT_SERVICE;
      }
      WriteNv16(PERS_NV_SELECTION, nv);
      log_SmlogStart();
      return StartSelectionOnce();
    }
    case PERS_MSG_VERDICT_TEST:
      g.selection = PERS_SELECT_TEST;
      return StartSelectionOnce();
    case PERS_MSG_VERDICT_SERVICE:
      g.selection = PERS_SELECT_SERVICE;
      StartSelectionOnce();
      pers_NotifyIoStart();
      trk_UnitServicesStartupHook();
      return;
    case PERS_MSG_VERDICT_KEYFILL:
      g.selection = PERS_SELECT_KEYFILL;
      StartSelectionOnce();
      pers_NotifyIoStart();
      return;
    case PERS_MSG_SELECT_REQUEST: {
      if (g.started || g_cp_start == 0) return;
      g.started = true;
      if (!pers_MessageHas(m, 16)) return;
      if (sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + 12) == 1) g.selection = PERS_SELECT_SERVICE;
      return StartSelection();
    }
    case PERS_MSG_STARTUP_IGNORED:
      return;
    case PERS_MSG_CP_MODE_ANSWER:
      if (!pers_MessageHas(m, 9)) return;
      return EnterSelectedMode(reinterpret_cast<const uint8_t*>(m)[8] != 0);
    default:
      break;
  }
  pers_MessageDispatch(m);
}

// The IO side is told the radio's mode is chosen: its supply check 0x9001.
void pers_NotifyIoStart() {
  const TaskMessage m = {sizeof(TaskMessage), IO_HI_MSG_SUPPLY_CHECK, 0};
  sys_SendCopy(TASK_IO_HI, &m);
}

uint32_t pers_QueryFalse() { return 0; }

bool pers_ServiceFlag() {
  if (!db_IsInstanceOpen(1)) return true;
  return db_ReadField(nullptr, PERS_FIELD_SERVICE_FLAG, 0, 0, 1, 0, 0) != 0;
}

void pers_ModeTestSet(uint32_t mode) { g.mode = mode; }

void pers_StartupTestReset() {
  trk_ActivityLinksTestPowerUp();
  g = {PERS_MODE_STARTUP, 0, 0, false, kPersonalityDefault, true, 0};
  g_cp_start = PERS_CP_START_DECIDE;
  pers_SetPendingConsoleCmd(0);
  ui_ChanViewReset();
  pers_ChannelReportsReset();
}

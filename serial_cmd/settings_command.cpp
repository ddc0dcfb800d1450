#include "serial_cmd/settings_command.h"

#include <cstring>
#include <iterator>

#include "calls/call_pending.h"
#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "calls/short_data.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/netscan/net_scan_queries.h"
#include "cp/network/network_messages.h"
#include "drivers/dio.h"
#include "pers/trunked/emergency_mode.h"
#include "pers/trunked/serial_functions.h"
#include "platform/hal/hal.h"
#include "serial_cmd/long_reports.h"
#include "serial_cmd/remote_session.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_messages.h"
#include "serial_cmd/scp_reports.h"
#include "storage/codeplug_db.h"
#include "storage/codeplug_writer.h"
#include "trunking/activity_links.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_channel_context.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

namespace {

enum : uint16_t {
  kMsgLevelOn = MSG_ID_LEVEL_ON,
  kMsgLevelOff = MSG_ID_LEVEL_OFF,
  kMsgLevel = MSG_ID_GROUP_SELECT,
  kMsgCallState = 0x1C88,
  kMsgView = 0x1CFA,
  kMsgTone = MSG_ID_ACCESSORY_KEY,
  kMsgServiceRequest = 0x1C0B,
  kMsgServiceSwitch = MSG_ID_SERVICE_CONTROL,
  kMsgUnitMonitor = MSG_ID_SESSION_FLAG_SET,
  kMsgStatus0 = MSG_ID_ACTIVITY_SETTING_0,
  kMsgStatus2 = MSG_ID_ACTIVITY_SETTING_2,
  kMsgStatus1 = MSG_ID_ACTIVITY_SETTING_1,
  kMsgDataOptions = 0x1819,
  kEvtChannel = MSG_ID_CHANNEL_REPORT_FORCED,
  kEvtChannelName = MSG_ID_CHANNEL_NAME_FORCED,
  kEvtCpDataOn = 0x181A,
  kEvtCpDataOff = 0x181B,
};
constexpr uint32_t kServiceSwitchKind = 10;
constexpr uint32_t kToneInputLine = 20;
constexpr uint32_t kToneInputBlocks = 4;
constexpr uint8_t kToneBlockedId = 8;
constexpr uint8_t kDb = 1;
constexpr uint32_t kFieldUnitId = 0x1C801;
constexpr uint32_t kFieldUnitRequestOff = 0x11548;  // per network: 1 refuses setting C

struct Module {
  uint8_t level;       // the level switch (G 1)
  uint8_t option_x;    // data option X (setting 1)
  uint8_t option_y;    // data option Y
  uint8_t tone;        // tone id the running timer switches off
  SwTimer* tone_timer;  // created once
};
Module g = {0, 0, 0, 0, nullptr};

constexpr auto Head = scp_MsgHead;
constexpr auto Address = scp_MsgAddress;
void OwnTarget(uint8_t* b) { Address(b, 3, 1, sys_LocalNodeId(), sys_LocalPortId()); }
void ToTask(uint32_t task, uint8_t* b) { sys_SendCopy(task, reinterpret_cast<TaskMessage*>(b)); }
void ToPers(uint8_t* b) { ToTask(TASK_PERS, b); }

// The word form (core/msg_forms.h).
void Word12(uint16_t id, uint32_t value) {
  alignas(8) uint8_t b[MSG_WORD_BYTES];
  sys_WordPut(b, id, value);
  ToPers(b);
}
// The level switch on: the port's own address, whose port byte the PERS
// task takes as the group its level requests (0x1CBF) name.
void LevelOn() {
  alignas(8) uint8_t b[LEVEL_ON_BYTES];
  sys_AddressedPut(b, sizeof b, kMsgLevelOn, MSG_KIND_PLAIN, {3, 1, sys_LocalNodeId(), sys_LocalPortId()});
  ToPers(b);
}
void ActivitySetting(uint16_t id, uint32_t value) {
  alignas(8) uint8_t b[ACTIVITY_SETTING_BYTES];
  msg_ActivitySettingPut(b, id, value);
  ToPers(b);
}
// A 16-byte message with one word after the address.
void Word16(uint16_t id, const uint8_t address[4], uint32_t value) {
  uint8_t b[16];
  Head(b, sizeof b, id);
  Address(b, address[0], address[1], address[2], address[3]);
  sys_PutBe32(b + 12, value);
  ToPers(b);
}
void OwnWord16(uint16_t id, uint32_t value) {
  const uint8_t a[4] = {3, 1, sys_LocalNodeId(), sys_LocalPortId()};
  Word16(id, a, value);
}

void ServiceSwitch(uint32_t kind, uint32_t value) {
  uint8_t b[24];
  Head(b, sizeof b, kMsgServiceSwitch);
  OwnTarget(b);
  sys_PutBe32(b + 12, kind);
  sys_PutBe32(b + 16, value);
  ToPers(b);
}

void ToneMessage(uint8_t tone, uint8_t on) {
  uint8_t b[20];
  Head(b, sizeof b, kMsgTone);
  OwnTarget(b);
  sys_PutBe32(b + 12, tone);
  sys_PutBe32(b + 16, on);
  ToPers(b);
}
void ToneExpired() { ToneMessage(g.tone, 0); }

bool PersRunning(const ScpSession* s) { return s->pers_running != 0; }

// The value of the digits (the caller checked them: decimal, at most eight
// of them below 16777214, so no overflow).
uint32_t ValueOf(const char* p, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; i++) v = v * 10 + static_cast<uint32_t>(p[i] - '0');
  return v;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr ScpSettingRow kRows[] = {
    {3, 0, 999, scp_SetReportSwitches},
    {0, 0, 21, scp_SetDataOptions},
    {0, 0, 3, scp_SetCallState},
    {0, 0, 33999, scp_SetAlertTone},
    {0, 0, 2, scp_SetServiceRequest},
    {0, 0, 3, scp_SetDataLink},
    {0, 0, 1, scp_SetReportSuppression},
    {0, 0, 1, scp_SetCpDataMode},
    {0, 0, 1, scp_SetServiceSwitch},
    {0, 0, 1, scp_SetUnitMonitor},
    {0, 0, 265535, scp_SetListAccess},
    {0, 0, 2025, nullptr},
    {0, 0, 65535, scp_SetUnitRequest},
    {0, 0, 999, scp_SetStatusMessages},
    {0, 0, 1, scp_SetDataService},
    {0, 1, 16777214, scp_SetOwnUnitId},
};
static_assert(std::size(kRows) == 16);

// Setting 0, groups 1-6 (D the rest of the value).
uint32_t ReportGroup(ScpSession* s, uint32_t group, uint32_t d) {
  ScpReportSwitches* sw = scp_ReportSwitches();
  switch (group) {
    case 1:
      if (d > 1) return SCP_RESULT_FORMAT;
      if (d == 1 && g.level == 0) LevelOn();
      if (d == 0 && g.level != 0) Word12(kMsgLevelOff, 1);
      g.level = static_cast<uint8_t>(d);
      return SCP_RESULT_OK;
    case 2: {
      if (g.level == 0) return SCP_RESULT_NOT_ALLOWED;
      uint8_t b[20];
      Head(b, sizeof b, kMsgLevel);
      OwnTarget(b);
      b[16] = sys_LocalNodeId();
      b[17] = static_cast<uint8_t>(d * 255 / 25 > 255 ? 255 : d * 255 / 25);
      ToPers(b);
      return SCP_RESULT_OK;
    }
    case 3:
      if (d > 1) return SCP_RESULT_FORMAT;
      if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
      scp_ConfigEdit()->option_a = static_cast<uint8_t>(d);
      return SCP_RESULT_OK;
    case 4:
      switch (d) {
        case 0:
        case 1:
          sw->unsolicited = static_cast<uint8_t>(d);
          return SCP_RESULT_OK;
        case 2:
        case 3:
          sw->key_press = d == 2 ? 1 : 0;
          return SCP_RESULT_OK;
        case 4:
          cp_HwFlagsListenerAddPost(scp_HwFlagsListener);
          sw->hardware_flag = 1;
          return SCP_RESULT_OK;
        case 5:
          cp_HwFlagsListenerRemovePost(scp_HwFlagsListener);
          sw->hardware_flag = 0;
          return SCP_RESULT_OK;
        default:
          return SCP_RESULT_FORMAT;
      }
    case 5:
      if (d > 5) return SCP_RESULT_FORMAT;
      if (d != 2 && !PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
      switch (d) {
        case 0:
          sw->channel_name = 0;
          sw->channel_change = 0;
          break;
        case 1:
          sw->channel_change = 1;
          break;
        case 2:
          sys_SendEvent(TASK_PERS, kEvtChannel, 0);
          break;
        case 3:
          sw->channel_name = 0;
          break;
        case 4:
          sw->channel_change = 1;
          sw->channel_name = 1;
          break;
        default:
          sys_SendEvent(TASK_PERS, kEvtChannelName, 0);
          break;
      }
      return SCP_RESULT_OK;
    case 6:
      if (d > 1) return SCP_RESULT_FORMAT;
      // The switch turns the extension groups' w reports on and off. It would
      // also register the CP link listener whose 52-byte records
      // scp_PostLinkRecord turns into w reports; no CP task service of this
      // radio produces those records, so there is no listener to register.
      sw->w_reports = static_cast<uint8_t>(d);
      return SCP_RESULT_OK;
    default:
      return SCP_RESULT_UNKNOWN;
  }
}

// Setting 3's tone code to tone id; false for a code without one.
bool ToneId(uint32_t code, uint8_t* id) {
  if (code <= 10) {
    *id = static_cast<uint8_t>(code);
  } else if (code == 11) {
    *id = 30;
  } else if (code == 12) {
    *id = 31;
  } else if (code <= 24) {
    *id = static_cast<uint8_t>(code - 2);
  } else {
    return false;
  }
  return true;
}

}  // namespace

uint32_t scp_CmdSettings(ScpSession* session, uint16_t length, const char* payload) {
  if (length == 0) return SCP_RESULT_FORMAT;
  const int setting = HexDigit(payload[0]);
  if (setting < 0) return SCP_RESULT_FORMAT;
  const char* value = payload + 1;
  const uint32_t digits = length - 1u;
  if (setting == 0) {
    if (digits == 0) return SCP_RESULT_FORMAT;
    if (value[0] == '0' || value[0] == '8') {
      if (digits != 1) return SCP_RESULT_FORMAT;
    } else if (digits != 2 && digits != 3) {
      return SCP_RESULT_FORMAT;
    }
  }
  for (uint32_t i = 0; i < digits; i++) {
    if (value[i] < '0' || value[i] > '9') return SCP_RESULT_FORMAT;
  }
  const ScpSettingRow& row = kRows[setting];
  if (digits > 0) {
    // The command row holds the payload to 9 characters: at most 8 digits.
    const uint32_t v = ValueOf(value, digits);
    if (v < row.min || v > row.max) return SCP_RESULT_FORMAT;
  }
  if (row.handler == nullptr) return SCP_RESULT_UNKNOWN;
  return row.handler(session, digits, value);
}

uint32_t scp_SetReportSwitches(ScpSession* s, uint32_t digits, const char* value) {
  const uint32_t v = ValueOf(value, digits);
  if (digits == 1 && v == 0) {
    if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
    // The PERS observer flag is the radio's emergency flag (the user's toggle
    // while the network allows it). The PERS task keeps no activity guard
    // of its own: the held selection and the pending call are its guards.
    if (call_IsSelectionHeld() || call_IsCallPending() || pers_GetEmergencyFlag() != 0) {
      return SCP_RESULT_BUSY;
    }
    scp_RemoteStart(s);
    return SCP_RESULT_OK;
  }
  if (digits == 1) return SCP_RESULT_UNKNOWN;  // 8
  const uint32_t group = digits == 2 ? v / 10 : v / 100;
  const uint32_t d = digits == 2 ? v % 10 : v % 100;
  return ReportGroup(s, group, d);
}

uint32_t scp_SetDataOptions(ScpSession* s, uint32_t digits, const char* value) {
  if (!PersRunning(s) || s->transparent != 0 || msg_GetDataPathMode() == 0) return SCP_RESULT_NOT_ALLOWED;
  const uint32_t v = ValueOf(value, digits);
  switch (v) {
    case 0:
    case 1:
      scp_ConfigEdit()->deliver_on_arrival = static_cast<uint8_t>(v);
      return SCP_RESULT_OK;
    case 10:
    case 11:
      g.option_x = static_cast<uint8_t>(v % 10);
      break;
    case 20:
    case 21:
      g.option_y = static_cast<uint8_t>(v % 10);
      break;
    default:
      return SCP_RESULT_FORMAT;
  }
  scp_ConfigEdit()->data_option_c = g.option_x;
  scp_ConfigEdit()->data_option_d = g.option_y;
  alignas(TaskMessage) uint8_t b[CP_MODEM_FLAGS_BYTES];
  cp_ModemFlagsPut(b, kMsgDataOptions, g.option_x, g.option_y);
  ToTask(TASK_CP, b);
  return SCP_RESULT_OK;
}

uint32_t scp_SetCallState(ScpSession* s, uint32_t digits, const char* value) {
  if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
  ScpHandlerState* h = scp_HandlerState();
  const uint32_t v = ValueOf(value, digits);
  if (v <= 1) {
    if (h->call_state == 1) return SCP_RESULT_BUSY;
    h->call_state = 1;
    OwnWord16(kMsgCallState, v);
    return SCP_RESULT_OK;
  }
  if (v == 2) {
    if (h->call_state == 0) return SCP_RESULT_NOT_ALLOWED;
    h->call_state = 0;
    OwnWord16(kMsgCallState, 2);
    return SCP_RESULT_OK;
  }
  uint8_t b[36];
  Head(b, sizeof b, kMsgView);
  sys_PutBe32(b + 8, 5);
  ToPers(b);
  return SCP_RESULT_OK;
}

uint32_t scp_SetAlertTone(ScpSession*, uint32_t digits, const char* value) {
  if (g.tone_timer == nullptr) g.tone_timer = sys_TimerCreate(ToneExpired);
  if (sys_TimerIsRunning(g.tone_timer) != 0) return SCP_RESULT_BUSY;
  const uint32_t v = ValueOf(value, digits);
  uint32_t code = 0;
  uint32_t duration = 0;
  uint8_t on = 1;
  if (digits >= 4) {
    code = v / 10000;
    duration = v % 10000;
  } else {
    code = v / 10;
    const uint32_t last = v % 10;
    if (last == 0) {
      on = 0;
    } else if (last == 4) {
      duration = SCP_TONE_LONG_MS;
    } else if (last != 9) {
      duration = last * SCP_TONE_STEP_MS;
    }
  }
  uint8_t tone = 0;
  if (!ToneId(code, &tone)) return SCP_RESULT_FORMAT;
  if (tone == 1 || tone == 2 || tone == 9 || tone == 10) return SCP_RESULT_FORMAT;
  if (tone == kToneBlockedId && io_DioGetInput(kToneInputLine) == kToneInputBlocks) return SCP_RESULT_FORMAT;
  if (duration != 0) {
    g.tone = tone;
    sys_TimerStart(g.tone_timer, duration);
  }
  ToneMessage(tone, on);
  return SCP_RESULT_OK;
}

uint32_t scp_SetServiceRequest(ScpSession*, uint32_t digits, const char* value) {
  static constexpr uint32_t kWords[3][3] = {{6, 1, 1}, {5, 1, 1}, {6, 2, 2}};
  const uint32_t v = ValueOf(value, digits);
  uint8_t b[24];
  Head(b, sizeof b, kMsgServiceRequest);
  OwnTarget(b);
  for (uint32_t i = 0; i < 3; i++) sys_PutBe32(b + 12 + 4 * i, kWords[v][i]);
  ToPers(b);
  return SCP_RESULT_OK;
}

uint32_t scp_SetDataLink(ScpSession* s, uint32_t digits, const char* value) {
  if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
  const uint32_t v = ValueOf(value, digits);
  if (v >= 2) return SCP_RESULT_UNKNOWN;
  scp_DataLinkSettingSend(v);
  return SCP_RESULT_OK;
}

uint32_t scp_SetReportSuppression(ScpSession* s, uint32_t digits, const char* value) {
  if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
  s->reports_suppressed = ValueOf(value, digits) == 1 ? 1 : 0;
  return SCP_RESULT_OK;
}

uint32_t scp_SetCpDataMode(ScpSession* s, uint32_t digits, const char* value) {
  if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
  sys_SendEvent(TASK_CP, ValueOf(value, digits) == 1 ? kEvtCpDataOn : kEvtCpDataOff, 0);
  return SCP_RESULT_OK;
}

uint32_t scp_SetServiceSwitch(ScpSession*, uint32_t digits, const char* value) {
  ServiceSwitch(kServiceSwitchKind, ValueOf(value, digits) == 1 ? 0 : 1);
  return SCP_RESULT_OK;
}

uint32_t scp_SetUnitMonitor(ScpSession* s, uint32_t digits, const char* value) {
  if (!PersRunning(s) || pers_IsTrunkedScope()) return SCP_RESULT_NOT_ALLOWED;
  static constexpr uint8_t kAddress[4] = {4, 1, 4, 1};
  Word16(kMsgUnitMonitor, kAddress, ValueOf(value, digits));
  return SCP_RESULT_OK;
}

uint32_t scp_SetListAccess(ScpSession*, uint32_t digits, const char* value) {
  // The list, selection and record requests are the PERS task's phone table
  // functions (answers 0 and 3 are the same codes).
  return pers_ScpPhoneList(digits, value);
}

uint32_t scp_SetUnitRequest(ScpSession*, uint32_t digits, const char* value) {
  const uint16_t network = trk_GetCurrentNetworkIndex();
  if (!trk_IsP25DigitalActive()) return SCP_RESULT_NOT_ALLOWED;
  if (db_IsInstanceOpen(kDb) && db_FieldExists(nullptr, kFieldUnitRequestOff, network) &&
      db_ReadField(nullptr, kFieldUnitRequestOff, network, 0, 8, 0, 0) == 1) {
    return SCP_RESULT_NOT_ALLOWED;
  }
  if (digits < 2 || value[0] != '0') return SCP_RESULT_FORMAT;
  // The unit of the request in the own system (System ID and WACN 0).
  trk_SendUnitCall(ValueOf(value, digits), 0, 0, 0);
  return SCP_RESULT_OK;
}

uint32_t scp_SetStatusMessages(ScpSession*, uint32_t digits, const char* value) {
  if (digits == 0) return SCP_RESULT_NOT_ALLOWED;
  const uint32_t n = ValueOf(value + 1, digits - 1);
  switch (value[0]) {
    case '0':
      if (n > 63) return SCP_RESULT_FORMAT;
      ActivitySetting(kMsgStatus0, n);
      return SCP_RESULT_OK;
    case '1':
      ActivitySetting(kMsgStatus1, n);
      return SCP_RESULT_OK;
    case '2':
      if (n > 1) return SCP_RESULT_FORMAT;
      ActivitySetting(kMsgStatus2, n);
      return SCP_RESULT_OK;
    default:
      return SCP_RESULT_NOT_ALLOWED;
  }
}

uint32_t scp_SetDataService(ScpSession*, uint32_t, const char*) {
  // No packet data service of this radio takes a start (mode 2) or stop
  // request: refused rather than answered as done.
  return SCP_RESULT_NOT_ALLOWED;
}

uint32_t scp_SetOwnUnitId(ScpSession*, uint32_t digits, const char* value) {
  // Without digits V would be 0, which is no unit id: refused like 0.
  if (digits == 0) return SCP_RESULT_FORMAT;
  const uint32_t unit = ValueOf(value, digits);
  SessionSummary summary{};
  if (call_GetSessionSummary(&summary) == 0) return SCP_RESULT_NOT_ALLOWED;
  if (summary.holdFlag != 0 || summary.addrState != 0) return SCP_RESULT_BUSY;
  if (!db_IsInstanceOpen(kDb)) return SCP_RESULT_NOT_ALLOWED;
  // The zone-channel entry's channel (0x10701) names the network (0x10518).
  const uint16_t network = cfg_GetEntryNetwork(summary.address);
  if (network == CFG_NONE) return SCP_RESULT_NOT_ALLOWED;
  DbWriter* writer = nullptr;
  if (db_BeginWrite(kDb, &writer, 0) != 0 || writer == nullptr) return SCP_RESULT_NOT_ALLOWED;
  db_WriteField(writer, kFieldUnitId, network, 0, 0, unit);
  const uint32_t wait = db_WaitWrite(writer);
  if (wait != 0) {
    // Nothing is committed: the stored unit id stays as it was.
    db_AbortWrite(&writer);
    log_Error(SCP_LOG_UNIT_ID_WRITE, HAL_HERE(), wait, network);
    return SCP_RESULT_NOT_ALLOWED;
  }
  const uint32_t end = db_EndWrite(&writer, nullptr, nullptr);
  if (end != 0) {
    log_Error(SCP_LOG_UNIT_ID_WRITE, HAL_HERE(), end, network);
    return SCP_RESULT_NOT_ALLOWED;
  }
  return SCP_RESULT_OK;
}

uint8_t scp_LevelSwitch() { return g.level; }

void scp_SettingsTestReset() { g = Module{0, 0, 0, 0, nullptr}; }

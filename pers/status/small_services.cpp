#include "pers/status/small_services.h"

#include <cstddef>
#include <cstring>

#include "calls/channel_selection.h"
#include "calls/session_slots.h"
#include "calls/slots/request_posting.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/task.h"
#include "core/time_base.h"
#include "cp/audio/audio_clients.h"
#include "drivers/battery_gauge.h"
#include "drivers/radio_inhibit.h"
#include "drivers/rtc.h"
#include "drivers/structured_log.h"
#include "pers/pers_post.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/status/request_gate.h"
#include "pers/status/status_event.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr uint32_t kKeyLogUnknown = 255;
constexpr uint32_t kBatteryReportBytes = PERS_BATTERY_REPORT_BYTES;
constexpr uint16_t kSwitchAReportBytes = PERS_SWITCH_A_REPORT_BYTES;
constexpr uint32_t kCategory12 = 12;
constexpr uint32_t kFieldEntryChannel = 0x10701;  // 16 bits
constexpr uint32_t kFieldChannelNetwork = 0x10518;  // 16 bits
constexpr uint32_t kFieldNetworkFlag = 0x1153E;  // 1 bit

// The battery gauge's 16-byte record as the report reads it (the gauge's own
// struct names its first words differently).
struct BatteryIn {
  uint32_t kind;
  uint32_t klass;
  uint16_t value;
  uint8_t x, level, y, z;
};
static_assert(sizeof(BatteryIn) == sizeof(BatteryRecord) && offsetof(BatteryIn, z) == 13);

struct State {
  uint32_t key_log_enable = kKeyLogUnknown;
  uint8_t hex[PERS_HEX_BUFFER_BYTES + 2];
  uint16_t hex_count;
  alignas(8) uint8_t battery[kBatteryReportBytes];
  uint8_t battery_send;
  uint8_t battery_pending;
  uint8_t switch_a_active;
  uint8_t switch_a_stored;
  uint8_t group;
  uint8_t member;
  uint8_t session_active;
  uint8_t session_slot = PERS_SESSION_FLAG_NO_SLOT;
};
State g;

const PersRecordingOps kCpRecording = {cp_RecordingInit, cp_RecordingArm, cp_RecordingDisarm,
                                       cp_RecordingCheck, cp_RecordingStop, cp_RecordingTimeGet};
const PersRecordingOps* g_recording = &kCpRecording;

// ---- Key-press log ----------------------------------------------------------

bool KeyLogEnabled() {
  if (g.key_log_enable == kKeyLogUnknown) g.key_log_enable = log_SmlogIsLogEnabled(LOG_SMLOG_KEY_PRESS.id);
  return g.key_log_enable != 0;
}

// ---- Hex buffer -------------------------------------------------------------

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal 1..0xFFFFFF, digits only.
bool ParseId(const char* s, size_t n) {
  if (n == 0 || n > 8) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + static_cast<uint32_t>(s[i] - '0');
  }
  return v >= 1 && v <= 0xFFFFFF;
}

void HexReport(uint32_t code, uint32_t a, uint32_t b) { scp_SendEventReport(code, a, b); }

// ---- Battery report ---------------------------------------------------------

void BatteryReportSend() {
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(g.battery));
  g.battery_pending = 0;
}

void BatteryReportCall(void* args) {
  const auto in = sys_ValueOf<BatteryIn>(args);
  uint8_t* b = g.battery;
  *reinterpret_cast<TaskMessage*>(b) = {kBatteryReportBytes, PERS_MSG_BATTERY_REPORT, 0};
  b[8] = 4;
  b[9] = 2;
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
  sys_PutBe32(b + PERS_BATTERY_AT_KIND, in.kind >= 1 && in.kind <= 3 ? in.kind : 0);
  sys_PutBe32(b + PERS_BATTERY_AT_CLASS, in.klass > 5 ? 6 : in.klass);
  sys_PutBe16(b + PERS_BATTERY_AT_VALUE, in.value);
  b[PERS_BATTERY_AT_X] = in.x;
  b[PERS_BATTERY_AT_LEVEL] = in.level;
  b[PERS_BATTERY_AT_Y] = in.y;
  b[PERS_BATTERY_AT_Z] = in.z;
  b[PERS_BATTERY_AT_BARS] = pers_BatteryBars(in.kind, in.level);
  if (g.battery_send != 0) {
    BatteryReportSend();
  } else {
    g.battery_pending = 1;
  }
}

// The gauge calls this under its own mutex: only post.
void BatteryReportPost(const BatteryRecord* record) {
  sys_PostValue(TASK_PERS, BatteryReportCall, sys_ValueOf<BatteryIn>(record));
}

// ---- Switch A ---------------------------------------------------------------

void SwitchAReport(uint32_t state, uint32_t code, const struct tm* t) {
  uint8_t* b = pers_ReplyAlloc(PERS_MSG_SWITCH_A_REPORT, kSwitchAReportBytes, sys_LocalNodeId(), 0);
  b[10] = 0;
  b[11] = 0;
  sys_PutBe32(b + PERS_SWITCH_A_AT_STATE, state);
  sys_PutBe32(b + PERS_SWITCH_A_AT_CODE, code);
  if (t != nullptr) {
    uint8_t* time = b + PERS_SWITCH_A_AT_TIME;
    uint8_t* date = b + PERS_SWITCH_A_AT_DATE;
    time[0] = static_cast<uint8_t>(t->tm_hour);
    time[1] = static_cast<uint8_t>(t->tm_min);
    time[2] = static_cast<uint8_t>(t->tm_sec);
    date[0] = static_cast<uint8_t>(t->tm_mday);
    date[1] = static_cast<uint8_t>(t->tm_mon + 1);
    sys_PutBe16(date + 2, static_cast<uint16_t>(t->tm_year >= 100 ? t->tm_year - 100 : 0));
    sys_PutBe32(date + 4, static_cast<uint32_t>(t->tm_wday));
  }
  pers_ReplySend(b);
}

uint8_t ReadNv8(uint16_t index) {
  uint8_t v = 0;
  return nv_Read(index, &v, sizeof v) ? v : 0;
}

// False when no update session could be had: nothing was written.
bool WriteNv8(uint16_t index, uint8_t v) {
  if (!nv_BeginUpdate()) return false;
  nv_Write(index, &v, sizeof v);
  nv_EndUpdate(nullptr);
  return true;
}

// One update session, and only on a change: variable 1 lives in flash.
void SwitchAStore() {
  if (g.switch_a_active == g.switch_a_stored) return;
  if (WriteNv8(PERS_NV_SWITCH_A, g.switch_a_active)) g.switch_a_stored = g.switch_a_active;
}

void SwitchAOn() {
  const bool armed = g_recording->arm() != 0;
  g.switch_a_active = armed ? 1 : 0;
  SwitchAReport(2, armed ? 0 : 6, nullptr);
  SwitchAStore();
}

void SwitchAOff() {
  g_recording->disable();
  g.switch_a_active = 0;
  SwitchAReport(3, 0, nullptr);
  SwitchAStore();
}

void SwitchAStatus() {
  if (g.switch_a_active == 0) {
    SwitchAReport(0, 3, nullptr);
    return;
  }
  const uint32_t check = g_recording->check();
  if (check != 0) {
    SwitchAReport(0, check, nullptr);
    return;
  }
  struct tm t {};
  const uint32_t state = g_recording->time(&t);
  static constexpr uint32_t kStateCode[] = {0, 1, 5};
  SwitchAReport(0, state < 3 ? kStateCode[state] : 4, &t);
}


// ---- Session flag -----------------------------------------------------------

void SessionFlagReset(uint8_t, uint32_t) {
  g.session_active = 0;
  g.session_slot = PERS_SESSION_FLAG_NO_SLOT;
}
void SessionFlagResult(uint8_t slot, uint32_t key, uint32_t*) { SessionFlagReset(slot, key); }

constexpr RequestSlotOps kSessionFlagOps = {nullptr, SessionFlagResult, nullptr, SessionFlagResult, nullptr};

}  // namespace

// ---- Key-press log ------------------------------------------------------------

uint8_t pers_KeyLogKeyCode(uint32_t key) {
  if (key <= 22) return static_cast<uint8_t>(key);
  if (key >= 30 && key <= 33) return static_cast<uint8_t>(key - 7);
  return 99;
}

uint8_t pers_KeyLogActionCode(uint32_t action) { return action <= 3 ? static_cast<uint8_t>(action + 1) : 0; }

void pers_KeyPressLog(TaskMessage* m) {
  if (m->size < REQUEST_WORDS_BYTES || !KeyLogEnabled()) return;
  uint8_t* cursor = nullptr;
  SmlogRecord* r = log_SmlogRecordAlloc(&LOG_SMLOG_KEY_PRESS, &cursor);
  if (r == nullptr) return;
  log_SmlogPutU32(&cursor, static_cast<uint32_t>(sys_NowMs()));
  log_SmlogPutPosition(&cursor);
  log_SmlogPutU8(&cursor, pers_KeyLogKeyCode(pers_MsgU32(m, REQUEST_WORDS_AT_SECOND)));
  log_SmlogPutU8(&cursor, pers_KeyLogActionCode(pers_MsgU32(m, REQUEST_WORDS_AT_FIRST)));
  log_SmlogRecordSubmit(r);
}

void pers_OnMsg1C71(TaskMessage* m) {
  if (m->size < 24) return;
  const uint32_t kind = pers_MsgU32(m, 20);
  if ((kind != 1 && kind != 2) || pers_MsgU32(m, 12) != 0) return;
  uint8_t* cursor = nullptr;
  SmlogRecord* r = log_SmlogRecordAlloc(&LOG_SMLOG_KEY_PRESS, &cursor);
  if (r == nullptr) return;
  // Record buffers are reused: without this the "empty" record would repeat
  // the payload of an earlier key press.
  std::memset(cursor, 0, LOG_SMLOG_KEY_PRESS.record_size - LOG_SMLOG_HEADER);
  log_SmlogRecordSubmit(r);
}

// ---- Hex buffer ----------------------------------------------------------------

void pers_HexBufferClear() {
  g.hex_count = 0;
  std::memset(g.hex, 0, sizeof g.hex);
}

uint32_t pers_HexBufferAppend(const char* text) {
  const size_t len = std::strlen(text);
  if (len % 2 != 0 || len > PERS_HEX_TEXT_MAX) return 1;
  const size_t pairs = len / 2;
  if (pairs > PERS_HEX_BUFFER_BYTES - g.hex_count) return 1;
  uint8_t bytes[PERS_HEX_BUFFER_BYTES];
  for (size_t i = 0; i < pairs; ++i) {
    const int hi = HexDigit(text[2 * i]);
    const int lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return 1;
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  std::memcpy(g.hex + g.hex_count, bytes, pairs);
  g.hex_count = static_cast<uint16_t>(g.hex_count + pairs);
  return 0;
}

void pers_HexDataCommand(PersHexCallback callback, uint32_t a, uint32_t b, const char* text) {
  char s[PERS_HEX_COMMAND_MAX + 1];
  size_t n = 0;
  for (const char* p = text; *p != '\0' && n < PERS_HEX_COMMAND_MAX; ++p)
    if (*p != ' ') s[n++] = *p;
  s[n] = '\0';
  // The parts between the separators.
  const char* part[3] = {};
  size_t part_len[3] = {};
  size_t parts = 0;
  for (size_t start = 0;;) {
    const char* dash = std::strchr(s + start, '-');
    const size_t end = dash != nullptr ? static_cast<size_t>(dash - s) : n;
    if (parts < 3) {
      part[parts] = s + start;
      part_len[parts] = end - start;
    }
    ++parts;
    if (dash == nullptr) break;
    start = end + 1;
  }
  if (parts == 2 && part_len[0] == 1 && part[0][0] == '0') {
    pers_HexBufferClear();
    if (pers_HexBufferAppend(part[1]) == 0) {
      HexReport(PERS_HEX_REPORT_DONE, a, b);
      return;
    }
    HexReport(PERS_HEX_REPORT_FAILED, a, b);
    pers_HexBufferClear();
    return;
  }
  if (parts == 3 && part_len[0] == 1 && part[0][0] == '1' && ParseId(part[1], part_len[1]))
    (void)pers_HexBufferAppend(part[2]);
  if (callback != nullptr) {
    const uint32_t record[4] = {1, 5, a, b};
    callback(record);
  }
  HexReport(PERS_HEX_REPORT_FAILED, a, b);
  pers_HexBufferClear();
}

const uint8_t* pers_HexBufferData() { return g.hex; }
uint32_t pers_HexBufferCount() { return g.hex_count; }

// ---- Battery report -------------------------------------------------------------

void pers_HookInstall() { (void)io_BatterySetReportHook(BatteryReportPost); }

void pers_BatteryReportEnable() {
  g.battery_send = 1;
  if (g.battery_pending != 0) BatteryReportSend();
}

uint8_t pers_BatteryBars(uint32_t kind, uint8_t level) {
  static constexpr uint8_t kLimitsKind1[] = {9, 24, 39, 64, 84};
  static constexpr uint8_t kLimitsOther[] = {4, 20, 40, 60, 80};
  const uint8_t* limits = kind == 1 ? kLimitsKind1 : kLimitsOther;
  uint8_t bars = 0;
  while (bars < 5 && level > limits[bars]) ++bars;
  return bars;
}

// ---- Switch A ----------------------------------------------------------------------

void pers_ServiceStateInit() {
  // A radio not yet programmed starts with the switch off.
  const bool open = db_IsInstanceOpen(2);
  const bool keep = open && db_ReadField(nullptr, PERS_FIELD_SWITCH_A_KEEP, 0, 0, 1, 0, 0) != 0;
  const uint32_t wanted =
      keep ? ReadNv8(PERS_NV_SWITCH_A) : open ? db_ReadField(nullptr, PERS_FIELD_SWITCH_A_DEFAULT, 0, 0, 1, 0, 0) : 0;
  if (wanted != 0 && g_recording->start() != 0) {
    SwitchAOn();
  } else {
    SwitchAOff();
  }
  g.switch_a_stored = g.switch_a_active;
}

void pers_OnRequest1D18(TaskMessage* m) {
  if (m->size < VALUE_REQUEST_BYTES) return;
  switch (pers_MsgU32(m, VALUE_REQUEST_AT_VALUE)) {
    case 0:
      SwitchAStatus();
      break;
    case 1:
      g_recording->stop();
      break;
    case 2:
      SwitchAOn();
      break;
    case 3:
      SwitchAOff();
      break;
    default:
      break;
  }
}

uint8_t pers_SwitchAActive() { return g.switch_a_active; }

// ---- Switch B -------------------------------------------------------------------------

// StatusEvent's third and fourth arguments are given announce first: the
// feedback helpers read the category 12 event in this order.
void pers_Category12On(uint8_t write, uint8_t qualifier, uint8_t announce) {
  if (write != 0) WriteNv8(PERS_NV_CATEGORY12, 0);
  pers_SendStatusEvent(kCategory12, 1, announce, qualifier);
  pers_SendCpId(CP_MSG_CATEGORY12_ON_A);
  pers_SendCpId(CP_MSG_CATEGORY12_ON_B);
}

void pers_Category12Off(uint8_t write, uint8_t qualifier, uint8_t announce) {
  if (write != 0) WriteNv8(PERS_NV_CATEGORY12, 1);
  pers_SendStatusEvent(kCategory12, 0, announce, qualifier);
  pers_SendCpId(CP_MSG_CATEGORY12_OFF_A);
  pers_SendCpId(CP_MSG_CATEGORY12_OFF_B);
}

void pers_Category12Restore() {
  if (pers_Category12State() == 1) pers_Category12Off(0, 1, 0);
}

uint32_t pers_Category12Toggle() {
  const uint32_t type = trk_GetCurrentNetworkType();
  if (type != 1 && type != 2 && type != 6) return 2;
  if (pers_Category12State() == 1) {
    pers_Category12On(1, 1, 1);
  } else {
    pers_Category12Off(1, 1, 1);
  }
  return 0;
}

uint32_t pers_Category12State() { return ReadNv8(PERS_NV_CATEGORY12); }

void pers_SetExclusiveIndications(uint32_t on) {
  if (pers_Category12State() == 1) return;  // switch B off
  if (on != 0) {
    pers_Category12On(0, 0, 0);
  } else {
    pers_Category12Off(0, 0, 0);
  }
}

// ---- Service request reply, channel flag, group selection ---------------------------

void pers_OnRequest1C0A(TaskMessage* m) {
  if (m->size < REQUEST_WORDS_BYTES || pers_MsgU32(m, REQUEST_WORDS_AT_FIRST) != 1) return;
  const uint8_t node = pers_MsgU8(m, 8);
  const uint8_t port = pers_MsgU8(m, 9);
  if (pers_MsgU32(m, REQUEST_WORDS_AT_SECOND) != 1) {
    call_ClearSelectionHeld();
    InhibitState inhibit = IO_INHIBIT_NORMAL;
    (void)io_ReadInhibitState(&inhibit);
    if (inhibit != IO_INHIBIT_KILLED) pers_SetModeLogicState(0);
    pers_SendServiceRequest(node, port, 1, 2, 2);
    return;
  }
  if (!call_IsSessionNotIdle()) return;
  call_SetSelectionHeld();
  pers_SetModeLogicState(1);
  pers_SendServiceRequest(node, port, 1, 1, 1);
}

void pers_CheckChannelFlag1C0C(uint16_t channel) {
  // Reads are fail-stop: a closed database stops the radio here.
  const uint16_t record = channel;
  const auto entry = static_cast<uint16_t>(db_ReadField(nullptr, kFieldEntryChannel, record, 0, 16, 0, 0));
  const auto network = static_cast<uint16_t>(db_ReadField(nullptr, kFieldChannelNetwork, entry, 0, 16, 0, 0));
  pers_PostFlag1C0C(db_ReadField(nullptr, kFieldNetworkFlag, network, 0, 1, 0, 0) == 1 ? 1 : 0);
}

void pers_OnRequest1CBF(TaskMessage* m) {
  if (m->size < GROUP_SELECT_BYTES) return;
  const uint8_t node = pers_MsgU8(m, 8);
  const uint8_t port = pers_MsgU8(m, 9);
  const uint8_t member = pers_MsgU8(m, GROUP_SELECT_AT_LEVEL);
  if (pers_MsgU8(m, 9) != g.group) {
    pers_PostGroupReply1CC0(node, port, member, 3);
    return;
  }
  pers_PostCpGroupCommand(member, pers_MsgU8(m, GROUP_SELECT_AT_NODE) == sys_LocalNodeId() ? 255 : 223, 0);
  pers_PostGroupReply1CC0(node, port, member, 0);
  g.member = member;
}

void pers_OnMsg2831(TaskMessage* m) {
  if (m->size < LEVEL_ON_BYTES) return;
  g.group = pers_MsgU8(m, LEVEL_ON_AT_GROUP);
  pers_PostGroupReply1CC0(pers_MsgU8(m, LEVEL_ON_AT_NODE), pers_MsgU8(m, LEVEL_ON_AT_GROUP), g.member, 1);
}

void pers_OnMsg2832() { g.group = 0; }

// ---- Session flag ------------------------------------------------------------------------

void pers_OnMsg2837(TaskMessage* m) {
  if (m->size < SESSION_FLAG_SET_BYTES) return;
  const uint32_t on = pers_MsgU32(m, SESSION_FLAG_SET_AT_FLAG);
  if (on == 1 && g.session_active == 0) {
    // The message comes from outside: with every request slot taken (or the
    // gate not started yet) allocating one would stop the radio.
    if (pers_RequestSlotCountFree() == 0) {
      log_Error(PERS_LOG_SESSION_FLAG_NO_SLOT, HAL_HERE(), pers_RequestSlotCountActive(), 0);
      return;
    }
    g.session_active = 1;
    g.session_slot = call_PostSessionCommand(0, &kSessionFlagOps, false, false, 3);
    sys_SendEvent(TASK_PERS, PERS_EVT_SESSION_FLAG_ON, 0);
  } else if (on == 0 && g.session_active != 0) {
    // Done A and done C release the slot without telling this service: the
    // slot may be free or another service's by now, and re-sending it would
    // arm a supervision nobody answers or end that service's command.
    if (g.session_slot != PERS_SESSION_FLAG_NO_SLOT && pers_RequestSlotIsActive(g.session_slot, &kSessionFlagOps))
      pers_SendRequestSlot(g.session_slot);
    g.session_active = 0;
    g.session_slot = PERS_SESSION_FLAG_NO_SLOT;
    sys_SendEvent(TASK_PERS, PERS_EVT_SESSION_FLAG_OFF, 0);
  }
}

uint8_t pers_SessionFlagActive() { return g.session_active; }
uint8_t pers_SessionFlagSlot() { return g.session_slot; }

// ---- Test support ------------------------------------------------------------------------

void pers_SwitchARecordingSet(const PersRecordingOps* ops) { g_recording = ops != nullptr ? ops : &kCpRecording; }

void pers_SmallServicesTestReset() {
  g = {};
  g_recording = &kCpRecording;
}

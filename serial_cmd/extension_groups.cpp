#include "serial_cmd/extension_groups.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "Bluetooth/bt_console.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/task.h"
#include "cp/scan/scan_lines.h"
#include "location/gps/gps_engine.h"
#include "packet_data/console/sndcp_console.h"
#include "pers/core/pers_startup.h"
#include "platform/hal/hal.h"
#include "serial_cmd/p25_diagnostics.h"
#include "serial_cmd/scp_alt_session.h"
#include "serial_cmd/scp_messages.h"
#include "serial_cmd/scp_reports.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_channel_requests.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

namespace {

enum : uint16_t {
  kMsgSwitch = MSG_ID_STATUS_ITEMS,
  kMsgSwitchValue = MSG_ID_STATUS_QUERY,
  kMsgKeyMask = 0x1CDB,
  kMsgKey = MSG_ID_DISPLAY_TYPE,
  kMsgLevels = 0x1CB9,
  kEvtSwitchOff = MSG_ID_SERVICES_BUSY,
  kEvtSwitchOn = MSG_ID_SERVICES_IDLE,
};

struct Module {
  uint8_t nmea_started;
};
Module g = {0};

// ---- Messages --------------------------------------------------------------------------

constexpr auto Head = scp_MsgHead;
constexpr auto Address = scp_MsgAddress;
void Send(uint32_t task, uint8_t* b) { sys_SendCopy(task, reinterpret_cast<TaskMessage*>(b)); }

// The services busy or idle notice, as every sender gives it (an event).
void Event(uint16_t id) {
  alignas(8) uint8_t b[MSG_EVENT_BYTES];
  sys_EventPut(b, id, 0);
  Send(TASK_PERS, b);
}
// 0x1CE7 {switch, u32 value} and 0x1CE5 {kind, u16 value}, both to 4,1,4,1.
void SwitchMessage(uint16_t id, uint32_t first, uint32_t value) {
  uint8_t b[20];
  Head(b, sizeof b, id);
  Address(b, 4, 1, 4, 1);
  sys_PutBe32(b + 12, first);
  if (id == kMsgSwitch) {
    sys_PutBe32(b + 16, value);
  } else {
    sys_PutBe16(b + 16, static_cast<uint16_t>(value));
  }
  Send(TASK_PERS, b);
}
void Switch(uint32_t which, uint32_t value) { SwitchMessage(kMsgSwitch, which, value); }
void SwitchValue(uint32_t kind, uint16_t value) { SwitchMessage(kMsgSwitchValue, kind, value); }

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Binary(char c) { return c == '0' || c == '1'; }
// n decimal digits (the caller checked they are there).
int Decimal(const char* p, uint32_t n) {
  int v = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (!Digit(p[i])) return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

// ---- Keys ------------------------------------------------------------------------------

// Value -> key id; 0 refused.
constexpr std::array<uint8_t, SCP_EXT_KEY_TABLE> MakeKeyTable() {
  std::array<uint8_t, SCP_EXT_KEY_TABLE> t{};
  for (uint32_t v = 1; v <= 37; ++v) t[v] = static_cast<uint8_t>(v);
  for (uint32_t v = 39; v <= 43; ++v) t[v] = static_cast<uint8_t>(v - 1);
  t[45] = 43;
  for (uint32_t v = 51; v <= 68; ++v) t[v] = static_cast<uint8_t>(v - 7);
  t[69] = 66;
  t[70] = 67;
  t[71] = 68;
  for (uint32_t v = 72; v <= 75; ++v) t[v] = static_cast<uint8_t>(v - 10);
  for (uint32_t v = 76; v <= 102; ++v) t[v] = static_cast<uint8_t>(v - 7);
  return t;
}
constexpr std::array<uint8_t, SCP_EXT_KEY_TABLE> kKeyIds = MakeKeyTable();
static_assert(kKeyIds[0] == 0 && kKeyIds[38] == 0 && kKeyIds[44] == 0 && kKeyIds[46] == 0 && kKeyIds[50] == 0);
static_assert(kKeyIds[37] == 37 && kKeyIds[43] == 42 && kKeyIds[68] == 61 && kKeyIds[75] == 65 &&
              kKeyIds[102] == 95);

// ---- Statistics ------------------------------------------------------------------------

uint32_t NoEvents() { return 0; }
StatsEventRecord g_ptt_records[1];
StatsEventRecord* PttRecords() { return g_ptt_records; }
constexpr const char* kNoEvents[] = {"NO_EVENTS"};
const char* const* PttNames() { return kNoEvents; }
constexpr ScpStatsGroupOps kPttOps = {nullptr, nullptr, NoEvents, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, PttRecords, PttNames};

void RunSlot(StatsRecordsFn fn, StatsEventRecord* records) {
  if (fn != nullptr) fn(records);
}

// "10" "01" group, event and four words: 26 characters.
void SendEventRecord(ScpSession* s, uint32_t group, uint32_t event, const StatsEventRecord* r) {
  char text[27];
  snprintf(text, sizeof text, "1001%03u%03u%04X%04X%04X%04X", group % 1000, event % 1000, r->words[5] & 0xFFFF,
           r->words[4] & 0xFFFF, r->words[3] & 0xFFFF, r->words[2] & 0xFFFF);
  scp_SendMessage(s, 'w', 26, text);
}

void WriteLine(ScpSession* s, const char* line, int n) {
  // snprintf gives the untruncated length: the line is what the buffer holds.
  const uint32_t length = n < 0 ? 0 : (static_cast<uint32_t>(n) > SCP_EXT_STATS_LINE ? SCP_EXT_STATS_LINE : n);
  scp_WritePort(s, line, static_cast<uint16_t>(length));
  scp_SendLineEnd(s);
}

void Listing(ScpSession* s, uint32_t group, const ScpStatsGroupOps* ops) {
  char line[SCP_EXT_STATS_LINE + 1];
  WriteLine(s, line, snprintf(line, sizeof line, "GRP %3u: %s", group, group == 1 ? "RECEIVER" : "PTT"));
  const uint32_t count = ops->count != nullptr ? ops->count() : 0;
  const char* const* names = ops->names != nullptr ? ops->names() : nullptr;
  for (uint32_t k = 0; k < count; ++k) {
    const StatsEventRecord* r = ops->record != nullptr ? ops->record(k) : nullptr;
    if (r == nullptr) continue;
    const char* name = names != nullptr && names[k] != nullptr ? names[k] : "";
    WriteLine(s, line,
              snprintf(line, sizeof line, ">%20s, %5d, %5u, %5u, %5u, %5u", name, static_cast<int32_t>(r->words[5]),
                       r->words[4], r->words[3], r->words[2], r->words[1]));
  }
}

// ---- Bluetooth -------------------------------------------------------------------------

void BtReplyStep(void* args) {
  const auto* out = static_cast<const BtConsoleOutput*>(args);
  ScpSession* s = scp_GetSession();
  if (s == nullptr || scp_ReportSwitches()->w_reports == 0) return;
  const size_t n = strnlen(out->text, sizeof out->text);
  if (n <= 5) return;
  const int hi = Hex(out->text[0]);
  const int lo = Hex(out->text[1]);
  const int code = hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
  if (code < 0 || code > static_cast<int>(SCP_EXT_BT_CODE_MAX)) {
    log_Error(SCP_LOG_EXT_BT_CODE, HAL_HERE(), static_cast<uint32_t>(code), static_cast<uint32_t>(n));
    return;
  }
  char text[sizeof out->text + 6];
  snprintf(text, sizeof text, "11%02d%02X%02X", code, out->status & 0xFF, out->final);
  std::memcpy(text + 8, out->text + 2, n - 2);
  const size_t length = n + 6;
  scp_SendMessage(s, 'w', static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length), text);
}
const ScpStatsGroupOps* g_receiver_override;

}  // namespace

void scp_ExtBluetoothReply(const BtConsoleOutput* output) {
  void* args = sys_PostCall(TASK_PERS, BtReplyStep, sizeof *output);
  std::memcpy(args, output, sizeof *output);
  sys_PostCommit(TASK_PERS);
}

uint8_t scp_KeyIdOf(uint32_t value) { return value < kKeyIds.size() ? kKeyIds[value] : 0; }

const ScpStatsGroupOps* scp_StatsGroup(uint32_t group) {
  if (group == 1) return g_receiver_override != nullptr ? g_receiver_override : iotxrx_ReceiverStatsOps();
  if (group == 2) return &kPttOps;
  return nullptr;
}

uint32_t scp_CmdExtension(ScpSession* s, uint16_t length, const char* payload) {
  if (s == nullptr || scp_ReportSwitches()->w_reports == 0) return SCP_RESULT_UNKNOWN;
  if (length < 4) return SCP_RESULT_FORMAT;
  const int group = Decimal(payload, 2);
  const int sub = Decimal(payload + 2, 2);
  if (group < 0 || sub < 0 || group > 11 || group == 7 || group == 9) return SCP_RESULT_FORMAT;
  using GroupFn = uint32_t (*)(ScpSession*, uint32_t, uint16_t, const char*);
  static constexpr GroupFn kGroups[12] = {
      scp_ExtRemoteSwitches, scp_ExtVoting,        pd_TestRequest,         pd_TestOptions,
      scp_ExtP25Diagnostics, scp_ExtTrunkingTimers, scp_ExtKeysAndLevels, nullptr,
      scp_ExtNmeaInput,      nullptr,               scp_ExtStatistics,      scp_ExtBluetooth};
  return kGroups[group](s, static_cast<uint32_t>(sub), static_cast<uint16_t>(length - 4), payload + 4);
}

uint32_t scp_ExtRemoteSwitches(ScpSession*, uint32_t sub, uint16_t length, const char* d) {
  switch (sub) {
    case 0:
      if (length != 1 || !Binary(d[0])) return SCP_RESULT_FORMAT;
      if (d[0] == '0') {
        Switch(0, 1);
        Event(kEvtSwitchOff);
      } else {
        if (scp_CallIndicationActive()) return SCP_RESULT_BUSY;
        Switch(0, 0);
        Event(kEvtSwitchOn);
      }
      return SCP_RESULT_OK;
    case 1:
      if (length != 1 || !Binary(d[0])) return SCP_RESULT_FORMAT;
      Switch(3, d[0] == '0' ? 1 : 0);
      Event(d[0] == '0' ? kEvtSwitchOff : kEvtSwitchOn);
      return SCP_RESULT_OK;
    case 2:
      if (length != 0) return SCP_RESULT_FORMAT;
      SwitchValue(23, 0);
      return SCP_RESULT_OK;
    case 3: {
      if (length != 7) return SCP_RESULT_FORMAT;
      uint32_t h = 0;
      for (uint32_t i = 3; i < 7; ++i) {
        const int x = Hex(d[i]);
        if (x < 0) return SCP_RESULT_FORMAT;
        h = h * 16 + static_cast<uint32_t>(x);
      }
      if (scp_IsAltSessionActive()) return SCP_RESULT_OK;
      Switch(25, d[0] != '1' ? 1 : 0);
      Switch(26, d[1] != '1' ? 1 : 0);
      Switch(27, d[2] != '1' ? 1 : 0);
      const bool any = d[0] == '1' || d[1] == '1' || d[2] == '1';
      SwitchValue(24, static_cast<uint16_t>(any ? h * 10 : 0));
      return SCP_RESULT_OK;
    }
    case 4:
      if (length != 1 || !Binary(d[0])) return SCP_RESULT_FORMAT;
      scp_MrxSwitchSet(static_cast<uint8_t>(d[0] - '0'));
      return SCP_RESULT_OK;
    case 7:
      if (length != 3 || !Binary(d[0]) || !Binary(d[1]) || !Binary(d[2])) return SCP_RESULT_FORMAT;
      trk_StatusReportSwitchPost(static_cast<uint8_t>(d[0] - '0'), static_cast<uint8_t>(d[1] - '0'),
                                 static_cast<uint8_t>(d[2] - '0'));
      return SCP_RESULT_OK;
    default:
      return SCP_RESULT_UNKNOWN;
  }
}

uint32_t scp_ExtVoting(ScpSession* s, uint32_t sub, uint16_t length, const char* d) {
  if (!pers_IsRunning()) return SCP_RESULT_NOT_ALLOWED;
  if (sub > 7) return SCP_RESULT_FORMAT;
  uint32_t value = 0;
  if (sub == 3) {
    if (length != 4) return SCP_RESULT_FORMAT;
    if (d[1] == '1') {
      const int v = Decimal(d + 2, 2);
      if (v < 0) return SCP_RESULT_FORMAT;
      value = static_cast<uint32_t>(v);
    }
  } else if (length != 1) {
    return SCP_RESULT_FORMAT;
  }
  alignas(8) uint8_t b[CP_SCAN_LINES_BYTES];
  Head(b, sizeof b, CP_MSG_SCAN_LINES);
  cp_ScanLinesPut(b, {sub, static_cast<uint8_t>(d[0] == '1' ? 1 : 0), value, s->port});
  Send(TASK_CP, b);
  return SCP_RESULT_OK;
}

// S 1 asks for fast retries: the trunking request queue keeps no such mode
// (its retries follow the channel context's count and waits), so it is
// refused rather than answered as done.
uint32_t scp_ExtTrunkingTimers(ScpSession*, uint32_t sub, uint16_t, const char*) {
  if (sub == 1) return SCP_RESULT_NOT_ALLOWED;
  if (sub != 0) return SCP_RESULT_FORMAT;
  trk_SetGuardTimes();
  return SCP_RESULT_OK;
}

uint32_t scp_ExtKeysAndLevels(ScpSession*, uint32_t sub, uint16_t length, const char* d) {
  const int hi = length == 2 ? Hex(d[0]) : -1;
  const int lo = length == 2 ? Hex(d[1]) : -1;
  const bool has_value = hi >= 0 && lo >= 0;
  const uint32_t v = has_value ? static_cast<uint32_t>(hi * 16 + lo) : 0;
  const uint8_t node = sys_LocalNodeId();
  const uint8_t port = sys_LocalPortId();
  if (sub == 1) {
    uint32_t word = 1;
    if (has_value) {
      if ((v & 1) != 0 || v > 30) return SCP_RESULT_FORMAT;
      scp_ReportSwitches()->key_mask = static_cast<uint16_t>(v);
      if (v == 30) return SCP_RESULT_OK;
      word = 2;
    }
    uint8_t b[16];
    Head(b, sizeof b, kMsgKeyMask);
    Address(b, node, 1, node, 1);
    sys_PutBe32(b + 12, word);
    Send(TASK_PERS, b);
    return SCP_RESULT_OK;
  }
  if (!has_value) return SCP_RESULT_FORMAT;
  if (sub == 2) {
    const uint8_t key = scp_KeyIdOf(v);
    if (key == 0) {
      log_Error(SCP_LOG_EXT_KEY_REFUSED, HAL_HERE(), v, 0);
      return SCP_RESULT_FORMAT;
    }
    alignas(8) uint8_t b[DISPLAY_TYPE_BYTES];
    msg_DisplayTypePut(b, {node, port, node, port}, {DISPLAY_TYPE_KIND_KEY, key});
    Send(TASK_PERS, b);
    return SCP_RESULT_OK;
  }
  if (sub < 3 || sub > 7) return SCP_RESULT_FORMAT;
  if ((sub == 3 && (v < 1 || v > 3)) || (sub == 4 && (v < 1 || v > 16)) ||
      ((sub == 5 || sub == 6) && (v < 1 || v > 99))) {
    return SCP_RESULT_FORMAT;
  }
  uint8_t b[28];
  Head(b, sizeof b, kMsgLevels);
  Address(b, 3, 1, node, port);
  sys_PutBe32(b + 12, sub == 3 ? 1 : 0);
  sys_PutBe32(b + 16, sub == 7 ? 7 : 6);
  sys_PutBe32(b + 20, sub == 5 || sub == 6 ? 1 : 0);
  b[24] = sub == 3 || sub == 4 ? static_cast<uint8_t>(v) : 0;
  const int16_t step = sub == 5 ? static_cast<int16_t>(v) : sub == 6 ? static_cast<int16_t>(-static_cast<int>(v)) : 0;
  sys_PutBe16(b + 26, static_cast<uint16_t>(step));
  Send(TASK_PERS, b);
  return SCP_RESULT_OK;
}

uint32_t scp_ExtNmeaInput(ScpSession*, uint32_t sub, uint16_t length, const char* d) {
  if (sub == 1) {
    gps_InjectClear();
    return SCP_RESULT_OK;
  }
  if (sub != 0) return SCP_RESULT_FORMAT;
  if (g.nmea_started == 0) {
    if (gps_IsReceiverInUse()) return SCP_RESULT_NOT_ALLOWED;
    gps_InjectStart();
    gps_InjectPrepare();
    g.nmea_started = 1;
  }
  auto* text = static_cast<char*>(sys_Malloc(length + 1u));
  std::memcpy(text, d, length);
  text[length] = 0;
  uint32_t kind = 0;
  if (length >= 6) {
    if (std::memcmp(text, "$GPRMC", 6) == 0) kind = 1;
    if (std::memcmp(text, "$GPGGA", 6) == 0) kind = 2;
    if (std::memcmp(text, "$GPGSA", 6) == 0) kind = 4;
  }
  if (kind != 0) gps_SentenceIn(kind, text, true);
  sys_Free(text);
  return kind != 0 ? SCP_RESULT_OK : SCP_RESULT_FORMAT;
}

uint32_t scp_ExtStatistics(ScpSession* s, uint32_t sub, uint16_t length, const char* d) {
  if (length < 3) return SCP_RESULT_FORMAT;
  const int group = Decimal(d, 3);
  const ScpStatsGroupOps* ops = group < 0 ? nullptr : scp_StatsGroup(static_cast<uint32_t>(group));
  StatsEventRecord* records = ops != nullptr && ops->records != nullptr ? ops->records() : nullptr;
  if (records == nullptr) return SCP_RESULT_FORMAT;
  const uint32_t id = static_cast<uint32_t>(group);
  const uint32_t count = ops->count != nullptr ? ops->count() : 0;
  // Sub-commands 0-4 run slots 1, 0, 3, 4 and 5 on the group's records.
  static constexpr StatsRecordsFn ScpStatsGroupOps::* kSlots[] = {
      &ScpStatsGroupOps::slot1, &ScpStatsGroupOps::slot0, &ScpStatsGroupOps::slot3, &ScpStatsGroupOps::slot4,
      &ScpStatsGroupOps::slot5};
  if (sub < std::size(kSlots)) {
    RunSlot(ops->*kSlots[sub], records);
    return SCP_RESULT_OK;
  }
  switch (sub) {
    case 5: {
      char text[11];
      snprintf(text, sizeof text, "1000%03u%03u", id, count % 1000);
      scp_SendMessage(s, 'w', 10, text);
      return SCP_RESULT_OK;
    }
    case 6: {
      if (length != 6) return SCP_RESULT_FORMAT;
      const int event = Decimal(d + 3, 3);
      const StatsEventRecord* r =
          event < 0 || static_cast<uint32_t>(event) >= count || ops->record == nullptr ? nullptr : ops->record(event);
      if (r == nullptr) return SCP_RESULT_FORMAT;
      SendEventRecord(s, id, static_cast<uint32_t>(event), r);
      return SCP_RESULT_OK;
    }
    case 7:
      for (uint32_t k = 0; k < count && ops->record != nullptr; ++k) {
        const StatsEventRecord* r = ops->record(k);
        if (r != nullptr) SendEventRecord(s, id, k, r);
      }
      return SCP_RESULT_OK;
    case 80:
      Listing(s, id, ops);
      return SCP_RESULT_OK;
    case 81:
      return SCP_RESULT_OK;
    default:
      return SCP_RESULT_FORMAT;
  }
}

uint32_t scp_ExtBluetooth(ScpSession* s, uint32_t sub, uint16_t length, const char* d) {
  if (sub == 0) {
    scp_SendMessage(s, 'w', 6, "110000");
    return SCP_RESULT_OK;
  }
  if (sub > SCP_EXT_BT_CODE_MAX) return SCP_RESULT_FORMAT;
  BtRemoteRequest r{};
  r.index = sub;
  r.output = scp_ExtBluetoothReply;
  // Fields end at commas; the closing character is not taken, and a comma
  // among the last two characters is data.
  const uint32_t end = length > 0 ? length - 1u : 0;
  uint32_t field = 0;
  uint32_t used = 0;
  for (uint32_t i = 0; i < end; ++i) {
    const char c = d[i];
    if (c == ',' && i + 2 < length) {
      if (++field > 2) break;
      used = 0;
      continue;
    }
    if (field == 0 || c == 0) continue;
    if (used == SCP_EXT_BT_FIELD) return SCP_RESULT_FORMAT;  // would overrun the request's field
    (field == 1 ? r.arg1 : r.arg2)[used++] = c;
  }
  r.count = static_cast<uint8_t>(field > 2 ? 2 : field);
  bt_ConsoleRemoteRequest(&r);
  return SCP_RESULT_OK;
}

void scp_ExtensionTestReset() {
  g = Module{0};
  g_receiver_override = nullptr;
}
void scp_StatsGroupTestOverride(const ScpStatsGroupOps* ops) { g_receiver_override = ops; }

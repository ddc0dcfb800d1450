#include "serial_cmd/query_command.h"

#include <cstdio>
#include <cstring>

#include "calls/call_requests.h"
#include "calls/data_support.h"
#include "calls/short_data.h"
#include "core/bitfield.h"
#include "core/crc.h"
#include "core/fault_log.h"
#include "core/identity.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "core/text.h"
#include "cp/network/radio_state.h"
#include "cp/network/received_records.h"
#include "location/gps/gps_engine.h"
#include "packet_data/pd_pers_services.h"
#include "pers/services/short_data.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"
#include "storage/codeplug_db.h"
#include "test_console/command_parser.h"
#include "test_console/console_dispatch.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_trunked_members.h"
#include "trunking/identity_texts.h"
#include "trunking/registration_machine.h"
#include "trunking/trk_channel_context.h"
#include "messages/pers.h"

namespace {

constexpr char kVersion[] = "54103.06";
constexpr uint32_t kPlatformNameMax = 31;
constexpr uint32_t kIdentityMax = 32;
constexpr uint32_t kAliasMax = 8;
constexpr uint32_t kRecordMax = 128;
constexpr uint8_t kNoData = 2;        // fill counts up to this are no data
constexpr uint8_t kFirstBufferMin = 3;  // the first buffer is taken above this
constexpr uint8_t kDb = 1;
constexpr uint32_t kFieldRsi = 0x1DF06;
constexpr uint32_t kFieldApiAddress = 0x1EC03;
constexpr uint32_t kFieldPayloadOnly = 0x1092B;
constexpr uint16_t kMsgPositionRequest = 0x2820;
constexpr uint16_t kMsgListRequest = 0x1CDB;
constexpr uint16_t kEvtSupervision = MSG_ID_SUPERVISION_PING;
constexpr uint32_t kReportPacketData = 39;
constexpr uint16_t kTunnelNumbers[] = {47, 63, 64, 318, 319, 411};

struct Module {
  ScpQueryState state;
  SwTimer* tunnel_timer;       // the running tunnelled command's supervision
  SwStartCount tunnel_starts;  // a stale expiry is dropped
};
Module g{};

void QueryHead(uint8_t* b, uint32_t size, uint16_t id) {
  std::memset(b, 0, size);
  *reinterpret_cast<TaskMessage*>(b) = {static_cast<uint16_t>(size), id, MSG_KIND_PLAIN};
}
// A big-endian word of a tunnel message; 0 beyond its end.
uint32_t TunnelWord(const TaskMessage* m, uint32_t at) {
  return at + 4 <= m->size ? sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + at) : 0;
}
void QueryToPers(uint8_t* b) { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b)); }

void Send(ScpSession* s, char type, const char* text, uint32_t n) {
  scp_SendMessage(s, type, static_cast<uint16_t>(n), text);
}
void SendText(ScpSession* s, char type, const char* text) { Send(s, type, text, std::strlen(text)); }

// ---- Selector 3: identity --------------------------------------------------------------

void IdentityFrames(ScpSession* s) {
  char t[4 + kIdentityMax + 1];
  std::memcpy(t, "00", 2);
  const uint32_t n0 = sys_StrlCpy(t + 2, sys_PlatformName(), kPlatformNameMax + 1);
  Send(s, 'v', t, 2 + (n0 < kPlatformNameMax ? n0 : kPlatformNameMax));
  scp_SendIdleMarker(s);
  std::memcpy(t, "01", 2);
  const uint32_t n1 = sys_StrlCpy(t + 2, sys_InstanceName(), kIdentityMax + 1);
  Send(s, 'v', t, 2 + (n1 < kIdentityMax ? n1 : kIdentityMax));
  scp_SendIdleMarker(s);
  snprintf(t, sizeof t, "02%04u,%04u", db_GetInstanceVersion(1) % 10000, db_GetInstanceVersion(0) % 10000);
  SendText(s, 'v', t);
}

// ---- Selector 8: the 08xx keys ---------------------------------------------------------

void Dotted(char* out, uint32_t size, uint32_t a) {
  snprintf(out, size, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
}

// Writes the key's frame; false when its value cannot be read.
bool KeyFrame(ScpSession* s, char key) {
  char t[40] = {'0', '8', '0', key};
  char* v = t + 4;
  const uint32_t room = sizeof t - 4;
  switch (key) {
    case '1':
      snprintf(v, room, "%u", trk_GetOwnUnitId());
      break;
    // The trunking values: the unit and the talkgroup the system registered
    // the radio with (0 while unregistered), beside 0801's configured id.
    case '2':
      snprintf(v, room, "%u", static_cast<unsigned>(trk_GetRegisteredUnitId()));
      break;
    case '3':
      snprintf(v, room, "%u", static_cast<unsigned>(trk_GetAffiliatedGroup()));
      break;
    case '5': {
      bool ok = false;
      uint8_t n = 0;
      char alias[kAliasMax] = {};
      trk_GetUnitAliasText(&ok, alias, &n);
      if (ok) std::memcpy(v, alias, n < kAliasMax ? n : kAliasMax);
      break;
    }
    case '6': {
      uint32_t rsi = 0;
      if (!db_IsInstanceOpen(kDb) || db_ReadArray(nullptr, kFieldRsi, 0, 1, DB_ARRAY_U32, &rsi, 0) != 1) return false;
      snprintf(v, room, "%u", rsi);
      break;
    }
    case '7': {
      uint8_t a[4] = {};
      if (db_IsInstanceOpen(kDb)) (void)db_ReadArray(nullptr, kFieldApiAddress, 0, 4, DB_ARRAY_BYTES, a, 0);
      Dotted(v, room, sys_GetBe32(a));
      break;
    }
    default:  // '8'
      Dotted(v, room, scp_AddressWord());
      break;
  }
  SendText(s, 'q', t);
  return true;
}

uint32_t Keys(ScpSession* s, uint16_t length, const char* p) {
  if (length != 2) return SCP_RESULT_FORMAT;
  switch (p[1]) {
    case '0':
      for (const char k : {'1', '5', '7', '8', '2', '3', '6'}) (void)KeyFrame(s, k);
      return SCP_RESULT_OK;
    case '4':
      return SCP_RESULT_UNKNOWN;
    case '1':
    case '2':
    case '3':
    case '5':
    case '6':
    case '7':
    case '8':
      return KeyFrame(s, p[1]) ? SCP_RESULT_OK : SCP_RESULT_FORMAT;
    default:
      return SCP_RESULT_NOT_ALLOWED;
  }
}

// ---- Selector 5: the console tunnel ----------------------------------------------------

void TunnelEnd(uint32_t number, uint32_t status);

void TunnelSupervisionStop() {
  sys_StartCountBump(&g.tunnel_starts);
  if (g.tunnel_timer != nullptr) sys_TimerStop(g.tunnel_timer);
}

// On the PERS task: the command still runs, so it never will end by itself.
void TunnelExpiredStep(void* arg) {
  uint32_t posted = 0;
  std::memcpy(&posted, arg, sizeof posted);
  if (!sys_StartCountCurrent(&g.tunnel_starts, posted) || g.state.tunnel_pending == 0) return;
  cctm_SetReplyHook(nullptr);  // a late reply is dropped
  TunnelEnd(g.state.tunnel_number, SCP_TUNNEL_TIMEOUT_STATUS);
}

void TunnelExpired() {
  void* arg = sys_PostCall(TASK_PERS, TunnelExpiredStep, sizeof(uint32_t));
  const uint32_t now = sys_StartCountNow(&g.tunnel_starts);
  std::memcpy(arg, &now, sizeof now);
  sys_PostCommit(TASK_PERS);
}

void TunnelSupervisionStart() {
  if (g.tunnel_timer == nullptr) g.tunnel_timer = sys_TimerCreateFn(TunnelExpired);
  sys_TimerStop(g.tunnel_timer);
  sys_StartCountBump(&g.tunnel_starts);
  sys_TimerStart(g.tunnel_timer, SCP_TUNNEL_SUPERVISION_MS);
}

uint32_t Tunnel(uint16_t length, const char* p) {
  if (length > 4 || length < 2) return SCP_RESULT_FORMAT;
  uint32_t number = 0;
  for (uint16_t i = 1; i < length; i++) {
    if (p[i] < '0' || p[i] > '9') return SCP_RESULT_FORMAT;
    number = number * 10 + static_cast<uint32_t>(p[i] - '0');
  }
  bool known = false;
  for (const uint16_t n : kTunnelNumbers) known = known || n == number;
  if (!known) return SCP_RESULT_FORMAT;
  if (g.state.tunnel_pending != 0) return SCP_RESULT_BUSY;
  char line[4] = {};
  std::memcpy(line, p + 1, length - 1u);
  ConsoleCommand command{};
  if (cctm_CommandParse(line, &command) != CCTM_PARSE_OK) return SCP_RESULT_NOT_ALLOWED;
  cctm_SetReplyHook(scp_ConsoleReplyHook);
  g.state.tunnel_pending = 1;
  g.state.tunnel_number = number;
  TunnelSupervisionStart();
  cctm_SidataDispatch(&command);
  return SCP_RESULT_OK;
}

void TunnelValue(uint32_t number, uint32_t value) {
  uint8_t b[TUNNEL_VALUE_BYTES];
  QueryHead(b, sizeof b, SCP_MSG_TUNNEL_VALUE);
  sys_PutBe32(b + TUNNEL_AT_NUMBER, number);
  sys_PutBe32(b + TUNNEL_AT_VALUE, value);
  QueryToPers(b);
}

void TunnelEnd(uint32_t number, uint32_t status) {
  uint8_t b[TUNNEL_END_BYTES];
  QueryHead(b, sizeof b, SCP_MSG_TUNNEL_END);
  sys_PutBe32(b + TUNNEL_AT_NUMBER, number);
  sys_PutBe32(b + TUNNEL_AT_VALUE, status);
  b[TUNNEL_END_AT_ERROR] = status != 0 ? 1 : 0;
  QueryToPers(b);
}

// ---- Selector 6, 7, c, d ---------------------------------------------------------------

void OwnAddressed(uint8_t* b, uint8_t port) {
  b[8] = 3;
  b[9] = 1;
  b[10] = sys_LocalNodeId();
  b[11] = port;
}

uint32_t PositionRequest(uint16_t length) {
  if (pers_IsLocationReportingOn() && length == 1 && gps_IsReceiverInUse()) {
    uint8_t b[16];
    QueryHead(b, sizeof b, kMsgPositionRequest);
    OwnAddressed(b, sys_LocalPortId());
    sys_PutBe32(b + 12, 1);
    QueryToPers(b);
    return SCP_RESULT_OK;
  }
  return length != 1 ? SCP_RESULT_FORMAT : SCP_RESULT_NOT_ALLOWED;
}

void ListRequestMessage(uint32_t value) {
  uint8_t b[16];
  QueryHead(b, sizeof b, kMsgListRequest);
  OwnAddressed(b, 1);
  sys_PutBe32(b + 12, value);
  QueryToPers(b);
}

uint32_t ListRequest(uint16_t length, const char* p) {
  if (length > 2) return SCP_RESULT_FORMAT;
  const char c = length == 1 ? '0' : p[1];
  switch (c) {
    case '0':
      if (g.state.list_request != 0) return SCP_RESULT_BUSY;
      g.state.list_request = 1;
      ListRequestMessage(0);
      return SCP_RESULT_OK;
    case '1':
      g.state.list_request = 0;
      ListRequestMessage(1);
      return SCP_RESULT_OK;
    case '2':
      ListRequestMessage(2);
      return SCP_RESULT_OK;
    default:
      return SCP_RESULT_FORMAT;
  }
}

uint32_t SupervisionEvent(uint16_t length) {
  if (length != 1) return SCP_RESULT_FORMAT;
  alignas(8) uint8_t b[SUPERVISION_PING_BYTES];
  sys_AddressedPut(b, sizeof b, kEvtSupervision, MSG_KIND_PLAIN,
                   {sys_LocalNodeId(), sys_LocalPortId(), sys_LocalNodeId(), sys_LocalPortId()});
  QueryToPers(b);
  return SCP_RESULT_OK;
}

char SubtypeDigit(uint32_t subtype) {
  switch (subtype) {
    case 1:
      return '0';
    case 2:
      return '3';
    case 3:
      return '2';
    case 4:
      return '6';
    case 5:
      return '4';
    case 6:
      return '5';
    default:
      return '1';
  }
}

void ChannelKind(ScpSession* s) {
  SessionSummary sum{};
  const uint16_t entry = call_GetSessionSummary(&sum) != 0 ? static_cast<uint16_t>(sum.address) : CFG_NONE;
  const char* kind = "C1";
  char number = 0;
  switch (trk_GetCurrentNetworkType()) {
    case 0:
      kind = "C2";
      number = '4';
      break;
    case 2:
      kind = "C3";
      break;
    case 3:
      if (trk_IsP25DigitalActive()) {
        kind = "T2";
        number = '4';
      } else {
        kind = "T1";
      }
      break;
    case 6:
      kind = entry != CFG_NONE && cfg_IsEntryP25Trunked(entry) ? "T4" : "C4";
      break;
    default:
      break;
  }
  if (number == 0) number = SubtypeDigit(entry != CFG_NONE ? cfg_GetEntrySubtype(entry) : 0);
  const char t[] = {'0', 'D', kind[0], kind[1], number};
  Send(s, 'q', t, sizeof t);
}

// ---- Received data records -------------------------------------------------------------

// Writes the record (or nothing) and releases its buffer; false when the
// record was dropped without output.
bool RecordSend(ScpSession* s, bool whole) {
  CpDataRecordBuffer* high = cp_DataQueueHigh();
  const bool first = high->fill > kFirstBufferMin;
  CpDataRecordBuffer* b = first ? high : cp_DataQueueLow();
  uint32_t length = 0;
  bool written = true;
  if (b->fill > kNoData && (!msg_DataRecordLength(b->data, &length) || length > kRecordMax)) {
    written = false;
  } else if (b->fill <= kNoData || length == 0) {
    scp_WritePort(s, "s002D", 5);
    scp_SendLineEnd(s);
  } else {
    char* d = b->data;
    sys_FormatHexByte(sys_Checksum8(length + 3, reinterpret_cast<const uint8_t*>(d)), &d[3 + length]);
    d[5 + length] = '\0';
    if (whole || scp_Config()->payload_only == 0) {
      scp_WritePort(s, d, static_cast<uint16_t>(length + 5));
    } else {
      scp_WritePort(s, d + 3, static_cast<uint16_t>(length));
    }
    scp_SendLineEnd(s);
  }
  if (first) {
    msg_DataQueueRelease();
  } else {
    msg_DataTimerStop();
  }
  return written;
}

}  // namespace

// ---- The command -----------------------------------------------------------------------

uint32_t scp_CmdQuery(ScpSession* s, uint16_t length, const char* p) {
  if (length == 0 || p[0] == '0') {
    SendText(s, 'm', kVersion);
    return SCP_RESULT_OK;
  }
  switch (p[0]) {
    case '1':
      if (s->pers_running == 0) return SCP_RESULT_NOT_ALLOWED;
      scp_DataRecordSend(s, true);
      return SCP_RESULT_OK;
    case '3':
      IdentityFrames(s);
      return SCP_RESULT_OK;
    case '4': {
      char t[12];
      snprintf(t, sizeof t, "%u", db_GetRadioSerialNumber());
      SendText(s, 'n', t);
      return SCP_RESULT_OK;
    }
    case '5':
      return Tunnel(length, p);
    case '6':
      return PositionRequest(length);
    case '7':
      return ListRequest(length, p);
    case '8':
      return Keys(s, length, p);
    case '9': {
      const char c = length >= 2 ? p[1] : 0;
      if (c == '1') {
        pd_StatusReport();
        return SCP_RESULT_OK;
      }
      if (c == '2') {
        SendText(s, 'q', "0");
        return SCP_RESULT_OK;
      }
      return c == '0' ? SCP_RESULT_UNKNOWN : SCP_RESULT_NOT_ALLOWED;
    }
    case 'a': {
      const int count = log_CountEntries();
      if (count < 0) return SCP_RESULT_NOT_ALLOWED;
      char t[12];
      snprintf(t, sizeof t, "%d", count);
      SendText(s, 'c', t);
      return SCP_RESULT_OK;
    }
    case 'b':
      // The radio's test state: call processing's test-mode indication,
      // set once the console entered test mode.
      SendText(s, 'f', cp_TestModeIndication() != 0 ? "0" : "1");
      return SCP_RESULT_OK;
    case 'c':
      return SupervisionEvent(length);
    case 'd':
      ChannelKind(s);
      return SCP_RESULT_OK;
    default:
      return SCP_RESULT_FORMAT;
  }
}

void scp_DataRecordSend(ScpSession* s, bool whole) { (void)RecordSend(s, whole); }

void scp_DataArrived(ScpSession* s, const TaskMessage*) {
  if (s == nullptr || s->transparent != 0 || msg_GetDataPathMode() == 0 || scp_Config()->deliver_on_arrival == 0) {
    return;
  }
  scp_DataRecordSend(s, false);
  if (scp_Config()->payload_only == 0) scp_SendIdleMarker(s);
}

// ---- Console tunnel --------------------------------------------------------------------

void scp_ConsoleReplyHook(ConsoleReply* r) {
  const uint32_t number = cctm_NumberOfId(r->command_id);
  const CmdValue& v = r->value;
  if (r->status == CCTM_STATUS_ANSWER && (v.kind == sidata_FLAVOUR_INT_32S || v.kind == sidata_FLAVOUR_INT_32U)) {
    uint32_t count = v.kind == sidata_FLAVOUR_INT_32S ? v.u.ints.count : v.u.uints.count;
    if (count > CMD_INT_MAX_COUNT) count = CMD_INT_MAX_COUNT;
    if (count > SCP_TUNNEL_VALUES_MAX) {
      log_Error(SCP_LOG_TUNNEL_VALUES, HAL_HERE(), count, number);
      count = SCP_TUNNEL_VALUES_MAX;
    }
    for (uint32_t i = 0; i < count; i++) {
      TunnelValue(number, v.kind == sidata_FLAVOUR_INT_32S ? static_cast<uint32_t>(v.u.ints.items[i]) : v.u.uints.items[i]);
    }
  }
  // A refusal ends the command as a final reply does.
  if (r->final != 0 || r->status != CCTM_STATUS_ANSWER) {
    TunnelSupervisionStop();
    TunnelEnd(number, r->status);
    cctm_SetReplyHook(nullptr);
  }
}

void scp_ConsoleTunnelReport(ScpSession* s, const TaskMessage* m) {
  const uint32_t number = TunnelWord(m, TUNNEL_AT_NUMBER);
  if (g.state.tunnel_pending == 0 || number != g.state.tunnel_number) return;
  if (m->id == SCP_MSG_TUNNEL_VALUE) {
    char t[16];
    const int n = snprintf(t, sizeof t, "%03u%d", number % 1000, static_cast<int32_t>(TunnelWord(m, TUNNEL_AT_VALUE)));
    Send(s, 'j', t, static_cast<uint32_t>(n));
    scp_SendIdleMarker(s);
    return;
  }
  g.state.tunnel_pending = 0;
  if (m->size > TUNNEL_END_AT_ERROR && reinterpret_cast<const uint8_t*>(m)[TUNNEL_END_AT_ERROR] != 0) {
    scp_SendErrorReply(s, 2, TunnelWord(m, TUNNEL_AT_VALUE));
    scp_SendIdleMarker(s);
  }
}

void scp_QueryListRequestClear() { g.state.list_request = 0; }

const ScpQueryState* scp_QueryState() { return &g.state; }
void scp_QueryTestReset() { g = Module{}; }

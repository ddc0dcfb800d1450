// Services of the neighbours under the names they have in this system:
// trk_UnitServiceEnabled is trk_IsUnitServiceAllowed, the hardware flag
// listener pair cp_HwFlagsListenerAddPost/RemovePost, the pending address
// call_GetPendingAddress, the P25 digital test trk_IsP25DigitalActive, a
// sub-type 2 network's telephone flag cfg_GetSubtypeServiceFlag; the start
// counter of the l guard is sys_StartCount*.
#include "serial_cmd/scp_commands.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/datalink/link_messages.h"
#include "calls/data_support.h"
#include "calls/session_objects.h"
#include "calls/slots/channel_requests.h"
#include "calls/short_data.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "messages/uimmi_engine.h"
#include "platform/hal/hal.h"
#include "serial_cmd/extension_groups.h"
#include "serial_cmd/query_command.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/settings_command.h"
#include "serial_cmd/transparent_mode.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_zones.h"
#include "trunking/trk_channel_context.h"
#include "trunking/unit_services_send.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

namespace {

enum : uint16_t {
  kMsgDial = 0x282E,
  kMsgUnitService = 0x1435,
  kMsgDataRequest = 0x1C71,
  kMsgZoneSelect = MSG_ID_ZONE_SELECT_REQUEST,  // messages/uimmi_engine.h
  kMsgKey = 0x0400,
  kMsgIndication = MSG_ID_UI_OPTION,
  kMsgBlockOpen = 0x2833,
  kMsgBlockSend = 0x2834,
  kMsgBlockClose = 0x2835,
  kMsgCallEnd = 0x1C88,
  kEvtCallEnd = MSG_ID_CALL_END,
  kEvtCallAnswer = MSG_ID_CALL_ANSWER,
  kEvtCallCancel = MSG_ID_CALL_CANCEL,
  kMsgCpData = 0x1815,
};
constexpr uint32_t kDialSize = 200;
constexpr uint32_t kDialTextMax = 180;
constexpr uint32_t kIdMax = 0xFFFFFE;
constexpr uint32_t kFieldDataMode = 0x11554;  // record: the network
constexpr uint32_t kDataActivityType = 10;
constexpr uint8_t kAddressPers[4] = {3, 1, 3, 1};

struct Module {
  ScpHandlerState h;
  ScpFrameHookFn b_handler;
  ScpModeListener p_handler;
  uint8_t b_block[SCP_FRAME_BLOCK];
};
Module g = {{0, 0, {}, SCP_BLOCK_CLOSED, nullptr, 1, 0}, nullptr, nullptr, {}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool AllDigits(const char* p, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    if (!IsDigit(p[i])) return false;
  }
  return true;
}
bool AllIn(const char* p, uint32_t n, const char* set) {
  for (uint32_t i = 0; i < n; i++) {
    if (p[i] == '\0' || std::strchr(set, p[i]) == nullptr) return false;
  }
  return true;
}
// Decimal digits, at most max_digits of them (at least one).
bool Decimal(const char* p, uint32_t n, uint32_t max_digits, uint32_t* value) {
  if (n == 0 || n > max_digits || !AllDigits(p, n)) return false;
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; i++) v = v * 10 + static_cast<uint32_t>(p[i] - '0');
  if (v > 0xFFFFFFFFu) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

void Head(uint8_t* b, uint32_t size, uint16_t id) {
  std::memset(b, 0, size);
  *reinterpret_cast<TaskMessage*>(b) = {static_cast<uint16_t>(size), id, MSG_KIND_PLAIN};
}
void OwnAddress(uint8_t* b) {
  b[8] = sys_LocalNodeId();
  b[9] = sys_LocalPortId();
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
}
void ToPers(uint8_t* b) { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b)); }

bool PersRunning(const ScpSession* s) { return s->pers_running != 0; }
bool CallBusy() { return g.h.call_state == 1 || g.h.call_state == 2; }

uint32_t NetworkDataMode() {
  if (!db_IsInstanceOpen(1)) return 0;
  return db_ReadField(nullptr, kFieldDataMode, trk_GetCurrentNetworkIndex(), 0, 8, 0, 0);
}

void SendIndication(uint32_t kind, uint16_t value) {
  uint8_t b[20];
  (void)scp_EncodeIndication(b, kind, value);
  ToPers(b);
}

// ---- d ---------------------------------------------------------------------------------

bool PhoneAllowed() {
  uint16_t address = 0;
  if (!call_GetPendingAddress(&address)) return false;
  const uint16_t net = cfg_GetEntryNetwork(address);
  if (net == 0xFFFF) return false;
  return (cfg_GetNetworkSubtype(net) == 2 && cfg_GetSubtypeServiceFlag(net)) || cfg_GetNetProfileFlag3(net) != 0 ||
         cfg_GetNetProfileFlag6(net) != 0;
}

bool Subtype3Pending() {
  uint16_t address = 0;
  if (!call_GetPendingAddress(&address)) return false;
  const uint16_t net = cfg_GetEntryNetwork(address);
  return net != 0xFFFF && cfg_GetNetworkSubtypeRaw(net) == 3;
}

bool PairOk(uint32_t v, bool zero_ok) { return (v >= 9 && v <= 99) || (zero_ok && v == 0); }

// "6K,id,second": K one digit or more, id and second decimal.
bool ParseService(const char* p, uint32_t n, uint32_t out[3]) {
  uint32_t field = 0;
  uint64_t v = 0;
  bool digits = false;
  for (uint32_t i = 1; i <= n; i++) {
    const char c = i < n ? p[i] : ',';
    if (IsDigit(c)) {
      v = v * 10 + static_cast<uint32_t>(c - '0');
      if (v > 0xFFFFFFFFu) return false;
      digits = true;
    } else if (c == ',' && digits && field < 3) {
      out[field++] = static_cast<uint32_t>(v);
      v = 0;
      digits = false;
    } else {
      return false;
    }
  }
  return field >= 2;
}

uint32_t ServiceDial(const char* p, uint32_t n) {
  if (!AllIn(p + 1, n - 1, "0123456789,") || p[1] == '0') return SCP_RESULT_FORMAT;
  uint32_t f[3] = {0, 0, 0};
  if (!ParseService(p, n, f)) return SCP_RESULT_FORMAT;
  const uint32_t k = f[0];
  const uint32_t id = f[1];
  if (id > kIdMax) return SCP_RESULT_NOT_ALLOWED;
  constexpr uint32_t kService[10] = {0, 5, 3, 9, 10, 4, 0, 7, 0, 6};
  if (k < 10 && kService[k] != 0) return scp_UnitServiceRequest(kService[k], id);
  // Kind 6, the unit check, is a service the trunking unit services do not
  // offer (none of their request types checks a unit with a second value):
  // it is never enabled, so it answers as a disabled service does.
  if (k == 6) return SCP_RESULT_NOT_ALLOWED;
  if (k == 8) return trk_ExtendedFunctionRequest(id, f[2]) ? SCP_RESULT_OK : SCP_RESULT_NOT_ALLOWED;
  return SCP_RESULT_FORMAT;
}

// ---- s and a ---------------------------------------------------------------------------

struct DataRecord {
  uint8_t kind;  // 0 s, 1 a
  uint32_t type;
  uint32_t length;
  uint8_t data[1];
};

// The data activity's operations: the first sends the record (closing the
// activity when the transmit path refuses it), the second and fifth report 2
// and close, the others close: the stack's own questions (may it close,
// yield) are answered with the close, and an activity already closing needs
// nothing more. Closing acts only on a data activity on top.
void CloseData() {
  if (call_GetTopActivityType() == kDataActivityType) (void)call_RequestActivityClose(0);
}
void ReportAndClose() {
  scp_SendEventReport(2, -1, -1);
  CloseData();
}
// The short data session's ends (refused, its status, its confirmation)
// close the data activity; the session reports the outcome to the port
// itself.
void SendEnded(uint32_t) { CloseData(); }
constexpr DataJobProgressOps kSendOps = {nullptr, SendEnded, nullptr, SendEnded, SendEnded};
// The record goes to the short data session in its binary form, T as the
// frame's repeat count; a refusal (the length back) closes the activity.
void DataStarted(void* user, uint32_t) {
  const auto* r = static_cast<const DataRecord*>(user);
  if (msg_ShortDataSend(r->type, r->length, r->data, r->kind, &kSendOps) != 0) CloseData();
}
void DataFinished(uint32_t, uint32_t, void*, uint32_t) { ReportAndClose(); }
uint32_t DataMayClose(uint32_t, void*) { return 1; }  // accept
uint32_t DataYield(uint32_t, uint32_t, void*) { return 0; }  // close me
void DataRejected(uint32_t, uint32_t, void*) { ReportAndClose(); }
uint32_t DataRelease(void*) { return 1; }  // the record is freed with the activity
void DataClosing(void*) {}
constexpr CallActivityOps kDataOps = {DataStarted, DataFinished, DataMayClose, DataYield,
                                      DataRejected, DataRelease,  DataClosing,  nullptr};

uint32_t SendData(ScpSession* s, uint8_t kind, uint16_t length, const char* p) {
  if (!PersRunning(s) || msg_GetDataPathMode() == 0) return SCP_RESULT_NOT_ALLOWED;
  if (scp_DataStateGet() == 3 || !msg_DataReady()) return SCP_RESULT_BUSY;
  if (kind == 0 && NetworkDataMode() != 1) return SCP_RESULT_UNKNOWN;
  uint32_t type = 0;
  if (sys_ParseHexN(2, p, &type) == 0) return SCP_RESULT_FORMAT;
  uint8_t cp[12];
  Head(cp, sizeof cp, kMsgCpData);
  cp[8] = 1;
  sys_SendCopy(TASK_CP, reinterpret_cast<TaskMessage*>(cp));
  scp_DataStateSet(1);
  const uint32_t n = length - 2u;
  auto* r = static_cast<DataRecord*>(sys_Calloc(1, sizeof(DataRecord) + n));
  r->kind = kind;
  r->type = type;
  r->length = n;
  std::memcpy(r->data, p + 2, n);
  uint16_t channel = 0xFFFF;
  (void)call_GetWantedChannel(&channel);
  (void)call_PushActivity(channel, kDataActivityType, 0, 0, r, &kDataOps);
  return SCP_RESULT_OK;
}

}  // namespace

// ---- Encoders --------------------------------------------------------------------------

uint32_t scp_EncodeDial(uint8_t* b, uint32_t kind, const char* text, uint16_t length) {
  const uint16_t n = length < kDialTextMax ? length : static_cast<uint16_t>(kDialTextMax);
  Head(b, kDialSize, kMsgDial);
  std::memcpy(b + 8, kAddressPers, 4);
  sys_PutBe32(b + 12, kind);
  sys_PutBe16(b + 16, n);
  std::memcpy(b + 18, text, n);
  return kDialSize;
}

uint32_t scp_EncodeUnitService(uint8_t* b, uint32_t kind, uint16_t channel, uint32_t id) {
  Head(b, 32, kMsgUnitService);
  b[8] = sys_LocalNodeId();
  b[9] = 1;
  sys_PutBe32(b + 12, kind);
  sys_PutBe16(b + 16, channel);
  sys_PutBe32(b + 18, id);
  return 32;
}

uint32_t scp_EncodeDataRequest(uint8_t* b, uint8_t flag, uint32_t value) {
  Head(b, 28, kMsgDataRequest);
  OwnAddress(b);
  b[16] = flag;
  sys_PutBe32(b + 17, value);
  return 28;
}

uint32_t scp_EncodeZoneSelect(uint8_t* b, uint32_t zone, uint32_t channel) {
  Head(b, ZONE_SELECT_REQUEST_BYTES, kMsgZoneSelect);
  b[8] = 3;
  b[9] = 1;
  b[10] = sys_LocalNodeId();
  b[11] = 1;
  sys_PutBe32(b + ZONE_SELECT_REQUEST_AT_ZONE, zone);
  sys_PutBe32(b + ZONE_SELECT_REQUEST_AT_CHANNEL, channel);
  return ZONE_SELECT_REQUEST_BYTES;
}

uint32_t scp_EncodeKey(uint8_t* b, uint16_t action, uint16_t key) {
  Head(b, 12, kMsgKey);
  sys_PutBe16(b + 8, action);
  sys_PutBe16(b + 10, key);
  return 12;
}

uint32_t scp_EncodeIndication(uint8_t* b, uint32_t kind, uint16_t value) {
  Head(b, UI_OPTION_BYTES, kMsgIndication);
  OwnAddress(b);
  msg_UiOptionPut(b, kind, value);
  return UI_OPTION_BYTES;
}

uint32_t scp_EncodeBlockRequest(uint8_t* b, uint16_t id, uint16_t channel) {
  linkmsg_PutRecordRequest(b, id, kAddressPers, channel);
  return LINK_REQ_RECORD_BYTES;
}

uint32_t scp_EncodeBlockSend(uint8_t* b, const uint8_t* block, uint16_t count, uint16_t channel) {
  linkmsg_PutSendRequest(b, kAddressPers, {block, count, channel});
  return LINK_REQ_SEND_BYTES;
}

// ---- Shared steps ----------------------------------------------------------------------

void scp_DialRequestSend(const char* text, uint16_t length, uint32_t kind) {
  uint8_t b[kDialSize];
  (void)scp_EncodeDial(b, kind, text, length);
  ToPers(b);
}

uint32_t scp_UnitServiceRequest(uint32_t kind, uint32_t id) {
  if (id > kIdMax) return SCP_RESULT_NOT_ALLOWED;
  if (((kind >= 2 && kind <= 10) || kind == 16) && !trk_IsUnitServiceAllowed(kind)) return SCP_RESULT_NOT_ALLOWED;
  uint16_t channel = 0xFFFF;
  (void)call_GetWantedChannel(&channel);
  uint8_t b[32];
  (void)scp_EncodeUnitService(b, kind, channel, id);
  ToPers(b);
  return SCP_RESULT_OK;
}

// ---- Handlers --------------------------------------------------------------------------

uint32_t scp_CmdDial(ScpSession* s, uint16_t length, const char* p) {
  const char* text = p + 1;
  const auto n = static_cast<uint16_t>(length - 1);
  uint32_t value = 0;
  switch (p[0]) {
    case '0':
      if (!AllIn(text, n, "-0123456789ABCDEFV")) return SCP_RESULT_FORMAT;
      if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
      scp_DialRequestSend(text, n, 0);
      return SCP_RESULT_OK;
    case '1':
      if (!AllIn(text, n, "#*0123456789ABCD")) return SCP_RESULT_FORMAT;
      if (!PersRunning(s) || !PhoneAllowed()) return SCP_RESULT_NOT_ALLOWED;
      scp_DialRequestSend(text, n, 1);
      return SCP_RESULT_OK;
    case '2':
      if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
      scp_DialRequestSend(text, n, 6);
      return SCP_RESULT_OK;
    case '3': {
      uint32_t first = 0;
      uint32_t second = 0;
      if (n != 4 || !Decimal(text, 2, 2, &first) || !Decimal(text + 2, 2, 2, &second) || !PairOk(first, false) ||
          !PairOk(second, true)) {
        return SCP_RESULT_FORMAT;
      }
      if (!PersRunning(s) || !trk_IsP25DigitalActive() || !Subtype3Pending()) return SCP_RESULT_NOT_ALLOWED;
      scp_DialRequestSend(text, n, 8);
      return SCP_RESULT_OK;
    }
    case '4':
      if (!Decimal(text, n, 8, &value)) return SCP_RESULT_FORMAT;
      if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
      g.h.dial_state = 4;
      return scp_UnitServiceRequest(16, value);
    case '5': {
      if (!Decimal(text, n, 5, &value)) return SCP_RESULT_FORMAT;
      if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
      g.h.dial_state = 5;
      uint8_t b[28];
      (void)scp_EncodeDataRequest(b, 1, 1);
      ToPers(b);
      return SCP_RESULT_OK;
    }
    case '6':
      if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
      return ServiceDial(p, length);
    default:
      return SCP_RESULT_FORMAT;
  }
}

uint32_t scp_CmdSelectChannel(ScpSession* s, uint16_t length, const char* p) {
  if (length == 5 || p[length - 1] == 'f') return SCP_RESULT_FORMAT;
  if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
  if (CallBusy()) return SCP_RESULT_BUSY;
  uint32_t zone = 0;
  uint32_t channel = 0;
  if (length == 6) {
    if (!Decimal(p, 2, 2, &zone) || !Decimal(p + 2, 4, 4, &channel)) return SCP_RESULT_FORMAT;
    const auto z = static_cast<uint16_t>(zone);
    const auto c = static_cast<uint16_t>(channel);
    if (cfg_FindZoneChannelEntry(z, c, true) == 0xFFFF && cfg_FindZoneListEntry(z, c) == 0xFFFF) {
      return SCP_RESULT_FORMAT;
    }
    uint8_t b[20];
    (void)scp_EncodeZoneSelect(b, zone, channel);
    ToPers(b);
    return SCP_RESULT_OK;
  }
  if (!Decimal(p, length, 7, &channel)) return SCP_RESULT_FORMAT;
  return call_SelectChannel(0, channel, 0, 0, 1) != 0 ? SCP_RESULT_OK : SCP_RESULT_FORMAT;
}

uint32_t scp_CmdCallControl(ScpSession* s, uint16_t length, const char* p) {
  const char op = length == 0 ? '0' : p[0];
  if (length > 1 || op < '0' || op > '3') return SCP_RESULT_FORMAT;
  switch (op) {
    case '1':
      if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
      msg_DataTimerStop();
      return SCP_RESULT_OK;
    case '2':
      if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
      SendIndication(2, 1);
      sys_SendEvent(TASK_PERS, kEvtCallCancel, 0);
      return SCP_RESULT_OK;
    case '3':
      SendIndication(3, 1);
      return SCP_RESULT_OK;
    default:
      break;
  }
  if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
  if (g.h.call_state == 1) return SCP_RESULT_BUSY;
  if (g.h.call_state == 2) {
    uint8_t b[16];
    Head(b, sizeof b, kMsgCallEnd);
    b[8] = 3;
    b[9] = 1;
    b[10] = sys_LocalNodeId();
    b[11] = sys_LocalPortId();
    sys_PutBe32(b + 12, 2);
    ToPers(b);
    sys_SendEvent(TASK_PERS, kEvtCallEnd, 0);
    return SCP_RESULT_OK;
  }
  if (g.h.dial_state == 5) {
    uint8_t b[28];
    (void)scp_EncodeDataRequest(b, 0, 1);
    ToPers(b);
  } else if (g.h.dial_state == 4 || g.h.last_call_kind == 1) {
    sys_SendEvent(TASK_PERS, kEvtCallAnswer, 0);
  } else {
    sys_SendEvent(TASK_PERS, kEvtCallEnd, 0);
  }
  g.h.dial_state = 11;
  return SCP_RESULT_OK;
}

uint32_t scp_CmdIndicationMask(ScpSession*, uint16_t, const char* p) {
  uint32_t m = 0;
  if (sys_ParseHexN(2, p, &m) == 0) return SCP_RESULT_FORMAT;
  constexpr uint8_t kBits[6] = {0, 1, 3, 4, 5, 6};
  uint8_t next[6];
  for (uint32_t i = 0; i < 6; i++) next[i] = (m >> kBits[i]) & 1u;
  // B, E and F would register the status call-back of the channel selection
  // service, whose records (kinds 1-3) no service of this radio produces: a
  // mask asking for them is refused, nothing changed, rather than answered
  // as if their reports would come.
  if (next[SCP_FLAG_B] != 0 || next[SCP_FLAG_E] != 0 || next[SCP_FLAG_F] != 0) return SCP_RESULT_NOT_ALLOWED;
  uint8_t* f = g.h.flags;
  const bool a_changed = next[SCP_FLAG_A] != f[SCP_FLAG_A];
  const bool c_changed = next[SCP_FLAG_C] != f[SCP_FLAG_C];
  std::memcpy(f, next, sizeof next);
  if (a_changed) SendIndication(0, f[SCP_FLAG_A]);
  if (c_changed) SendIndication(1, f[SCP_FLAG_C]);
  return SCP_RESULT_OK;
}

uint32_t scp_CmdVirtualKey(ScpSession*, uint16_t length, const char* p) {
  uint32_t k = 0;
  if (!Decimal(p, 2, 2, &k) || k > 3) return SCP_RESULT_FORMAT;
  const char* hex = p + 2;
  const uint32_t n = length - 2u;
  if (!AllIn(hex, n, "0123456789ABCDEFabcdef")) return SCP_RESULT_FORMAT;
  if (k >= 2) return SCP_RESULT_OK;
  uint32_t low = 0;
  if (n >= 2) {
    (void)sys_ParseHexN(2, hex + n - 2, &low);
  } else if (n == 1) {
    (void)sys_ParseHexN(1, hex, &low);
  }
  constexpr struct {
    char c;
    uint8_t key;
  } kKeys[] = {{' ', 0x17}, {'!', 0x18}, {'^', 0x19}, {'+', 0x0F}, {'-', 0x10}, {'A', 0x11},
               {'B', 0x12}, {'C', 0x13}, {'D', 0x14}, {'E', 0x15}, {'F', 0x16}};
  for (const auto& e : kKeys) {
    if (static_cast<uint8_t>(e.c) == low) {
      uint8_t b[12];
      (void)scp_EncodeKey(b, static_cast<uint16_t>(k), e.key);
      ToPers(b);
      break;
    }
  }
  return SCP_RESULT_OK;
}

uint32_t scp_CmdSendShortData(ScpSession* s, uint16_t length, const char* p) { return SendData(s, 0, length, p); }
uint32_t scp_CmdSendData(ScpSession* s, uint16_t length, const char* p) { return SendData(s, 1, length, p); }

uint32_t scp_CmdDataBlock(ScpSession* s, uint16_t length, const char* p) {
  if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
  uint32_t n = 0;
  if (length <= 2 || !Decimal(p + 1, 2, 2, &n)) return SCP_RESULT_FORMAT;
  const auto channel = static_cast<uint16_t>(n);
  alignas(8) uint8_t b[LINK_REQ_SEND_BYTES > 16 ? LINK_REQ_SEND_BYTES : 16];
  switch (p[0]) {
    case '0':
      if (length != 3) return SCP_RESULT_FORMAT;
      if (CallBusy()) return SCP_RESULT_BUSY;
      if (g.h.block_state != SCP_BLOCK_CLOSED) {
        scp_SendEventReport(0x22, static_cast<int32_t>(n), 4);
        return SCP_RESULT_OK;
      }
      g.h.block = static_cast<uint8_t*>(sys_Malloc(SCP_BLOCK_BYTES));
      g.h.block_state = SCP_BLOCK_OPEN_REQUESTED;
      (void)scp_EncodeBlockRequest(b, kMsgBlockOpen, channel);
      ToPers(b);
      return SCP_RESULT_OK;
    case '2':
      if (length != 3) return SCP_RESULT_FORMAT;
      if (g.h.block_state == SCP_BLOCK_CLOSED) {
        scp_SendEventReport(0x22, static_cast<int32_t>(n), 6);
        return SCP_RESULT_OK;
      }
      g.h.block_state = SCP_BLOCK_CLOSED;
      sys_Free(g.h.block);
      g.h.block = nullptr;
      (void)scp_EncodeBlockRequest(b, kMsgBlockClose, channel);
      ToPers(b);
      return SCP_RESULT_OK;
    case '1': {
      const char* hex = p + 3;
      const uint32_t digits = length - 3u;
      if (digits % 2 != 0 || !AllIn(hex, digits, "0123456789ABCDEFabcdef")) return SCP_RESULT_FORMAT;
      switch (g.h.block_state) {
        case SCP_BLOCK_READY:
          break;
        case SCP_BLOCK_CLOSED:
          scp_SendEventReport(0x22, static_cast<int32_t>(n), 10);
          return SCP_RESULT_OK;
        case SCP_BLOCK_OPEN_REQUESTED:
        case SCP_BLOCK_IN_PROGRESS:
          return SCP_RESULT_BUSY;
        default:
          return SCP_RESULT_NOT_ALLOWED;
      }
      g.h.block_state = SCP_BLOCK_IN_PROGRESS;
      const uint32_t count = digits / 2;
      std::memset(g.h.block, 0xAA, SCP_BLOCK_BYTES);
      for (uint32_t i = 0; i < count; i++) {
        uint32_t v = 0;
        (void)sys_ParseHexN(2, hex + 2 * i, &v);
        g.h.block[i] = static_cast<uint8_t>(v);
      }
      (void)scp_EncodeBlockSend(b, g.h.block, static_cast<uint16_t>(count), channel);
      ToPers(b);
      return SCP_RESULT_OK;
    }
    default:
      return SCP_RESULT_NOT_ALLOWED;
  }
}

uint32_t scp_CmdNop(ScpSession*, uint16_t, const char*) { return SCP_RESULT_OK; }

uint32_t scp_CmdPassThrough(ScpSession*, uint16_t length, const char* p) {
  if (g.b_handler == nullptr) return SCP_RESULT_UNKNOWN;
  if (length > SCP_FRAME_TEXT_MAX) return SCP_RESULT_FORMAT;
  std::memset(g.b_block, 0, sizeof g.b_block);
  std::memcpy(g.b_block, p, length);
  g.b_block[SCP_FRAME_TEXT_MAX] = static_cast<uint8_t>(length);
  g.b_handler(g.b_block);
  return SCP_RESULT_OK;
}

uint32_t scp_CmdLocationRequest(ScpSession*, uint16_t length, const char* p) {
  if (NetworkDataMode() != 2) return SCP_RESULT_FORMAT;
  const char sel = p[0];
  const char sub = p[1];
  uint32_t v = 0;
  const uint32_t n = length - 2u;
  if (n > 0 && !Decimal(p + 2, n, 8, &v)) return SCP_RESULT_FORMAT;
  if (!IsDigit(sel) || !IsDigit(sub)) return SCP_RESULT_FORMAT;
  if (sub == '0' && (v < 1 || v > kIdMax)) return SCP_RESULT_FORMAT;
  // The request is checked as its service would need it; the PERS task has
  // no location service that takes it (kind, sub, value), so a request that
  // would be posted is refused (6) instead of answered as done. Selector 0
  // with a sub other than 0-3 is taken without action.
  if (sel == '0') {
    if (sub == '1') return SCP_RESULT_FORMAT;
    return sub == '0' || sub == '2' || sub == '3' ? SCP_RESULT_NOT_ALLOWED : SCP_RESULT_OK;
  }
  if (sub != '0') return SCP_RESULT_FORMAT;
  switch (sel) {
    case '1':
    case '2':
      return SCP_RESULT_NOT_ALLOWED;
    case '3':
      if (v != trk_GetOwnUnitId()) return SCP_RESULT_FORMAT;
      if (g.h.location_allowed == 0) return SCP_RESULT_BUSY;
      return SCP_RESULT_NOT_ALLOWED;
    default:
      return SCP_RESULT_FORMAT;
  }
}

uint32_t scp_CmdUnsupported(ScpSession*, uint16_t length, const char*) {
  log_Error(SCP_LOG_UNSUPPORTED, HAL_HERE(), length, 0);
  return SCP_RESULT_NOT_ALLOWED;
}

uint32_t scp_CmdServiceParameter(ScpSession* s, uint16_t length, const char* p) {
  uint32_t kind = 0;
  uint32_t v = 0;
  if (!Decimal(p, 1, 1, &kind) || kind > 2 || !Decimal(p + 1, length - 1u, 4, &v)) return SCP_RESULT_FORMAT;
  const ScpModeListener listener = g.p_handler;
  if (listener == nullptr) return SCP_RESULT_UNKNOWN;
  if (!PersRunning(s)) return SCP_RESULT_NOT_ALLOWED;
  const ScpModeCommand c = {kind, v};
  listener(&c);
  return SCP_RESULT_OK;
}

uint32_t scp_CmdUnavailable(ScpSession*, uint16_t, const char*) { return SCP_RESULT_UNKNOWN; }

void scp_SetFrameHook(ScpFrameHookFn fn) { g.b_handler = fn; }
void scp_SetModeListener(ScpModeListener fn) { g.p_handler = fn; }
ScpModeListener scp_ModeListenerForTest() { return g.p_handler; }
ScpFrameHookFn scp_FrameHookForTest() { return g.b_handler; }

ScpHandlerState* scp_HandlerState() { return &g.h; }

// ---- Command table ---------------------------------------------------------------------

namespace {
// Searched in this order.
constexpr ScpCommandRow kTable[] = {
    {'d', 0, 2, 180, scp_CmdDial},
    {'g', 0, 1, 7, scp_CmdSelectChannel},
    {'c', 0, 0, 2, scp_CmdCallControl},
    {'f', 0, 1, 9, scp_CmdSettings},
    {'i', 0, 2, 2, scp_CmdIndicationMask},
    {'q', 1, 0, 5, scp_CmdQuery},
    {'t', 0, 1, 2, scp_CmdTransparent},
    {'v', 0, 2, 32, scp_CmdVirtualKey},
    {'s', 0, 10, 42, scp_CmdSendShortData},
    {'w', 0, 4, 2056, scp_CmdExtension},
    {'a', 0, 13, 144, scp_CmdSendData},
    {'z', 0, 3, 131, scp_CmdDataBlock},
    {'e', 0, 1, 20, scp_CmdNop},
    {'b', 0, 5, 255, scp_CmdPassThrough},
    {'l', 0, 2, 10, scp_CmdLocationRequest},
    {'y', 0, 0, 140, scp_CmdUnsupported},
    {'p', 0, 2, 5, scp_CmdServiceParameter},
    {'u', 0, 2, 8, scp_CmdUnavailable},
};
static_assert(std::size(kTable) == 18);
}  // namespace

std::span<const ScpCommandRow> scp_CommandTable() { return kTable; }

void scp_CommandsTestReset() {
  // The block was the earlier machine's: dropped, not freed.
  g = Module{{0, 0, {}, SCP_BLOCK_CLOSED, nullptr, 1, 0}, nullptr, nullptr, {}};
}

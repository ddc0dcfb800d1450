#include "calls/data_support.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/arbiter/activity_arbiter.h"
#include "calls/call_pending.h"
#include "calls/call_pers_services.h"
#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "calls/data_requests.h"
#include "calls/indications.h"
#include "calls/outgoing_call.h"
#include "calls/message_service.h"
#include "calls/service_requests.h"
#include "calls/service_sessions.h"
#include "calls/session_slots.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "messages/pers.h"
#include "core/node_id.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "core/upcalls.h"
#include "calls/data_path.h"
#include "cp/network/received_records.h"
#include "cp/network/selected_channel.h"
#include "cp/network/service_records.h"
#include "drivers/radio_inhibit.h"
#include "pers/pers_post.h"
#include "pers/status/request_gate.h"
#include "platform/hal/hal.h"
#include "radio_hw/seq_tone_config.h"
#include "radio_hw/tone_test.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_digits.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_subtypes.h"
#include "trunking/cfg_zones.h"
#include "trunking/trunked_indication.h"
#include "trunking/unit_services_receive.h"
#include "ui/lists/zone_lists.h"
#include "core/msg_forms.h"

namespace {

// Persistent items of the status number service.
constexpr uint16_t kNvEventType = 60;  // byte: stored event type, 14 none
constexpr uint16_t kNvNumber = 61;     // byte: stored status number, 100 none
constexpr uint16_t kNvChannel = 62;    // u16: channel of that number

constexpr uint32_t kFieldCodeKey = 0x12000;     // network codes: the sub-type record's 0x11D00
constexpr uint32_t kFieldCodeNumber = 0x12001;  // the status number
constexpr uint32_t kFieldCodeAction = 0x12002;  // its action code
constexpr uint32_t kFieldSysCode = 0x11D00;
constexpr uint32_t kFieldNodeFlag = 0x11D0B;     // 0x1C23 and the 500 ms floor
constexpr uint32_t kFieldNodeSeconds = 0x11D0C;  // indicator node life
constexpr uint32_t kFieldStoreAfter = 0x11D0F;   // keep the number a request was sent with
constexpr uint32_t kFieldDialDigits = 0x1310A;
constexpr uint32_t kFieldDialReference = 0x14C03;
constexpr uint32_t kFieldDigitRecord = 0x11E02;
constexpr uint32_t kFieldDataChannel = 0x10521;
constexpr uint32_t kFieldEntryZone = 0x10700;
constexpr uint32_t kFieldEntryChannel = 0x10701;
constexpr uint32_t kFieldListZone = 0x11021;
constexpr uint32_t kFieldRetryKind = 0x1261C;    // kind 8's default: 0 an entry, 1 a list, 2 the shown zone's list
constexpr uint32_t kFieldRetryNumber = 0x1261D;  // its entry, list or list number

constexpr uint32_t kNodeFloorMs = 500;
constexpr uint16_t kNone16 = 0xFFFF;

bool Long(const TaskMessage* m, uint16_t need) {
  if (m->size >= need) return true;
  log_Error(MSG_LOG_SHORT_MESSAGE, HAL_HERE(), m->id, m->size);
  return false;
}
const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

void CopyToCp(const TaskMessage* m) { sys_SendCopy(TASK_CP, m); }
DataSupportCpPostFn g_cp_post = CopyToCp;

void SendCp(const TaskMessage* m) { g_cp_post(m); }

void SendCpByte(uint16_t id, uint16_t size, uint8_t value) {
  alignas(8) uint8_t b[20] = {};
  *reinterpret_cast<TaskMessage*>(b) = {size, id, MSG_KIND_PLAIN};
  if (size > 8) b[8] = value;
  SendCp(reinterpret_cast<const TaskMessage*>(b));
}

// 0x182F/0x182E: the call-object machines' inhibit bit cleared or set.
void SendCpFlag(uint16_t id, uint32_t operation) {
  alignas(8) uint8_t b[HW_FLAGS_BYTES];
  msg_HwFlagsPut(b, id, MSG_CP_FLAG_BIT, operation);
  SendCp(reinterpret_cast<const TaskMessage*>(b));
}

void Indicate(uint32_t kind, uint32_t code, uint32_t value) {
  const IndicationRecord r = {kind, code, value};
  call_PostIndication(&r, 0, 0);
}

// ---- Status networks and their code entries --------------------------------------------

// The sub-type record of a channel on a status network; false elsewhere.
// Without an open codeplug (the PERS dispatch runs before the database in
// some start paths) no network is a status network.
bool StatusSub(uint16_t channel, uint16_t* sub) {
  if (!db_IsInstanceOpen(1)) return false;
  if (!cfg_IsValidChannelIndex(channel, nullptr) || cfg_GetChannelSubtype(channel) != 1) return false;
  const uint16_t s = cfg_GetChannelNetworkSubIndex(channel);
  if (s == kNone16 || !cfg_HasRecord(kFieldSysCode, s)) return false;
  *sub = s;
  return true;
}

// The code entry of number on channel's status network: {13, 0, 0} without one.
CfgNetworkCode Entry(uint16_t channel, uint32_t number) {
  CfgNetworkCode e = {MSG_ACTION_NONE, 0, 0};
  uint16_t sub = 0;
  if (number <= 0xFFFF && StatusSub(channel, &sub)) (void)cfg_FindNetworkCodeEntry(sub, number, &e);
  return e;
}

uint8_t ReadByte(uint16_t item, uint8_t dflt) {
  uint8_t v = dflt;
  return nv_Read(item, &v, sizeof v) ? v : dflt;
}

void SendStored(uint8_t number, uint16_t channel) {
  alignas(8) uint8_t b[STATUS_STORED_BYTES];
  msg_StatusStoredPut(b, number, channel);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(b));
}

void WriteEventType(uint8_t type) {
  if (!nv_BeginUpdate()) return;
  nv_Write(kNvEventType, &type, sizeof type);
  nv_EndUpdate(nullptr);
}

// Items 61 and 62, then 0x2C0F.
void Store(uint16_t channel, uint32_t number) {
  const auto n = static_cast<uint8_t>(number);
  if (nv_BeginUpdate()) {
    nv_Write(kNvNumber, &n, sizeof n);
    nv_Write(kNvChannel, &channel, sizeof channel);
    nv_EndUpdate(nullptr);
  }
  SendStored(n, channel);
}

// ---- Indicator nodes of status events 2..7 ----------------------------------------------

struct Node {
  bool used;
  uint32_t id;  // carried by 0x140F: a stale expiry finds no node
  uint32_t type;
  SwTimer* timer;
};

struct Status {
  uint32_t current = MSG_STATUS_TYPE_NONE;
  uint32_t remembered = MSG_STATUS_TYPE_NONE;
  Node nodes[MSG_STATUS_NODES_MAX];  // kept in arrival order: nodes[0] is the oldest
  uint32_t count;
  uint32_t nextId = 1;
};
Status st;

void NodeIndicator(uint32_t type) {
  // 26 for types 2 and 5, 27 for 3 and 6, 28 for 4 and 7; 1 for 2..4, 0 for 5..7.
  const uint32_t indicator = 26 + (type - 2) % 3;
  pers_PostIndicatorEvent(indicator, type <= 4 ? 1 : 0);
}

void NodeExpired(uint32_t* arg) {
  sys_SendWord(TASK_PERS, MSG_STATUS_NODE_EXPIRY, *arg);
}

// Ends node i: its indicator event, its timer deleted, the list closed up.
void NodeEnd(uint32_t i) {
  Node n = st.nodes[i];
  for (uint32_t k = i; k + 1 < st.count; k++) st.nodes[k] = st.nodes[k + 1];
  st.count--;
  st.nodes[st.count] = {};
  if (n.timer != nullptr) {
    (void)sys_TimerStop(n.timer);
    sys_TimerDelete(&n.timer);
  }
  NodeIndicator(n.type);
}

void NodeAdd(uint16_t channel, uint32_t type) {
  uint16_t sub = 0;
  const bool status = StatusSub(channel, &sub);
  uint32_t period = status ? cfg_Read(kFieldNodeSeconds, sub, 16) * 1000u : 0;
  if (status && cfg_Read(kFieldNodeFlag, sub, 16) != 0) {
    call_SendMessage1C23(sys_LocalNodeId(), sys_LocalPortId());
    if (period < kNodeFloorMs) period = kNodeFloorMs;
  }
  if (period == 0) {
    NodeIndicator(type);
    return;
  }
  // Status messages from other radios arrive at will and a node lives up to
  // 65535 s: the list is bounded, the oldest node making room.
  if (st.count == MSG_STATUS_NODES_MAX) {
    log_Error(MSG_LOG_NODE_DROPPED, HAL_HERE(), st.nodes[0].type, st.count);
    NodeEnd(0);
  }
  Node& n = st.nodes[st.count++];
  n.used = true;
  n.id = st.nextId++;
  if (st.nextId == 0) st.nextId = 1;
  n.type = type;
  n.timer = sys_TimerCreateArg(NodeExpired, n.id);
  sys_TimerStart(n.timer, period);
}

// ---- Inhibit -------------------------------------------------------------------------------

void InhibitSet(InhibitState wanted) {
  const InhibitState state = io_SetInhibitState(wanted, 0);
  const uint8_t node = sys_LocalNodeId();
  const uint8_t port = sys_LocalPortId();
  if (state == IO_INHIBIT_NORMAL) {
    SendCpFlag(MSG_CP_FLAG_CLEAR, 0);
    SendCpFlag(MSG_CP_FLAG_SET, 0);
    pers_SendServiceRequest(node, port, 2, 2, 2);
    return;
  }
  const bool killed = state == IO_INHIBIT_KILLED;
  pers_SendServiceRequest(node, port, killed ? 2 : 3, 1, 1);
  if (call_IsSessionNotIdle()) call_SessionLayerRequest(2, 4, 2, 16, 1);
  if (!killed) return;
  SendCpFlag(MSG_CP_FLAG_CLEAR, 0);
  SendCpFlag(MSG_CP_FLAG_SET, 1);
  call_PostCancelAllRequests();
}

// The number of the stored event type (item 60, else the remembered type,
// else the stored number).
uint32_t StoredNumber(uint16_t channel) {
  uint16_t sub = 0;
  return StatusSub(channel, &sub) ? ReadByte(kNvNumber, MSG_STATUS_NONE) : MSG_STATUS_NONE;
}
uint32_t EventNumber(uint16_t channel) {
  const uint8_t item = ReadByte(kNvEventType, MSG_STATUS_TYPE_NONE);
  if (item != MSG_STATUS_TYPE_NONE) return msg_StatusNumberForCode(channel, item);
  if (st.remembered != MSG_STATUS_TYPE_NONE) return msg_StatusNumberForCode(channel, st.remembered);
  return StoredNumber(channel);
}

// The request's coded field: up to 13 codes, 21 ends them.
uint32_t ReadCodes(uint16_t record, uint32_t type, uint8_t* codes) {
  uint32_t field = kFieldDialDigits;
  uint16_t r = record;
  if (type == 4 || type == 7) {
    uint16_t ref = 0;
    if (!cfg_HasRecord(kFieldDialReference, record) || !db_FieldExists(nullptr, kFieldDialReference, record) ||
        db_ReadArray(nullptr, kFieldDialReference, record, 1, DB_ARRAY_U16, &ref, 0) == 0)
      return 0;
    field = kFieldDigitRecord;
    r = ref;
  }
  if (!cfg_HasRecord(field, r) || !db_FieldExists(nullptr, field, r)) return 0;
  const uint16_t n = db_ReadArray(nullptr, field, r, CFG_DIGITS_MAX, DB_ARRAY_BYTES, codes, 0);
  uint32_t count = 0;
  while (count < n && codes[count] != CFG_DIGIT_END) count++;
  return count;
}

}  // namespace

// ---- Radio status number service ------------------------------------------------------

namespace {
void OneShotClear();
void ConvStatusClear();
}  // namespace

uint32_t msg_StatusNumberForCode(uint16_t channel, uint32_t code) {
  uint16_t sub = 0;
  if (code == MSG_ACTION_NONE || code == MSG_STATUS_TYPE_NONE || !StatusSub(channel, &sub)) return MSG_STATUS_NONE;
  const uint32_t key = cfg_Read(kFieldSysCode, sub, 16);
  for (uint16_t r = 0; r < 0xFFFF && cfg_HasRecord(kFieldCodeKey, r); r++) {
    if (cfg_Read(kFieldCodeKey, r, 16) == key && cfg_Read(kFieldCodeAction, r, 16) == code)
      return cfg_Read(kFieldCodeNumber, r, 16);
  }
  return MSG_STATUS_NONE;
}

// The emergency procedure's reading of the same services.
uint32_t call_GetChannelModeValue(uint16_t channel, uint32_t mode) { return msg_StatusNumberForCode(channel, mode); }
void call_SetCurrentMode(uint32_t mode) { msg_StatusRememberType(mode); }
void call_ClearCurrentMode(uint32_t mode) { msg_StatusForgetType(mode); }

void msg_DataSupportInit() {
  st.current = MSG_STATUS_TYPE_NONE;
  st.remembered = MSG_STATUS_TYPE_NONE;
  OneShotClear();
  ConvStatusClear();
  SendStored(MSG_STATUS_NONE, 0);
}

bool msg_StatusSet(uint16_t channel, uint32_t number) {
  if (number > MSG_STATUS_NONE) log_Error(MSG_LOG_NUMBER_RANGE, HAL_HERE(), number, 1);
  if (number != MSG_STATUS_NONE && Entry(channel, number).value != MSG_ACTION_NONE) return false;
  Store(channel, number);
  return true;
}

void msg_StatusAfterRequest(uint16_t channel, uint32_t number, uint32_t type) {
  if (number > MSG_STATUS_NONE) log_Error(MSG_LOG_NUMBER_RANGE, HAL_HERE(), number, 2);
  if (number == MSG_STATUS_NONE) return;
  if (type != 3 && type != 4 && type != 5 && type != 7) return;
  uint16_t sub = 0;
  if (!StatusSub(channel, &sub) || Entry(channel, number).value != MSG_ACTION_NONE) return;
  if (cfg_Read(kFieldStoreAfter, sub, 16) == 1) Store(channel, number);
}

bool msg_StatusAllowsData(uint16_t channel, uint32_t number) {
  uint16_t sub = 0;
  if (!StatusSub(channel, &sub)) return false;
  const CfgNetworkCode e = Entry(channel, number);
  if (e.flagA == 0) return false;
  return e.value != 0 && e.value != 1 && e.value != 11 && e.value != MSG_ACTION_NONE &&
         e.value != MSG_STATUS_TYPE_NONE;
}

uint8_t msg_StatusForRequest(uint16_t channel, uint16_t record, uint32_t value, uint32_t type, uint8_t* number,
                             uint8_t* count) {
  uint8_t dummyNumber = 0;
  uint8_t dummyCount = 0;
  if (number == nullptr) number = &dummyNumber;
  if (count == nullptr) count = &dummyCount;
  *number = MSG_STATUS_NONE;
  *count = 0;
  uint16_t sub = 0;
  if (!StatusSub(channel, &sub) || type > 7 || type == 2 || type == 6) return 0;
  uint8_t codes[CFG_DIGITS_MAX] = {};
  const uint32_t digits = ReadCodes(record, type, codes);
  if (digits == 0) return 0;

  uint32_t n = MSG_STATUS_NONE;
  bool decoded = false;
  if (type == 1) {
    if (st.current != MSG_STATUS_TYPE_NONE) {
      n = msg_StatusNumberForCode(channel, st.current);
      decoded = true;
    } else {
      const uint32_t stored = EventNumber(channel);
      if (Entry(channel, stored).value != MSG_ACTION_NONE) {
        n = stored;
        decoded = true;
      }
    }
  }
  if (!decoded) {
    if (codes[0] == 18) {
      n = EventNumber(channel);
    } else if (codes[0] == 19) {
      n = value;
    } else if (!cfg_DecodeDigitField(&n, codes, digits)) {
      n = MSG_STATUS_NONE;
    }
  }
  if (n == MSG_STATUS_NONE) return 0;
  uint32_t width = digits;
  if (n > MSG_STATUS_NONE) {
    log_Error(MSG_LOG_NUMBER_RANGE, HAL_HERE(), n, 3);
    width = 0;
  }
  const uint32_t room = path_FindCodeplugEntry(sub, n);
  if (!(room == 2 || (room == 1 && n <= 15))) return 2;

  const CfgNetworkCode e = Entry(channel, n);
  const bool action = e.value != MSG_ACTION_NONE;
  bool refuse = false;
  switch (type) {
    case 0:
      refuse = action && n != EventNumber(channel);
      break;
    case 1: {
      const uint32_t own = st.current != MSG_STATUS_TYPE_NONE ? msg_StatusNumberForCode(channel, st.current)
                                                               : EventNumber(channel);
      refuse = action && n != own;
      break;
    }
    case 4:
    case 7:
      refuse = action && e.flagB == 0;
      break;
    default:  // 3 and 5 accept
      break;
  }
  if (refuse) return 1;
  *number = static_cast<uint8_t>(n);
  *count = static_cast<uint8_t>(width);
  return 0;
}

void msg_StatusEvent(uint16_t channel, uint32_t event) {
  if (event >= 2 && event <= 7) {
    st.current = event;
    NodeAdd(channel, event);
  } else if (event == 8) {
    if (call_IsSessionNotIdle()) return;
    WriteEventType(8);
    InhibitSet(IO_INHIBIT_KILLED);
  } else if (event == 9) {
    if (call_IsSessionNotIdle() || io_IsKilled()) return;
    WriteEventType(9);
    InhibitSet(IO_INHIBIT_STUNNED);
  } else if (event == 10) {
    WriteEventType(MSG_STATUS_TYPE_NONE);
    st.current = 10;
    InhibitSet(IO_INHIBIT_NORMAL);
  } else if (event >= 15 && event <= 27) {
    st.current = event;
    trk_SendMessageAction(event - 14);
  }
}

void msg_StatusRememberType(uint32_t type) { st.remembered = type; }
void msg_StatusForgetType(uint32_t type) {
  if (st.remembered == type) st.remembered = MSG_STATUS_TYPE_NONE;
}
void msg_StatusTypeClear() { st.current = MSG_STATUS_TYPE_NONE; }
void msg_StatusForward1C25(uint8_t value) { call_SendMessage1C25(value); }

void call_OnRequest140F(TaskMessage* m) {
  if (!Long(m, MSG_WORD_BYTES)) return;
  const uint32_t id = sys_WordValue(m);
  for (uint32_t i = 0; i < st.count; i++) {
    if (st.nodes[i].id == id) {
      NodeEnd(i);
      return;
    }
  }
}

void call_OnMsg1C24(TaskMessage* m) {
  if (!Long(m, STATUS_SET_AT_NUMBER + 1)) return;
  const uint8_t* b = Bytes(m);
  call_SendMessage1C25(msg_StatusSet(sys_GetBe16(b + STATUS_SET_AT_CHANNEL), b[STATUS_SET_AT_NUMBER]) ? 1 : 0);
}

void call_OnMsg2810(TaskMessage* m) {
  if (!Long(m, MSG_SELECTOR_VALUE_AT_NUMBER + 1)) return;
  const uint8_t* b = Bytes(m);
  (void)msg_StatusSet(sys_GetBe16(b + MSG_SELECTOR_VALUE_AT_CHANNEL), b[MSG_SELECTOR_VALUE_AT_NUMBER]);
}

void call_OnMsg2841(TaskMessage* m) {
  if (!Long(m, MSG_INHIBIT_NOTICE_BYTES)) return;
  const uint32_t state = sys_GetBe32(Bytes(m) + MSG_INHIBIT_NOTICE_AT_STATE);
  if (state == IO_INHIBIT_NORMAL) return;
  const uint8_t node = sys_LocalNodeId();
  const uint8_t port = sys_LocalPortId();
  if (state == IO_INHIBIT_KILLED) {
    SendCpFlag(MSG_CP_FLAG_CLEAR, 0);
    SendCpFlag(MSG_CP_FLAG_SET, 1);
    pers_SendServiceRequest(node, port, 2, 1, 1);
    return;
  }
  pers_SendServiceRequest(node, port, 3, 1, 1);
}

// ---- Channel mode latch ---------------------------------------------------------------

namespace {

struct Latch {
  uint32_t state;
  uint16_t channel = kNone16;  // latched channel
  bool dataFlag;
  uint16_t dataChannel = kNone16;
};
Latch lt;

void ModeOn() { SendCpByte(MSG_CP_DATA_MODE, 12, 1); }
void ModeOff() { SendCpByte(MSG_CP_DATA_MODE, 12, 0); }
void Event(uint16_t id) { sys_SendEvent(TASK_PERS, id, 0); }

void LatchReset() {
  Event(MSG_EVT_LATCH_CLEARED);
  ModeOff();
  lt.channel = kNone16;
  lt.state = 1;
}

}  // namespace

void call_OnEvent0C40(TaskMessage* m) {
  if (!Long(m, TONE_TEST_REPORT_BYTES)) return;
  const ToneTestReport report = sig_ToneTestReportGet(Bytes(m));
  const uint32_t op = report.code;
  const uint32_t value = report.word;
  switch (lt.state) {
    case 0:
      if (op == 0) ModeOn();
      if (op == 2) ModeOff();
      return;
    case 1:
      if (op != 0) return;
      ModeOn();
      Event(MSG_EVT_LATCH_ON);
      Event(MSG_EVT_LATCH_ENDED);
      lt.channel = static_cast<uint16_t>(value);
      lt.state = 2;
      return;
    case 2:
      if (op == 1) {
        Event(MSG_EVT_LATCH_CLEARED);
        lt.state = 3;
      } else if (op == 2) {
        Event(MSG_EVT_LATCH_CLEARED);
        ModeOff();
        lt.state = 1;
        lt.channel = kNone16;
      } else {
        ModeOn();
        Event(MSG_EVT_LATCH_ON);
      }
      return;
    case 3:
      if (op == 0) {
        ModeOn();
        Event(MSG_EVT_LATCH_ON);
      } else if (op == 2) {
        ModeOff();
        lt.state = 1;
        lt.channel = kNone16;
      }
      return;
    default:
      log_Error(MSG_LOG_LATCH_STATE, HAL_HERE(), lt.state, op);
      return;
  }
}

void msg_ChannelModeChange(uint16_t channel, bool ended) {
  switch (lt.state) {
    case 0:
      if (!ended && channel != kNone16) {
        if (channel == lt.channel) {
          ModeOn();
          lt.state = 3;
          Event(MSG_EVT_LATCH_ON);
        } else {
          lt.channel = kNone16;
          lt.state = 1;
        }
      }
      break;
    case 1:
      if (ended) lt.state = 0;
      break;
    case 2:
      if (ended) {
        Event(MSG_EVT_LATCH_CLEARED);
        lt.state = 0;
      } else {
        LatchReset();
      }
      break;
    case 3:
      if (ended) {
        lt.state = 0;
      } else {
        LatchReset();
      }
      break;
    default:
      log_Error(MSG_LOG_LATCH_STATE, HAL_HERE(), lt.state, 0xFFFF);
      break;
  }
  SessionSummary s = {};
  lt.dataFlag = false;
  lt.dataChannel = kNone16;
  if (call_GetSessionSummary(&s) != 0 && s.addrState == 0) {
    const uint16_t ch = cfg_GetEntryChannel(s.address);
    if (ch != CFG_NONE && cfg_HasRecord(kFieldDataChannel, ch) && cfg_Read(kFieldDataChannel, ch, 1) != 0) {
      lt.dataFlag = true;
      lt.dataChannel = ch;
    }
  }
}

bool msg_DataChannelFlag() { return lt.dataFlag; }
uint16_t msg_DataChannel() { return lt.dataChannel; }

void msg_DataPathClearSlotFields() {
  lt.dataFlag = false;
  lt.dataChannel = kNone16;
}

namespace {

uint8_t HeldFlag() {
  const uint16_t held = call_ControllerChannel();
  return held != kNone16 && call_GetTopActivityChannel() == held ? SLOT_FLAG_SECURE : 0;
}

// Slots 0 and 4 do nothing; 1-3 hand the slot to the session objects.
void SlotNothing(uint32_t) {}
void SlotHand(uint32_t) { call_SessionSlotHandEnd(); }
const SessionSlotOps kDataSlotOps = {SlotNothing, SlotHand, SlotHand, SlotHand, SlotNothing};

}  // namespace

uint32_t msg_DataSessionSlotOpen(uint32_t first, uint32_t type, uint8_t* slot) {
  if (call_OutgoingCallActive()) return 0;
  SessionSlotParams p = {};
  p.kind = 10;
  p.statusNumber = MSG_STATUS_NONE;
  p.flags = type == 2 ? 0x44 : type == 3 ? 0x46 : type == 4 ? 0x48 : 0x02;
  p.flags |= HeldFlag();
  const uint8_t s = call_SessionSlotOpen(0, &kDataSlotOps, 0, &p, 7, first == 1 ? 1 : 0);
  if (slot != nullptr) *slot = s;
  return 1;
}

// ---- Arbiter data state client ---------------------------------------------------------

namespace {

constexpr int16_t kStatusWordNone = -1;
constexpr int16_t kStatusWordSystem = -2;
constexpr int16_t kStatusWordText = -3;
constexpr uint32_t kDataStateService = 1;
constexpr uint32_t kDataStateKind = 15;

struct DataState {
  uint8_t arbitrationPending;
  uint8_t indicationPending;
  int16_t statusWord = kStatusWordNone;
  char text[1];  // the kept text of status word -3 (none is kept yet: empty)
};
DataState ds;

void DataStateEnd(uint32_t slot) {
  if (ds.arbitrationPending != 0) trk_CloseIndicationSession(0, 0, 0, 0, 0);
  if (ds.indicationPending != 0) Indicate(slot == SLOT_REPORT_FAILURE ? 4 : 7, 37, 2);
  call_SessionSlotHandEnd();
  ds.arbitrationPending = 0;
  ds.statusWord = kStatusWordNone;
}
void DataStateGranted(uint32_t) {
  if (ds.indicationPending != 0) Indicate(3, 36, 2);
}
void DataStateProgress(uint32_t) { DataStateEnd(SLOT_REPORT_PROGRESS); }
void DataStateFailure(uint32_t) { DataStateEnd(SLOT_REPORT_FAILURE); }
void DataStateEnded(uint32_t) { DataStateEnd(SLOT_REPORT_ENDED); }
const SessionSlotOps kDataStateOps = {DataStateGranted, DataStateProgress, DataStateFailure, DataStateEnded,
                                      SlotNothing};

// The arbiter's answer, on the PERS task: 2 granted (the site events' reading
// of "no handler took the service"), 4 no change, others refused.
void AnswerStep(void* args) {
  const uint32_t answer = sys_ValueOf<uint32_t>(args);
  if (answer == 2) {
    if (call_SessionSlotRefuses()) {
      Indicate(7, 37, 2);
      return;
    }
    trk_OpenIndicationSession();
    (void)msg_DataStateSessionOpen(cp_SelectedChannelGet());
    return;
  }
  if (answer == 4) return;
  msg_DataStateClear();
}
void Answer(const ServiceResult* result) { sys_PostValue(TASK_PERS, AnswerStep, result->value); }

}  // namespace

void msg_DataStateRequest(int16_t value, uint32_t kind) {
  ds.statusWord = value;
  ds.arbitrationPending = 0;
  ds.indicationPending = 1;
  if (kind != 1) return;
  const ServiceRequest request = {Answer, kDataStateService, 0};
  call_ArbiterRequestService(&request);
  ds.arbitrationPending = 1;
}

void msg_DataStateSystemRequest() {
  ds.statusWord = kStatusWordSystem;
  ds.arbitrationPending = 1;
  ds.indicationPending = 0;
  const ServiceRequest request = {Answer, kDataStateService, 1};
  call_ArbiterRequestService(&request);
}

void msg_DataStateClear() {
  if (ds.statusWord != kStatusWordNone) Indicate(1, 25, 0);
  ds.statusWord = kStatusWordNone;
  ds.arbitrationPending = 0;
}

uint8_t msg_DataStateSessionOpen(uint16_t channel) {
  if (ds.statusWord == kStatusWordNone) return SLOT_NONE;
  SessionSlotParams p = {};
  p.kind = kDataStateKind;
  p.record = static_cast<uint32_t>(static_cast<int32_t>(ds.statusWord));
  p.data = ds.statusWord == kStatusWordText ? ds.text : nullptr;
  p.statusNumber = MSG_STATUS_NONE;
  const uint16_t held = call_ControllerChannel();
  if (held != kNone16 && channel == held) p.flags |= SLOT_FLAG_SECURE;
  const uint8_t slot = call_SessionSlotOpen(0, &kDataStateOps, 0, &p, 7, 0);
  ds.statusWord = kStatusWordNone;
  return slot;
}

bool msg_DataStateArbitrationPending() { return ds.arbitrationPending != 0; }

// ---- One-shot data session flag -------------------------------------------------------

namespace {
uint32_t g_oneShot;
void OneShotClear() { g_oneShot = 0; }
}  // namespace

void msg_OneShotStart(uint32_t a, uint32_t b, uint32_t c, uint32_t transfer) {
  if (g_oneShot > 1) {
    log_Error(MSG_LOG_ONE_SHOT, HAL_HERE(), g_oneShot, 0);
    return;
  }
  g_oneShot = 1;
  call_SessionSlot2Active(true);
  if (transfer != 0) call_SessionSlotTransferStart(a, b, c);
}

void msg_OneShotEnd(uint32_t query, uint32_t value, uint32_t force) {
  const bool was = g_oneShot == 1;
  g_oneShot = 0;
  call_SessionSlot2Active(false);
  if (query != 0 && !was) return;
  call_SessionSlotHandValue(value);
  if (!was) return;
  const uint32_t machine = call_MessageServiceState();
  if (force != 0 || (machine != 2 && machine != 12)) Indicate(1, 5, value != 0 ? 1 : 0);
  (void)call_RequestActivityClose(17);
}

bool msg_OneShotActive() { return g_oneShot == 1; }

void call_OnRequest1400A(uint32_t flag) { msg_OneShotEnd(0, 0, flag); }

// ---- Session-bound status sender ------------------------------------------------------

namespace {

enum : uint32_t { SND_IDLE = 0, SND_OPENING = 1, SND_OPEN = 2, SND_CLOSING = 3 };
enum : uint32_t { ENTRY_VALUE = 1, ENTRY_END = 2 };

struct SenderEntry {
  uint8_t value;
  uint32_t kind;
};
struct Sender {
  SenderEntry ring[MSG_SENDER_RING];
  uint32_t read;
  uint32_t write;
  uint32_t queued;  // unsent entries (the ring alone cannot tell full from empty)
  uint32_t state;
  uint32_t lastSent;
  // The status request 0x1C43 keeps.
  uint8_t node;
  uint8_t port;
  uint32_t type;
  uint32_t networkKind;
  uint8_t value;
  uint16_t channel;
  uint8_t buffer[1];  // the buffer data builder's bytes: the value
};
Sender sd;

void Queue(uint8_t value, uint32_t kind) {
  if (sd.queued == MSG_SENDER_RING) {
    log_Error(MSG_LOG_SENDER_FULL, HAL_HERE(), value, kind);
    return;
  }
  sd.ring[sd.write] = {value, kind};
  sd.write = (sd.write + 1) % MSG_SENDER_RING;
  sd.queued++;
}

void SendValue(uint8_t value) {
  SendCpByte(MSG_CP_STATUS_VALUE, 20, value);
  sd.lastSent = ENTRY_VALUE;
}
void SendEnd() {
  SendCpByte(MSG_CP_STATUS_END, 8, 0);
  sd.lastSent = ENTRY_END;
}

void BufferEnded(void*, const DataEndRecord* record);
void ConvEnded(uint32_t result);

// The opener: a session for the kept status request by network kind.
void Open() {
  const DataRequestCaller caller = {sd.node, sd.port, sd.type, sd.value, 0, BufferEnded, nullptr};
  switch (sd.networkKind) {
    case 1:
      sd.buffer[0] = sd.value;
      if (call_SendBufferData(&caller, sd.channel, sd.buffer, sizeof sd.buffer) != 0) {
        msg_StatusSenderGranted();
      } else {
        msg_StatusSenderEnded();
      }
      return;
    case 2:
      if (call_ConvDataSessionStart(ConvEnded, sd.node, sd.port, sd.channel, sd.value, 0)) {
        msg_StatusSenderGranted();
      } else {
        msg_StatusSenderEnded();
      }
      return;
    default:
      log_Error(MSG_LOG_SENDER_KIND, HAL_HERE(), sd.networkKind, 0);
      return;
  }
}

void SenderEnd(uint32_t reference, uint32_t code, uint32_t result) {
  const bool wasActive = sd.state != SND_IDLE;
  msg_StatusSenderFinished(true, result);
  if (wasActive) call_SendRequestResult(sd.node, sd.port, reference, code, sd.networkKind);
}
void BufferEnded(void*, const DataEndRecord* record) { SenderEnd(record->result, record->detail, record->result); }
void ConvEnded(uint32_t result) { SenderEnd(0, result, result); }

void SenderValue(uint8_t value) {
  switch (sd.state) {
    case SND_IDLE:
      Queue(value, ENTRY_VALUE);
      sd.state = SND_OPENING;
      Open();
      return;
    case SND_OPENING:
    case SND_CLOSING:
      Queue(value, ENTRY_VALUE);
      return;
    case SND_OPEN:
      SendValue(value);
      return;
    default:
      log_Error(MSG_LOG_SENDER_STATE, HAL_HERE(), sd.state, 1);
      return;
  }
}

void SenderEndRequest() {
  if (sd.state == SND_OPEN) {
    SendEnd();
    return;
  }
  Queue(0, ENTRY_END);
}

}  // namespace

void msg_StatusSenderGranted() {
  if (sd.state != SND_OPENING) {
    log_Error(MSG_LOG_SENDER_STATE, HAL_HERE(), sd.state, 2);
    return;
  }
  sd.state = SND_OPEN;
  while (sd.queued != 0) {
    const SenderEntry e = sd.ring[sd.read];
    sd.read = (sd.read + 1) % MSG_SENDER_RING;
    sd.queued--;
    if (e.kind == ENTRY_VALUE) {
      SendValue(e.value);
    } else {
      SendEnd();
    }
  }
}

void msg_StatusSenderPreempted() {
  if (sd.state == SND_OPEN) {
    sd.state = SND_CLOSING;
  } else if (sd.state != SND_CLOSING) {
    log_Error(MSG_LOG_SENDER_STATE, HAL_HERE(), sd.state, 3);
  }
}

void msg_StatusSenderEnded() {
  if (sd.state != SND_IDLE) sd.state = SND_CLOSING;
}

void msg_StatusSenderFinished(bool hasResult, uint32_t result) {
  if (sd.state == SND_IDLE) return;
  if ((sd.state == SND_OPENING || sd.state == SND_OPEN) && !(hasResult && result == 1)) SendEnd();
  sd.state = SND_IDLE;
  if (hasResult) {
    sd.read = sd.write = sd.queued = 0;
    return;
  }
  if (sd.queued != 0) {
    sd.state = SND_OPENING;
    Open();
  }
}

uint32_t msg_StatusSenderState() { return sd.state; }

void call_OnEvent0C45() {
  if (sd.lastSent != ENTRY_VALUE && (sd.state == SND_OPENING || sd.state == SND_OPEN)) sd.state = SND_CLOSING;
  SendCpByte(MSG_CP_STATUS_ABORT, 8, 0);
}

void call_OnMsg1C43(TaskMessage* m) {
  if (!Long(m, STATUS_SEND_BYTES)) return;
  const uint8_t* b = Bytes(m);
  if (b[STATUS_SEND_AT_END] != 0) {
    SenderEndRequest();
    return;
  }
  sd.node = b[8];
  sd.port = b[9];
  sd.type = sys_GetBe32(b + STATUS_SEND_AT_TYPE);
  sd.networkKind = sys_GetBe32(b + STATUS_SEND_AT_NETWORK);
  sd.value = b[STATUS_SEND_AT_VALUE];
  sd.channel = sys_GetBe16(b + STATUS_SEND_AT_CHANNEL);
  SenderValue(sd.value);
}

// ---- Request results ------------------------------------------------------------------

namespace {

// The requester of each kind of request, kept for its end.
struct Requester {
  uint8_t node;
  uint8_t port;
};
Requester g_text;
Requester g_status;
struct PositionRequest {
  Requester who;
  uint32_t result;
  StatusRequestDoneFn done;
};
PositionRequest g_position;

void TextEnded(void*, const DataEndRecord* r) { call_SendRequestResult(g_text.node, g_text.port, r->result, r->detail, 1); }
void TextConvEnded(uint32_t result) { call_SendRequestResult(g_text.node, g_text.port, 0, result, 2); }
void StatusEnded(void*, const DataEndRecord* r) {
  call_SendRequestResult(g_status.node, g_status.port, r->result, r->detail, 1);
}
void StatusConvEnded(uint32_t result) { call_SendRequestResult(g_status.node, g_status.port, 0, result, 2); }

void PositionDone() {
  StatusRequestDoneFn done = g_position.done;
  g_position.done = nullptr;
  if (done != nullptr) done(g_position.result);
}
void PositionEnded(void*, const DataEndRecord* r) {
  call_SendRequestResult(g_position.who.node, g_position.who.port, r->result, r->detail, 1);
  g_position.result = 1;
  PositionDone();
}
void PositionConvEnded(uint32_t result) {
  call_SendRequestResult(g_position.who.node, g_position.who.port, 0, result, 2);
  g_position.result = 2;
  PositionDone();
}

uint16_t CurrentChannel() {
  SessionSummary s = {};
  if (call_GetSessionSummary(&s) == 0 || s.addrState != 0) return CFG_NONE;
  return cfg_GetEntryChannel(s.address);
}

}  // namespace

void call_OnMsg283E(TaskMessage* m) {
  if (!Long(m, CP_SERVICE_SEND_BYTES)) return;
  const uint8_t* b = Bytes(m);
  const uint8_t node = b[CP_SERVICE_SEND_AT_ADDRESS];
  const uint8_t port = b[CP_SERVICE_SEND_AT_ADDRESS + 1];
  g_text = {node, port};
  const uint16_t destination = sys_GetBe16(b + CP_SERVICE_SEND_AT_ID);
  char text[CP_SERVICE_TEXT_AREA + 1] = {};
  std::memcpy(text, b + CP_SERVICE_SEND_AT_TEXT, CP_SERVICE_TEXT_AREA);
  const uint32_t kind = sys_GetBe32(b + CP_SERVICE_SEND_AT_KIND);
  if (kind == CP_SERVICE_KIND_SIGNALLING) {
    const DataRequestCaller caller = {node, port, 0, b[CP_SERVICE_SEND_AT_VALUE_A], 0, TextEnded, nullptr};
    (void)call_SendTextData(&caller, destination, text, sizeof text);
  } else if (kind == CP_SERVICE_KIND_PROFILE) {
    if (!call_ConvMessageSessionStart(TextConvEnded, node, port, destination, text, b[CP_SERVICE_SEND_AT_VALUE_B]))
      TextConvEnded(1);
  } else {
    call_SendRequestResult(node, port, 1, 5, kind);
  }
}

void call_OnMsg1C16(TaskMessage* m) {
  if (!Long(m, NUMBERED_REQUEST_AT_ROW + 1)) return;
  const uint8_t* b = Bytes(m);
  g_status = {b[8], b[9]};
  // The request by number's d and c: the type and the status number.
  const uint32_t type = sys_GetBe32(b + NUMBERED_REQUEST_AT_TYPE);
  const uint8_t value = b[NUMBERED_REQUEST_AT_ROW];
  if (value > MSG_STATUS_NONE) {
    const uint32_t result = type <= 1 ? 1 : type <= 3 ? 2 : 0;
    call_SendRequestResult(b[8], b[9], 1, 5, result);
    return;
  }
  const DataRequestCaller caller = {b[8], b[9], 0, value, 0, StatusEnded, nullptr};
  const uint16_t channel = CurrentChannel();
  switch (type) {
    case 0:
      (void)call_SendStatusData(&caller, channel, value);
      return;
    case 1:
      (void)call_SendAckData(&caller, channel, value);
      return;
    case 2:
    case 3:
      if (!call_ConvStatusSessionStart(StatusConvEnded, b[8], b[9], channel, value, type == 2 ? 0 : 2))
        StatusConvEnded(1);
      return;
    default:
      call_SendRequestResult(b[8], b[9], 1, 5, 0);
      return;
  }
}

namespace {

// The unit-to-unit status sent off a trunked system: its requester and the
// octet the data request carries (terminated: the slot reads it as text).
struct ConvStatusRun {
  bool busy;
  uint8_t node;
  uint8_t port;
  uint8_t octets[2];
  CallUnitReplyFn reply;
};
ConvStatusRun g_convStatus = {};

// The unit services' reply codes the requesters of 0x1435 read.
constexpr uint32_t kUnitReplyDone = 0;
constexpr uint32_t kUnitReplyFailed = 1;
constexpr uint32_t kUnitReplyNotAllowed = 2;
constexpr uint32_t kUnitReplyBusy = 4;
constexpr uint32_t kStatusOctetMax = 0xFF;

void ConvStatusEnded(void*, const DataEndRecord* r) {
  // A status of before the services' last start has no one left to answer.
  if (!g_convStatus.busy) return;
  g_convStatus.busy = false;
  g_convStatus.reply(r->result == 0 ? kUnitReplyDone : kUnitReplyFailed, g_convStatus.node, g_convStatus.port);
}

// At the services' start: no status runs (one still in the data path at a
// restart is forgotten, so later ones are not refused as busy for good).
void ConvStatusClear() { g_convStatus = {}; }

}  // namespace

void call_OnStatusRequest1435(const TaskMessage* m, CallUnitReplyFn reply) {
  if (!Long(m, CALL_STATUS_REQUEST_BYTES)) return;
  const uint8_t* b = Bytes(m);
  const uint8_t node = b[8];
  const uint8_t port = b[9];
  const uint16_t channel = sys_GetBe16(b + 16);
  const uint16_t status = sys_GetBe16(b + 26);
  if (status == 0 || status > kStatusOctetMax) {
    reply(kUnitReplyNotAllowed, node, port);
    return;
  }
  if (g_convStatus.busy) {
    reply(kUnitReplyBusy, node, port);
    return;
  }
  g_convStatus = {true, node, port, {static_cast<uint8_t>(status), 0}, reply};
  const DataRequestCaller caller = {node, port, 0, DATA_REQ_NO_STATUS, 0, ConvStatusEnded, nullptr};
  (void)call_SendBufferData(&caller, channel, g_convStatus.octets, 1);
}

bool msg_StatusRequestSend(uint32_t type, uint8_t node, uint8_t port, uint16_t channel, uint32_t value,
                           StatusRequestDoneFn done) {
  if (type != 1 && type != 2) return false;
  g_position = {{node, port}, 0, done};
  if (type == 1) {
    const DataRequestCaller caller = {node, port, 0, static_cast<uint8_t>(value), 0, PositionEnded, nullptr};
    (void)call_SendStatusDataEx(&caller, channel, 1, static_cast<uint16_t>(value), value);
  } else if (!call_ConvStatusSessionStart(PositionConvEnded, node, port, channel, value, 0)) {
    PositionConvEnded(1);
  }
  return true;
}

uint32_t call_StatusOrCallRequest(const uint32_t (&words)[CALL_REQ_WORDS], uint8_t mapped, StatusRequestDoneFn done) {
  if (mapped != 1 && mapped != 2) return 0;
  const auto node = static_cast<uint8_t>(words[CALL_REQ_NODE]);
  const auto port = static_cast<uint8_t>(words[CALL_REQ_PORT]);
  const auto channel = static_cast<uint16_t>(words[CALL_REQ_CHANNEL]);
  const uint32_t value = words[CALL_REQ_VALUE];
  g_position = {{node, port}, 0, done};
  if (mapped == 1) {
    const DataRequestCaller caller = {node, port, 0, static_cast<uint8_t>(value), 0, PositionEnded, nullptr};
    (void)call_SendStatusDataEx(&caller, channel, words[CALL_REQ_ADDRESSING],
                                static_cast<uint16_t>(words[CALL_REQ_EXTRA]), value);
  } else if (!call_ConvStatusSessionStart(PositionConvEnded, node, port, channel, value, 0)) {
    PositionConvEnded(1);
  }
  return 1;
}

// ---- Call request manager replies -----------------------------------------------------

void call_OnMsg1D1A(TaskMessage* m, uint8_t node, uint8_t port) {
  if (!Long(m, 16)) return;
  const uint16_t zone = sys_GetBe16(Bytes(m) + 12);
  const uint16_t number = sys_GetBe16(Bytes(m) + 14);
  const uint16_t entry = db_IsInstanceOpen(1) ? cfg_FindZoneListEntry(zone, number) : kNone16;
  auto* reply = static_cast<uint8_t*>(sys_Malloc(ZONE_ENTRY_REPLY_BYTES));
  std::memset(reply, 0, ZONE_ENTRY_REPLY_BYTES);
  sys_AddressedPut(reply, ZONE_ENTRY_REPLY_BYTES, MSG_ZONE_ENTRY_REPLY, MSG_KIND_HEAP_BUILT,
                   {sys_LocalNodeId(), sys_LocalPortId(), node, port});
  sys_PutBe16(reply + ZONE_ENTRY_REPLY_AT_ENTRY, entry);
  sys_SendMessage(TASK_PERS, MSG_ZONE_ENTRY_REPLY, reinterpret_cast<TaskMessage*>(reply));
}

void call_OnMsg1CA9(TaskMessage* m) {
  if (!Long(m, ZONE_LIST_REQUEST_BYTES)) return;
  const uint8_t* b = Bytes(m);
  const ZoneListRequest r = msg_ZoneListRequestGet(m);
  const uint16_t value = r.record;
  const uint32_t op = r.kind;
  switch (op) {
    case 0:
      call_PushChannelHold(b[8], b[9]);
      return;
    case 1:
      call_SubmitChangeDefault(b[8], b[9], value, nullptr, 0);
      return;
    case 2:
      call_SubmitListChange(b[8], b[9], value, 0);
      return;
    default:
      log_Error(MSG_LOG_CA9_OP, HAL_HERE(), op, value);
      return;
  }
}

// ---- Channel selection retry ----------------------------------------------------------

namespace {

struct Retry {
  uint32_t state;                // RETRY_*
  uint16_t zone = kNone16;       // the wanted zone
  uint16_t channel = kNone16;    // the wanted channel record
  uint16_t entry = kNone16;      // the wanted zone-channel entry
  uint16_t keptZone = kNone16;   // the zone shown when the switch went off
  uint32_t keptValue;            // the off request's value (0x1437)
  SwTimer* timer;
  SwStartCount starts;           // a step posted before a stop or restart is dropped
};
Retry rt;

bool EntryValid(uint16_t entry) { return entry != kNone16 && cfg_HasRecord(kFieldEntryChannel, entry); }
bool ListValid(uint16_t list) { return list != kNone16 && cfg_HasRecord(kFieldListZone, list); }

// The wanted selection of a zone-channel entry; false when the codeplug has
// no such entry (the number came from a serial command or a position area).
bool WantEntry(uint16_t entry) {
  if (!EntryValid(entry)) return false;
  rt.entry = entry;
  rt.channel = cfg_GetEntryChannel(entry);
  rt.zone = static_cast<uint16_t>(cfg_Read(kFieldEntryZone, entry, 16));
  return cfg_IsValidChannelIndex(rt.channel, nullptr);
}

// A zone-list entry stands for its home entry.
bool WantList(uint16_t list) {
  uint16_t home = kNone16;
  if (!ListValid(list) || !cfg_GetListHomeEntry(list, &home) || !WantEntry(home)) return false;
  rt.zone = cfg_GetZoneListZoneId(list);
  return true;
}

// Kind 1: the channel of that number in the zone kept when the switch went
// off, else in the zone shown.
bool WantNumber(uint16_t number) {
  const uint16_t zone = rt.keptZone != kNone16 ? rt.keptZone : ui_CurrentZone();
  return zone != kNone16 && WantEntry(cfg_FindZoneChannelEntry(zone, number, false));
}

// Kind 8: the configured default (global fields 0x1261C and 0x1261D).
bool WantDefault() {
  const uint32_t kind = cfg_Read(kFieldRetryKind, 0, 8);
  const auto number = static_cast<uint16_t>(cfg_Read(kFieldRetryNumber, 0, 16));
  switch (kind) {
    case 0:
      return WantEntry(number);
    case 1:
      return WantList(number);
    case 2: {
      const uint16_t zone = ui_CurrentZone();
      return zone != kNone16 && WantList(cfg_FindZoneListEntry(zone, number));
    }
    default:
      log_Error(MSG_LOG_RETRY_KIND, HAL_HERE(), kind, number);
      return false;
  }
}

void RetryFired(uint32_t*) {
  sys_PostValue(TASK_PERS, [](void* args) {
    if (sys_StartCountCurrent(&rt.starts, sys_ValueOf<uint32_t>(args))) msg_SelectionRetryStep();
  }, sys_StartCountNow(&rt.starts));
}

// State 0 deletes the timer; a step already posted is stale from here.
void RetryIdle() {
  rt.state = RETRY_IDLE;
  sys_StartCountBump(&rt.starts);
  if (rt.timer != nullptr) {
    (void)sys_TimerStop(rt.timer);
    sys_TimerDelete(&rt.timer);
  }
}

void RetryRun(uint32_t state) {
  rt.state = state;
  if (rt.timer != nullptr) return;  // a running retry keeps its period
  rt.timer = sys_TimerCreateArg(RetryFired, 0);
  sys_StartCountBump(&rt.starts);
  sys_TimerStartPeriodic(rt.timer, MSG_RETRY_PERIOD_MS);
}

// The four conditions of a step: a current session that is not a trunked
// one on an address, no running data request in the slot layer's current
// slot, no call pending and no request slot of the PERS request service in use.
bool StepAllowed() {
  SessionSummary s = {};
  if (call_GetSessionSummary(&s) == 0 || (s.trunked != 0 && s.addrState == 0)) return false;
  uint8_t node = 0;
  uint8_t port = 0;
  if (call_SessionSlotCurrent() != SLOT_NONE && call_RunningDataRequestClient(&node, &port)) return false;
  return !call_IsCallPending() && !pers_RequestSlotsActive();
}

void SendZoneReport(uint32_t value) {
  alignas(8) uint8_t b[20] = {};
  *reinterpret_cast<TaskMessage*>(b) = {sizeof b, MSG_ZONE_REPORT, MSG_KIND_PLAIN};
  sys_PutBe16(b + 8, MSG_ZONE_REPORT_TAG);
  sys_PutBe32(b + 12, value);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(b));
}

}  // namespace

void msg_SelectionRetryStep() {
  if (!StepAllowed()) return;
  switch (rt.state) {
    case RETRY_SELECT:
      if (call_IsSessionNotIdle() && !call_SessionLayerAcceptsReselect()) return;
      if (!call_SessionSlotSelect(rt.channel, rt.entry)) return;
      RetryIdle();
      rt.channel = kNone16;
      if (rt.keptZone == rt.zone) rt.keptZone = kNone16;
      return;
    case RETRY_LISTED:
      if (!call_IsSessionNotIdle()) RetryIdle();
      return;
    case RETRY_REPORT_ZONE:
      rt.keptZone = ui_CurrentZone();
      SendZoneReport(rt.keptValue);
      RetryIdle();
      return;
    case RETRY_STOP:
      RetryIdle();
      return;
    default:
      log_Error(MSG_LOG_RETRY_STATE, HAL_HERE(), rt.state, 0);
      return;
  }
}

void call_OnRequest1436(TaskMessage* m) {
  if (!Long(m, MSG_RETRY_REQUEST_BYTES)) return;
  const uint8_t* b = Bytes(m);
  const uint32_t kind = sys_GetBe32(b + MSG_RELAY_STATE_AT_KIND);
  const bool retry = b[MSG_RELAY_STATE_AT_RETRY] != 0;
  const bool hasValue = b[MSG_RELAY_STATE_AT_COUNT] != 0;
  const uint16_t value = sys_GetBe16(b + MSG_RELAY_STATE_AT_PARAMS);
  uint32_t state = RETRY_SELECT;
  bool usable = db_IsInstanceOpen(1);
  if (usable) {
    switch (kind) {
      case 1:
        usable = hasValue && WantNumber(value);
        break;
      case 2:
        usable = hasValue && WantEntry(value);
        break;
      case 3:
        usable = hasValue && WantList(value);
        break;
      case 8:
        usable = WantDefault();
        break;
      case 7:
        state = RETRY_STOP;
        break;
      default:
        state = RETRY_LISTED;
        break;
    }
  }
  if (retry && usable) {
    RetryRun(state);
  } else {
    RetryIdle();
  }
}

void call_OnRequest1437(TaskMessage* m) {
  if (!Long(m, MSG_OFF_VALUE_AT_VALUE + 2)) return;
  rt.keptValue = sys_GetBe16(Bytes(m) + MSG_OFF_VALUE_AT_VALUE);
  RetryRun(RETRY_REPORT_ZONE);
  msg_SelectionRetryStep();
}

void call_OnMsg1C10(TaskMessage* m) {
  if (!Long(m, MSG_PREVIEW_REQUEST_BYTES)) return;
  const uint8_t* b = Bytes(m);
  const uint8_t node = b[8];
  const uint8_t port = b[9];
  const PreviewRequest r = msg_PreviewRequestGet(m);
  const uint32_t value1 = r.value1;
  const auto channel = static_cast<uint16_t>(r.channel);
  const uint32_t value2 = r.value2;
  call_SendMessage1C12(node, port, channel);
  if (db_IsInstanceOpen(1) && cfg_IsValidChannelIndex(channel, nullptr)) {
    call_ReportChannel(channel);
    call_StartChannelService(channel, 1);
  }
  call_SendMessage1C11(node, port, value1, value2, channel, 0);
}


// ---- Received data records ----------------------------------------------------------

bool msg_DataRecordLength(const char* record, uint32_t* out) {
  *out = 0;
  if (record[0] != 's') return false;
  uint32_t v = 0;
  if (sys_ParseHexN(2, record + 1, &v) == 0) return false;
  *out = v;
  return true;
}

void msg_DataQueueRelease() { cp_DataQueueHigh()->fill = 0; }

void msg_DataTimerStop() {
  msg_DataTransferNoRepeat();
  cp_DataQueueLow()->fill = 0;
}

bool msg_DataReady() { return msg_DataPathIdle(); }

// ---- Test support ---------------------------------------------------------------------

void msg_DataSupportTestReset() {
  while (st.count != 0) {
    Node& n = st.nodes[st.count - 1];
    if (n.timer != nullptr) {
      (void)sys_TimerStop(n.timer);
      sys_TimerDelete(&n.timer);
    }
    n = {};
    st.count--;
  }
  st = {};
  lt = {};
  ds = {};
  g_oneShot = 0;
  sd = {};
  g_text = {};
  g_status = {};
  g_position = {};
  RetryIdle();
  const SwStartCount starts = rt.starts;  // kept: a step posted before the reset stays stale
  rt = {};
  rt.starts = starts;
}

DataSupportCpPostFn msg_DataSupportCpPostOwn() { return CopyToCp; }

DataSupportCpPostFn msg_DataSupportCpPostTestSet(DataSupportCpPostFn post) {
  return sys_HookSet(g_cp_post, post, CopyToCp);
}
uint32_t msg_StatusCurrentType() { return st.current; }
uint32_t msg_StatusRememberedType() { return st.remembered; }
uint32_t msg_StatusNodeCount() { return st.count; }
uint32_t msg_LatchState() { return lt.state; }
uint32_t msg_SelectionRetryState() { return rt.state; }
uint16_t msg_SelectionRetryKeptZone() { return rt.keptZone; }

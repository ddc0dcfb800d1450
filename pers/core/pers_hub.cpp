#include "pers/core/pers_hub.h"

#include <cstring>

#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/msg_forms.h"
#include "pers/services/data_jobs.h"
#include "pers/services/position_feeds.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "pers/core/service_result.h"
#include "core/task.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "drivers/acc_link.h"
#include "location/loc_pers_reporting.h"
#include "location/units/tracked_units.h"
#include "messages/uimmi_engine.h"
#include "pers/core/identity_query.h"
#include "pers/core/pers_list_service.h"
#include "pers/core/pers_routing.h"
#include "pers/core/sys_messages.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/services/pers_channel_info.h"
#include "pers/services/pers_hub_modes.h"
#include "pers/services/pers_posting.h"
#include "pers/trunked/supervision.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_session.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/trk_pers_services.h"
#include "ui/lists/list_slots.h"
#include "ui/lists/system_lists.h"
#include "messages/pers.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint32_t kFieldModelName = 0x12212;    // record 0, text of up to 31
constexpr uint32_t kFieldShortName = 0x1220B;    // record 0, text of up to 10
constexpr uint32_t kFieldNetworkName = 0x11537;  // per network, text of up to 31
constexpr uint32_t kFieldNetworkValue = 0x11573; // per network, u32
constexpr uint32_t kTableSettings = 0x122FF;
constexpr uint32_t kTableNetworks = 0x115FF;
constexpr uint32_t kPowerDownKind = 2;

constexpr uint32_t kTextRoom = 32;        // identity text, terminator included
constexpr uint32_t kShortNameChars = 10;
constexpr uint32_t kRecordShortText = 9;  // 0x2828 bytes 24..32
constexpr uint32_t kRecordLongText = 161; // 0x2828 bytes 33..193
constexpr uint32_t kAliasRoom = PERS_SERVICE_RESULT_ALIAS_ROOM;
constexpr uint32_t kValueRoom = PERS_SERVICE_RESULT_VALUE_ROOM;

struct Hub {
  uint32_t mode;
  uint8_t flag;
  SwTimer* power_down;
  SwStartCount power_down_starts;
};
Hub g;

uint8_t* Bytes(TaskMessage* m) { return reinterpret_cast<uint8_t*>(m); }
const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }
uint32_t Word(const TaskMessage* m, uint32_t at) { return sys_GetBe32(Bytes(m) + at); }

// ---- Power-down request timer ------------------------------------------------------

void PowerDownOnPers(void* args) {
  uint32_t posted = 0;
  std::memcpy(&posted, args, sizeof posted);
  if (!sys_StartCountCurrent(&g.power_down_starts, posted)) return;
  pers_PostPowerDownRequest(kPowerDownKind);
}

// Timer context: only posts, with the start count the expiry belongs to.
void PowerDownExpired() {
  const uint32_t count = sys_StartCountNow(&g.power_down_starts);
  void* args = sys_PostCall(TASK_PERS, PowerDownOnPers, sizeof count);
  std::memcpy(args, &count, sizeof count);
  sys_PostCommit(TASK_PERS);
}

// ---- Replies -----------------------------------------------------------------------

void PutReplyAddress(uint8_t* b, uint8_t node, uint8_t port) {
  b[8] = node;
  b[9] = port;
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
}

// A text in its room: NUL-terminated, cut to room - 1; the length stored.
void PutText(uint8_t* length, uint8_t* room, uint32_t size, const char* text) {
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  const size_t kept = n < size ? n : size - 1;
  if (kept > 0) std::memcpy(room, text, kept);
  room[kept] = 0;
  *length = static_cast<uint8_t>(kept);
}

// Copies up to n bytes of a message field, stopping at a NUL; the rest of the
// destination stays as it is (zero in a fresh message).
void CopyField(uint8_t* dst, const uint8_t* src, uint32_t n) {
  for (uint32_t i = 0; i < n && src[i] != 0; ++i) dst[i] = src[i];
}

bool CodeplugOpen(const TaskMessage* m, uint32_t kind) {
  if (db_IsInstanceOpen(kInstance)) return true;
  log_Error(PERS_LOG_HUB_DB_CLOSED, HAL_CALLER(), m->id, kind);
  return false;
}

// A record index that names a record of table (id with field 0xFF).
bool RecordExists(uint32_t table, uint16_t record, uint32_t field) {
  if (record < db_GetRecordCount(nullptr, table)) return true;
  log_Error(PERS_LOG_HUB_NO_RECORD, HAL_CALLER(), field, record);
  return false;
}

// A codeplug text of up to max characters into out (room max + 1); empty for a
// record that does not exist.
void ReadText(uint32_t field, uint32_t table, uint16_t record, uint16_t max, char* out) {
  out[0] = 0;
  if (!RecordExists(table, record, field)) return;
  const uint16_t n = db_ReadString(nullptr, field, record, max, 0, out, 0);
  out[n] = 0;
}

// ---- Identity query ----------------------------------------------------------------

enum : uint8_t {
  kAnswerOthers,   // only to another node
  kAnswerAlways,
  kAnswerTracked,  // only while a network is tracked
};
enum : uint8_t {
  kTextNone,
  kTextPlatform,
  kTextInstance,
  kTextModelName,
  kTextShortName,
  kTextNetworkName,
};
struct IdentityKind {
  uint8_t answer;
  uint8_t flag;
  uint8_t text;
  bool serial;    // the serial number at 84
  bool codeplug;  // the answer reads the codeplug
};
// Kinds 0..12; every kind above 12 is answered as kind 12's row says for the
// sender and with flag 0.
constexpr IdentityKind kIdentityKinds[] = {
    {kAnswerOthers, 1, kTextPlatform, false, false},      // 0
    {kAnswerOthers, 1, kTextNone, false, false},          // 1
    {kAnswerOthers, 1, kTextNone, false, false},          // 2
    {kAnswerOthers, 1, kTextInstance, false, false},      // 3
    {kAnswerAlways, 0, kTextNone, true, false},           // 4
    {kAnswerAlways, 1, kTextModelName, false, true},      // 5
    {kAnswerAlways, 0, kTextNone, false, false},          // 6
    {kAnswerAlways, 0, kTextNone, false, false},          // 7
    {kAnswerAlways, 0, kTextNone, false, false},          // 8
    {kAnswerTracked, 1, kTextNetworkName, false, true},   // 9
    {kAnswerAlways, 0, kTextNone, false, false},          // 10
    {kAnswerAlways, 1, kTextShortName, false, true},      // 11
    {kAnswerOthers, 1, kTextNone, false, false},          // 12
};
static_assert(sizeof kIdentityKinds / sizeof kIdentityKinds[0] == 13);
constexpr IdentityKind kIdentityAbove12 = {kAnswerOthers, 0, kTextNone, false, false};

void IdentityQuery(TaskMessage* m) {
  const PersIdentityQuery query = pers_IdentityQueryGet(m);
  const uint32_t kind = query.kind;
  const IdentityKind& k = kind < 13 ? kIdentityKinds[kind] : kIdentityAbove12;
  if (k.answer == kAnswerOthers && query.address.sender_node == sys_LocalNodeId()) return;
  if (k.codeplug && !CodeplugOpen(m, kind)) return;
  uint16_t network = 0;
  if (k.answer == kAnswerTracked && !call_GetTrackedNetwork(&network)) return;
  char text[kTextRoom] = {};
  switch (k.text) {
    case kTextPlatform:
      sys_StrlCpy(text, sys_PlatformName(), sizeof text);
      break;
    case kTextInstance:
      sys_StrlCpy(text, sys_InstanceName(), sizeof text);
      break;
    case kTextModelName:
      ReadText(kFieldModelName, kTableSettings, 0, kTextRoom - 1, text);
      break;
    case kTextShortName:
      ReadText(kFieldShortName, kTableSettings, 0, kShortNameChars, text);
      break;
    case kTextNetworkName:
      ReadText(kFieldNetworkName, kTableNetworks, network, kTextRoom - 1, text);
      break;
    default:
      break;
  }
  auto* r = static_cast<TaskMessage*>(sys_Malloc(PERS_IDENTITY_REPLY_BYTES));
  std::memset(r, 0, PERS_IDENTITY_REPLY_BYTES);
  *r = {PERS_IDENTITY_REPLY_BYTES, PERS_MSG_IDENTITY_REPLY, MSG_KIND_HEAP_BUILT};
  uint8_t* b = Bytes(r);
  b[8] = query.address.sender_node;
  b[9] = query.address.sender_port;
  b[10] = sys_LocalNodeId();
  b[11] = query.address.sender_port;
  sys_PutBe32(b + 12, kind);
  b[16] = k.flag;
  PutText(b + 17, b + 18, kTextRoom, text);
  if (k.serial) sys_PutBe32(b + 84, db_GetRadioSerialNumber());
  sys_SendMessage(TASK_PERS, PERS_MSG_IDENTITY_REPLY, r);
}

// ---- Channel query -----------------------------------------------------------------

// The value of kind 2: field 0x11573 of a network of sub-type 5 or 6.
uint32_t NetworkValue(uint16_t network) {
  if (!RecordExists(kTableNetworks, network, kFieldNetworkValue)) return 0;
  const uint32_t subtype = cfg_GetNetworkSubtype(network);
  if (subtype != 5 && subtype != 6) return 0;
  return db_ReadField(nullptr, kFieldNetworkValue, network, 0, 32, 0, 0);
}

void ChannelQuery(TaskMessage* m) {
  const uint8_t* q = Bytes(m);
  const uint32_t kind = Word(m, CHANNEL_QUERY_AT_KIND);
  const uint16_t channel = sys_GetBe16(q + CHANNEL_QUERY_AT_CHANNEL);
  if (!CodeplugOpen(m, kind)) return;
  // Kind 0 names no query: refused like an unknown channel, without a record.
  if (kind == 0) {
    log_Error(PERS_LOG_CHANNEL_KIND_ZERO, HAL_HERE(), channel, 0);
    pers_PostChannelReply(PERS_CHANNEL_NOT_FOUND, PERS_CHANNEL_SUB_NOT_FOUND, 0, 0, 0, "", q[8], q[9]);
    return;
  }
  uint16_t network = 0;
  if (!cfg_GetChannelNetwork(channel, &network)) {
    pers_PostChannelReply(PERS_CHANNEL_NOT_FOUND, PERS_CHANNEL_SUB_NOT_FOUND, 0, 0, 0, "", q[8], q[9]);
    return;
  }
  const uint32_t word20 = Word(m, CHANNEL_QUERY_AT_VALUE);
  uint32_t value = 0;
  uint8_t flag = 0;
  switch (kind) {
    case 1:
      flag = 1;
      break;
    case 2:
      value = NetworkValue(network);
      break;
    case 3:
    case 4:
    case 7:
      value = word20;
      break;
    case 5:
      flag = 1;
      value = word20;
      break;
    case 6:
      value = word20;
      flag = word20 == 0 ? 1 : 0;
      break;
    default:
      break;
  }
  alignas(8) uint8_t r[PERS_CHANNEL_RECORD_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(r) = {PERS_CHANNEL_RECORD_BYTES, PERS_MSG_CHANNEL_RECORD, 0};
  PutReplyAddress(r, q[8], q[9]);
  sys_PutBe16(r + PERS_CHANNEL_RECORD_AT_CHANNEL, channel);
  sys_PutBe32(r + PERS_CHANNEL_RECORD_AT_VALUE, value);
  CopyField(r + PERS_CHANNEL_RECORD_AT_SHORT, q + CHANNEL_QUERY_AT_DEST, kRecordShortText);
  CopyField(r + PERS_CHANNEL_RECORD_AT_LONG, q + CHANNEL_QUERY_AT_TEXT, kRecordLongText);
  r[PERS_CHANNEL_RECORD_AT_FLAG] = flag;
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(r));
  char text[kRecordShortText + 1] = {};
  std::memcpy(text, r + 24, kRecordShortText);
  pers_PostChannelReply(PERS_CHANNEL_FOUND, 0, value, network, flag, text, q[8], q[9]);
}

// ---- Operating rows ----------------------------------------------------------------

void ZoneControl(TaskMessage* m) {
  const uint8_t selection = Bytes(m)[HEAD_REPORT_AT_INHIBIT];
  zone_Message1C6E(m);
  constexpr uint16_t kSize = 28;
  auto* r = static_cast<TaskMessage*>(sys_Malloc(kSize));
  std::memset(r, 0, kSize);
  *r = {kSize, PERS_MSG_ZONE_CONTROL_DONE, MSG_KIND_HEAP_BUILT};
  uint8_t* b = Bytes(r);
  b[8] = sys_LocalNodeId();
  b[10] = sys_LocalNodeId();
  sys_PutBe32(b + 12, 4);
  b[16] = selection;
  sys_PutBe32(b + 20, 3);
  sys_SendMessage(TASK_PERS, PERS_MSG_ZONE_CONTROL_DONE, r);
}

void NmeaOutput(TaskMessage* m) {
  loc_UnitsRequest(m);
  if (Word(m, 12) != 2) return;
  // The list provider event: the first 10 bytes of 0x1CFD as a 12-byte
  // message (its own size, bytes 10 and 11 zero).
  alignas(8) uint8_t e[12] = {};
  std::memcpy(e, m, 10);
  reinterpret_cast<TaskMessage*>(e)->size = sizeof e;
  ui_ListSlotsOnEvent(reinterpret_cast<TaskMessage*>(e));
}

using Handler = void (*)(TaskMessage* m);
struct Row {
  uint16_t id;
  uint16_t size;  // bytes the row reads, head included; a shorter message is logged and dropped
  Handler fn;
};

// Sorted by id.
constexpr Row kOperating[] = {
    {0x1C50, 8, list_OpenRequest},
    {0x1C52, 8, list_ItemsRequest},
    {MSG_ID_LIST_CLOSE, 8, list_CloseRequest},
    {0x1C56, 8, list_SelectRequest},
    {0x1C57, 8, list_UpdateRequest},
    {PERS_MSG_ZONE_CONTROL, HEAD_REPORT_NEEDS, ZoneControl},
    {PERS_MSG_IDENTITY_QUERY, PERS_IDENTITY_QUERY_BYTES, IdentityQuery},
    {MSG_ID_UI_NOTICE, 8, zone_Message1CA0},
    {MSG_ID_UI_SETTING_NOTICE, 8, zone_Message1CA1},
    {MSG_ID_CONDITION_REPORT, ENGINE_BYTES_AT_FIRST + 1, [](TaskMessage* m) { zone_Select1CC5(Bytes(m)[ENGINE_BYTES_AT_FIRST]); }},
    {0x1CCA, 8, zone_Message1CCA},
    {MSG_ID_LOCATION_REQUEST, 16, NmeaOutput},
    {PERS_MSG_CHANNEL_QUERY, PERS_CHANNEL_QUERY_BYTES, ChannelQuery},
    {MSG_ID_MESSAGE_LIST_REQUEST, 8, msglist_OnMsg1D67},  // checks its size itself
    {MSG_ID_BT_SEARCH, 8, ui_ListSlotsOnEvent},
    {MSG_ID_BT_PAIRED, 8, ui_ListSlotsOnEvent},
    {MSG_ID_RECENT_CHANGED, 8, ui_ListSlotsOnEvent},
    {0x2C4C, 8, ui_ListSlotsOnEvent},
    {0x2C4D, 8, ui_ListSlotsOnEvent},
    {MSG_ID_STORED_LIST_B_CHANGED, 8, ui_ListSlotsOnEvent},
    {MSG_ID_STORED_LIST_A_CHANGED, 8, ui_ListSlotsOnEvent},
    {0x2C5E, 9, [](TaskMessage* m) { sup_Message2C5E(sys_EventValue(m)); }},
};

constexpr Row kPreDispatch[] = {
    {0x2401, 8, io_LinkMessage2401},
    {0x2402, 8, io_LinkMessage2402},
    {IO_ACC_MSG_DESIRED, IO_ACC_DESIRED_BYTES, [](TaskMessage* m) { io_LinkSetMode2403(Word(m, IO_ACC_DESIRED_AT_LEVEL)); }},
    {IO_ACC_MSG_TARGET, 8, io_LinkMessage2404},
    {0x2405, DATA_JOB_SLOT_WORD_BYTES, gps_ServeFixRequest},
    {0x2406, PERS_FIX_REQUEST_BYTES, [](TaskMessage* m) { gps_NotifyFixListener(Word(m, PERS_FIX_REQUEST_AT_KIND)); }},
    {0x2407, 8, gps_StartSentenceQuery},  // checks PERS_SENTENCE_START_BYTES itself
    {0x2408, 8, gps_StopSentenceQuery},
};

template <size_t N>
constexpr bool SortedById(const Row (&rows)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (rows[i - 1].id >= rows[i].id) return false;
  return true;
}
static_assert(sizeof kOperating / sizeof kOperating[0] == 22);
static_assert(SortedById(kOperating));
static_assert(sizeof kPreDispatch / sizeof kPreDispatch[0] == 8);
static_assert(SortedById(kPreDispatch));

template <size_t N>
const Row* Find(const Row (&rows)[N], uint16_t id) {
  for (const Row& r : rows)
    if (r.id == id) return &r;
  return nullptr;
}

bool Run(const Row* r, TaskMessage* m) {
  if (r == nullptr) return false;
  if (pers_MessageHas(m, r->size)) r->fn(m);
  return true;
}

using ModeHandler = void (*)(TaskMessage* m);
constexpr ModeHandler kHubModes[] = {
    pers_HubModeStartup, pers_HubModeRestricted, pers_HubModeRestricted, pers_HubOperating,
    pers_HubOperating,   pers_HubOperating,      pers_HubOperating,
};
static_assert(sizeof kHubModes / sizeof kHubModes[0] == PERS_HUB_MODE_COUNT);

}  // namespace

void pers_HubStart() {
  // A new start makes its own timer: whatever an earlier run held is gone.
  g = Hub{};
  g.power_down = sys_TimerCreate(PowerDownExpired);
}

void pers_Hub(TaskMessage* m, uint32_t flag) {
  pers_HubPreHandler(m);
  if (flag == 0) pers_ChannelInfoRequest(m);
  pers_SysMessage(m);
  if (g.mode >= PERS_HUB_MODE_COUNT) SYS_FATAL(g.mode, PERS_HUB_MODE_COUNT);
  kHubModes[g.mode](m);
}

void pers_HubModeSet(uint32_t mode) {
  if (mode >= PERS_HUB_MODE_COUNT) SYS_FATAL(mode, PERS_HUB_MODE_COUNT);
  g.mode = mode;
}

uint32_t pers_HubMode() { return g.mode; }
uint8_t pers_HubFlag() { return g.flag; }
void pers_HubFlagSet() { g.flag = 1; }

bool pers_HubPowerDownTimerRunning() { return sys_TimerActive(g.power_down); }

void pers_HubPowerDownTimerStart(uint32_t ms) {
  sys_StartCountBump(&g.power_down_starts);
  sys_TimerStart(g.power_down, ms);
}

void pers_HubPreDispatch(TaskMessage* m) {
  if (!Run(Find(kPreDispatch, m->id), m)) scp_OnPersMessage(m);
}

void pers_HubOperating(TaskMessage* m) {
  // Only the request classes 0x1C00-0x1FFF and 0x2C00-0x2FFF.
  constexpr uint32_t kClassRequests = 0x1C00 >> 10;
  constexpr uint32_t kClassInformation = 0x2C00 >> 10;
  const uint32_t cls = m->id >> 10;
  if (cls != kClassRequests && cls != kClassInformation) return;
  Run(Find(kOperating, m->id), m);
}

void pers_PostChannelReply(uint32_t code, uint32_t subcode, uint32_t value, uint16_t network, uint8_t flag,
                           const char* text, uint8_t node, uint8_t port) {
  char value_text[kValueRoom] = {};
  if (value != 0) {
    const uint32_t digits = sys_DecimalDigitCount(value);
    sys_FormatDecimalN(value, digits, value_text);
    value_text[digits] = 0;
  } else if (text != nullptr) {
    sys_StrlCpy(value_text, text, sizeof value_text);
  }
  char alias[kAliasRoom] = {};
  if (flag != 1 && value != 0) {
    uint32_t length = 0;
    uint32_t index = 0;
    if (ui_GroupAliasLookup(value, network, alias, sizeof alias, &length, &index) == 0) alias[0] = 0;
    alias[sizeof alias - 1] = 0;
  }
  if (alias[0] == 0) sys_StrlCpy(alias, value_text, sizeof alias);
  alignas(8) uint8_t r[PERS_SERVICE_RESULT_BYTES] = {};
  pers_ServiceResultPut(r, PERS_SERVICE_RESULT_ID,
                        {{node, port, sys_LocalNodeId(), sys_LocalPortId()}, 1, code, subcode});
  PutText(r + PERS_SERVICE_RESULT_AT_ALIAS_LENGTH, r + PERS_SERVICE_RESULT_AT_ALIAS, kAliasRoom, alias);
  sys_PutBe32(r + PERS_SERVICE_RESULT_AT_VALUE, value);
  PutText(r + PERS_SERVICE_RESULT_AT_VALUE_LENGTH, r + PERS_SERVICE_RESULT_AT_VALUE_TEXT, kValueRoom, value_text);
  sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(r));
}

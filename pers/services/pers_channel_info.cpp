#include "pers/services/pers_channel_info.h"

#include <array>
#include <cstring>

#include "calls/call_pers_services.h"
#include "calls/indications.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "pers/pers_post.h"
#include "pers/services/pers_posting.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_nodes.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"

namespace {

// Codeplug fields of instance 1.
constexpr uint32_t kListType = 0x11002;
constexpr uint32_t kListCodeA = 0x11006;
constexpr uint32_t kList0A = 0x1100A;
constexpr uint32_t kListCodeB = 0x1100D;
constexpr uint32_t kListCodeBTyped = 0x1101D;
constexpr uint32_t kListName = 0x1101F;
constexpr uint32_t kListValue = 0x11020;
constexpr uint32_t kList24 = 0x11024;
constexpr uint32_t kEntryName = 0x10703;
constexpr uint32_t kEntryValue = 0x10704;
constexpr uint32_t kNetworkScanFlag = 0x11507;
constexpr uint32_t kSlotFlag = 0x11908;

constexpr auto B = pers_MsgU8;
constexpr auto H = pers_MsgU16;
constexpr auto W = pers_MsgU32;

// A field of a record the request named; 0 when the record does not exist.
uint32_t Field(uint32_t id, uint16_t record, uint32_t bits) {
  return cfg_HasRecord(id, record) ? cfg_Read(id, record, bits) : 0;
}

// A heap reply of kind 126 to the PERS task, addressed to the requester.
struct Reply {
  uint8_t* b;
  Reply(uint16_t id, uint16_t size, const TaskMessage* request)
      : b(pers_ReplyAlloc(id, size, B(request, 8), B(request, 9))) {}
  void Send() { pers_ReplySend(b); }
};

// A name record: 48 value, 52 length, 53 the name.
void NameRecord(uint8_t* at, uint32_t value, const char* name) {
  sys_PutBe32(at + 48, value);
  char* text = reinterpret_cast<char*>(at + 53);
  sys_StrlCpy(text, name, PERS_NAME_MAX + 1);
  at[52] = static_cast<uint8_t>(std::strlen(text));
}

// The name and value of a zone-channel entry; empty and 0 for 0xFFFF or an
// entry beyond the table.
void EntryRecord(uint8_t* at, uint16_t entry) {
  char name[PERS_NAME_MAX + 1] = {};
  uint32_t value = 0;
  if (entry != 0xFFFF && cfg_HasRecord(kEntryName, entry)) {
    cfg_GetNodeText(static_cast<uint16_t>(cfg_Read(kEntryName, entry, 16)), name, sizeof name);
    value = cfg_Read(kEntryValue, entry, 16);
  }
  NameRecord(at, value, name);
}

// The name of an entry's zone with the zone number as its value.
void EntryZoneRecord(uint8_t* at, uint16_t entry) {
  char name[PERS_NAME_MAX + 1] = {};
  uint8_t length = 0, zone = 0;
  if (entry != 0xFFFF && cfg_HasRecord(kEntryName, entry)) cfg_GetEntryZoneName(entry, name, sizeof name, &length, &zone);
  NameRecord(at, zone, name);
}

bool CodeplugOpen(const TaskMessage* m) {
  if (db_IsInstanceOpen(1)) return true;
  log_Error(PERS_LOG_INFO_NO_CODEPLUG, HAL_HERE(), m->id, 0);
  return false;
}

// ---- The requests ----

void pers_SlotInfo05(TaskMessage* m) {
  // The slot's flag from the record the slot's low half names.
  const uint32_t slot = W(m, ALERT_SLOT_REPORT_AT_SLOT);
  pers_PostSlotEvent1C70(B(m, ALERT_SLOT_REPORT_AT_NODE), B(m, ALERT_SLOT_REPORT_AT_PORT), slot,
                         W(m, ALERT_SLOT_REPORT_AT_VALUE),
                         static_cast<uint8_t>(Field(kSlotFlag, static_cast<uint16_t>(slot), 1)), 1);
}

void pers_ChannelScanStatus(TaskMessage* m) {
  uint16_t network = CFG_NONE;
  const uint32_t scan = cfg_GetChannelNetwork(H(m, 22), &network) ? Field(kNetworkScanFlag, network, 1) : 0;
  if (W(m, 16) != 0) {
    const IndicationRecord scanning = {1, 17, 0};
    call_PostIndicationFrom(&scanning, B(m, 8), B(m, 9), 0, 0);
  }
  const IndicationRecord status = {3, 0, 2 + scan};
  call_PostIndicationFrom(&status, B(m, 8), B(m, 9), 0, 0);
}

uint32_t TypeCodeA(uint32_t v) { return v >= 1 && v <= 3 ? v : 0; }
uint32_t TypeCodeB(uint32_t v) { return v == 2 ? 2 : v == 3 ? 1 : v == 4 ? 3 : 0; }

void pers_ChannelDetails(TaskMessage* m) {
  const uint16_t list = H(m, 12), b = H(m, 14), d = H(m, 16);
  const bool known = cfg_HasRecord(kListType, list);
  const uint32_t type = known ? cfg_Read(kListType, list, 16) : 0;
  const uint32_t code_a = known ? TypeCodeA(cfg_Read(kListCodeA, list, 16)) : 0;
  const uint32_t code_b = known ? TypeCodeB(cfg_Read(type != 0 ? kListCodeBTyped : kListCodeB, list, 16)) : 0;
  uint16_t node = 0;
  const bool member = known && type != 1 && cfg_Read(kListCodeA, list, 16) != 0 && cfg_FindListMember(list, d, &node);

  Reply r(0x1CAB, PERS_LIST_DETAILS_BYTES, m);
  sys_PutBe16(r.b + PERS_LIST_DETAILS_AT_LIST, list);
  sys_PutBe32(r.b + PERS_LIST_DETAILS_AT_CODE_B, code_b);
  sys_PutBe32(r.b + PERS_LIST_DETAILS_AT_TYPE, type == 1 ? 1 : 0);
  sys_PutBe32(r.b + PERS_LIST_DETAILS_AT_CODE_A, code_a);
  r.b[PERS_LIST_DETAILS_AT_BYTE] = static_cast<uint8_t>(known ? cfg_Read(kList0A, list, 8) : 0);
  char name[PERS_NAME_MAX + 1] = {};
  if (known) cfg_GetNodeText(static_cast<uint16_t>(cfg_Read(kListName, list, 16)), name, sizeof name);
  NameRecord(r.b + PERS_LIST_DETAILS_AT_LIST_NAME, known ? cfg_Read(kListValue, list, 16) : 0, name);
  EntryRecord(r.b + PERS_LIST_DETAILS_AT_B_NAME, b);
  EntryRecord(r.b + PERS_LIST_DETAILS_AT_D_NAME, d);
  r.b[PERS_LIST_DETAILS_AT_MEMBER] = member ? 1 : 0;
  // The zone of the selected item: channel b, channel d or the list itself.
  uint8_t* zone = r.b + PERS_LIST_DETAILS_AT_ZONE;
  char zone_name[PERS_ZONE_NAME_MAX + 1] = {};
  uint8_t length = 0, number = 0;
  const uint16_t entry = code_b == 2 ? b : code_b == 3 ? d : 0xFFFF;
  if (entry != 0xFFFF) {
    if (cfg_HasRecord(kEntryName, entry)) cfg_GetEntryZoneName(entry, zone_name, sizeof zone_name, &length, &number);
  } else if (known) {
    cfg_GetZoneListZoneName(list, zone_name, sizeof zone_name, &length, &number);
  }
  zone[0] = static_cast<uint8_t>(std::strlen(zone_name));
  std::memcpy(zone + 1, zone_name, zone[0]);
  sys_PutBe32(zone + 48, number);
  r.b[PERS_LIST_DETAILS_AT_FLAGS] = known && cfg_Read(kList24, list, 16) != 0 ? 1 : 0;
  r.b[PERS_LIST_DETAILS_AT_FLAGS + 1] = 0;  // which list is the current network's has no source yet
  r.b[PERS_LIST_DETAILS_AT_FLAGS + 2] = B(m, 9) != 1 ? 1 : 0;
  sys_PutBe16(r.b + PERS_LIST_DETAILS_AT_ECHO, H(m, 14));
  r.Send();
}

void pers_ChannelListMember(TaskMessage* m) {
  uint16_t node = 0;
  const uint16_t list = H(m, 12);
  Reply r(0x1CA8, PERS_LIST_MEMBER_BYTES, m);
  r.b[PERS_LIST_MEMBER_AT_MEMBER] = cfg_HasRecord(kListType, list) && cfg_FindListMember(list, H(m, 14), &node) ? 1 : 0;
  r.Send();
}

void ChannelInfo(TaskMessage* m, uint32_t kind, uint32_t a, uint32_t b, uint16_t value) {
  const uint16_t channel = H(m, 12);
  Reply r(MSG_ID_ADDRESS_RESULT, ADDRESS_RESULT_BYTES, m);
  sys_PutBe32(r.b + ADDRESS_RESULT_AT_KIND, kind);
  EntryRecord(r.b + ADDRESS_RESULT_AT_NAME1, channel);
  EntryZoneRecord(r.b + ADDRESS_RESULT_AT_NAME2, channel);
  sys_PutBe32(r.b + ADDRESS_RESULT_AT_A, a);
  sys_PutBe32(r.b + ADDRESS_RESULT_AT_B, b);
  sys_PutBe16(r.b + ADDRESS_RESULT_AT_VALUE, value);
  r.Send();
}

// The held address's value is the one byte the channel selection puts at
// +24 (messages/pers.h), not a u16.
void pers_ChannelInfo19(TaskMessage* m) {
  if (H(m, CHANNEL_REPORT_AT_VALUE) == 0xFFFF) return;
  ChannelInfo(m, 1, W(m, HELD_ADDRESS_AT_WORD), W(m, HELD_ADDRESS_AT_KIND), B(m, HELD_ADDRESS_AT_BYTE));
}
void pers_ChannelInfo1B(TaskMessage* m) { ChannelInfo(m, 2, 4, 2, 0); }
void pers_ChannelInfo1C(TaskMessage* m) { ChannelInfo(m, 5, 4, 2, H(m, 12)); }

void pers_ChannelInfo1D(TaskMessage* m) {
  Reply r(0x1CB0, PERS_ENTRY_ECHO_BYTES, m);
  sys_PutBe32(r.b + PERS_ENTRY_ECHO_AT_WORD, 1);
  sys_PutBe16(r.b + PERS_ENTRY_ECHO_AT_ECHO, H(m, 12));
  r.Send();
}

struct Request {
  uint16_t id;
  uint16_t bytes;     // what the handler reads
  bool codeplug;      // reads codeplug instance 1
  void (*handler)(TaskMessage* m);
};
constexpr Request kRequests[] = {
    {0x2C00, 8, false, call_OnMsg2C00},
    {0x2C03, 8, false, call_OnMsg2C03},
    {MSG_ID_ALERT_SLOT_REPORT, ALERT_SLOT_REPORT_BYTES, true, pers_SlotInfo05},
    {0x2C06, 24, true, pers_ChannelScanStatus},
    {0x2C16, 18, true, pers_ChannelDetails},
    {0x2C18, 16, true, pers_ChannelListMember},
    {0x2C19, HELD_ADDRESS_AT_BYTE + 1, true, pers_ChannelInfo19},
    {0x2C1B, 14, true, pers_ChannelInfo1B},
    {0x2C1C, 14, true, pers_ChannelInfo1C},
    {0x2C1D, 14, false, pers_ChannelInfo1D},
    {MSG_ID_RADIO_STATUS_ON, 8, false, [](TaskMessage*) { pers_RadioStatusRequest(1); }},
    {MSG_ID_RADIO_STATUS_OFF, 8, false, [](TaskMessage*) { pers_RadioStatusRequest(0); }},
};
static_assert(std::size(kRequests) == 12);
constexpr bool RequestsInClass() {
  for (const Request& r : kRequests)
    if (r.id < 0x2C00 || r.id > 0x2FFF || r.bytes < 8) return false;
  return true;
}
static_assert(RequestsInClass(), "0x2C00-class ids, each reading at least its head");

// Sorted by id for pers_KeyValueFind: the ids another task than PERS owns.
constexpr PersKeyValue kOwners[] = {{0x1CC8, TASK_CP}, {0x1CC9, TASK_CP}};
constexpr bool Sorted() {
  for (size_t i = 1; i < std::size(kOwners); i++)
    if (kOwners[i - 1].key >= kOwners[i].key) return false;
  return true;
}
static_assert(Sorted(), "pers_KeyValueFind searches sorted keys");

// ---- Radio status ----

struct Status {
  int16_t override_level = LEVEL_NONE;
  bool override_on;
  uint32_t bits;
  SwTimer* prompt;  // 50 ms, one-shot
  SwTimer* period;  // 500 ms, periodic
  SwStartCount prompt_starts;
  SwStartCount period_starts;
};
Status g;
void CopyToEngine(TaskMessage* copy) { sys_SendMessage(TASK_UIMMI_ENGINE, copy->id, copy); }
PersEngineCopySendFn g_copy_send = CopyToEngine;

struct Expiry {
  bool prompt;
  uint32_t count;
};

void ReportPosted(void* args) {
  Expiry e;
  std::memcpy(&e, args, sizeof e);
  if (!sys_StartCountCurrent(e.prompt ? &g.prompt_starts : &g.period_starts, e.count)) return;
  pers_RadioStatusReport();
}

// Timer context: each expiry only posts the report to the PERS task.
void PostExpiry(bool prompt) {
  const Expiry e = {prompt, sys_StartCountNow(prompt ? &g.prompt_starts : &g.period_starts)};
  void* args = sys_PostCall(TASK_PERS, ReportPosted, sizeof e);
  std::memcpy(args, &e, sizeof e);
  sys_PostCommit(TASK_PERS);
}

void RestartPeriod() {
  sys_StartCountBump(&g.period_starts);
  sys_TimerStartPeriodic(g.period, PERS_STATUS_PERIOD_MS);
}

// After a change of the request bits: one report soon, then the period anew.
void BitsChanged() {
  if (g.prompt == nullptr || g.period == nullptr) return;
  if (sys_TimerIsRunning(g.prompt) == 0) {
    sys_StartCountBump(&g.prompt_starts);
    sys_TimerStart(g.prompt, PERS_STATUS_PROMPT_MS);
  }
  RestartPeriod();
}

void PathPosted(void* args) {
  uint32_t on;
  std::memcpy(&on, args, sizeof on);
  pers_RadioStatusPathSet(on);
}

// The path owner's call-back (CP task): posts the state to the PERS task.
void PathState(const uint32_t* on) {
  void* args = sys_PostCall(TASK_PERS, PathPosted, sizeof *on);
  std::memcpy(args, on, sizeof *on);
  sys_PostCommit(TASK_PERS);
}
constexpr PathListenerFn kPathOwner = PathState;

}  // namespace

void pers_ChannelInfoRequest(TaskMessage* m) {
  if (m->id >= 0x1C00 && m->id <= 0x1FFF) {
    if (m->size < 12) {
      log_Error(PERS_LOG_INFO_COPY_SHORT, HAL_HERE(), m->id, m->size);
    } else {
      auto* copy = static_cast<TaskMessage*>(sys_Malloc(m->size));
      std::memcpy(copy, m, m->size);
      copy->kind = MSG_KIND_HEAP_BUILT;
      auto* b = reinterpret_cast<uint8_t*>(copy);
      if (b[8] < 7 || b[8] > 11) {
        b[8] = sys_LocalNodeId();
        b[9] = sys_LocalPortId();
      }
      b[10] = sys_LocalNodeId();
      b[11] = PERS_ENGINE_PORT;
      g_copy_send(copy);  // takes copy
    }
  }
  if (m->id < 0x2C00 || m->id > 0x2FFF) return;
  for (const Request& r : kRequests) {
    if (r.id != m->id) continue;
    if (m->size < r.bytes) {
      log_Error(PERS_LOG_INFO_SHORT, HAL_HERE(), m->id, m->size);
      return;
    }
    if (r.codeplug && !CodeplugOpen(m)) return;
    r.handler(m);
    return;
  }
}

uint32_t pers_MessageTaskFor(uint16_t id) {
  uint32_t task = 0;
  return pers_KeyValueFind(id, &task, kOwners, std::size(kOwners)) ? task : TASK_PERS;
}

void pers_PeriodicStatusStart() {
  g.override_level = LEVEL_NONE;
  g.override_on = false;
  if (g.prompt == nullptr) g.prompt = sys_TimerCreateFn([] { PostExpiry(true); });
  if (g.period == nullptr) g.period = sys_TimerCreateFn([] { PostExpiry(false); });
  path_RegisterOwner(&kPathOwner);
  RestartPeriod();
}

void pers_RadioStatusRequest(uint32_t on) {
  g.bits = on != 0 ? g.bits | 1u : g.bits & ~1u;
  BitsChanged();
}

void pers_RadioStatusPathSet(uint32_t on) {
  g.bits = on == 1 ? g.bits | 2u : g.bits & ~2u;
  BitsChanged();
}

void pers_RadioStatusReport() {
  const int16_t level = g.override_on && g.override_level != LEVEL_NONE ? g.override_level : iotxrx_GetCalWord();
  pers_PostChannelInfo1C83(0, 1, 1, static_cast<uint16_t>(level / 10), nullptr, 0, 0,
                           static_cast<uint8_t>(iotxrx_ReadStatusWord()), static_cast<uint8_t>(g.bits));
}

void pers_RadioStatusOverrideSet(int16_t level, bool on) {
  g.override_level = level;
  g.override_on = on;
}

uint32_t pers_RadioStatusBits() { return g.bits; }

void pers_ChannelInfoTestReset() {
  g = {};
  g_copy_send = CopyToEngine;
}

PersEngineCopySendFn pers_EngineCopySendOwn() { return CopyToEngine; }

PersEngineCopySendFn pers_EngineCopySendTestSet(PersEngineCopySendFn fn) {
  return sys_HookSet(g_copy_send, fn, CopyToEngine);
}

#include "calls/slots/channel_requests.h"

#include "calls/call_requests.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "cp/network/zone_memory.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_post.h"
#include "pers/status/request_gate.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_lists.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_zones.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kFieldEntryZone = 0x10700;
constexpr uint32_t kFieldListKind = 0x11002;
constexpr uint32_t kFieldListMode = 0x11006;
constexpr uint32_t kTable1DA = 0x1DAFF;
constexpr uint32_t kField1DAKind = 0x1DA00;
constexpr uint32_t kField1DAKey = 0x1DA01;
constexpr uint32_t kField1DANumber = 0x1DA02;
constexpr uint32_t kField1DAZone = 0x1DA03;
constexpr uint32_t kRefusedBusy = 13;
constexpr uint32_t kRefusedNothing = 14;
constexpr uint32_t k1C7EBytes = 20;

uint16_t g_lastKey;  // the key of the last 0x1C7E type 2; 0 none

void Refuse(uint8_t node, uint8_t port, uint32_t kind) {
  pers_PostTrunkReply1C80(node, port, pers_MapRequestKind(kind), 1, 99, 0);
}

void SendChannel(uint16_t entry, uint8_t node, uint8_t port) {
  call_PostChannelRequest(entry, node, port, 0, kNone, 1);
}

// One element of a zone-list field: false when the read gives none (or more
// than one); a record beyond the table gives none.
bool ReadOne(uint32_t id, uint16_t record, uint32_t* value) {
  uint32_t v[2] = {};
  if (db_ReadArray(nullptr, id, record, 2, DB_ARRAY_U32, v, 0) != 1) return false;
  *value = v[0];
  return true;
}

// A list whose kind word is 0 and whose mode is 1-3 is refused; every other
// list is requested, without the check when the codeplug is closed.
bool ZoneListStep(uint16_t record, uint8_t node, uint8_t port) {
  uint32_t kind = 0;
  uint32_t mode = 0;
  if (db_IsInstanceOpen(kInstance) && ReadOne(kFieldListKind, record, &kind) && kind == 0 &&
      ReadOne(kFieldListMode, record, &mode) && mode >= 1 && mode <= 3)
    return false;
  call_PostZoneListRequest(record, node, port);
  return true;
}

// Narrows [first, last] to the records whose field equals value.
bool Narrow(uint32_t id, uint32_t value, uint16_t* first, uint16_t* last) {
  return db_FindRecordsByValue(nullptr, id, value, first, last);
}

}  // namespace

void call_PostChannelRequest(uint32_t entry, uint8_t node, uint8_t port, uint8_t b17, uint16_t b18, uint8_t b16) {
  alignas(8) uint8_t b[CHANNEL_REQUEST_BYTES] = {};
  msg_ChannelRequestPut(b, MSG_KIND_PLAIN, {node, port, entry, b16, b17, b18});
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(b));
}

void call_PostZoneListRequest(uint16_t record, uint8_t node, uint8_t port) {
  uint8_t* m = pers_ReplyAlloc(MSG_ID_ZONE_LIST_REQUEST, ZONE_LIST_REQUEST_BYTES, node, port);
  msg_ZoneListRequestPut(m, {record, 1});
  pers_ReplySend(m);
}

bool call_RequestByPosition(uint16_t zone, uint16_t number, bool byPosition, uint8_t node, uint8_t port) {
  if (byPosition) {
    uint16_t value = 0;
    uint8_t isList = 0;
    if (cp_ZoneMemoryGet(static_cast<uint16_t>(zone - 1), &value, &isList) != 0) {
      if (isList != 0) return ZoneListStep(value, node, port);
      SendChannel(value, node, port);
      return true;
    }
  }
  const uint16_t entry = cfg_FindZoneChannelEntry(zone, number, true);
  const uint16_t list = cfg_FindZoneListEntry(zone, number);
  if (entry != kNone) {
    if (list != kNone) log_Error(CALL_LOG_ZONE_BOTH, HAL_HERE(), entry, list);
    SendChannel(entry, node, port);
    return true;
  }
  if (list != kNone) return ZoneListStep(list, node, port);
  return false;
}

bool call_RequestZoneItem(uint32_t zone, uint16_t number, bool byPosition, uint8_t node, uint8_t port) {
  return call_RequestByPosition(static_cast<uint16_t>(zone), number, byPosition, node, port);
}

uint32_t call_SelectChannel(uint32_t zone, uint32_t channel, uint32_t node, uint32_t port, uint32_t) {
  if (!db_IsInstanceOpen(kInstance) || channel > kNone || zone > kNone) return 0;
  if (zone == 0) {
    // The current zone: that of the session's channel entry (an address
    // the codeplug has no entry for has none).
    SessionSummary s{};
    if (call_GetSessionSummary(&s) == 0 || s.addrState != 0 || !cfg_HasRecord(kFieldEntryZone, s.address)) return 0;
    zone = cfg_GetEntryZoneId(s.address);
  }
  return call_RequestByPosition(static_cast<uint16_t>(zone), static_cast<uint16_t>(channel), false,
                                static_cast<uint8_t>(node), static_cast<uint8_t>(port))
             ? 1
             : 0;
}

void call_RequestByNumber(TaskMessage* m, uint16_t currentZone) {
  if (!pers_MessageHas(m, k1C7EBytes)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const uint8_t node = b[8];
  const uint8_t port = b[9];
  const uint16_t number = sys_GetBe16(b + 16);
  // Without its codeplug the radio has nothing to select: the requester hears
  // the refusal instead of the lookups stopping the radio.
  if (!db_IsInstanceOpen(kInstance)) {
    Refuse(node, port, kRefusedNothing);
    return;
  }
  bool sent = false;
  if (sys_GetBe16(b + 18) == 0) {
    sent = call_RequestByPosition(currentZone, number, false, node, port);
  } else {
    uint16_t zone = 0;
    if (cfg_FindZoneOfChannelNumber(number, &zone) || cfg_FindZoneOfListNumber(number, &zone))
      sent = call_RequestByPosition(zone, number, false, node, port);
  }
  if (!sent) Refuse(node, port, kRefusedNothing);
}

void call_OnTable1DARequest(TaskMessage* m, uint16_t currentZone) {
  if (!pers_MessageHas(m, k1C7EBytes)) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  const uint8_t node = b[8];
  const uint8_t port = b[9];
  const uint16_t key = sys_GetBe16(b + 16);
  const uint16_t zone = sys_GetBe16(b + 18);
  g_lastKey = key;
  if (zone == 0) {
    if (key != 0) call_RequestByTable1DA(node, port, key, currentZone, false);
    return;
  }
  if (key != 0) {
    call_RequestByTable1DA(node, port, key, zone, true);
    return;
  }
  if (zone != currentZone) call_RequestByTable1DA(node, port, 1, zone, true);
}

bool call_RepeatTable1DARequest(uint8_t node, uint8_t port, uint16_t zone) {
  if (g_lastKey == 0) return false;
  call_RequestByTable1DA(node, port, g_lastKey, zone, true);
  return true;
}

void call_RequestByTable1DA(uint8_t node, uint8_t port, uint16_t key, uint16_t zone, bool byPosition) {
  if (pers_RequestSlotsActive()) {
    Refuse(node, port, kRefusedBusy);
    return;
  }
  // A closed codeplug stops the radio here: 0x1C7E reaches this only in the
  // hub modes a radio without its codeplug never enters.
  if (!db_IsInstanceOpen(kInstance)) SYS_FATAL(kInstance, kTable1DA);
  uint16_t first = 0;
  uint16_t last = db_GetRecordCount(nullptr, kTable1DA);
  if (Narrow(kField1DAKind, 0, &first, &last) && Narrow(kField1DAZone, zone, &first, &last) &&
      Narrow(kField1DAKey, key, &first, &last)) {
    const auto number = static_cast<uint16_t>(db_ReadField(nullptr, kField1DANumber, first, 0, 16, 0, 0));
    if (number != kNone && call_RequestZoneItem(zone, number, byPosition, node, port)) return;
  }
  Refuse(node, port, kRefusedNothing);
}

void call_ChannelRequestsTestReset() { g_lastKey = 0; }

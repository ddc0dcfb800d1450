#include "pers/services/location_relay.h"

#include <cstring>

#include "calls/call_pers_services.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "location/gps_listeners.h"
#include "location/transports/transport_select.h"
#include "pers/services/position_feeds.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_network.h"
#include "trunking/identity_texts.h"
#include "trunking/selected_group.h"

namespace {

constexpr uint32_t kFieldModeDefault = 0x12D02;
constexpr uint16_t kNoProfile = 0xFFFF;
constexpr uint32_t kAliasMax = 14;
constexpr uint16_t kReplyBytes = 36;
constexpr uint16_t kAliasBytes = 32;
constexpr uint16_t kPositionRequest = 0x2820;
constexpr uint32_t kNmeaKind = 2;

enum : uint32_t {
  kCodeNoHook = 0,
  kCodeAnswered = 1,
  kCodeAvailability = 3,
  kCodeRequestFailed = 4,
  kCodeRequestDone = 5,
  kCodeAlias = 10,
};

struct State {
  LocationQueryHook query = nullptr;
  LocationRequestHook request = nullptr;
  LocationStopHook stop = nullptr;
  uint32_t mode = 0;
  uint32_t modeDefault = 0;
  uint16_t lastNetwork = 0xFFFF;
  char alias[16] = {};
};
State g;

void Reply(uint8_t port, uint32_t code, uint8_t value, const char* text = nullptr, uint8_t length = 0) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(kReplyBytes));
  std::memset(m, 0, kReplyBytes);
  *m = {kReplyBytes, PERS_MSG_LOCATION_REPLY, MSG_KIND_HEAP_BUILT};
  uint8_t* b = reinterpret_cast<uint8_t*>(m);
  b[8] = sys_LocalNodeId();
  b[9] = port;
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
  sys_PutBe32(b + 12, code);
  b[16] = value;
  b[17] = length;
  if (length != 0) std::memcpy(b + 18, text, length);
  sys_SendMessage(TASK_PERS, PERS_MSG_LOCATION_REPLY, m);
}

// The key alias (five digits and the key's name) of the selected talkgroup
// list's key when it has 1..14 characters; else 0.
uint8_t LookUpAlias() {
  uint8_t length = 0;
  char text[TRK_KEY_ALIAS_BYTES] = {};
  trk_GetKeyAlias(trk_GetSelectedGroupListKey(), text, &length);
  if (length == 0 || length > kAliasMax) return 0;
  std::memcpy(g.alias, text, length);
  return static_cast<uint8_t>(length);
}

void SendAliasNotice(uint8_t length) {
  struct {
    TaskMessage head;
    uint8_t body[24];
  } m{};
  static_assert(sizeof m == kAliasBytes);
  m.head = {kAliasBytes, PERS_MSG_LOCATION_ALIAS, MSG_KIND_PLAIN};
  m.body[0] = 4;
  m.body[1] = 2;
  m.body[2] = sys_LocalNodeId();
  m.body[3] = 2;
  m.body[4] = length;
  if (length != 0) std::memcpy(m.body + 5, g.alias, length);
  sys_PutBe32(m.body + 20, 5);
  sys_SendCopy(TASK_PERS, &m.head);
}

void PostPositionRequest() {
  struct {
    TaskMessage head;
    uint8_t body[8];
  } m{};
  static_assert(sizeof m == 16);
  static_assert(sizeof m == PERS_FIX_REQUEST_BYTES, "the fix request's layout (position_feeds.h)");
  m.head = {sizeof m, kPositionRequest, MSG_KIND_PLAIN};
  sys_PutBe32(reinterpret_cast<uint8_t*>(&m) + PERS_FIX_REQUEST_AT_KIND, kNmeaKind);
  sys_SendCopy(TASK_PERS, &m.head);
}

}  // namespace

void pers_SetLocationQueryHook(LocationQueryHook fn) { g.query = fn; }
void pers_SetLocationRequestHook(LocationRequestHook fn) { g.request = fn; }
void pers_SetLocationStopHook(LocationStopHook fn) { g.stop = fn; }

void pers_LocationRequestPost(uint32_t kind, uint8_t port) {
  struct {
    TaskMessage head;
    uint8_t body[24];
  } m{};
  static_assert(sizeof m == 32);
  m.head = {sizeof m, PERS_MSG_LOCATION_REQUEST, MSG_KIND_PLAIN};
  m.body[0] = sys_LocalNodeId();
  m.body[1] = port;
  m.body[2] = sys_LocalNodeId();
  m.body[3] = sys_LocalPortId();
  sys_PutBe32(m.body + LOCATION_REQUEST_AT_KIND - sizeof(TaskMessage), kind);
  sys_SendCopy(TASK_PERS, &m.head);
}

void pers_LocationCommandPost(uint32_t kind, uint32_t sub, uint32_t value) {
  auto* block = static_cast<uint8_t*>(sys_PostCall(
      TASK_PERS, [](void* a) { pers_LocationRequestRelay1430(static_cast<const uint8_t*>(a), PERS_LOCATION_COMMAND_BLOCK); },
      PERS_LOCATION_COMMAND_BLOCK));
  std::memset(block, 0, PERS_LOCATION_COMMAND_BLOCK);
  sys_PutBe32(block, kind);
  sys_PutBe32(block + 4, sub);
  sys_PutBe32(block + 8, value);
  sys_PostCommit(TASK_PERS);
}

void pers_LocationRequestRelay(TaskMessage* m) {
  if (m->size < LOCATION_REQUEST_NEEDS) return log_Error(PERS_LOG_LOCATION_SHORT, HAL_HERE(), m->id, m->size);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m);
  const uint8_t port = b[9];
  switch (sys_GetBe32(b + LOCATION_REQUEST_AT_KIND)) {
    case 1:
      if (g.query == nullptr) return Reply(port, kCodeNoHook, 0);
      return g.query(0, port, pers_LocationQueryDone);
    case 3:
      return Reply(port, kCodeAvailability, pers_LocationAvailable());
    case 4:
      pers_LocationModeRefresh();
      g.mode = sys_GetBe32(b + LOCATION_REQUEST_AT_VALUE) == 0 ? 2 : 1;
      return;
    default:
      return;
  }
}

void pers_LocationRequestRelay1430(const uint8_t* body, uint32_t size) {
  if (size < 12) return log_Error(PERS_LOG_LOCATION_SHORT, HAL_HERE(), PERS_MSG_LOCATION_COMMAND, size);
  const uint32_t sub = sys_GetBe32(body + 4);
  const uint32_t value = sys_GetBe32(body + 8);
  switch (sys_GetBe32(body)) {
    case 0: {
      if (g.query == nullptr) return;
      const uint8_t port = sys_LocalPortId();
      if (sub == 0) return g.query(value, port, pers_LocationQueryDone);
      if (sub == 2) return g.query(0xFFFFFF, port, pers_LocationQueryDone);
      if (sub == 3) return g.query(0, port, pers_LocationQueryDone);
      return;
    }
    case 1: {
      if (g.request != nullptr) return g.request(body + 8, pers_LocationRequestDone);
      const uint8_t none = 0;
      return pers_LocationRequestDone(&none);
    }
    case 2:
      return;  // a GPS module command: no module keeps a command set to run it in
    case 3:
      if (g.stop != nullptr) g.stop(value, 0);
      return;
    case 4:
      return PostPositionRequest();
    default:
      return;
  }
}

void pers_LocationQueryDone(const uint8_t* result, uint8_t port) {
  Reply(port, result[0] != 0 ? static_cast<uint32_t>(kCodeAnswered) : 0u, 0);
  if (result[0] != 0 || loc_DataKeyLookup(nullptr)) return;
  const uint8_t length = LookUpAlias();
  Reply(port, kCodeAlias, 0, g.alias, length);
}

void pers_LocationRequestDone(const uint8_t* result) {
  Reply(sys_LocalPortId(), result[0] != 0 ? kCodeRequestDone : kCodeRequestFailed, 0);
  if (loc_DataKeyLookup(nullptr)) return;
  SendAliasNotice(LookUpAlias());
}

uint8_t pers_LocationAvailable() {
  pers_LocationModeRefresh();
  return g.modeDefault == 0 || g.mode != 2 ? 1 : 0;
}

void pers_LocationModeRefresh() {
  uint16_t network = 0;
  if (!call_GetTrackedNetwork(&network) || network == g.lastNetwork) return;
  const uint16_t record = cfg_GetNetworkOption11555(network);  // the location profile, 0xFFFF none
  if (record == kNoProfile) {
    g.modeDefault = 0;
  } else if (db_IsInstanceOpen(1) && db_FieldExists(nullptr, kFieldModeDefault, record)) {
    g.modeDefault = db_ReadField(nullptr, kFieldModeDefault, record, 0, 16, 0, 0);
  }
  if (g.mode == 0) g.mode = g.modeDefault;
  g.lastNetwork = network;
}

void pers_NmeaSentenceForward(const uint8_t* source, const char* text, uint8_t value) {
  if (text == nullptr) text = "";
  if (sys_GetBe32(source + 36) == 0) {
    // The first word, the fifth byte and the string from the sixth byte.
    uint8_t copy[20] = {};
    std::memcpy(copy, source, sizeof copy - 1);
    gps_StoreSourceSentence(copy, text, value);
  }
  uint32_t length = 0;
  while (length < PERS_NMEA_TEXT_MAX && text[length] != 0) ++length;
  const auto size = static_cast<uint16_t>(length + PERS_NMEA_FORWARD_MIN);
  auto* m = static_cast<TaskMessage*>(sys_Malloc(size));
  std::memset(m, 0, size);
  *m = {size, PERS_MSG_NMEA_FORWARD, MSG_KIND_HEAP_BUILT};
  uint8_t* b = reinterpret_cast<uint8_t*>(m);
  std::memcpy(b + PERS_NMEA_FORWARD_AT_SOURCE, source, PERS_NMEA_SOURCE_BYTES);
  b[PERS_NMEA_FORWARD_AT_VALUE] = value;
  std::memcpy(b + PERS_NMEA_FORWARD_AT_TEXT, text, length);
  sys_SendMessage(TASK_PERS, PERS_MSG_NMEA_FORWARD, m);
}

uint32_t pers_LocationMode() { return g.mode; }
void pers_LocationRelayTestReset() { g = State{}; }

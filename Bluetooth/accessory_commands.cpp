#include "Bluetooth/accessory_commands.h"

#include <cstdio>
#include <cstring>

#include "Bluetooth/bt_api.h"
#include "Bluetooth/connection_manager.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/ptr_array.h"
#include "core/task.h"
#include "drivers/framed_link.h"
#include "pers/status/alert_profile_lookup.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

struct AccessoryTable {
  uint64_t address;   // 0 when none
  PtrArray* commands; // of sys_Malloc'd AccessoryCommand
  uint8_t count;
  uint8_t recognised;
  uint8_t headsetRequired;
  uint32_t type;      // record index + 1, 0 when none
};

AccessoryTable g_acc;
uint64_t g_peer;  // the framed link's Bluetooth peer, 0 when none

constexpr uint32_t kKeyCodes[] = {0, 9, 10, 3, 4};

struct RxArgs {
  uint64_t address;
  uint8_t* data;
  uint32_t length;
};

void ClearTable() {
  if (g_acc.commands != nullptr) sys_PtrArrayFree(g_acc.commands);
  g_acc.commands = nullptr;
  g_acc.count = 0;
  g_acc.address = 0;
  g_acc.type = 0;
  g_acc.recognised = 0;
}

BtAccessoryType ReadType(uint16_t record) {
  BtAccessoryType t{};
  t.kind = db_ReadField(nullptr, BT_ACC_FIELD_KIND, record, 0, 16, 0, 0);
  if (t.kind == 1) (void)db_ReadString(nullptr, BT_ACC_FIELD_PREFIX, record, 6, 0, t.prefix, 0);
  return t;
}

void SendKey(uint32_t code, uint8_t pressed) {
  auto* m = static_cast<TaskMessage*>(sys_Calloc(1, BT_ACC_MSG_SIZE));
  m->size = BT_ACC_MSG_SIZE;
  m->id = BT_ACC_MSG_KEY;
  m->kind = MSG_KIND_HEAP_BUILT;
  auto* b = reinterpret_cast<uint8_t*>(m);
  b[8] = ACCESSORY_KEY_NODE;
  b[9] = ACCESSORY_KEY_PORT;
  b[10] = sys_LocalNodeId();
  b[11] = sys_LocalPortId();
  msg_AccessoryKeyPut(b, {code, pressed != 0});
  sys_SendMessage(TASK_PERS, BT_ACC_MSG_KEY, m);
}

void SendRequest(uint8_t pressed) {
  auto* m = static_cast<TaskMessage*>(sys_Calloc(1, BT_ACC_MSG_SIZE));
  m->size = BT_ACC_MSG_SIZE;
  m->id = BT_ACC_MSG_REQUEST;
  m->kind = MSG_KIND_HEAP_BUILT;
  auto* b = reinterpret_cast<uint8_t*>(m);
  const uint8_t node = sys_LocalNodeId();
  b[8] = node;
  b[9] = sys_LocalPortId();
  b[10] = node;
  b[11] = sys_LocalPortId();
  io_HeldInputPut(b, pressed != 0 ? 0u : 1u, 2);
  sys_SendMessage(TASK_PERS, BT_ACC_MSG_REQUEST, m);
}

void RunFunction(uint32_t code, uint8_t pressed) {
  if (code == 0) {
    if (g_acc.headsetRequired != 0) {
      if (pressed != 0 && bt_HeadsetRequired()) return;
      if (pressed == 0 && !bt_IsHeadsetConnected()) return;
    }
    SendRequest(pressed);
    return;
  }
  if (code < BT_ACC_CODE_NONE) SendKey(kKeyCodes[code], pressed);
}

void DataStep(void* args) {
  RxArgs a;
  memcpy(&a, args, sizeof a);
  bt_AccessoryData(a.address, a.data, a.length);
}

// Task 12: posts the block to the PERS task, which frees it.
void AccessoryRx(uint64_t address, uint8_t* data, uint32_t length) {
  const RxArgs a{address, data, length};
  void* args = sys_PostCall(TASK_PERS, DataStep, sizeof a);
  memcpy(args, &a, sizeof a);
  sys_PostCommit(TASK_PERS);
}

/// Serial bridge ///

// Task 12.
void BridgeRx(uint64_t address, uint8_t* data, uint32_t length) {
  if (address != 0 && address == g_peer) io_LinkFrameReceive(data, static_cast<uint16_t>(length));
  sys_Free(data);
}

// Task 12.
void BridgeSent(uint64_t address, uint32_t) {
  if (address != 0 && address == g_peer) io_LinkFrameSendDone();
}

// The framed link's transport send (its task): a copy goes to bt_ApiSend.
void BridgeSend(const uint8_t* data, uint16_t length) {
  auto* block = static_cast<uint8_t*>(sys_Malloc(length));
  memcpy(block, data, length);
  bt_ApiSend(g_peer, block, length, BridgeSent);
}

}  // namespace

int32_t bt_AccessoryChooseType(uint64_t address, uint16_t records, BtAccessoryTypeRead read) {
  char prefix[7];
  snprintf(prefix, sizeof prefix, "%02X%02X%02X", static_cast<unsigned>((address >> 40) & 0xFF),
           static_cast<unsigned>((address >> 32) & 0xFF), static_cast<unsigned>((address >> 24) & 0xFF));
  int32_t lastDefault = -1;
  for (uint16_t r = 0; r < records; r++) {
    const BtAccessoryType t = read(r);
    if (t.kind == 1 && strncmp(t.prefix, prefix, sizeof prefix) == 0) return r;
    if (t.kind == 0) lastDefault = r;
  }
  if (lastDefault >= 0) return lastDefault;
  return records > 0 ? 0 : -1;
}

void bt_AccessoryStart() {
  g_acc.headsetRequired = pers_LookupField13B01(2) == BT_ACC_HEADSET_PROFILE ? 1 : 0;
}

void bt_AccessoryTableLoad(uint64_t address) {
  ClearTable();
  g_acc.address = address;
  const int32_t type = bt_AccessoryChooseType(address, db_GetRecordCount(nullptr, BT_ACC_FIELD_KIND), ReadType);
  if (type < 0) return;
  g_acc.type = static_cast<uint32_t>(type) + 1;
  g_acc.commands = sys_PtrArrayCreateDefault();
  uint16_t first = 0;
  uint16_t last = db_GetRecordCount(nullptr, BT_ACC_FIELD_TYPE);
  if (!db_FindRecordsByValue(nullptr, BT_ACC_FIELD_TYPE, g_acc.type, &first, &last)) return;
  for (uint16_t r = first; r < last && g_acc.count < 255; r++) {
    auto* c = static_cast<AccessoryCommand*>(sys_Calloc(1, sizeof(AccessoryCommand)));
    c->pressed = db_ReadField(nullptr, BT_ACC_FIELD_RELEASE, r, 0, 16, 0, 0) == 0 ? 1 : 0;
    (void)db_ReadString(nullptr, BT_ACC_FIELD_TEXT, r, BT_ACC_TEXT_MAX, 0, c->text, 0);
    uint32_t code = db_ReadField(nullptr, BT_ACC_FIELD_CODE, r, 0, 16, 0, 0);
    if (code > BT_ACC_CODE_NONE) {
      log_Error(BT_ACC_LOG_CODE, HAL_HERE(), r, code);
      code = BT_ACC_CODE_NONE;
    }
    c->code = static_cast<uint16_t>(code);
    sys_PtrArrayAppend(g_acc.commands, c);
    g_acc.count++;
  }
}

void bt_AccessoryTableRelease(uint64_t address) {
  if (address != 0 && address == g_acc.address) ClearTable();
}

bool bt_AccessoryIsRecognised() { return g_acc.recognised != 0; }

BtRxFn bt_AccessoryReceiveCall() { return AccessoryRx; }

void bt_AccessoryData(uint64_t address, uint8_t* data, uint32_t length) {
  char text[BT_ACC_TEXT_MAX + 1] = {};
  if (length > BT_ACC_TEXT_MAX) {
    log_Error(BT_ACC_LOG_LONG_TEXT, HAL_HERE(), length, BT_ACC_TEXT_MAX);
    length = BT_ACC_TEXT_MAX;
  }
  if (data != nullptr) memcpy(text, data, length);
  sys_Free(data);
  if (address == 0 || address != g_acc.address) return;
  for (uint32_t i = 0; i < g_acc.count; i++) {
    const auto* c = static_cast<const AccessoryCommand*>(sys_PtrArrayAt(g_acc.commands, i));
    if (strlen(c->text) != length || memcmp(c->text, text, length) != 0) continue;
    g_acc.recognised = 1;
    RunFunction(c->code, c->pressed);
    return;
  }
}

BtRxFn bt_SerialBridgeAttach(uint64_t address) {
  g_peer = address;
  io_LinkFrameSetTransport(IO_LINK_TRANSPORT_ALT, BridgeSend);
  return BridgeRx;
}

void bt_SerialBridgeDetach(uint64_t address) {
  if (address == 0 || address != g_peer) return;
  io_LinkFrameSetTransport(0, nullptr);
  g_peer = 0;
}

uint32_t bt_AccessoryCount() { return g_acc.count; }
const AccessoryCommand* bt_AccessoryAt(uint32_t i) {
  return i < g_acc.count ? static_cast<const AccessoryCommand*>(sys_PtrArrayAt(g_acc.commands, i)) : nullptr;
}
uint32_t bt_AccessoryType() { return g_acc.type; }
uint64_t bt_SerialBridgePeer() { return g_peer; }
// The table lived in the heap of the earlier machine start: forgotten.
void bt_AccessoryTestReset() {
  g_acc = AccessoryTable{};
  g_peer = 0;
}

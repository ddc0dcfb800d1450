#include "calls/emergency/message_relays.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "cp/network/network_messages.h"
#include "platform/hal/hal.h"

namespace {

struct Relays {
  uint16_t lastValue;  // the second value of the last 0x1CED
};
Relays g;

void SendNoticeOwn(uint32_t, const TaskMessage*) {}
CallRelaySendNoticeFn g_send_notice = SendNoticeOwn;

const uint8_t* Bytes(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

// True when the message holds `need` bytes; else logged.
bool Holds(const TaskMessage* m, uint16_t need) {
  if (m->size >= need) return true;
  log_Error(CALL_LOG_RELAY_SHORT, HAL_HERE(), m->id, m->size);
  return false;
}

void SendCopy(uint32_t task, uint8_t* m, uint16_t size, uint16_t id) {
  *reinterpret_cast<TaskMessage*>(m) = {size, id, 0};
  g_send_notice(task, reinterpret_cast<const TaskMessage*>(m));
  sys_SendCopy(task, reinterpret_cast<const TaskMessage*>(m));
}

// A heap message of kind 0x7E; the body is filled by the caller.
uint8_t* NewHeap(uint16_t size, uint16_t id) {
  auto* m = static_cast<uint8_t*>(sys_Malloc(size));
  std::memset(m, 0, size);
  *reinterpret_cast<TaskMessage*>(m) = {size, id, MSG_KIND_HEAP_BUILT};
  return m;
}

void SendHeap(uint32_t task, uint8_t* m) {
  auto* msg = reinterpret_cast<TaskMessage*>(m);
  g_send_notice(task, msg);
  sys_SendMessage(task, msg->id, msg);
}

}  // namespace

void call_OnMsg1CED(TaskMessage* in) {
  if (!Holds(in, PAIRING_REQUEST_BYTES)) return;
  const PairingRequest r = msg_PairingRequestGet(in);
  alignas(8) uint8_t m[PARAMETER_SET_BYTES] = {};
  g.lastValue = r.second;
  msg_ParameterSetPut(m, 0, r.first, g.lastValue);
  SendCopy(TASK_CP, m, sizeof m, CALL_MSG_RELAY_CP_A);
}

void call_OnEvent0C30() {
  alignas(8) uint8_t request[CHANNEL_REQUEST_BYTES] = {};
  msg_ChannelRequestPut(request, 0, {3, 0, g.lastValue, 0, 0, CHANNEL_REQUEST_NO_VALUE});
  SendCopy(TASK_PERS, request, sizeof request, CALL_MSG_RELAY_REQUEST);

  alignas(8) uint8_t notice[20] = {};
  notice[8] = sys_LocalNodeId();
  notice[9] = sys_LocalPortId();
  notice[10] = sys_LocalNodeId();
  notice[11] = sys_LocalPortId();
  SendCopy(TASK_PERS, notice, sizeof notice, CALL_MSG_RELAY_NOTICE);
}

void call_OnEvent0C32(TaskMessage* in) {
  if (!Holds(in, CP_OVERRIDE_VALUES_BYTES)) return;
  const OverrideValues v = cp_OverrideValuesGet(Bytes(in));
  // The relay keeps the override values' places (24 bytes, its last two zero).
  uint8_t* m = NewHeap(PAIRING_NOTICE_BYTES, CALL_MSG_RELAY_LIST);
  cp_OverrideValuesPut(m, v);
  SendHeap(TASK_PERS, m);
}

void call_OnMsg2815(TaskMessage* in) {
  if (!Holds(in, LIST_VALUE_BYTES)) return;
  const uint8_t* b = Bytes(in);
  uint8_t* m = NewHeap(OVERRIDE_VALUES_QUERY_BYTES, CALL_MSG_RELAY_CP_B);
  msg_OverrideValuesQueryPut(m, {b[LIST_VALUE_AT_NODE], b[LIST_VALUE_AT_PORT], msg_ListValueGet(in)});
  SendHeap(TASK_CP, m);
}

CallRelaySendNoticeFn call_RelaySendNoticeOwn() { return SendNoticeOwn; }
CallRelaySendNoticeFn call_RelaySendNoticeTestSet(CallRelaySendNoticeFn fn) {
  return sys_HookSet(g_send_notice, fn, SendNoticeOwn);
}
uint16_t call_RelayLastValue() { return g.lastValue; }
void call_RelayTestReset() { g.lastValue = 0; }

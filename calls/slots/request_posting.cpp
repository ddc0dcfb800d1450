#include "calls/slots/request_posting.h"

#include <cstring>

#include "calls/call_pending.h"
#include "calls/channel_selection.h"
#include "calls/emergency/emergency_channel.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/service_requests.h"
#include "calls/session_machine.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "pers/trunked/emergency_mode.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"

namespace {

constexpr uint8_t kFlagC = CALL_REQ_FLAG_C;
constexpr uint8_t kFlagEmergency = CALL_REQ_FLAG_BIT6;
constexpr uint8_t kForm4 = 0x10;
constexpr uint8_t kForm3 = 0x08;
constexpr uint8_t kForm2 = 0x04;
constexpr uint32_t kHead = CALL_REQ_AT_PAYLOAD;

// The emergency flag of the PERS task: the P25 emergency service option.
bool EmergencyFlag() { return pers_GetEmergencyFlag() != 0; }

// The message with its head; the payload is the caller's to put.
uint8_t* Build(uint16_t id, uint32_t size) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(size));
  std::memset(m, 0, size);  // bits 0-1 of the flags and bytes 14-15 stay 0
  *m = {static_cast<uint16_t>(size), id, MSG_KIND_HEAP_BUILT};
  return reinterpret_cast<uint8_t*>(m);
}

uint8_t Submit(uint32_t key, const RequestSlotOps* ops, uint8_t* bytes, uint32_t word, uint8_t flags) {
  const uint8_t slot = pers_AllocRequestSlot(key, ops);
  call_RequestHeadPut(bytes, {word, slot, flags});
  pers_SetRequestSlotData(slot, bytes + CALL_REQ_AT_WORD);
  pers_RequestSubmit(slot, reinterpret_cast<TaskMessage*>(bytes));
  return slot;
}

uint8_t Post(uint32_t key, const RequestSlotOps* ops, uint16_t id, uint32_t word, uint8_t flags, const uint8_t* payload,
             uint32_t payload_size) {
  uint8_t* bytes = Build(id, kHead + payload_size);
  if (payload_size != 0) std::memcpy(bytes + kHead, payload, payload_size);
  return Submit(key, ops, bytes, word, flags);
}

uint8_t Flags(bool c, bool bit6, uint8_t form) {
  return static_cast<uint8_t>((c ? kFlagC : 0) | (bit6 ? kFlagEmergency : 0) | form);
}

// The gate's answer when the call request manager reports the reselection later.
void ReselectDone(uint32_t refused) {
  if (refused == 0) {
    pers_RequestGateRelease();
  } else {
    pers_RequestGateRefuse();
  }
}

uint32_t Gate() {
  switch (call_RequestReselect(ReselectDone)) {
    case 0:
      return PERS_GATE_SEND;
    case CALL_RESELECT_LATER:
      return PERS_GATE_HOLD;
    default:
      return PERS_GATE_REFUSE;
  }
}

void Idle() { call_NotifySelectionUnusable(0); }

void SendPoked() { sys_SendEvent(TASK_PERS, PERS_EVT_SELECTION_POKED, 0); }

void Poke() {
  call_NotifySelectionUnusable(0);
  scp_PostDeferredEvent(SendPoked);
}

}  // namespace

const RequestGateOps call_RequestGatePolicy = {Gate, Idle, Poke, call_IsCallPending};

uint8_t call_PostSessionCommand(uint32_t key, const RequestSlotOps* ops, bool c, bool d, uint32_t word) {
  const bool bit6 = d || EmergencyFlag();
  return Post(key, ops, CP_MSG_SESSION_COMMAND, word, Flags(c, bit6, kForm4), nullptr, 0);
}

uint8_t call_PostRequest1809(uint32_t key, const RequestSlotOps* ops, bool c, const uint8_t* payload, uint32_t word,
                             bool e) {
  const bool bit6 = e || (sys_GetBe32(payload) != 0 && EmergencyFlag());
  return Post(key, ops, CP_MSG_REQUEST_1809, word, Flags(c, bit6, kForm3), payload, CALL_PAYLOAD_1809);
}

uint8_t call_PostRequest180A(uint32_t key, const RequestSlotOps* ops, bool c, const CallDataBody& body,
                             const uint8_t* octets, uint32_t word, bool e) {
  if (body.octet_count > CALL_REQ_180A_OCTETS_MAX || (body.octet_count != 0 && octets == nullptr))
    SYS_FATAL(CP_MSG_REQUEST_180A, body.octet_count);
  const uint8_t form = body.refuse == 1 ? kForm3 | kForm2 : kForm3;
  uint8_t* bytes = Build(CP_MSG_REQUEST_180A, call_DataRequestBytes(body.octet_count));
  call_DataBodyPut(bytes, body, octets);
  return Submit(key, ops, bytes, word, Flags(c, e, form));
}

uint8_t call_PostRequest180B(uint32_t key, const RequestSlotOps* ops, bool c, const uint8_t* payload, uint32_t word,
                             bool e) {
  return Post(key, ops, CP_MSG_REQUEST_180B, word, Flags(c, e, kForm3), payload, CALL_PAYLOAD_180B);
}

void call_OnEvent0C0D() {
  if (call_EmergencyIsBusy()) call_EmergencyChannelSlotReady();
}

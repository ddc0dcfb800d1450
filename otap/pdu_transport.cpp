#include "otap/pdu_transport.h"

#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "otap/otap_log.h"
#include "otap/otap_pdu.h"
#include "otap/pdu_transport_test_hooks.h"
#include "otap/receive_dispatch.h"
#include "platform/hal/hal.h"

namespace {

struct TxEntry {
  OtapEndpoint* endpoint;
  PduBuffer* pdu;
  void (*done)(uint8_t ok);
};

struct TxQueue {
  TxEntry entries[OTAP_TX_QUEUE];
  uint16_t head;
  uint16_t tail;
  uint16_t count;
  bool with_bearer;  // the head was handed over and its send report is awaited
  SwTimer* timer;
  SwStartCount starts;
};
TxQueue g_tx;

void FreeEntry(TxEntry* e) {
  otap_PduBufferFree(e->pdu);
  sys_Free(e->endpoint);
  *e = {};
}

void SenderStep() {
  if (g_tx.count == 0 || g_tx.with_bearer) return;
  TxEntry& e = g_tx.entries[g_tx.head];
  otap_LogPdu(0, "Tx:", e.pdu);
  void (*done)(uint8_t) = e.done;
  if (otap_UdpBearerSend(e.endpoint, otap_PduBufferData(e.pdu), otap_PduBufferLength(e.pdu)) == 0) {
    otap_TxDequeue();
    if (done != nullptr) done(0);
    return;
  }
  g_tx.with_bearer = true;
  if (done != nullptr) done(1);
}

void SenderStepCall(void*) { SenderStep(); }

void PacingExpired(void* args) {
  if (!sys_StartCountCurrent(&g_tx.starts, sys_ValueOf<uint32_t>(args))) return;
  SenderStep();
}
void PacingTimer() { sys_PostValue(TASK_FS_CLIENT, PacingExpired, sys_StartCountNow(&g_tx.starts)); }

}  // namespace

uint8_t otap_PduSend(const OtapEndpoint* endpoint, const PduBuffer* pdu, void (*done)(uint8_t ok)) {
  if (g_tx.count >= OTAP_TX_QUEUE || endpoint == nullptr || pdu == nullptr) return 0;
  if (otap_PduBufferLength(pdu) == 0) log_Error(OTAP_LOG_TX_EMPTY, HAL_CALLER(), 0, 0);
  PduBuffer* copy = otap_PduBufferCopy(pdu);
  if (copy == nullptr) return 0;
  auto* where = static_cast<OtapEndpoint*>(sys_Malloc(sizeof(OtapEndpoint)));
  *where = *endpoint;
  g_tx.entries[g_tx.tail] = {where, copy, done};
  g_tx.tail = static_cast<uint16_t>((g_tx.tail + 1) % OTAP_TX_QUEUE);
  if (g_tx.count == 0 && (g_tx.timer == nullptr || !sys_TimerIsRunning(g_tx.timer)))
    sys_PostCallNoArgs(TASK_FS_CLIENT, SenderStepCall);
  ++g_tx.count;
  return 1;
}

void otap_PduReceive(const OtapEndpoint* endpoint, const uint8_t* data, uint16_t length) {
  if (length > otap_UdpBearerMaxPayload())
    log_Error(OTAP_LOG_RX_OVERSIZE, HAL_CALLER(), length, otap_UdpBearerMaxPayload());
  PduBuffer* pdu = otap_PduBufferFromBytes(data, length);
  if (pdu == nullptr) return;
  otap_LogPdu(0, "Rx:", pdu);
  otap_OnPdu(endpoint, pdu);
  otap_PduBufferFree(pdu);
}

void otap_TxQueueReset() {
  g_tx.head = 0;
  g_tx.tail = 0;
  g_tx.count = 0;
  g_tx.with_bearer = false;
  if (g_tx.timer == nullptr) g_tx.timer = sys_TimerCreateFn(PacingTimer);
}

void otap_TxQueueFlush() {
  sys_StartCountBump(&g_tx.starts);
  if (g_tx.timer != nullptr) sys_TimerDelete(&g_tx.timer);
  while (g_tx.count != 0) {
    FreeEntry(&g_tx.entries[g_tx.head]);
    g_tx.head = static_cast<uint16_t>((g_tx.head + 1) % OTAP_TX_QUEUE);
    --g_tx.count;
  }
  g_tx.head = 0;
  g_tx.tail = 0;
  g_tx.with_bearer = false;
}

void otap_TxDequeue() {
  uint32_t pace = OTAP_TX_PACE_MIN_MS;
  if (g_tx.count != 0) {
    TxEntry& e = g_tx.entries[g_tx.head];
    const uint32_t air = otap_UdpBearerAirTimeMs(otap_PduBufferLength(e.pdu));
    if (air > pace) pace = air;
    FreeEntry(&e);
    --g_tx.count;
    g_tx.head = static_cast<uint16_t>((g_tx.head + 1) % OTAP_TX_QUEUE);
  }
  g_tx.with_bearer = false;
  if (g_tx.timer != nullptr) {
    sys_StartCountBump(&g_tx.starts);
    sys_TimerStart(g_tx.timer, pace);
  }
}

uint32_t otap_TxQueueCount() { return g_tx.count; }

void otap_TransportTestPowerUp() { g_tx = {}; }

#include "p25/p25_cp_handlers.h"

#include "platform/hal/hal.h"

namespace {
P25CpFake g_fake;
}  // namespace

P25CpFake* p25_CpFake() { return &g_fake; }



void pd_RxPacketComplete(uint8_t) { PLACEHOLDER("pd_RxPacketComplete"); }
void pd_TxRecordReady(uint8_t) { PLACEHOLDER("pd_TxRecordReady"); }
void pd_ArqTxTimeout() { PLACEHOLDER("pd_ArqTxTimeout"); }
void pd_TxSendRequest(TaskMessage*) { PLACEHOLDER("pd_TxSendRequest"); }
void pd_DatagramReleaseMessage(TaskMessage*) { PLACEHOLDER("pd_DatagramReleaseMessage"); }
void pd_LinkClientMessage(TaskMessage*) { PLACEHOLDER("pd_LinkClientMessage"); }
void pd_TxAbortUnlessTrunked(TaskMessage*) { PLACEHOLDER("pd_TxAbortUnlessTrunked"); }
void pd_TxAbort(TaskMessage*) { PLACEHOLDER("pd_TxAbort"); }
void pd_BridgeSend(TaskMessage*) { PLACEHOLDER("pd_BridgeSend"); }
void pd_BridgeSetDevice(TaskMessage*) { PLACEHOLDER("pd_BridgeSetDevice"); }
void pd_BridgeOpen(uint8_t) { PLACEHOLDER("pd_BridgeOpen"); }


namespace {
PdArqFake g_arq;
}  // namespace

PdArqFake* pd_ArqFake() { return &g_arq; }
void pd_ArqSetTimeout(uint32_t ms) {
  PLACEHOLDER("pd_ArqSetTimeout");
  g_arq.timeout_ms = ms;
}
void pd_ArqSetRetries(uint32_t retries) {
  PLACEHOLDER("pd_ArqSetRetries");
  g_arq.retries = retries;
}

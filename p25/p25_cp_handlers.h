// The P25 link's and the P25 packet data link's side of the CP task: the
// handlers of the alternate state's messages and the DSP events of the receive
// and transmit paths. Each is defined by the module that owns it (the link
// control, the receive path, the packet data link).
#pragma once

#include <cstdint>

#include "core/msg.h"

// P25 link control and its receive and transmit paths (DSP events 22-30);
// record: the event's payload copy.
void p25_OnRxTransitionDone(const uint8_t* record);
void p25_RxStartConfirm(const uint8_t* record);
void p25_RxBlockConfirm(const uint8_t* record);
void p25_RxStopped(const uint8_t* record);
void p25_OnDspMsg26(const uint8_t* record);
void p25_OnDspMsg27(const uint8_t* record);
void p25_TxStartConfirm(const uint8_t* record);
void p25_TxBlockConfirm(const uint8_t* record);
void p25_TxStopped(const uint8_t* record);

// Alternate-state messages.

// P25 packet data link.
void pd_RxPacketComplete(uint8_t slot);          // 0x1062
void pd_TxRecordReady(uint8_t record);           // 0x1063
void pd_ArqTxTimeout();                          // 0x1064
void pd_TxSendRequest(TaskMessage* m);           // 0x1065
void pd_DatagramReleaseMessage(TaskMessage* m);  // 0x1066
void pd_LinkClientMessage(TaskMessage* m);       // 0x1069-0x1070
void pd_TxAbortUnlessTrunked(TaskMessage* m);    // 0x1874
void pd_TxAbort(TaskMessage* m);                 // 0x1875
// The packet data device bridge's handlers are its own
// (p25/packet_data/data_bridge.h).

// Transmit steps of the conventional request layer in the alternate state:
// P25 link control asked to transmit and told the transmission is over (the
// Phase 2 link's end is p25_Ph2LinkTxEnd, p25/phase2/ph2_link.h).
void p25_LinkResume();
void p25_LinkRestartPost();

// The packet data link's response time (ms) and retry limit.
void pd_ArqSetTimeout(uint32_t ms);
void pd_ArqSetRetries(uint32_t retries);
struct PdArqConfig {
  uint32_t timeout_ms;
  uint32_t retries;
};
PdArqConfig pd_ArqConfigGet();

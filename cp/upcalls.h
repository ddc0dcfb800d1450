// What the call processing core needs of the subsystems above it: the CP
// task routes their messages and DSP events to them and starts them. Each
// function here is bound at link time; "(folder: file)" on its line, in the
// comment above it or in its section's heading names the file that defines it
// (the layer check holds both to the symbol tables). One declaration per call,
// each the only one.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct ByteStream;

// ==== P25 air interface (p25) ======================================================

// ---- P25 link control (p25: link/link_control.cpp) ------------------------------

// A new boot (the CP task's entry): the link-state machine idle and the
// receive handshake, channel access, transmit session, sequencer, queue and
// carrier hold back to their start, nothing of a previous run kept (its
// timers and queued items were in its heap).
void p25_LinkPowerUp();
// The conventional request layer in the alternate CP state: asked to
// transmit (access event 6 and the rules of the operating mode).
void p25_LinkResume();
// The conventional request layer told the transmission is over instead:
// posts the link's restart to the CP task.
void p25_LinkRestartPost();
// Rows of the CP task's DSP intake: DSP message 22 (the receiver's transition
// done), 26 and 27; record: the event's payload copy.
void p25_OnRxTransitionDone(const uint8_t* record);
void p25_OnDspMsg26(const uint8_t* record);
void p25_OnDspMsg27(const uint8_t* record);

// ---- The P25 receive path (p25: link/rx_path.cpp) -------------------------------

// Rows of the CP task's DSP intake: DSP messages 23 (receive started), 24 (a
// block received) and 25 (receive stopped); record: the event's payload copy.
void p25_RxStartConfirm(const uint8_t* record);
void p25_RxBlockConfirm(const uint8_t* record);
void p25_RxStopped(const uint8_t* record);

// ---- The P25 transmit sequencer (p25: link/tx_sequencer.cpp) --------------------

// Rows of the CP task's DSP intake: DSP messages 28 (transmit started), 29 (a
// block sent) and 30 (transmit stopped); record: the event's payload copy.
void p25_TxStartConfirm(const uint8_t* record);
void p25_TxBlockConfirm(const uint8_t* record);
void p25_TxStopped(const uint8_t* record);

// ---- The P25 link settings (p25: link/link_settings.cpp) ------------------------

// Bytes of a one-shot link control (the body of CP message 0x185b).
constexpr uint32_t P25_LC_BYTES = 11;
// The transmit talkgroup (TxTalkgroup of the shared radio state), for the
// CP task's link settings report.
uint16_t p25_TxTalkgroupGet();
// The low-speed data word the transmitter sends, set and read back by the CP
// task's link test messages.
void p25_TxSetLowSpeedData(uint16_t word);
uint16_t p25_TxGetLowSpeedData();
// CP message 0x185b: copies P25_LC_BYTES bytes; the next LDU1 sends them once.
void p25_TxSetLinkControl(const uint8_t* lc);
// The test overrides of the CP task's link test message (console commands
// 220-224). 220: DSP parameter 106 = ms x 4800 / 1000 (at most 0xFFFF) when
// on, 100 off.
void p25_TestCmd220Apply(uint32_t on, uint32_t ms);
// 221: the override frame type; 3 also switches 224 on (count at least 1).
void p25_TestCmd221Apply(uint32_t type);
// 222: after count LDU1 frames the sequencer posts CP message 0x1805.
void p25_TestCmd222Apply(uint32_t on, uint32_t count);
// 223: count terminators end a voice sequence. On clears counter and done.
void p25_TestCmd223Apply(uint32_t on, uint32_t count);
// 224: after count terminators a new header starts. On with count 0 is off;
// on clears counter and done and forces frame type 3; off while the frame
// type is 3 sets it to 0.
void p25_TestCmd224Apply(uint32_t on, uint32_t count);

// ---- The P25 transmit queue (p25: link/tx_queue.cpp) ----------------------------

// CP message 0x185a: queues the signalling it carries (body u16 n, u16 (not
// read), twelve u16 words, u8 frame selector, u8 lead byte).
void p25_QueueSignalling(TaskMessage* m);

// ---- The link override (p25: diag/link_override.cpp) ----------------------------

// CP message 0x185d: the link override's console command.
void p25_LinkOverrideCommand(uint8_t value);

// ---- The Phase 2 link (p25: phase2/ph2_link.cpp) --------------------------------

// The conventional request layer (CP state 3, Phase 2 active): end of the
// conventional transmission; while busy the end path without a code and with
// event, otherwise PERS event 0x0C06.
void p25_Ph2LinkTxEnd();

// ---- The P25 packet data link's transmit side (p25: packet_data/pd_transmit.cpp)

// The CP task's messages of the packet data link: 0x1063 (a transmit record
// ready), 0x1064 (the response timer ran out), 0x1065 (a send request),
// 0x1069-0x1070 (the link clients' messages).
void pd_TxRecordReady(uint8_t record);
void pd_ArqTxTimeout();
void pd_TxSendRequest(TaskMessage* m);
void pd_LinkClientMessage(TaskMessage* m);
// 0x1874 (the selection unset): drops what waits to be sent unless the radio
// is trunked; 0x1875 (the network changed): drops it all.
void pd_TxAbortUnlessTrunked(TaskMessage* m);
void pd_TxAbort(TaskMessage* m);

// ---- The P25 packet data link's receive side (p25: packet_data/pd_receive.cpp)

// CP message 0x1062: a received packet complete in its slot.
void pd_RxPacketComplete(uint8_t slot);
// CP message 0x1066: releases the delivered datagram the message names.
void pd_DatagramReleaseMessage(TaskMessage* m);
// Frees a delivered datagram (the data service's release of a datagram it
// was handed).
void pd_DatagramFree(ByteStream* datagram);

// ---- The packet data device bridge (p25: packet_data/data_bridge.cpp) -----------

// The CP task's handlers of the bridge's messages: 0x180a (send), 0x1817 (a
// device attached), 0x1816 (the bridge opened or closed).
void pd_BridgeSend(TaskMessage* m);
void pd_BridgeSetDevice(TaskMessage* m);
void pd_BridgeOpen(uint8_t on);

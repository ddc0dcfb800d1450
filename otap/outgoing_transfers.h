// Outgoing file transfers of over-the-air programming: the programming
// server fetches a received file back with a GET_FILE_COMMAND, and the
// radio sends it as the sender of the transfer protocol.
//
// One transfer at a time: PUT_FILE_COMMAND (SUFI, manifest flag, block
// count, block size = the largest payload - 7, time = the budget below, R,
// CRC-16 trailer) announces it, every block goes as a data PDU (the next one
// when the transmit queue reports the last one taken), the server's hole
// lists name blocks to send again, and its done or abort ends it. With no
// answer it times out after budget x 1000 + profile time A + 2000 ms and
// then sends 11 aborts 100 ms apart. Abort reasons of the sender: 0 time-out,
// 2 another transfer runs, 4 the file has no valid header, 255 no such file.
//
// Time budget in seconds: m = the blocks not yet sent on a link of kind
// other than 0, else 0; ((m + 1) x air time of a largest payload in ms x 300)
// / (profile count x 1000), at least 1. Computed in 64 bits (m up to 2^20 - 1
// and an air time up to 65535 ms overflow 32 bits); a profile count of 0
// counts as 1 (logged).
//
// Everything runs on FS_CLIENT; the timers and the queue's completions only
// post the send step. Events 0..8 go to otap_RaiseTransferEvent.
#pragma once

#include <cstdint>

#include "otap/udp_bearer.h"

struct PduBuffer;

// Every GET_FILE_COMMAND and every broadcast PDU, on FS_CLIENT.
void otap_OutgoingOnPdu(const OtapEndpoint* endpoint, const PduBuffer* pdu);
// Ends every outgoing transfer (registration lost, entity destroyed).
void otap_OutgoingEndAll();
bool otap_OutgoingExists(uint32_t sufi);
// Posts the send step to FS_CLIENT.
void otap_Kick();
void otap_SendStep();
// The budget in seconds for m blocks not yet sent, the air time of a largest
// payload and the profile count (see above).
uint64_t otap_OutgoingBudgetOf(uint32_t missing, uint32_t air_ms, uint32_t count);

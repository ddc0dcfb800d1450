// Transmit queue and receive entry of over-the-air programming PDUs.
//
// Every PDU the radio sends goes through one ring of 8 entries on FS_CLIENT
// ({copy of the endpoint, copy of the PDU, completion or null}); exactly one
// datagram is with the UDP bearer at a time: the next leaves only once the
// head was reported sent (or refused) and the pacing time has run, which is
// the head's air time on the bearer and at least 25 ms. Every received
// datagram enters through otap_PduReceive, is logged and goes to the
// receive dispatcher.
//
// Ownership: otap_PduSend copies the PDU and the endpoint; the caller keeps
// both. otap_PduReceive copies the bytes into a PDU buffer freed after the
// dispatcher returns. Everything runs on FS_CLIENT; the pacing timer only
// posts the sender step there.
#pragma once

#include <cstdint>

#include "otap/udp_bearer.h"

struct PduBuffer;

constexpr uint32_t OTAP_TX_QUEUE = 8;
constexpr uint32_t OTAP_TX_PACE_MIN_MS = 25;

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_TX_EMPTY = 140,     // an empty PDU queued (0, 0)
  OTAP_LOG_RX_OVERSIZE = 171,  // a received datagram beyond the largest payload (length, largest)
};

// 1 when queued, 0 when 8 entries wait already or no copy can be made.
// done (or null) learns whether the bearer took the datagram.
uint8_t otap_PduSend(const OtapEndpoint* endpoint, const PduBuffer* pdu, void (*done)(uint8_t ok));
// The UDP bearer's receive entry; the bytes stay the caller's.
void otap_PduReceive(const OtapEndpoint* endpoint, const uint8_t* data, uint16_t length);
// Empties the queue indices and creates the pacing timer (bearer open).
void otap_TxQueueReset();
// Deletes the pacing timer and frees every queued entry (bearer closed).
void otap_TxQueueFlush();
// Ends the head entry and starts the pacing.
void otap_TxDequeue();
uint32_t otap_TxQueueCount();

// P25 packet data transmit: queues the datagrams the data service endpoints
// send (CP message 0x1065), sends one at a time in fragments of 512 octets,
// has it encrypted when it carries a key reference, builds packets into ten
// transmit records, hands one record at a time to the transmit request queue,
// and runs confirmed delivery (response timer, retries, selective
// retransmission). It also sends the receive side's responses and the scan
// preamble packets, and keeps the link state it reports to the link client.
//
// Ownership: a queued entry's datagram stays the sender's until it is
// confirmed (pd_ServiceConfirm hands it back, read position rewound); records
// and their block arrays are heap blocks owned here; a frame handed to the
// queue belongs to the queue. CP task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "p25/packet_data/pd_format.h"

struct ByteStream;

constexpr uint32_t PD_TX_RECORDS = 10;
constexpr uint32_t PD_FRAGMENT_OCTETS = 512;
constexpr uint32_t PD_SACK_BITMAP_OCTETS = 24;
constexpr uint32_t PD_ARQ_DEFAULT_RETRIES = 4;
constexpr uint32_t PD_ARQ_DEFAULT_TIMEOUT_MS = 3300;

constexpr uint16_t PD_MSG_TX_READY = 0x1063;  // payload: record index
constexpr uint16_t PD_MSG_ARQ_TIMEOUT = 0x1064;

// Request kinds (6 is a retransmission record).
enum PdTxKind : uint32_t {
  PD_KIND_UNCONFIRMED = 1,
  PD_KIND_CONFIRMED = 2,
  PD_KIND_ALT_OUTBOUND = 3,
  PD_KIND_ALT_INBOUND = 4,
  PD_KIND_RESPONSE = 5,
  PD_KIND_RETRANSMIT = 6,
  PD_KIND_PREAMBLE = 7,
};

// Link events to the link holder (pd_LinkStateNotify).
enum : uint32_t {
  PD_LINK_EV_RETRIES_EXHAUSTED = 0,
  PD_LINK_EV_RX_STARTED = 1,
  PD_LINK_EV_RX_FINISHED = 2,
  PD_LINK_EV_TX_STARTED = 3,
  PD_LINK_EV_TX_IDLE = 4,
  PD_LINK_EV_INVALID_USER = 5,
};

// Confirm statuses of a datagram.
enum : uint32_t { PD_CONFIRM_SENT = 0, PD_CONFIRM_FAILED = 1, PD_CONFIRM_FLUSHED = 4 };

// Log line codes (log_Error line, aux1, aux2).
enum PdTxLogCode : uint32_t {
  PD_LOG_TX_NO_RECORD = 5860,      // no free record, request dropped (kind, length)
  PD_LOG_TX_RECORD_STATE = 5861,   // a ready message for a record in another state (record, state)
  PD_LOG_TX_STRAY_MI = 5862,       // message indicator octets while not waiting (S, 0)
  PD_LOG_TX_STRAY_CRYPTO = 5863,   // an encryption result while not encrypting (S, status)
  PD_LOG_TX_BAD_KIND = 5864,       // a request of an unknown kind (kind, 0)
  PD_LOG_TX_NO_RETRANSMIT = 5865,  // a retransmission without its packet or a record (record, 0)
};

// The packet builder's input.
struct PdTxRequest {
  uint16_t length;          // payload octets
  const uint16_t* payload;  // octet units; the caller keeps them
  uint32_t kind;            // PdTxKind
  uint16_t fsnf;
  uint16_t sap;
  uint16_t mfid;  // 0xD8 forces MFID 0xD8
  uint8_t encrypted;
  uint16_t algorithm_id;
  uint16_t key_id;
  uint16_t mi[PD_MI_OCTETS];
  uint8_t extended;
  uint32_t dest_llid;
  uint8_t broadcast;
  uint8_t link_class7;
  uint16_t repeat;  // kind 7: further transmissions after the first
};

// Builds one packet into a free record and posts 0x1063 for it. Returns false
// (fault-log entry, request dropped) when no record is free or the kind is
// unknown.
bool pd_TxBuildPacket(const PdTxRequest* request);

// The receive side's calls.
void pd_ArqTxResponse(uint8_t slot);
void pd_TxSenderBlock(bool blocked);
void pd_TxNsCounterReset();
void pd_TxAbortAll();
// Takes a datagram still waiting in the send queue out of it, unconfirmed:
// true when it was there (nothing of it was sent; it is the caller's again).
// The datagram being sent, or one not queued, answers false and is left
// alone. CP task.
bool pd_TxWithdraw(const ByteStream* datagram);

// Link client requests (0x1069..0x1070).
void pd_OnLinkClientAdd();
void pd_OnLinkClientRemove();
void pd_OnLinkQuery();
void pd_OnLinkFlush();
void pd_OnLinkResume();
void pd_OnLinkReset();

// Called by the P25 link initialisation: R, T, the N(S) values, K and the
// client flag cleared.
void pd_LinkInit();

/// Tests ///

struct PdTxView {
  uint32_t s;  // sender
  uint32_t t;  // confirmed procedure
  uint32_t m;  // link transmission
  uint32_t k;  // link state
  uint8_t client;
  uint8_t blocked;
  uint16_t queued;
  uint32_t tries;
  uint32_t records_used;
  uint32_t retry_limit;
  uint32_t timeout_ms;
  uint8_t ns_counter;
  uint8_t mi_outstanding;
};
PdTxView pd_TxView();
struct PdTxRecordView {
  bool used;
  uint16_t state;
  uint32_t kind;
  uint16_t blocks;
  uint8_t header[PD_HEADER_OCTETS];
  const PdBlockSlot* block_array;
};
PdTxRecordView pd_TxRecordView(uint32_t index);
// Frees the queue and every record and returns all state to its start.
void pd_TxTestReset();
// Tests, on a machine just powered up: forgets the previous machine's records,
// queue and timer without freeing them (they were on that machine's heap).
void pd_TxTestPowerUp();

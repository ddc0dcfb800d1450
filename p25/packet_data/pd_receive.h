// P25 packet data receive: takes the header and data blocks of received
// packets from the receive path one block at a time, keeps up to five packets
// in receive slots, checks their CRCs, answers confirmed packets (ACK, NACK,
// SACK), merges selective retries, checks fragment sequence numbers,
// reassembles fragments, has encrypted payloads decrypted and hands finished
// datagrams to the data service endpoints. Response packets go to the
// transmit side.
//
// Ownership: slots and their block arrays are heap blocks owned here; a
// response slot handed to pd_ArqTxResponse is freed by pd_RxSlotFree there.
// A delivered datagram belongs to its endpoint until pd_DatagramFree.
//
// Safety (air input): a packet is typed and addressed before anything is
// kept; blocks are stored only inside the slot's array; a packet whose blocks
// cannot hold its auxiliary headers, CRC and pad is dropped; a reassembled
// datagram never grows past PD_REASM_MAX_OCTETS; packets accepted only
// because link logging is on go to the log and are freed, never delivered
// or answered. CP task only.
#pragma once

#include <cstdint>

#include "location/datalink/conventional_bearer.h"

#include "p25/packet_data/pd_format.h"
#include "cp/upcalls.h"  // pd_DatagramFree

struct ByteStream;

constexpr uint32_t PD_RX_SLOTS = 5;
// Longest reassembled datagram (octets): above the 512-octet fragments and
// every datagram the registrants send; longer ones are dropped.
constexpr uint32_t PD_REASM_MAX_OCTETS = 8192;
// Payloads above this are logged (and still delivered).
constexpr uint32_t PD_RX_LONG_PAYLOAD = 599;
constexpr uint32_t PD_SACK_OCTETS = 16;

constexpr uint16_t PD_MSG_RX_COMPLETE = 0x1062;  // payload: slot index
constexpr uint16_t PD_MSG_NO_KEY = LOC_SAP29_NOTICE_ID;  // to PERS (location/datalink/conventional_bearer.h)
constexpr uint32_t PD_NO_KEY_BYTES = LOC_SAP29_NOTICE_BYTES;

// Log line codes (log_Error line, aux1, aux2).
enum PdRxLogCode : uint32_t {
  PD_LOG_RX_UNKNOWN_TYPE = 5850,   // a completed slot of no known type (type, slot)
  PD_LOG_RX_SHORT_PACKET = 5851,   // blocks cannot hold the auxiliary headers, CRC and pad (octets, needed)
  PD_LOG_RX_LONG_PAYLOAD = 5852,   // payload above 599 octets, delivered (length, sap)
  PD_LOG_RX_REASM_BUSY = 5853,     // a packet while the reassembly is busy (A, slot)
  PD_LOG_RX_REASM_LIMIT = 5854,    // a fragment would pass the datagram limit (length, added)
  PD_LOG_RX_RETRY_SERIAL = 5855,   // a retried block's serial beyond the packet (serial, blocks)
  PD_LOG_RX_STRAY_DECRYPT = 5856,  // a decryption result while none runs (A, status)
};

enum PdRxSlotState : uint32_t {
  PD_SLOT_HEADER = 0,
  PD_SLOT_BLOCKS = 1,
  PD_SLOT_EVALUATING = 2,
  PD_SLOT_COMPLETED = 3,
  PD_SLOT_ACCEPTED = 4,
  PD_SLOT_FREEING = 5,
};

// One packet being received or processed.
struct PdRxSlot {
  uint8_t complete;  // the last block is in
  uint32_t state;    // PdRxSlotState
  uint32_t type;     // PdPacketType
  uint8_t header[PD_HEADER_OCTETS];
  uint16_t blocks;           // blocks to follow
  PdBlockSlot* block_array;  // blocks entries, null when 0
  uint16_t sap;
  uint16_t second_sap;
  uint16_t payload_sap;
  uint16_t mfid;
  uint32_t fragment_class;
  uint8_t encrypted;
  uint16_t algorithm_id;
  uint16_t key_id;
  uint16_t mi[PD_MI_OCTETS];
  uint8_t extended;
  uint16_t fsn;
  uint32_t source_llid;
  uint32_t llid;
  uint32_t packet_crc;
  uint8_t group;
  uint8_t log_only;         // accepted only because link logging is on
  uint32_t payload_offset;  // first payload octet after the auxiliary headers
};

// Status 0: more blocks follow; 1: one block follows, the packet's last;
// 2: the packet has ended or is discarded (wait for a new header).
// confirmed 1: the packet is confirmed (its blocks come as type 5).
struct PdRxAnswer {
  uint32_t status;
  uint32_t confirmed;
};
// block: 18 octets, one per unit in the low 8 bits; the caller keeps it.
// is_header 1 for a header block.
PdRxAnswer pd_RxBlock(const uint16_t* block, uint32_t is_header);

// CP message 0x1062 is served by pd_RxPacketComplete (cp/upcalls.h).

// Aborts every transmit record, resets a busy confirmed receive, then sets
// the refuse switch (every response becomes NACK undeliverable).
void pd_RxRefuseSet(uint8_t on);
// The CRC dump switch: the Post form carries it to the CP task.
void pd_CrcDumpSet(uint8_t on);
void pd_CrcDumpSetPost(uint8_t on);

/// For the transmit side ///

// The slot (null when free or out of range) and its release.
PdRxSlot* pd_RxSlot(uint8_t index);
void pd_RxSlotFree(uint8_t index);
// Octet 1 of the response being sent.
uint8_t pd_RxResponseOctet();
// A response record was sent or abandoned (also when it could not be built).
void pd_RxResponseFinished();
// A confirmed send with Syn: last N(S), last CRC and expected FSN to 0.
void pd_RxSyncReset();
// A reset of the link: the confirmed receive state, N(S) values and expected
// FSN cleared (slots of the confirmed procedure freed).
void pd_RxLinkReset();

/// Tests ///

struct PdRxView {
  uint32_t r;  // confirmed receive state
  uint32_t a;  // reassembly state
  uint8_t in_progress;
  uint16_t expected_fsn;
  uint16_t last_ns;
  uint32_t last_crc;
  uint8_t refuse;
  uint8_t dump;
  uint32_t slots_used;
  uint32_t partial_octets;  // the datagram being reassembled
};
PdRxView pd_RxView();
// Frees every slot and the reassembly and clears all receive state.
void pd_RxTestReset();
// Tests, on a machine just powered up: forgets the previous machine's slots
// and buffers without freeing them.
void pd_RxTestPowerUp();

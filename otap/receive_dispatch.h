// Receive dispatch of over-the-air programming: what happens to each PDU
// that reached the radio, whether an offered file is wanted (manifest
// acceptance), and the transfer events both transfer engines raise.
//
// Only the programming server's hosts are heard: a PDU whose source address
// is neither profile address A nor B is dropped ("Dropped PDU from %s",
// level 0) before anything reads it, so a host that guesses the entity
// identifier cannot offer files or command activations. Over-the-air files
// are checked by CRC, header and manifest identity only, with no signature;
// a signature needs a file format field and a server change.
//
// Event codes and what they report (status to the serial command protocol,
// log line at level 1; the others write the progress line
// "Transfer %08X event=%u holes=%u/%u" at level 0):
//   0 "Sending %08X" 0; 7 "Sent %08X" 1; 8 "Failed to send %08X" 2;
//   10 "Receiving %08X" 3; 16 "Received %08X" 4; 18 "Failed to receive %08X" 5.
//
// Everything runs on FS_CLIENT; the PDU stays the caller's.
#pragma once

#include <cstdint>

#include "otap/udp_bearer.h"

struct PduBuffer;
struct TransferDescriptor;

struct TransferEvent {
  uint32_t code;
  uint32_t sufi;
  uint32_t blocks;
  uint32_t block_size;
  uint32_t missing;
  uint32_t manifest_sufi;
};

enum : uint32_t {
  OTAP_EVENT_RECEIVE_START = 10,
  OTAP_EVENT_RECEIVED = 16,
  OTAP_EVENT_CODES = 19,
};

void otap_OnPdu(const OtapEndpoint* endpoint, const PduBuffer* pdu);
// Manifest acceptance of a PUT_FILE_COMMAND offer of sufi: whether the
// offer goes on to the incoming engine, and its accept flag.
bool otap_AcceptOffer(uint32_t sufi, bool manifest, uint8_t* accept);
void otap_RaiseTransferEvent(const TransferDescriptor* descriptor, uint32_t code);
void otap_TransferEvent(const TransferEvent* event);

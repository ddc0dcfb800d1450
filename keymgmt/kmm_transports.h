// The transport of the key management exchange: which one carries the
// engine's messages, its opening and closing, the hooks every transport
// calls (received, sent, opened, receive status), and the routing of the
// engine's sends and releases to the transport in use.
//
//   kind  carried by
//   0     nothing open
//   1     the key-fill serial link (its frame layer)
//   2     the data service, access points 40 and 41, manufacturer id 0
//   3     the UDP endpoint of the current network (over the air)
//   4     the same endpoint over the serial IP link of port 0 (its default
//         address 192.168.7.2, port 49165)
// Kinds 1 and 4 are local: also while the serial IP endpoint is being opened
// (pending kind 4). A UDP endpoint's kind becomes current only when it
// reports itself opened; an open refused at once restores the pending kind.
//
// PERS task: every transport delivers its hooks there.
#pragma once

#include <cstdint>

struct ByteStream;

enum KmmTransportKind : uint32_t {
  KMM_TRANSPORT_NONE = 0,
  KMM_TRANSPORT_KEYFILL = 1,  // the key-fill serial link
  KMM_TRANSPORT_DATA = 2,     // the data service (SAPs 40 and 41)
  KMM_TRANSPORT_UDP = 3,      // the UDP endpoint of the current network
  KMM_TRANSPORT_LOCAL = 4,    // the local UDP endpoint
};

constexpr uint32_t KMM_SAP_SEND = 40;
constexpr uint32_t KMM_SAP_SECOND = 41;
constexpr uint32_t KMM_SAP_MFID = 0;
constexpr uint32_t KMM_SERIAL_IP_OWNER = 8;
constexpr uint8_t KMM_SERIAL_IP_PORT = 0;

enum : uint32_t {
  KMM_LOG_TRANSPORT_REFUSED = 14260,  // a registration or an open refused (kind or SAP, 0)
  KMM_LOG_TRANSPORT_KIND = 14261,     // an operation for a kind without a transport (kind, 0)
  KMM_LOG_RECEIVED_REFUSED = 14262,   // a received KMM or a status the engine's queue refused (kind, 0)
};

uint32_t kmm_TransportKind();
// True on the key-fill link and the local endpoint (current kind 1 or 4), and
// while the local endpoint is being opened: no MAC, no message numbers, and
// the source RSI of a received message is not checked.
bool kmm_TransportIsLocal();

// Keyloading mode's start: the key-fill transport, then the engine opens.
void kmm_KeyfillPrepare();
void kmm_TransportKfdOpen();
// Opens the transport of kind 2 or 3 for network (an index of the network
// table); false when it could not be opened.
bool kmm_TransportOpen(uint32_t kind, uint16_t network);
// Closes the transport in use; the kinds become 0 (the key-fill hooks stay).
void kmm_TransportClose();
// PERS mode 2's request for the serial IP link (0x1CBE 8, flag 0; 9, flag 1):
// posts kmm_SerialIpStart to PERS.
void kmm_EngineModePost(uint32_t flag);
void kmm_SerialIpStart(uint8_t flag);
bool kmm_SerialIpOpen();

// Hooks.
void kmm_TransportOpened(uint8_t ok);
void kmm_TransportSent(void* datagram, uint32_t status);
void kmm_TransportReceive(ByteStream* kmm, uint32_t word, uint32_t key);
void kmm_QueueReceived(ByteStream* kmm, uint32_t word, uint32_t spare, uint32_t key);
// The key id, the algorithm id and the receive status (message 39's a, c, b).
void kmm_TransportStatus(uint16_t key_id, uint8_t algorithm, uint8_t status);

// Hands an outgoing KMM to the transport in use (the stream stays the
// engine's); its confirmation reaches kmm_OnSent.
void kmm_SendMessage(ByteStream* kmm, uint8_t delivery, uint32_t destination_rsi, uint32_t word, uint32_t key);
// Gives a received KMM back to the transport it came from (result 0 handled,
// 1 refused).
void kmm_ReleaseStream(ByteStream* kmm, uint32_t result);

// Forwarding entries of other subsystems.
void kmm_RegisterClient();
bool kmm_IsOpenFwd();
void kmm_QueueHello();

// Test support: the current and the pending kind.
void kmm_TransportTestSet(uint32_t current, uint32_t pending);
uint32_t kmm_TransportTestPending();
// The routing of the engine's sends and releases: at start-up the
// transports' own (above); a test of the engine may put its own pair here to
// take the frames without a transport (null: the transports' own again).
struct KmmRouting {
  void (*send)(ByteStream* kmm, uint8_t delivery, uint32_t destination_rsi, uint32_t word, uint32_t key);
  void (*release)(ByteStream* kmm, uint32_t result);
};
void kmm_RoutingTestSet(const KmmRouting* routing);

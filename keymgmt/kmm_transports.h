// The transport of the key management exchange in progress: its kind, and the
// kind being opened. Stand-in cells until the transports are built (the
// transports' builder owns them): nothing opens a transport yet, so both read
// 0 unless a test sets them. PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ByteStream;

enum KmmTransportKind : uint32_t {
  KMM_TRANSPORT_NONE = 0,
  KMM_TRANSPORT_KEYFILL = 1,  // the key-fill serial link
  KMM_TRANSPORT_DATA = 2,     // the data service (SAPs 40 and 41)
  KMM_TRANSPORT_UDP = 3,      // the UDP endpoint of the current network
  KMM_TRANSPORT_LOCAL = 4,    // the local UDP endpoint
};

uint32_t kmm_TransportKind();
// True on the key-fill link and the local endpoint (current kind 1 or 4), and
// while the local endpoint is being opened: no MAC, no message numbers, and
// the source RSI of a received message is not checked.
bool kmm_TransportIsLocal();

// Hands an outgoing KMM to the transport in use (the stream stays the
// engine's); its confirmation reaches kmm_OnSent.
void kmm_SendMessage(ByteStream* kmm, uint8_t delivery, uint32_t destination_rsi, uint32_t word, uint32_t key);
// Gives a received KMM back to the transport it came from (result 0 handled,
// 1 refused).
void kmm_ReleaseStream(ByteStream* kmm, uint32_t result);

// Opens the transport of kind 2 or 3 for network (an index of the network
// table); false when it could not be opened.
bool kmm_TransportOpen(uint32_t kind, uint16_t network);
// Closes the transport in use; the kinds become 0.
void kmm_TransportClose();

// Test support: the current and the pending kind.
void kmm_TransportTestSet(uint32_t current, uint32_t pending);

// The engine's call-backs of the UDP transport (keymgmt/transport/kmm_udp.h).
// Stand-ins with their final names until the KMM engine is built (it owns
// them): they only record their calls ("name args"), and the receive
// stand-in gives the KMM back at once, as the engine does when it refuses one.
void kmm_TransportOpened(uint8_t ok);
void kmm_TransportSent(void* datagram, uint32_t status);
void kmm_TransportReceive(ByteStream* kmm, uint32_t word, uint32_t key);
// The key id, the algorithm id and the receive status (message 39's order).
void kmm_TransportStatus(uint16_t key_id, uint8_t algorithm, uint8_t status);

struct KmmTransportFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
KmmTransportFake* kmm_TransportFake();

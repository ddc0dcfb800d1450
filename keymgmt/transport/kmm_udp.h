// The key management transport over UDP: one socket of the IP socket layer,
// one peer endpoint, key management messages (KMMs) one per datagram behind
// the 14-byte KmmUdpHeader, sent and received through a three-slot job queue,
// with a duplicate filter on the receive side. A KMM sent under a key is
// enciphered in place before framing, a received KMM naming a key is
// deciphered in place before the engine sees it (kmm_udp_cipher.h).
//
// KmmUdpHeader (big-endian; the header itself is never enciphered):
//   OFFSET SIZE FIELD
//     0     1   reserved: sent 0; received non-zero: refused (status 1)
//     1     1   manufacturer id: sent 0; received 0 or 0x90 taken, other 10
//     2     1   algorithm id; 0x80 clear (the key id and MI are then ignored)
//     3     2   key id (0 when clear)
//     5     8   message indicator (0 when clear)
//    13     1   reserved: sent 0, ignored
// Example, a KMM under key 0x0102 of algorithm 0x84 with the indicator
// 01..08: 00 00 84 01 02 01 02 03 04 05 06 07 08 00 <cipher text>; in the
// clear: 00 00 80 00 00 00 00 00 00 00 00 00 00 00 <KMM>.
// Version rule: the layout is the peer's; it does not change.
//
// Endpoints: the network's KMM configuration record (codeplug instance 1,
// table 0xE9: peer address 0x1E905, peer port 0x1E906, local port 0x1E907)
// or, for network 0xFFFF, the built-in default: the serial IP link's peer
// (192.168.7.2, the data port's factory 0x1EC04) at port 49165 from local
// port 49165. Only datagrams whose source address is the peer's are taken
// (any source port).
//
// States (KmmUdpState): closed 0 -> creating 1 (socket asked) -> binding 3
// (socket created, bind asked) -> open 7. A failed creation or bind, or a
// full client table, ends in closed with onOpen(0).
//
// Confirmations: every send job the engine hands over ends in exactly one
// onConfirm(null, status) while the transport stays open (0 delivered, 1 a
// transmit failure or a refused send, the cipher's result for a cipher
// failure): on the default endpoint the socket's send-done confirms, on a
// codeplug endpoint the packet data bearer's transmit result for the local
// port does. A refused send and a drop at framing confirm through a deferred
// call on the PERS task, never inside kmm_UdpSend. After kmm_UdpClose
// nothing is confirmed for the sends handed over before it, not even by an
// encryption that completes after a new open.
//
// Tasks: everything runs on the PERS task except the five socket call-backs
// (kmm_UdpOn...Post), which run on the CP task and only post their event to
// the PERS handler of the same name without "Post"; deferred calls keep
// their order. No lock: all state is file-static and touched on PERS only.
//
// Ownership: kmm_UdpSend leaves the stream with the engine: the transport
// frames a copy (consuming the stream's unread bytes; a keyed send first
// enciphers them in place) and never frees it; the framed copy becomes the
// pbuf the socket layer frees. A received datagram's pbuf belongs to the
// transport, which turns it into a stream; onReceive hands that stream to
// the engine, which gives it back with kmm_UdpRelease. Every datagram not
// delivered is freed here, exactly once. Key bytes are never logged.
#pragma once

#include <cstdint>

#include "drivers/net_client.h"

struct ByteStream;

constexpr uint16_t KMM_UDP_HEADER_LENGTH = 14;
constexpr uint16_t KMM_UDP_QUEUE_SLOTS = 3;
constexpr uint16_t KMM_UDP_DEFAULT_PORT = 49165;          // 0xC00D: peer port and local port
constexpr uint32_t KMM_UDP_DEFAULT_ADDRESS = 0xC0A80702;  // 192.168.7.2: the serial IP link's peer
constexpr uint16_t KMM_UDP_DEFAULT_RECORD = 0xFFFF;       // network index of the default endpoint
constexpr uint16_t KMM_UDP_FILTER_BYTES = 48;             // bytes the duplicate filter hashes
constexpr uint8_t KMM_UDP_MFID_OWN = 0x90;
constexpr uint32_t KMM_UDP_TASK = 11;  // the PERS task: the open's task argument at rest

// Codeplug instance 1.
constexpr uint32_t KMM_FIELD_NETWORK_RECORD = 0x1C826;  // network: its KMM configuration record (16 bits)
constexpr uint32_t KMM_FIELD_PEER_ADDRESS = 0x1E905;    // 4 bytes, most significant first
constexpr uint32_t KMM_FIELD_PEER_PORT = 0x1E906;       // 16 bits
constexpr uint32_t KMM_FIELD_LOCAL_PORT = 0x1E907;      // one 16-bit element

enum KmmUdpState : uint32_t {
  KMM_UDP_CLOSED = 0,
  KMM_UDP_CREATING = 1,
  KMM_UDP_BINDING = 3,
  KMM_UDP_OPEN = 7,
};

// Receive statuses reported through onRxError.
enum KmmUdpRxStatus : uint8_t {
  KMM_UDP_RX_OK = 0,
  KMM_UDP_RX_HEADER = 1,    // byte 0 not 0, a datagram shorter than the header, or a cipher failure
  KMM_UDP_RX_NO_KEY = 2,    // no key of that algorithm and key id, or a key without material
  KMM_UDP_RX_CIPHER_2 = 5,  // the crypto engine's result 2
  KMM_UDP_RX_CIPHER_10 = 9, // the crypto engine's results 10 and 15
  KMM_UDP_RX_MFID = 10,     // manufacturer id neither 0 nor 0x90
};

// Confirmation statuses of the transport itself (the cipher's pass through).
constexpr uint32_t KMM_UDP_CONFIRM_OK = 0;
constexpr uint32_t KMM_UDP_CONFIRM_FAILED = 1;

enum KmmUdpLogCode : uint32_t {
  KMM_UDP_LOG_ADDRESS_SHORT = 14300,  // the peer address field gave fewer than 4 bytes (record, count)
  KMM_UDP_LOG_LOCAL_PORT = 14301,     // the local port could not be read (record, count)
  KMM_UDP_LOG_BOUND_STATE = 14302,    // a bound event while not binding (state, socket)
  KMM_UDP_LOG_BOUND_SOCKET = 14303,   // a bound event for another socket (own, reported)
  KMM_UDP_LOG_BOUND_STATUS = 14304,   // a bind that failed (socket, status)
  KMM_UDP_LOG_RX_STATE = 14305,       // a datagram while not open (state, socket)
  KMM_UDP_LOG_RX_SOCKET = 14306,      // a datagram for another socket (own, reported)
  KMM_UDP_LOG_RX_NO_STREAM = 14307,   // a datagram that gave no stream (length, 0)
  KMM_UDP_LOG_SEND_REFUSED = 14308,   // a refused send (state, jobs waiting)
  KMM_UDP_LOG_DONE_STATE = 14309,     // a send-done or bearer result while not open (state, status)
  KMM_UDP_LOG_DONE_SOCKET = 14310,    // a send-done or bearer result for another socket (own, reported)
  KMM_UDP_LOG_NO_CALLBACK = 14311,    // an engine call-back missing (which: 0 open, 1 confirm, 2 receive, 3 error)
  KMM_UDP_LOG_HEADER_WRITE = 14312,   // a header or KMM byte that could not be written (offset, 0)
  KMM_UDP_LOG_CLIENTS_FULL = 14313,   // the socket layer's client table is full (client, 0)
  KMM_UDP_LOG_CREATE_FAILED = 14314,  // the socket could not be created (tag, status)
  KMM_UDP_LOG_TOO_LONG = 14315,       // a KMM too long for one datagram (length, 0)
  KMM_UDP_LOG_NO_PBUF = 14316,        // no packet buffer for a framed KMM (length, 0)
  KMM_UDP_LOG_TX_DEFAULT = 14317,     // a bearer result on the default endpoint, not its confirmation (socket, status)
  KMM_UDP_LOG_RX_QUEUE_FULL = 14318,  // a received datagram the full queue refused (length, 0)
  KMM_UDP_LOG_PEER_PORT = 14319,      // the peer port could not be read (record, count)
};

// The engine's call-backs. onConfirm's datagram is always null; onReceive's
// word is always 0 and its key is the key handle that deciphered the KMM (0:
// it came in the clear).
using KmmUdpOpenFn = void (*)(uint8_t ok);
using KmmUdpConfirmFn = void (*)(void* datagram, uint32_t status);
using KmmUdpReceiveFn = void (*)(ByteStream* kmm, uint32_t word, uint32_t key);
using KmmUdpRxErrorFn = void (*)(uint16_t key_id, uint8_t algorithm, uint8_t status);

struct KmmUdpEndpoint {
  uint8_t client;  // socket layer client; 12 not registered (registered once, never given back)
  uint8_t socket;  // 12 none
  KmmUdpOpenFn onOpen;
  KmmUdpConfirmFn onConfirm;
  KmmUdpReceiveFn onReceive;
  KmmUdpRxErrorFn onRxError;
  uint32_t task;         // the open's task argument; stored, never read
  uint16_t record;       // the network's KMM configuration record; 0xFFFF the default endpoint
  uint32_t peerAddress;  // IPv4, most significant byte first
  uint16_t peerPort;
  uint8_t isDefault;
};

// A KMM ready for framing: result 0 enciphered, 9 (with no key) clear, any
// other value a cipher failure that is confirmed and not sent. session: the
// transport's open session the send was handed over in (carried through the
// cipher): a KMM whose session was closed meanwhile is dropped unconfirmed.
struct KmmUdpOutgoing {
  ByteStream* stream;
  uint32_t key;
  uint8_t mi[8];
  uint16_t result;
  uint32_t session;
};

// A received KMM ready for the engine (status 0) or for onRxError.
struct KmmUdpDelivery {
  uint8_t status;
  ByteStream* stream;
  uint32_t word;
  uint32_t key;
  uint16_t keyId;
  uint8_t algorithm;
};

// ---- The engine's operations (PERS task) ----
// 1 when the open has started (its result comes through onOpen), 0 when the
// transport was not closed (nothing changes). network: an index of the
// network table, or 0xFFFF for the default endpoint. A network endpoint
// while codeplug instance 1 is closed stops the radio.
uint8_t kmm_endpoint_config(uint32_t task, KmmUdpOpenFn on_open, KmmUdpConfirmFn on_confirm,
                            KmmUdpReceiveFn on_receive, KmmUdpRxErrorFn on_rx_error, uint16_t network);
// Queues a send (key 0: in the clear). The stream stays the caller's.
void kmm_UdpSend(ByteStream* kmm, uint32_t word, uint32_t key);
// Frees a KMM onReceive handed over.
void kmm_UdpRelease(ByteStream* kmm);
void kmm_UdpClose();
uint8_t kmm_UdpIsOpen();

// ---- The socket layer's call-backs (CP task; each posts to PERS) ----
void kmm_UdpOnCreatedPost(const NetCreatedEvent* e);
void kmm_UdpOnBoundPost(const NetBoundEvent* e);
void kmm_UdpOnSendDonePost(const NetStatusEvent* e);
void kmm_UdpOnTxStatusPost(const NetConfirmEvent* e);
void kmm_UdpOnDatagramPost(const NetDatagramEvent* e);

// ---- Their PERS handlers ----
void kmm_UdpOnCreated(const NetCreatedEvent* e);
void kmm_UdpOnBound(const NetBoundEvent* e);
void kmm_UdpOnSendDone(const NetStatusEvent* e);
void kmm_UdpOnTxStatus(const NetConfirmEvent* e);
// The pbuf passes to the transport.
void kmm_UdpOnDatagram(const NetDatagramEvent* e);

// ---- The cipher's continuations (PERS task) ----
void kmm_UdpSendFramed(const KmmUdpOutgoing* out);
void kmm_UdpDeliver(const KmmUdpDelivery* in);

// ---- Test views ----
const KmmUdpEndpoint* kmm_UdpEndpointView();
uint32_t kmm_UdpState();
uint8_t kmm_UdpCreateTag();
uint16_t kmm_UdpJobsWaiting();
// A fresh power-up within one test process (the socket layer forgets its
// clients at every boot).
void kmm_UdpTestReset();

#include "keymgmt/transport/kmm_udp.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "core/crc.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/task.h"
#include "keymgmt/kmm_key_refs.h"
#include "keymgmt/transport/kmm_udp_cipher.h"
#include "packet_data/net/net_pbuf.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint8_t kInstance = 1;
constexpr uint8_t kDefaultAddressBytes[4] = {
    static_cast<uint8_t>(KMM_UDP_DEFAULT_ADDRESS >> 24), static_cast<uint8_t>(KMM_UDP_DEFAULT_ADDRESS >> 16),
    static_cast<uint8_t>(KMM_UDP_DEFAULT_ADDRESS >> 8), static_cast<uint8_t>(KMM_UDP_DEFAULT_ADDRESS)};
// The longest KMM one stream can frame (the stream's 16-bit length).
constexpr uint32_t kKmmMax = STREAM_MAX_LENGTH - KMM_UDP_HEADER_LENGTH;

enum JobKind : uint8_t { kJobSend = 0, kJobReceived = 1 };

struct KmmUdpJob {
  uint8_t kind;
  ByteStream* stream;
  uint32_t word;  // the engine's word of a send; stored, never read
  uint32_t key;   // a send's key handle, 0 for the clear
};

constexpr KmmUdpEndpoint kEndpointAtRest = {NET_CLIENT_NONE, NET_SOCKET_NONE, nullptr, nullptr, nullptr, nullptr,
                                            KMM_UDP_TASK,    KMM_UDP_DEFAULT_RECORD, 0, 0, 0};

struct Transport {
  KmmUdpEndpoint ep = kEndpointAtRest;
  uint32_t state = KMM_UDP_CLOSED;
  uint8_t createTag = 0;
  // Bumped by every close: a confirmation posted before it is dropped.
  uint32_t session = 0;
  // Duplicate filter: the bytes hashed of the datagram taken in last and their CRC.
  uint16_t lastLength = 0;
  uint32_t lastCrc = 0;
  // Job queue.
  KmmUdpJob jobs[KMM_UDP_QUEUE_SLOTS] = {};
  uint16_t count = 0;
  uint16_t head = 0;
  uint16_t tail = 0;
  uint8_t busy = 0;
};
Transport g;

const NetClientCallbacks kCallbacks = {
    kmm_UdpOnCreatedPost,   // 0
    kmm_UdpOnBoundPost,     // 1
    nullptr,                // 2
    nullptr,                // 3
    kmm_UdpOnSendDonePost,  // 4
    kmm_UdpOnTxStatusPost,  // 5
    nullptr, nullptr, nullptr, nullptr,
    kmm_UdpOnDatagramPost,  // 10
    nullptr,                // 11
};

/// Engine call-backs ///

void MissingCallback(uint32_t which) { log_Error(KMM_UDP_LOG_NO_CALLBACK, HAL_HERE(), which, 0); }

void CallOpen(uint8_t ok) {
  if (g.ep.onOpen == nullptr) return MissingCallback(0);
  g.ep.onOpen(ok);
}

// Confirms to the engine unless the transport is closed.
void kmm_UdpConfirm(uint32_t status) {
  if (g.state == KMM_UDP_CLOSED) return;
  if (g.ep.onConfirm == nullptr) return MissingCallback(1);
  g.ep.onConfirm(nullptr, status);
}

struct LaterConfirm {
  uint32_t session;
  uint32_t status;
};
void ConfirmNow(void* args) {
  const auto c = sys_ValueOf<LaterConfirm>(args);
  if (c.session != g.session) return;  // the transport was closed since
  kmm_UdpConfirm(c.status);
}
// A confirmation that must not run inside the caller (the engine's send).
void ConfirmLater(uint32_t status) {
  if (g.state == KMM_UDP_CLOSED) return;
  sys_PostValue(TASK_PERS, ConfirmNow, LaterConfirm{g.session, status});
}

void OpenFailedNow(void*) {
  if (g.state == KMM_UDP_CLOSED) CallOpen(0);
}

/// Codeplug ///

bool ReadLocalPort(uint16_t* port) {
  if (g.ep.record == KMM_UDP_DEFAULT_RECORD) {
    *port = KMM_UDP_DEFAULT_PORT;
    return true;
  }
  uint16_t v = 0;
  uint16_t n = 0;
  if (db_IsInstanceOpen(kInstance)) n = db_ReadArray(nullptr, KMM_FIELD_LOCAL_PORT, g.ep.record, 1, DB_ARRAY_U16, &v, 0);
  if (n != 1) {
    log_Error(KMM_UDP_LOG_LOCAL_PORT, HAL_HERE(), g.ep.record, n);
    *port = KMM_UDP_DEFAULT_PORT;
    return false;
  }
  *port = v;
  return true;
}

void ConfigureNetwork(uint16_t network) {
  if (!db_IsInstanceOpen(kInstance)) sys_Fatal(KMM_FIELD_NETWORK_RECORD, network, HAL_HERE());
  g.ep.record = static_cast<uint16_t>(db_ReadField(nullptr, KMM_FIELD_NETWORK_RECORD, network, 0, 16, 0, 0));
  uint8_t address[4];
  std::memcpy(address, kDefaultAddressBytes, sizeof address);
  const uint16_t n = db_ReadArray(nullptr, KMM_FIELD_PEER_ADDRESS, g.ep.record, 4, DB_ARRAY_BYTES, address, 0);
  if (n < 4) log_Error(KMM_UDP_LOG_ADDRESS_SHORT, HAL_HERE(), g.ep.record, n);
  g.ep.peerAddress = sys_GetBe32(address);
  // Read as an array: a record index the table does not hold gives no port
  // (logged) instead of stopping the radio.
  uint16_t port = 0;
  const uint16_t got = db_ReadArray(nullptr, KMM_FIELD_PEER_PORT, g.ep.record, 1, DB_ARRAY_U16, &port, 0);
  if (got != 1) log_Error(KMM_UDP_LOG_PEER_PORT, HAL_HERE(), g.ep.record, got);
  g.ep.peerPort = port;
  g.ep.isDefault = 0;
}

/// Job queue ///

uint8_t kmm_UdpProcessSend(ByteStream* kmm, uint32_t key);
uint8_t kmm_UdpProcessReceived(ByteStream* datagram);

void kmm_UdpQueueDrain() {
  if (g.busy != 0) return;
  g.busy = 1;
  while (g.count != 0) {
    // The job keeps its slot while it runs; a job queued meanwhile (a
    // response sent from inside onReceive) runs after it in this drain.
    const KmmUdpJob job = g.jobs[g.head];
    const uint8_t done = job.kind == kJobSend ? kmm_UdpProcessSend(job.stream, job.key) : kmm_UdpProcessReceived(job.stream);
    if (done != 0) {
      g.jobs[g.head] = KmmUdpJob{};
      g.head = static_cast<uint16_t>((g.head + 1) % KMM_UDP_QUEUE_SLOTS);
      --g.count;
    }
  }
  g.busy = 0;
}

bool QueueJob(const KmmUdpJob& job) {
  if (g.count >= KMM_UDP_QUEUE_SLOTS) return false;
  g.jobs[g.tail] = job;
  g.tail = static_cast<uint16_t>((g.tail + 1) % KMM_UDP_QUEUE_SLOTS);
  ++g.count;
  kmm_UdpQueueDrain();
  return true;
}

uint8_t kmm_UdpQueueSend(ByteStream* kmm, uint32_t word, uint32_t key) {
  if (g.state != KMM_UDP_OPEN) return 0;
  return QueueJob({kJobSend, kmm, word, key}) ? 1 : 0;
}

// The state is not compared: a datagram taken in is queued.
uint8_t kmm_UdpQueueReceived(ByteStream* datagram) { return QueueJob({kJobReceived, datagram, 0, 0}) ? 1 : 0; }

/// Receiving ///

void ResetFilter() {
  g.lastLength = 0;
  g.lastCrc = 0;
}

// True when the datagram repeats the one taken in last; else it becomes the
// one taken in last.
bool Duplicate(ByteStream* datagram) {
  uint8_t bytes[KMM_UDP_FILTER_BYTES];
  const uint16_t n = sys_StreamPeek(datagram, bytes, KMM_UDP_FILTER_BYTES, 0);
  const uint32_t crc = sys_Crc32Msb(bytes, n);
  if (n != 0 && crc == g.lastCrc && n == g.lastLength) return true;
  g.lastCrc = crc;
  g.lastLength = n;
  return false;
}

struct ParsedHeader {
  uint32_t key;
  uint16_t keyId;
  uint8_t algorithm;
  uint8_t mi[8];
};

// Status 0, 1, 10 or 2; the header is removed when the bytes 2..13 were read.
// A datagram shorter than the header is refused with status 1 before any
// field is read, and reports key id 0 and algorithm 0 (as 1 and 10 do).
uint8_t kmm_UdpParseHeader(ByteStream* s, ParsedHeader* h) {
  *h = ParsedHeader{};
  if (sys_StreamAvailable(s) < KMM_UDP_HEADER_LENGTH) return KMM_UDP_RX_HEADER;
  uint8_t head[KMM_UDP_HEADER_LENGTH] = {};
  if (sys_StreamPeek(s, head, KMM_UDP_HEADER_LENGTH, sys_StreamReadPos(s)) != KMM_UDP_HEADER_LENGTH ||
      head[0] != 0) {
    return KMM_UDP_RX_HEADER;
  }
  if (head[1] != 0 && head[1] != KMM_UDP_MFID_OWN) return KMM_UDP_RX_MFID;
  h->algorithm = head[2];
  uint16_t keyId = 0;
  (void)sys_StreamPeekWords16At(s, sys_StreamReadPos(s) + 3u, &keyId, 2);  // bytes 3 and 4, high first
  h->keyId = keyId;
  std::memcpy(h->mi, head + 5, sizeof h->mi);
  if (sys_StreamRemove(s, sys_StreamReadPos(s), KMM_UDP_HEADER_LENGTH) == 0) return KMM_UDP_RX_HEADER;
  if (h->algorithm == KMM_ALGORITHM_CLEAR) return KMM_UDP_RX_OK;
  if (!kmm_KeyRefFindByAlgKey(&h->key, h->algorithm, h->keyId, KEYREF_QUERY_TRAFFIC_TABLE, KEYSET_STATE_ANY)) {
    h->key = 0;
    return KMM_UDP_RX_NO_KEY;
  }
  return KMM_UDP_RX_OK;
}

uint8_t kmm_UdpProcessReceived(ByteStream* datagram) {
  ParsedHeader h;
  const uint8_t status = kmm_UdpParseHeader(datagram, &h);
  if (status != KMM_UDP_RX_OK || h.key == 0) {
    const KmmUdpDelivery d{status, datagram, 0, h.key, h.keyId, h.algorithm};
    kmm_UdpDeliver(&d);
    ResetFilter();
    return 1;
  }
  // Not reset: the same enciphered datagram is a duplicate if it comes next.
  KmmUdpDecryptArgs a{datagram, h.key, {}, h.keyId, h.algorithm, kmm_UdpDeliver};
  std::memcpy(a.mi, h.mi, sizeof a.mi);
  kmm_UdpDecrypt(&a);
  return 1;
}

/// Sending ///

uint8_t kmm_UdpProcessSend(ByteStream* kmm, uint32_t key) {
  if (key == 0) {
    const KmmUdpOutgoing out{kmm, 0, {}, KMM_CIPHER_NO_MATERIAL, g.session};
    kmm_UdpSendFramed(&out);
    return 1;
  }
  const KmmUdpEncryptArgs a{kmm, key, kmm_UdpSendFramed, g.session};
  kmm_UdpEncrypt(&a);
  return 1;
}

void WriteByte(ByteStream* s, uint8_t value) {
  if (sys_StreamWriteByte(s, value) != 1) log_Error(KMM_UDP_LOG_HEADER_WRITE, HAL_HERE(), sys_StreamAvailable(s), 0);
}

// A new stream: the header and a copy of the KMM's unread bytes (consumed).
ByteStream* kmm_UdpWriteHeader(ByteStream* kmm, uint32_t key, const uint8_t (&mi)[8]) {
  const uint16_t n = sys_StreamAvailable(kmm);
  ByteStream* s = sys_StreamNewZeroed(n + KMM_UDP_HEADER_LENGTH);
  WriteByte(s, 0);
  WriteByte(s, 0);
  uint16_t keyset = 0, algorithm = 0, storage = 0, key_id = 0;
  kmm_KeyRefFields(key, &keyset, &algorithm, &storage, &key_id);
  WriteByte(s, key == 0 ? KMM_ALGORITHM_CLEAR : static_cast<uint8_t>(algorithm));
  WriteByte(s, key == 0 ? 0 : static_cast<uint8_t>(key_id >> 8));
  WriteByte(s, key == 0 ? 0 : static_cast<uint8_t>(key_id));
  for (uint8_t b : mi) WriteByte(s, key == 0 ? 0 : b);
  WriteByte(s, 0);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b = 0;
    (void)sys_StreamRead(kmm, &b, 1);
    WriteByte(s, b);
  }
  return s;
}

}  // namespace

/// Engine operations ///

uint8_t kmm_endpoint_config(uint32_t task, KmmUdpOpenFn on_open, KmmUdpConfirmFn on_confirm,
                            KmmUdpReceiveFn on_receive, KmmUdpRxErrorFn on_rx_error, uint16_t network) {
  if (g.state != KMM_UDP_CLOSED) return 0;
  if (network == KMM_UDP_DEFAULT_RECORD) {
    g.ep.record = KMM_UDP_DEFAULT_RECORD;
    g.ep.peerAddress = KMM_UDP_DEFAULT_ADDRESS;
    g.ep.peerPort = KMM_UDP_DEFAULT_PORT;
    g.ep.isDefault = 1;
  } else {
    ConfigureNetwork(network);
  }
  g.ep.task = task;
  g.ep.onOpen = on_open;
  g.ep.onConfirm = on_confirm;
  g.ep.onReceive = on_receive;
  g.ep.onRxError = on_rx_error;
  if (g.ep.client == NET_CLIENT_NONE) g.ep.client = net_ClientRegister(&kCallbacks);
  if (g.ep.client >= NET_CLIENTS) {
    // A socket request for client 12 would stop the radio: the open fails
    // instead, and the next one tries to register again.
    log_Error(KMM_UDP_LOG_CLIENTS_FULL, HAL_HERE(), g.ep.client, 0);
    g.ep.client = NET_CLIENT_NONE;
    sys_PostCallNoArgs(TASK_PERS, OpenFailedNow);
    return 1;
  }
  ++g.createTag;
  g.state = KMM_UDP_CREATING;
  const NetCreateRequest r{g.ep.client, g.createTag, NET_SOCKET_UDP};
  net_SocketCreatePost(&r);
  return 1;
}

void kmm_UdpSend(ByteStream* kmm, uint32_t word, uint32_t key) {
  const uint32_t state = g.state;
  const uint16_t waiting = g.count;
  if (kmm_UdpQueueSend(kmm, word, key) != 0) return;
  log_Error(KMM_UDP_LOG_SEND_REFUSED, HAL_HERE(), state, waiting);
  // The engine waits for one confirmation per send, with no timer of its own.
  ConfirmLater(KMM_UDP_CONFIRM_FAILED);
}

void kmm_UdpRelease(ByteStream* kmm) { sys_StreamFree(kmm); }

void kmm_UdpClose() {
  if (g.state == KMM_UDP_CLOSED) return;
  if (g.ep.socket < NET_SOCKETS) {
    net_SocketClosePost(g.ep.socket);
    g.ep.socket = NET_SOCKET_NONE;
  }
  g.ep.task = KMM_UDP_TASK;
  g.state = KMM_UDP_CLOSED;
  g.ep.record = KMM_UDP_DEFAULT_RECORD;
  g.ep.onOpen = nullptr;
  g.ep.onConfirm = nullptr;
  g.ep.onReceive = nullptr;
  g.ep.peerAddress = 0;
  ++g.session;
}

uint8_t kmm_UdpIsOpen() { return g.state == KMM_UDP_OPEN ? 1 : 0; }

/// Socket layer call-backs (CP task) ///

namespace {
void OnCreatedNow(void* args) {
  const auto e = sys_ValueOf<NetCreatedEvent>(args);
  kmm_UdpOnCreated(&e);
}
void OnBoundNow(void* args) {
  const auto e = sys_ValueOf<NetBoundEvent>(args);
  kmm_UdpOnBound(&e);
}
void OnSendDoneNow(void* args) {
  const auto e = sys_ValueOf<NetStatusEvent>(args);
  kmm_UdpOnSendDone(&e);
}
void OnTxStatusNow(void* args) {
  const auto e = sys_ValueOf<NetConfirmEvent>(args);
  kmm_UdpOnTxStatus(&e);
}
void OnDatagramNow(void* args) {
  const auto e = sys_ValueOf<NetDatagramEvent>(args);
  kmm_UdpOnDatagram(&e);
}
}  // namespace

void kmm_UdpOnCreatedPost(const NetCreatedEvent* e) { sys_PostValue(TASK_PERS, OnCreatedNow, *e); }
void kmm_UdpOnBoundPost(const NetBoundEvent* e) { sys_PostValue(TASK_PERS, OnBoundNow, *e); }
void kmm_UdpOnSendDonePost(const NetStatusEvent* e) { sys_PostValue(TASK_PERS, OnSendDoneNow, *e); }
void kmm_UdpOnTxStatusPost(const NetConfirmEvent* e) { sys_PostValue(TASK_PERS, OnTxStatusNow, *e); }
void kmm_UdpOnDatagramPost(const NetDatagramEvent* e) { sys_PostValue(TASK_PERS, OnDatagramNow, *e); }

/// Their PERS handlers ///

void kmm_UdpOnCreated(const NetCreatedEvent* e) {
  const bool current = g.state == KMM_UDP_CREATING && e->tag == g.createTag;
  if (e->status != 0) {
    // A failed creation ends the open like a failed bind, so the engine is
    // told and may open again.
    if (!current) return;
    log_Error(KMM_UDP_LOG_CREATE_FAILED, HAL_HERE(), e->tag, e->status);
    g.state = KMM_UDP_CLOSED;
    g.ep.socket = NET_SOCKET_NONE;
    CallOpen(0);
    return;
  }
  if (!current) {
    // The socket of an open that was closed meanwhile.
    if (e->socket < NET_SOCKETS) net_SocketClosePost(e->socket);
    return;
  }
  g.ep.socket = e->socket;
  g.state = KMM_UDP_BINDING;
  uint16_t port = KMM_UDP_DEFAULT_PORT;
  (void)ReadLocalPort(&port);
  const NetAddrRequest r{g.ep.socket, 0, port};
  net_SocketBindPost(&r);
}

void kmm_UdpOnBound(const NetBoundEvent* e) {
  if (g.state != KMM_UDP_BINDING) {
    log_Error(KMM_UDP_LOG_BOUND_STATE, HAL_HERE(), g.state, e->socket);
    return;
  }
  const bool own = e->socket == g.ep.socket;
  if (!own) log_Error(KMM_UDP_LOG_BOUND_SOCKET, HAL_HERE(), g.ep.socket, e->socket);
  if (e->status != 0) log_Error(KMM_UDP_LOG_BOUND_STATUS, HAL_HERE(), e->socket, e->status);
  if (own && e->status == 0) {
    g.state = KMM_UDP_OPEN;
    CallOpen(1);
    return;
  }
  g.state = KMM_UDP_CLOSED;
  if (g.ep.socket < NET_SOCKETS) net_SocketClosePost(g.ep.socket);
  g.ep.socket = NET_SOCKET_NONE;
  CallOpen(0);
}

namespace {
// The checks shared by a send-done and a bearer result: false when the
// event is not the open socket's (not open: logged; another socket: logged
// and confirmed as a failure).
bool OwnSendEvent(uint8_t socket, uint32_t status) {
  if (g.state != KMM_UDP_OPEN) {
    log_Error(KMM_UDP_LOG_DONE_STATE, HAL_HERE(), g.state, status);
    return false;
  }
  if (socket != g.ep.socket) {
    log_Error(KMM_UDP_LOG_DONE_SOCKET, HAL_HERE(), g.ep.socket, socket);
    kmm_UdpConfirm(KMM_UDP_CONFIRM_FAILED);
    return false;
  }
  return true;
}
}  // namespace

void kmm_UdpOnSendDone(const NetStatusEvent* e) {
  if (!OwnSendEvent(e->socket, e->status)) return;
  if (e->status != 0) {
    kmm_UdpConfirm(KMM_UDP_CONFIRM_FAILED);
    return;
  }
  // On a codeplug endpoint the bearer's transmit result confirms.
  if (g.ep.isDefault != 0) kmm_UdpConfirm(KMM_UDP_CONFIRM_OK);
}

void kmm_UdpOnTxStatus(const NetConfirmEvent* e) {
  if (!OwnSendEvent(e->socket, e->status)) return;
  // The default endpoint's send-done has confirmed already: one
  // confirmation per send.
  if (g.ep.isDefault != 0) {
    log_Error(KMM_UDP_LOG_TX_DEFAULT, HAL_HERE(), e->socket, e->status);
    return;
  }
  kmm_UdpConfirm(e->status == 0 ? KMM_UDP_CONFIRM_OK : KMM_UDP_CONFIRM_FAILED);
}

void kmm_UdpOnDatagram(const NetDatagramEvent* e) {
  if (g.state != KMM_UDP_OPEN) {
    log_Error(KMM_UDP_LOG_RX_STATE, HAL_HERE(), g.state, e->socket);
    net_PbufFree(e->pbuf);
    return;
  }
  if (e->socket != g.ep.socket) {
    log_Error(KMM_UDP_LOG_RX_SOCKET, HAL_HERE(), g.ep.socket, e->socket);
    net_PbufFree(e->pbuf);
    return;
  }
  const uint32_t length = net_PbufTotalLength(e->pbuf);
  if (e->address != g.ep.peerAddress || length == 0) {
    net_PbufFree(e->pbuf);
    return;
  }
  ByteStream* s = net_PbufToStreamFree(e->pbuf);
  if (s == nullptr) {
    log_Error(KMM_UDP_LOG_RX_NO_STREAM, HAL_HERE(), length, 0);
    return;
  }
  if (Duplicate(s)) {
    sys_StreamFree(s);
    return;
  }
  if (kmm_UdpQueueReceived(s) == 0) {
    log_Error(KMM_UDP_LOG_RX_QUEUE_FULL, HAL_HERE(), length, 0);
    sys_StreamFree(s);
  }
}

/// Framing and delivery (PERS task) ///

void kmm_UdpSendFramed(const KmmUdpOutgoing* out) {
  if (out->session != g.session) return;  // handed over before a close: never confirmed
  const bool clear = out->key == 0 && out->result == KMM_CIPHER_NO_MATERIAL;
  if (out->result != 0 && !clear) {
    // A cipher failure: never sent (with a key, 9 is a key without material,
    // whose KMM would leave unciphered under a header naming the key).
    kmm_UdpConfirm(out->result);
    return;
  }
  if (g.state != KMM_UDP_OPEN) {
    ConfirmLater(KMM_UDP_CONFIRM_FAILED);  // nothing when closed
    return;
  }
  const uint16_t n = sys_StreamAvailable(out->stream);
  if (n > kKmmMax) {
    log_Error(KMM_UDP_LOG_TOO_LONG, HAL_HERE(), n, 0);
    ConfirmLater(KMM_UDP_CONFIRM_FAILED);
    return;
  }
  ByteStream* framed = kmm_UdpWriteHeader(out->stream, out->key, out->mi);
  NetPbuf* p = net_PbufFromStreamTake(framed);
  if (p == nullptr) {
    log_Error(KMM_UDP_LOG_NO_PBUF, HAL_HERE(), n, 0);
    ConfirmLater(KMM_UDP_CONFIRM_FAILED);
    return;
  }
  const NetSendToRequest r{g.ep.socket, p, g.ep.peerAddress, g.ep.peerPort};
  net_SocketSendToPost(&r);
}

void kmm_UdpDeliver(const KmmUdpDelivery* in) {
  if (g.state == KMM_UDP_CLOSED) {
    sys_StreamFree(in->stream);
    return;
  }
  if (in->status == KMM_UDP_RX_OK) {
    if (g.ep.onReceive == nullptr) {
      MissingCallback(2);
      sys_StreamFree(in->stream);
      return;
    }
    g.ep.onReceive(in->stream, 0, in->key);  // the engine owns the stream now
    return;
  }
  if (g.ep.onRxError == nullptr) {
    MissingCallback(3);
  } else {
    g.ep.onRxError(in->keyId, in->algorithm, in->status);
  }
  sys_StreamFree(in->stream);
}

/// Test views ///

const KmmUdpEndpoint* kmm_UdpEndpointView() { return &g.ep; }
uint32_t kmm_UdpState() { return g.state; }
uint8_t kmm_UdpCreateTag() { return g.createTag; }
uint16_t kmm_UdpJobsWaiting() { return g.count; }
void kmm_UdpTestReset() {
  g = Transport{};
}

#include "otap/udp_bearer.h"

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/ptr_array.h"
#include "core/task.h"
#include "drivers/upcalls.h"
#include "otap/incoming_transfers.h"
#include "otap/otap_log.h"
#include "otap/otap_pdu.h"
#include "otap/udp_bearer_test_hooks.h"
#include "otap/pdu_transport.h"
#include "otap/registration.h"
#include "packet_data/net/net_pbuf.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kRegistrationWindowMs = 10'000;
constexpr uint32_t kRegistrationPeriodMs = 43'200'000;  // 12 h
constexpr uint8_t kRegistrationRetries = 5;

/// Bearer list ///

struct BearerList {
  PtrArray* list;
  uint8_t selecting;
};
BearerList g_list;

int CompareBearers(const void* a, const void* b) {
  const auto* x = *static_cast<const OtapBearerRecord* const*>(a);
  const auto* y = *static_cast<const OtapBearerRecord* const*>(b);
  if (x->info.metric != y->info.metric) return x->info.metric < y->info.metric ? -1 : 1;
  if (x->info.rate != y->info.rate) return x->info.rate > y->info.rate ? -1 : 1;
  return 0;
}

const OtapBearerRecord* Preferred() {
  if (g_list.list == nullptr || g_list.selecting == 0) return nullptr;
  if (sys_PtrArrayCount(g_list.list) == 0) return nullptr;
  sys_PtrArraySort(g_list.list, CompareBearers);
  return static_cast<const OtapBearerRecord*>(sys_PtrArrayFront(g_list.list));
}

int SameId(void* element, void* user) {
  return static_cast<OtapBearerRecord*>(element)->id == *static_cast<uint32_t*>(user) ? 1 : 0;
}

/// Endpoint table ///

struct EndpointEntry {
  uint32_t key;
  OtapEndpoint* primary;
  OtapEndpoint* secondary;
};
struct EndpointTable {
  uint32_t count;
  EndpointEntry entries[OTAP_ENDPOINT_KEYS];
};
EndpointTable g_table;

OtapEndpoint* CopyEndpoint(const OtapEndpoint* e) {
  if (e == nullptr) return nullptr;
  auto* copy = static_cast<OtapEndpoint*>(sys_Malloc(sizeof(OtapEndpoint)));
  *copy = *e;
  return copy;
}

EndpointEntry* FindKey(uint32_t key) {
  for (uint32_t i = 0; i < g_table.count; ++i)
    if (g_table.entries[i].key == key) return &g_table.entries[i];
  return nullptr;
}

/// UDP bearer ///

struct UdpBearer {
  uint32_t state;
  uint8_t socket;
  uint8_t client;
  uint8_t tag;
  uint32_t entity_key;
  const OtapEndpoint* own;
  uint8_t link_kind;
  uint16_t max_payload;
  uint32_t rate_bytes;
  uint8_t count;
  uint32_t time_a_ms;
  uint32_t time_b_ms;
  uint8_t required;
};
constexpr UdpBearer kClosed = {OTAP_UDP_CLOSED, NET_SOCKET_NONE, NET_CLIENT_NONE, 0, OTAP_NO_ENTITY_KEY, nullptr,
                               0, OTAP_DEFAULT_PAYLOAD, 0, 0, 0, 0, 0};
UdpBearer g_udp = kClosed;

// Touched on CP (the receive call-back) and FS_CLIENT: under the scheduler lock.
struct Backlog {
  uint8_t waiting;
  bool held;
};
Backlog g_backlog;

const OtapNetOps kRealNet = {net_ClientRegister, net_SocketCreatePost, net_SocketBindPost, net_SocketSendToPost,
                             net_SocketClosePost};
const OtapNetOps* g_net = &kRealNet;

char g_endpoint_text[22];

uint32_t Ipv4Of(const uint8_t a[4]) {
  return static_cast<uint32_t>(a[0]) << 24 | static_cast<uint32_t>(a[1]) << 16 | static_cast<uint32_t>(a[2]) << 8 |
         a[3];
}

uint32_t ProfileField(uint16_t profile, uint32_t field, uint32_t width) {
  return db_ReadField(nullptr, OTAP_PROFILE_FIELD + field, profile, 0, width, 0, 0);
}

uint32_t ProfileAddress(uint16_t profile, uint32_t field, uint32_t short_line) {
  uint8_t a[4] = {};
  const uint16_t got = db_ReadArray(nullptr, OTAP_PROFILE_FIELD + field, profile, 4, DB_ARRAY_BYTES, a, 0);
  if (got < 4) log_Error(short_line, HAL_HERE(), profile, got);
  return Ipv4Of(a);
}

// ---- Socket steps on FS_CLIENT ----

void Created(void* args) {
  const auto e = sys_ValueOf<NetCreatedEvent>(args);
  if (e.status != 0 || e.socket == NET_SOCKET_NONE) {
    // No socket (all in use): never fatal; a later configuration tries again.
    log_Error(OTAP_LOG_CREATE_FAILED, HAL_HERE(), e.status, e.tag);
    if (g_udp.state == OTAP_UDP_CREATING && e.tag == g_udp.tag) otap_UdpBearerClose();
    return;
  }
  if (g_udp.state != OTAP_UDP_CREATING || e.tag != g_udp.tag) {
    g_net->close(e.socket);  // a stale creation
    return;
  }
  g_udp.socket = e.socket;
  g_udp.state = OTAP_UDP_CREATED;
  const NetAddrRequest bind = {e.socket, g_udp.own->address, g_udp.own->port};
  g_net->bind(&bind);
  g_udp.state = OTAP_UDP_BINDING;
}

void Bound(void* args) {
  const auto e = sys_ValueOf<NetBoundEvent>(args);
  if (g_udp.state != OTAP_UDP_BINDING) {
    log_Error(OTAP_LOG_BOUND_STATE, HAL_HERE(), g_udp.state, e.socket);
    return;
  }
  if (e.status != 0) {
    log_Error(OTAP_LOG_BIND_STATUS, HAL_HERE(), e.status, e.socket);
    return;
  }
  if (e.port != g_udp.own->port) {
    log_Error(OTAP_LOG_BIND_PORT, HAL_HERE(), e.port, g_udp.own->port);
    return;
  }
  g_udp.state = OTAP_UDP_OPEN;
  g_udp.socket = e.socket;
  otap_TxQueueReset();
  otap_Log(1, "UDP bearer %s connected", otap_FormatEndpoint(g_udp.own));
  otap_RegistrationStart(g_udp.entity_key, kRegistrationWindowMs, kRegistrationPeriodMs, kRegistrationRetries,
                         g_udp.required);
}

void SentTo(void* args) {
  const auto e = sys_ValueOf<NetStatusEvent>(args);
  if (g_udp.state != OTAP_UDP_OPEN || e.socket != g_udp.socket) {
    log_Error(OTAP_LOG_SENT_FOREIGN, HAL_HERE(), g_udp.state, e.socket);
    return;
  }
  otap_TxDequeue();
}

struct Received {
  uint8_t socket;
  NetPbuf* pbuf;
  uint32_t address;
  uint16_t port;
};

void ReceivedStep(void* args) {
  const auto r = sys_ValueOf<Received>(args);
  if (g_udp.state != OTAP_UDP_OPEN) {
    log_Error(OTAP_LOG_RX_STATE, HAL_HERE(), g_udp.state, r.socket);
  } else if (r.socket != g_udp.socket) {
    log_Error(OTAP_LOG_RX_FOREIGN, HAL_HERE(), r.socket, g_udp.socket);
  } else {
    uint16_t length = 0;
    uint8_t* copy = net_PbufToBuffer(r.pbuf, &length);
    if (copy != nullptr && length != 0) {
      const OtapEndpoint source = {r.address, r.port};
      otap_PduReceive(&source, copy, length);
    }
    sys_Free(copy);
  }
  net_PbufFree(r.pbuf);
  bool resume = false;
  {
    const KernSchedLockGuard lock;
    if (g_backlog.waiting > 0) --g_backlog.waiting;
    if (g_backlog.held && g_backlog.waiting <= OTAP_BACKLOG_RESUME) {
      g_backlog.held = false;
      resume = true;
    }
  }
  if (resume) otap_SetReceiveBacklog(0);
}

// ---- The socket layer's call-backs (CP task): copy and post ----

void OnCreated(const NetCreatedEvent* e) { sys_PostValue(TASK_FS_CLIENT, Created, *e); }
void OnBound(const NetBoundEvent* e) { sys_PostValue(TASK_FS_CLIENT, Bound, *e); }
void OnSentTo(const NetStatusEvent* e) { sys_PostValue(TASK_FS_CLIENT, SentTo, *e); }
void OnReceived(const NetDatagramEvent* e) {
  if (e->pbuf == nullptr) return;  // a stream's end: no UDP socket reports one
  bool hold = false;
  {
    const KernSchedLockGuard lock;
    if (g_backlog.waiting < 0xFF) ++g_backlog.waiting;
    if (g_backlog.waiting > OTAP_BACKLOG_HOLD && !g_backlog.held) {
      g_backlog.held = true;
      hold = true;
    }
  }
  if (hold) otap_SetReceiveBacklog(1);
  const Received r = {e->socket, e->pbuf, e->address, e->port};
  sys_PostValue(TASK_FS_CLIENT, ReceivedStep, r);
}

const NetClientCallbacks kClient = {OnCreated, OnBound, nullptr, nullptr, OnSentTo, nullptr,
                                    nullptr,   nullptr, nullptr, nullptr, OnReceived, nullptr};

}  // namespace

// ---- Bearer list ---------------------------------------------------------------------

void otap_BearerListInit() {
  if (g_list.list != nullptr || g_list.selecting != 0) SYS_FATAL(g_list.list != nullptr, g_list.selecting);
  g_list.list = sys_PtrArrayCreateDefault();
}

bool otap_BearerListExists() { return g_list.list != nullptr; }

const OtapBearerRecord* otap_BearerListEnable() {
  if (g_list.list == nullptr) SYS_FATAL(0, 0);
  g_list.selecting = 1;
  return Preferred();
}

const OtapBearerRecord* otap_BearerListAdd(const OtapBearerRecord* record) {
  if (g_list.list == nullptr) return nullptr;
  uint32_t id = record->id;
  auto* same = static_cast<OtapBearerRecord*>(sys_PtrArrayFindIf(g_list.list, SameId, &id));
  if (same != nullptr) {
    *same = *record;
  } else {
    auto* copy = static_cast<OtapBearerRecord*>(sys_Malloc(sizeof(OtapBearerRecord)));
    *copy = *record;
    sys_PtrArrayAppend(g_list.list, copy);
  }
  return Preferred();
}

const OtapBearerRecord* otap_BearerListRemove(uint32_t id) {
  if (g_list.list != nullptr) sys_PtrArrayRemoveIf(g_list.list, SameId, &id, 1);
  return Preferred();
}

void otap_BearerListDestroy() {
  if (g_list.list == nullptr) return;
  if (sys_PtrArrayCount(g_list.list) != 0) otap_UdpBearerClose();
  sys_PtrArrayClear(g_list.list, 1);
  sys_PtrArrayFree(g_list.list);
  g_list = {};
}

uint32_t otap_BearerListCount() { return g_list.list == nullptr ? 0 : sys_PtrArrayCount(g_list.list); }

const OtapBearerRecord* otap_BearerListTestAt(uint32_t index) {
  if (index >= otap_BearerListCount()) return nullptr;
  return static_cast<const OtapBearerRecord*>(sys_PtrArrayAt(g_list.list, index));
}

// ---- Endpoint table ------------------------------------------------------------------

uint8_t otap_EndpointSet(uint32_t key, const OtapEndpoint* primary, const OtapEndpoint* secondary) {
  EndpointEntry* e = FindKey(key);
  if (e == nullptr) {
    if (g_table.count >= OTAP_ENDPOINT_KEYS) return 0;
    e = &g_table.entries[g_table.count++];
    *e = {key, nullptr, nullptr};
  }
  sys_Free(e->primary);
  sys_Free(e->secondary);
  e->primary = CopyEndpoint(primary);
  e->secondary = CopyEndpoint(secondary);
  return 1;
}

const OtapEndpoint* otap_EndpointPrimary(uint32_t key) {
  const EndpointEntry* e = FindKey(key);
  return e == nullptr ? nullptr : e->primary;
}

const OtapEndpoint* otap_EndpointSecondary(uint32_t key) {
  const EndpointEntry* e = FindKey(key);
  return e == nullptr ? nullptr : e->secondary;
}

uint32_t otap_EndpointKeyOf(const OtapEndpoint* endpoint) {
  if (endpoint == nullptr) return 0;
  for (uint32_t i = 0; i < g_table.count; ++i) {
    const OtapEndpoint* p = g_table.entries[i].primary;
    if (p != nullptr && p->address == endpoint->address && p->port == endpoint->port) return g_table.entries[i].key;
  }
  return 0;
}

void otap_EndpointClearAll() {
  for (uint32_t i = 0; i < g_table.count; ++i) {
    sys_Free(g_table.entries[i].primary);
    sys_Free(g_table.entries[i].secondary);
  }
  g_table = {};
}

bool otap_EndpointIsServerHost(const OtapEndpoint* endpoint) {
  if (endpoint == nullptr) return false;
  const OtapEndpoint* a = otap_EndpointPrimary(0);
  const OtapEndpoint* b = otap_EndpointSecondary(0);
  return (a != nullptr && a->address == endpoint->address) || (b != nullptr && b->address == endpoint->address);
}

// ---- UDP bearer ----------------------------------------------------------------------

uint8_t otap_UdpBearerConfigure(uint32_t entity_key, uint32_t bearer_id, uint16_t profile, uint8_t link_kind,
                                uint16_t largest_datagram, uint32_t link_rate) {
  if (g_udp.state != OTAP_UDP_CLOSED) return 1;
  if (largest_datagram < otap_MinDatagramSize()) return 0;
  g_udp.entity_key = entity_key;
  if (profile == OTAP_PROFILE_NONE) {
    otap_Log(1, "Couldn't configure UDP bearer from DB");
    return 0;
  }
  g_udp.link_kind = link_kind;
  g_udp.rate_bytes = link_rate / 8;
  g_udp.max_payload = largest_datagram > OTAP_IP_UDP_HEADERS ? largest_datagram - OTAP_IP_UDP_HEADERS : 0;
  if (!db_IsInstanceOpen(1)) SYS_FATAL(profile, 1);
  g_udp.count = static_cast<uint8_t>(ProfileField(profile, 7, 8));
  g_udp.time_a_ms = ProfileField(profile, 8, 16) * 1000;
  g_udp.time_b_ms = ProfileField(profile, 6, 16) * 1000;
  g_udp.required = static_cast<uint8_t>(ProfileField(profile, 9, 1));
  const uint32_t address_a = ProfileAddress(profile, 2, OTAP_LOG_PROFILE_A_SHORT);
  const uint16_t port_a = static_cast<uint16_t>(ProfileField(profile, 3, 16));
  const uint32_t address_b = ProfileAddress(profile, 4, OTAP_LOG_PROFILE_B_SHORT);
  const uint16_t port_b = static_cast<uint16_t>(ProfileField(profile, 5, 16));

  const OtapEndpoint server_a = {address_a, port_a};
  const OtapEndpoint server_b = {address_b, port_b};
  (void)otap_EndpointSet(0, &server_a, &server_b);
  if (otap_EndpointPrimary(entity_key) != nullptr && entity_key != 0) SYS_FATAL(entity_key, 0);
  const OtapEndpoint own_a = {bearer_id, port_a};
  const OtapEndpoint own_b = {0, port_b};
  (void)otap_EndpointSet(entity_key, &own_a, &own_b);
  g_udp.own = otap_EndpointPrimary(entity_key);
  if (g_udp.own == nullptr) {
    otap_Log(1, "Couldn't resolve IP address for bearer");
    return 0;
  }
  if (g_udp.client == NET_CLIENT_NONE) g_udp.client = g_net->clientRegister(&kClient);
  ++g_udp.tag;
  const NetCreateRequest create = {g_udp.client, g_udp.tag, NET_SOCKET_UDP};
  g_net->create(&create);
  g_udp.state = OTAP_UDP_CREATING;
  return 1;
}

void otap_UdpBearerClose() {
  if (g_udp.state == OTAP_UDP_CLOSED) return;
  if (g_udp.own == nullptr) log_Error(OTAP_LOG_CLOSE_NO_OWN, HAL_HERE(), g_udp.state, 0);
  if (g_udp.socket != NET_SOCKET_NONE) {
    g_net->close(g_udp.socket);
    g_udp.socket = NET_SOCKET_NONE;
  }
  otap_RegistrationStop();
  otap_TxQueueFlush();
  g_udp.own = nullptr;
  g_udp.entity_key = OTAP_NO_ENTITY_KEY;
  otap_EndpointClearAll();
  otap_Log(1, "UDP bearer closed");
  g_udp.state = OTAP_UDP_CLOSED;
}

uint8_t otap_UdpBearerSend(const OtapEndpoint* endpoint, const uint8_t* data, uint16_t length) {
  if (endpoint == nullptr || g_udp.socket == NET_SOCKET_NONE) return 0;
  NetPbuf* p = net_PbufAlloc(length);
  if (p == nullptr) return 0;
  const uint16_t copied = net_PbufCopyIn(p, data, length);
  const NetSendToRequest send = {g_udp.socket, p, endpoint->address, endpoint->port};
  g_net->sendTo(&send);
  return copied == length ? 1 : 0;
}

uint32_t otap_UdpBearerState() { return g_udp.state; }
uint16_t otap_UdpBearerMaxPayload() { return g_udp.max_payload; }

uint16_t otap_UdpBearerAirTimeMs(uint16_t payload) {
  if (g_udp.rate_bytes == 0) return 0;  // a rate below 8 bit/s: no pacing rather than a division by zero
  const uint64_t ms = (static_cast<uint64_t>(payload) + OTAP_IP_UDP_HEADERS) * 1000 / g_udp.rate_bytes;
  return ms > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(ms);
}

uint16_t otap_UdpBearerFullAirTimeMs() { return otap_UdpBearerAirTimeMs(g_udp.max_payload); }
uint8_t otap_UdpBearerLinkKind() { return g_udp.link_kind; }
uint8_t otap_UdpBearerProfileCount() { return g_udp.count; }
uint32_t otap_UdpBearerProfileTimeAMs() { return g_udp.time_a_ms; }
uint32_t otap_UdpBearerProfileTimeBMs() { return g_udp.time_b_ms; }
uint8_t otap_UdpBearerRegistrationRequired() { return g_udp.required; }

const char* otap_FormatEndpoint(const OtapEndpoint* endpoint) {
  if (endpoint == nullptr) return "NULL POINTER";
  const uint32_t a = endpoint->address;
  std::snprintf(g_endpoint_text, sizeof g_endpoint_text, "%u.%u.%u.%u:%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF,
                (a >> 8) & 0xFF, a & 0xFF, endpoint->port);
  return g_endpoint_text;
}

// ---- Test support --------------------------------------------------------------------

void otap_UdpBearerTestNet(const OtapNetOps* ops) { g_net = ops == nullptr ? &kRealNet : ops; }
const NetClientCallbacks* otap_UdpBearerCallbacks() { return &kClient; }
uint8_t otap_UdpBearerBacklog() {
  const KernSchedLockGuard lock;
  return g_backlog.waiting;
}
uint8_t otap_UdpBearerSocket() { return g_udp.socket; }
void otap_UdpBearerTestPowerUp() {
  g_list = {};
  g_table = {};
  g_udp = kClosed;
  g_backlog = {};
  g_net = &kRealNet;
}

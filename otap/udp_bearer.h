// Bearer list, endpoint table and the one UDP socket of over-the-air
// programming.
//
// Bearer list: heap copies of the bearer records that are up, plus a
// selection flag that stays 0 until the entity starts; while it is 0 no
// bearer is preferred. The preferred bearer is the one of lowest metric, and
// of highest link rate among equal metrics.
//
// Endpoint table: up to 10 keys, each with a primary and a secondary UDP
// endpoint (heap copies owned by the table). Key 0 is the programming
// server {profile address A : port A, address B : port B}; the entity's key
// holds the radio's own endpoints {bearer address : port A, any : port B}.
// It is rebuilt at every configuration and emptied at every close.
//
// UDP bearer states: 0 closed, 1 socket being created, (2 created, only
// between the creation report and the bind request), 3 socket being bound,
// 4 open. A configuration while not closed is a no-op; the entity closes and
// reconfigures when the preferred bearer changes.
//
// Codeplug profile: table 0xF6 of instance 1, record = profile number:
//   field 2 server address A (4-byte array, a.b.c.d with a first)
//   field 3 port A (16 bits; also the radio's own port)
//   field 4 server address B (4-byte array), field 5 port B (16 bits)
//   field 6 time B in seconds, field 8 time A in seconds (16 bits each,
//   given out in milliseconds), field 7 a count (8 bits), field 9
//   registration required (1 bit)
//
// Concurrency: everything runs on FS_CLIENT except the socket layer's
// call-backs (CP task), which touch only the receive backlog (under the
// scheduler lock) and post the rest to FS_CLIENT.
//
// Ownership: otap_UdpBearerSend copies the data into a packet buffer that
// passes to the socket layer; received datagrams are copied out of their
// packet buffer once, into a heap buffer freed after otap_PduReceive
// returns, and the packet buffer is always freed here.
#pragma once

#include <cstddef>
#include <cstdint>

// A peer's UDP endpoint: IPv4 address (host order, 0 = any) and port.
struct OtapEndpoint {
  uint32_t address;
  uint16_t port;
};

// A bearer as its up notice describes it (copied whole into the posted call):
//   offset size field
//   0      1    kind: 0 the serial data port, 1 the over-the-air IP bearer
//   2      2    largest datagram (bytes, the 28 IPv4 and UDP header bytes
//                included)
//   4      4    line rate (bit/s)
//   8      4    metric
//   12     2    programming profile (0xFFFF: none)
// 16 bytes with the padding at 1 and 14.
struct OtapBearerInfo {
  uint8_t kind;
  uint16_t mtu;
  uint32_t rate;
  uint32_t metric;
  uint16_t profile;
};
static_assert(offsetof(OtapBearerInfo, mtu) == 2 && offsetof(OtapBearerInfo, rate) == 4 &&
              offsetof(OtapBearerInfo, metric) == 8 && offsetof(OtapBearerInfo, profile) == 12 &&
              sizeof(OtapBearerInfo) == 16);

// One entry of the bearer list: the bearer's own IPv4 address, then its
// description (20 bytes).
struct OtapBearerRecord {
  uint32_t id;
  OtapBearerInfo info;
};
static_assert(sizeof(OtapBearerRecord) == 20);

constexpr uint16_t OTAP_PROFILE_NONE = 0xFFFF;
constexpr uint16_t OTAP_IP_UDP_HEADERS = 28;
constexpr uint32_t OTAP_ENDPOINT_KEYS = 10;
constexpr uint32_t OTAP_NO_ENTITY_KEY = 0xFFFFFFFFu;
constexpr uint32_t OTAP_PROFILE_FIELD = 0x1F600;  // + field number
constexpr uint8_t OTAP_BACKLOG_HOLD = 10;         // above this the transfer engine holds back
constexpr uint8_t OTAP_BACKLOG_RESUME = 5;        // at this it goes on again
constexpr uint16_t OTAP_DEFAULT_PAYLOAD = 508;    // before the first configuration

enum OtapUdpState : uint32_t {
  OTAP_UDP_CLOSED = 0,
  OTAP_UDP_CREATING = 1,
  OTAP_UDP_CREATED = 2,
  OTAP_UDP_BINDING = 3,
  OTAP_UDP_OPEN = 4,
};

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_CLOSE_NO_OWN = 275,      // a close without the radio's own endpoint (state, 0)
  OTAP_LOG_CREATE_FAILED = 280,     // the socket layer created no socket (status, tag)
  OTAP_LOG_PROFILE_A_SHORT = 364,   // server address A shorter than 4 bytes (profile, bytes)
  OTAP_LOG_PROFILE_B_SHORT = 376,   // server address B shorter than 4 bytes (profile, bytes)
  OTAP_LOG_BIND_STATUS = 529,       // the bind failed (status, socket)
  OTAP_LOG_BIND_PORT = 531,         // bound to another port (port, port A)
  OTAP_LOG_BOUND_STATE = 551,       // a bind report outside state 3 (state, socket)
  OTAP_LOG_SENT_FOREIGN = 582,      // a send report outside state 4 or for another socket (state, socket)
  OTAP_LOG_RX_FOREIGN = 617,        // a datagram for another socket (socket, ours)
  OTAP_LOG_RX_STATE = 650,          // a datagram outside state 4 (state, socket)
  OTAP_LOG_CONFIGURE_FAILED = 690,  // the entity could not configure a bearer (bearer id, profile)
};

// ---- Bearer list ------------------------------------------------------------------

void otap_BearerListInit();  // fatal when a list exists or the selection flag is set
bool otap_BearerListExists();
// Sets the selection flag (fatal without a list); the preferred bearer.
const OtapBearerRecord* otap_BearerListEnable();
// Replaces the entry of the same id or appends a copy; the preferred bearer
// (null without a list). The record stays the caller's.
const OtapBearerRecord* otap_BearerListAdd(const OtapBearerRecord* record);
const OtapBearerRecord* otap_BearerListRemove(uint32_t id);
void otap_BearerListDestroy();
uint32_t otap_BearerListCount();

// ---- Endpoint table ---------------------------------------------------------------

// Copies both endpoints (either may be null); 0 when all 10 keys are used.
uint8_t otap_EndpointSet(uint32_t key, const OtapEndpoint* primary, const OtapEndpoint* secondary);
const OtapEndpoint* otap_EndpointPrimary(uint32_t key);
const OtapEndpoint* otap_EndpointSecondary(uint32_t key);
// The key whose primary endpoint equals endpoint; 0 when none or null.
uint32_t otap_EndpointKeyOf(const OtapEndpoint* endpoint);
void otap_EndpointClearAll();
// True when the endpoint's address is the programming server's address A
// or B (the port is not compared: the server may send from other ports).
bool otap_EndpointIsServerHost(const OtapEndpoint* endpoint);

// ---- UDP bearer -------------------------------------------------------------------

// 1 when already configured or the socket is being created; 0 on refusal.
uint8_t otap_UdpBearerConfigure(uint32_t entity_key, uint32_t bearer_id, uint16_t profile, uint8_t link_kind,
                                uint16_t largest_datagram, uint32_t link_rate);
void otap_UdpBearerClose();
// 1 when the whole datagram went to the socket layer. The data stays the caller's.
uint8_t otap_UdpBearerSend(const OtapEndpoint* endpoint, const uint8_t* data, uint16_t length);
uint32_t otap_UdpBearerState();
uint16_t otap_UdpBearerMaxPayload();
// (payload + 28) x 1000 / bytes per second, in ms; 0xFFFF at most, 0 while
// the link rate is below 8 bit/s.
uint16_t otap_UdpBearerAirTimeMs(uint16_t payload);
uint16_t otap_UdpBearerFullAirTimeMs();
uint8_t otap_UdpBearerLinkKind();
uint8_t otap_UdpBearerProfileCount();      // field 7
uint32_t otap_UdpBearerProfileTimeAMs();   // field 8
uint32_t otap_UdpBearerProfileTimeBMs();   // field 6
uint8_t otap_UdpBearerRegistrationRequired();  // field 9
// "a.b.c.d:port" in a static 22-byte buffer (overwritten by the next call);
// "NULL POINTER" for null. FS_CLIENT only.
const char* otap_FormatEndpoint(const OtapEndpoint* endpoint);

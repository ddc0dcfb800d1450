// Device API service: starts the CoAP engine on the PERS task, gives it a
// UDP socket (port 5683) of the socket layer on the CP task, carries
// datagrams between the two, decides when the engine runs, starts every
// resource module and shows every PERS message to the modules' hooks.
//
// Tasks: the four socket call-backs run on the CP task and only copy their
// record and post it to PERS; the engine timer's expiry runs in timer
// context and only posts; everything else runs on the PERS task, so the
// engine and this record need no lock.
//
// Socket state: 0 not started -> 1 socket requested -> 3 created, bind
// requested -> 4 bound (the engine's transmit call-back set). There is no way
// back. Before 4 received datagrams are dropped and the engine has no
// transmit call-back (notifications fail with COAP_ERR_SOCKET).
//
// Ownership at each hand-off:
// - A received datagram's pbuf is the service's from the socket layer's
//   onReceived on: the posted record carries it to PERS, where
//   api_HandleDatagram frees it in every case (also when it is dropped). The
//   engine reads a heap copy of it during coap_HandleDatagram only.
// - A datagram the engine sends is copied into a new pbuf that passes to the
//   socket layer with the send-to request; the layer frees it.
// - Datagram records waiting on PERS are at most API_DATAGRAMS_WAITING_MAX;
//   beyond that onReceived frees the pbuf at once and counts the drop, so a
//   flood cannot fill the PERS ring (whose overflow is fatal).
//
// Engine pacing: api_RunEngine runs at most API_ENGINE_BURST work steps in a
// row, then asks sys_DeferUntilIdle: when the system is idle it goes on with
// a fresh burst, else the BUSY_BEE task posts api_RunEngine back once the
// system is quiet and the busy flag holds every other run until then. The
// engine runs after every received datagram, every send completion, every
// api_KickEngine (each datagram sent, each resource change), and at least
// every 1000 ms through the engine timer (each kick restarts it).
//
// Fatal stops: a second start, a broken engine slot, a client id already
// taken, socket creation or bind failing, a bound port other than 5683, and
// the consistency checks of the datagram road (sys_Fatal with the words of
// ApiServiceFatal).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "device_api/coap/coap_engine.h"
#include "drivers/net_client.h"

struct SwTimer;

constexpr uint16_t API_SERVICE_PORT = 5683;      // the CoAP default port; not configurable
constexpr uint32_t API_BIND_ADDRESS_FIELD = 0x1EC03;  // four one-byte elements a.b.c.d, record 0
constexpr uint8_t API_INTERFACE_UNBOUND = 12;    // interface id until the socket exists
constexpr uint32_t API_ENGINE_PERIOD_MS = 1000;  // the engine timer's one-shot period
constexpr uint32_t API_ENGINE_BURST = 11;        // work steps before the run yields
constexpr uint16_t API_LIMIT_PER_ENDPOINT = 30;  // open server interactions and observers per peer
constexpr uint16_t API_LIMIT_TOTAL = 100;        // the same in all
// Received datagrams posted to PERS and not yet handled: as many as the IP
// stack's receive pool holds packets (PBUF_POOL_SIZE), so the records a
// flood leaves in the PERS ring stay within a quarter of it.
constexpr uint32_t API_DATAGRAMS_WAITING_MAX = 16;

enum ApiSocketState : uint8_t {
  API_SOCKET_NONE = 0,
  API_SOCKET_REQUESTED = 1,
  API_SOCKET_BINDING = 3,
  API_SOCKET_READY = 4,
};

// First words of the service's fatal stops (the second as noted).
enum ApiServiceFatal : uint32_t {
  API_FATAL_STARTED = 15150,        // api_ServiceStart with an interface already taken (0, 0)
  API_FATAL_NO_SLOT = 15151,        // no free engine interface, or one with a transmit call-back (0, 0)
  API_FATAL_CLIENT = 15152,         // the network client id was taken before (id, 0)
  API_FATAL_CREATED = 15153,        // socket creation failed (status, socket)
  API_FATAL_BOUND = 15154,          // the bind failed or gave another port (status, port)
  API_FATAL_SOCKET = 15155,         // a datagram of another socket than the interface's (socket, id)
  API_FATAL_SEND = 15156,           // a send that breaks the interface's rules (what, id)
  API_FATAL_SHORT_COPY = 15157,     // a datagram copied short into its pbuf (copied, length)
  API_FATAL_LIMITS = 15158,         // coap_SetLimits refused (result, 0)
};

// A received datagram on its way to PERS: the socket layer's record, copied,
// its pbuf now the service's (native widths: 24 bytes here).
struct ApiDatagramRecord {
  uint8_t socket;
  NetPbuf* pbuf;
  uint32_t address;  // source IPv4, first octet in the high byte
  uint16_t port;     // source port
};

// The service record.
struct ApiService {
  CoapInterface* interface;  // the engine's interface, null until started
  uint8_t client;            // network client id, 12 until registered
  uint8_t socket_state;      // ApiSocketState
  uint32_t local_address;    // bind address, first octet in the high byte; 0 any
  uint16_t port;             // API_SERVICE_PORT
  SwTimer* engine_timer;     // expiry: api_KickEngine
};

// ---- Start -----------------------------------------------------------------------------

// Once, from the PERS task's start: the bind address from the codeplug, the
// service, then the 18 resource modules in their order.
void api_Start();
// The service with the address (fatal on a second start).
void api_ServiceStart(uint32_t local_address);
// True once api_ServiceStart has taken its interface.
bool api_IsServerUp();
uint32_t api_GetServiceAddress();
uint16_t api_GetServicePort();

// ---- Engine --------------------------------------------------------------------------

// Any task or timer context: posts api_EngineTimer to PERS.
void api_KickEngine();
// PERS: runs the engine unless busy and restarts the engine timer.
void api_EngineTimer();
void api_RunEngineIfIdle();
void api_RunEngine();

// ---- Datagrams -----------------------------------------------------------------------

// PERS: a received datagram (its pbuf freed here in every case).
void api_HandleDatagram(const ApiDatagramRecord* record);
// The engine's transmit call-back: false when no pbuf can be had.
bool api_SendDatagram(uint8_t interface_id, const CoapDatagram* datagram);

// CP task: the socket layer's call-backs (slots 0, 1, 4, 10).
void api_OnSocketCreated(const NetCreatedEvent* event);
void api_OnSocketBound(const NetBoundEvent* event);
void api_OnSendDone(const NetStatusEvent* event);
void api_OnDatagram(const NetDatagramEvent* event);

// ---- PERS messages -------------------------------------------------------------------

// Every PERS message the pre-filter did not consume, after the hub and mode
// handlers: shown to the modules' hooks in their order; none changes it.
void api_OnPersMessage(TaskMessage* m);

// ---- Test support ----------------------------------------------------------------------

struct ApiServiceView {
  const ApiService* service;
  bool busy;                   // a run waits on the BUSY_BEE task
  uint32_t work_steps;         // coap_DoWork calls of api_RunEngine since the reset
  uint32_t runs;               // api_RunEngine calls since the reset
  uint32_t defers;             // sys_DeferUntilIdle calls since the reset
  uint32_t datagrams_waiting;  // records posted to PERS, not handled yet
  uint32_t datagrams_dropped;  // dropped at onReceived (too many waiting) or before state 4
  uint32_t datagrams_handled;  // handed to the engine's receive entry
};
ApiServiceView api_ServiceView();
// The socket state notice, told the socket state at each change. At start-up
// it is the service's own, which does nothing; the simulator puts its own
// here (it prints the service's address at 4), as may a test (null: the own
// again); the notice in place before is returned.
using ApiSocketStateNoticeFn = void (*)(uint8_t state);
ApiSocketStateNoticeFn api_SocketStateNoticeOwn();
ApiSocketStateNoticeFn api_SocketStateNoticeTestSet(ApiSocketStateNoticeFn notice);
// Each placeholder hook and register function of the resource modules tells
// the module notice its name. At start-up the notice is the service's own,
// which does nothing; a test that checks the fan-out order puts its own here
// (null: the own again); the notice in place before is returned.
using ApiModuleNoticeFn = void (*)(const char* name);
void api_ModuleNotice(const char* name);
ApiModuleNoticeFn api_ModuleNoticeOwn();
ApiModuleNoticeFn api_ModuleNoticeTestSet(ApiModuleNoticeFn notice);
// Forgets the service (its timer deleted, the socket forgotten, not closed) as
// a new start finds it; the engine and the resource modules have resets of
// their own (the boot fixture's reset list runs them with this one).
void api_ServiceTestReset();

// Default route listener: learns the default IP gateway from RIP version 1
// responses (UDP port 520), keeps the gateway and metric, ages them out after
// 180 s without a refresh and tells its listeners whenever either changes.
//
// State (CP task after the start): 0 idle, 1 socket requested, 3 bind
// requested, 4 listening. Client index and socket id 12 mean none. The metric
// starts at 16 (no default gateway) and returns to it at a timeout.
//
// RIP v1 response, as read (big-endian):
//   OFFSET    SIZE FIELD
//   0         1    command (2 response)
//   1         1    version (1)
//   2         2    zero
//   4 + 20k   2    address family of entry k (2 IP; checked on entry 0)
//   8 + 20k   4    destination (0 the default route)
//   20 + 20k  4    metric (1..16)
// Example: 02 01 00 00 | 00 02 00 00 | 00 00 00 00 | 0 x 8 | 00 00 00 03 from
// 10.0.0.1 port 520 gives (0x0A000001, 3).
//
// Receive checks (RFC 1058 3.4.2): a datagram counts only from source port
// 520 and from a source address that is neither 0.0.0.0, the limited
// broadcast nor a multicast address; an entry counts only with a metric of
// 1..16; only whole 20-byte entries are read. Anything else is dropped and
// counted. (The radio's own address is not checked: the IP layer does not
// give one yet.)
//
// Ownership: the socket layer's data report hands over its packet buffer;
// the listener frees it on every path (net_PbufToStreamFree or net_PbufFree).
//
// Concurrency: pers_RouteListenerStart runs on the PERS task; the socket
// call-backs and the timer only post copies of their records to the CP task,
// where every later step and the listeners run.
#pragma once

#include <cstdint>

#include "drivers/net_client.h"

constexpr uint16_t PERS_RIP_PORT = 520;
constexpr uint32_t PERS_RIP_SOCKET_TYPE = 3;
constexpr uint32_t PERS_ROUTE_TIMEOUT_MS = 180000;
constexpr uint32_t PERS_ROUTE_METRIC_NONE = 16;
constexpr uint32_t PERS_RIP_MIN_BYTES = 24;  // the head and one entry
constexpr uint32_t PERS_RIP_ENTRY_BYTES = 20;

enum : uint32_t {
  PERS_ROUTE_IDLE = 0,
  PERS_ROUTE_SOCKET_REQUESTED = 1,
  PERS_ROUTE_BIND_REQUESTED = 3,
  PERS_ROUTE_LISTENING = 4,
};

using NetDefaultRouteFn = void (*)(uint32_t gateway, uint32_t metric);

void pers_RouteListenerStart();
// Calls fn at once with the current gateway and metric, every time, and
// keeps it once, at the end of the list (an add of a listener already kept
// moves it there). Fatal before the start.
void net_DefaultRouteListenerAdd(NetDefaultRouteFn fn);

// The socket layer's call-backs (they post to the CP task) and their steps.
void pers_RouteSocketCreated(const NetCreatedEvent* r);
void pers_RouteBindDone(const NetBoundEvent* r);
void pers_RouteDatagramIn(const NetDatagramEvent* r);
void pers_RouteSocketResult(const NetCreatedEvent* r);
void pers_RouteBindResult(const NetBoundEvent* r);
void pers_RouteParseResponse(const NetDatagramEvent* r);
void pers_RouteUpdate(uint32_t gateway, uint32_t metric);
void pers_RouteTimerExpired();
void pers_RouteTimeout();

// For tests.
struct PersRouteView {
  uint32_t state;
  uint8_t client, socket;
  uint32_t gateway, metric;
  bool timer_running;
  uint32_t dropped;  // datagrams and entries the receive checks dropped
};
PersRouteView pers_RouteView();
void pers_RouteListenerTestReset();

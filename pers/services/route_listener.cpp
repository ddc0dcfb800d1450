#include "pers/services/route_listener.h"

#include "core/bitfield.h"
#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/post_value.h"
#include "core/ptr_array.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_sockets.h"
#include "platform/hal/hal.h"

namespace {

struct State {
  uint32_t state = PERS_ROUTE_IDLE;
  uint8_t client = NET_CLIENT_NONE;
  uint8_t socket = NET_SOCKET_NONE;
  uint32_t gateway = 0;
  uint32_t metric = PERS_ROUTE_METRIC_NONE;
  SwTimer* timer = nullptr;
  SwStartCount starts = {};
  PtrArray* listeners = nullptr;
  uint32_t dropped = 0;
};
State g;

const NetClientCallbacks kCallbacks = {
    pers_RouteSocketCreated,  // 0
    pers_RouteBindDone,       // 1
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    pers_RouteDatagramIn,  // 10
    nullptr,
};

void OnSocketCreated(void* args) {
  const auto r = sys_ValueOf<NetCreatedEvent>(args);
  pers_RouteSocketResult(&r);
}
void OnBindDone(void* args) {
  const auto r = sys_ValueOf<NetBoundEvent>(args);
  pers_RouteBindResult(&r);
}
void OnDatagram(void* args) {
  const auto r = sys_ValueOf<NetDatagramEvent>(args);
  pers_RouteParseResponse(&r);
}
void OnTimeout(void* args) {
  if (!sys_StartCountCurrent(&g.starts, sys_ValueOf<uint32_t>(args))) return;
  pers_RouteTimeout();
}

// The limited broadcast and the multicast range 224.0.0.0/4.
bool ForeignSource(uint32_t address) {
  return address == 0 || address == 0xFFFFFFFFu || (address & 0xF0000000u) == 0xE0000000u;
}

void Drop() { ++g.dropped; }

struct Listener {
  uint32_t gateway, metric;
};
void CallListener(void* element, void* user) {
  const auto* l = static_cast<const Listener*>(user);
  reinterpret_cast<NetDefaultRouteFn>(element)(l->gateway, l->metric);
}

}  // namespace

void pers_RouteListenerStart() {
  if (g.client != NET_CLIENT_NONE) SYS_FATAL(g.client, 1);
  g.client = net_ClientRegister(&kCallbacks);
  if (g.client >= NET_CLIENTS) SYS_FATAL(g.client, 2);
  if (g.listeners != nullptr) SYS_FATAL(0, 3);
  g.listeners = sys_PtrArrayCreateDefault();
  if (g.timer != nullptr) SYS_FATAL(0, 4);
  g.timer = sys_TimerCreateFn(pers_RouteTimerExpired);
  if (g.socket != NET_SOCKET_NONE || g.state != PERS_ROUTE_IDLE) SYS_FATAL(g.socket, g.state);
  g.state = PERS_ROUTE_SOCKET_REQUESTED;
  const NetCreateRequest req = {g.client, 0, PERS_RIP_SOCKET_TYPE};
  net_SocketCreatePost(&req);
}

void net_DefaultRouteListenerAdd(NetDefaultRouteFn fn) {
  if (g.listeners == nullptr) SYS_FATAL(0, 5);
  // Every add hands over the current pair, also to a listener added again
  // (the data port adds its listener at each link-up and takes the pair
  // for the new link); the list keeps it once, at the end.
  fn(g.gateway, g.metric);
  void* element = reinterpret_cast<void*>(fn);
  (void)sys_PtrArrayRemove(g.listeners, element);
  sys_PtrArrayAppend(g.listeners, element);
}

void pers_RouteSocketCreated(const NetCreatedEvent* r) { sys_PostValue(TASK_CP, OnSocketCreated, *r); }
void pers_RouteBindDone(const NetBoundEvent* r) { sys_PostValue(TASK_CP, OnBindDone, *r); }
void pers_RouteDatagramIn(const NetDatagramEvent* r) { sys_PostValue(TASK_CP, OnDatagram, *r); }

void pers_RouteSocketResult(const NetCreatedEvent* r) {
  if (r->status != 0) SYS_FATAL(static_cast<uint32_t>(r->status), 6);
  if (g.state != PERS_ROUTE_SOCKET_REQUESTED) {
    net_SocketClosePost(r->socket);
    return;
  }
  g.state = PERS_ROUTE_BIND_REQUESTED;
  g.socket = r->socket;
  const NetAddrRequest req = {g.socket, 0, PERS_RIP_PORT};
  net_SocketBindPost(&req);
}

// Success means bound to the port asked for, 520 (the bound report also
// names it).
void pers_RouteBindResult(const NetBoundEvent* r) {
  if (g.state != PERS_ROUTE_BIND_REQUESTED) return;
  if (r->status != 0 || r->socket != g.socket) SYS_FATAL(static_cast<uint32_t>(r->status), r->socket);
  g.state = PERS_ROUTE_LISTENING;
}

void pers_RouteParseResponse(const NetDatagramEvent* r) {
  if (r->pbuf == nullptr) return;  // a closed stream carries no datagram
  if (g.state != PERS_ROUTE_LISTENING || net_PbufTotalLength(r->pbuf) < PERS_RIP_MIN_BYTES) {
    net_PbufFree(r->pbuf);
    return;
  }
  if (r->port != PERS_RIP_PORT || ForeignSource(r->address)) {
    Drop();
    net_PbufFree(r->pbuf);
    return;
  }
  ByteStream* s = net_PbufToStreamFree(r->pbuf);
  if (s == nullptr) SYS_FATAL(0, 7);
  uint8_t head[4] = {};
  uint8_t entry[PERS_RIP_ENTRY_BYTES] = {};
  (void)sys_StreamRead(s, head, sizeof head);
  bool whole = sys_StreamRead(s, entry, sizeof entry) == sizeof entry;
  if (head[0] == 2 && head[1] == 1 && sys_GetBe16(entry) == 2) {
    for (; whole; whole = sys_StreamRead(s, entry, sizeof entry) == sizeof entry) {
      if (sys_GetBe32(entry + 4) != 0) continue;
      const uint32_t metric = sys_GetBe32(entry + 16);
      if (metric < 1 || metric > PERS_ROUTE_METRIC_NONE) {
        Drop();
        continue;
      }
      pers_RouteUpdate(r->address, metric);
      break;
    }
  }
  sys_StreamFree(s);
}

void pers_RouteUpdate(uint32_t gateway, uint32_t metric) {
  sys_StartCountBump(&g.starts);
  if (metric > 15) {
    sys_TimerStop(g.timer);
  } else {
    sys_TimerStart(g.timer, PERS_ROUTE_TIMEOUT_MS);
  }
  if (gateway == g.gateway && metric == g.metric) return;
  g.gateway = gateway;
  g.metric = metric;
  Listener l = {gateway, metric};
  sys_PtrArrayForEach(g.listeners, CallListener, &l);
}

// Timer context: only reads the count and posts it.
void pers_RouteTimerExpired() { sys_PostValue(TASK_CP, OnTimeout, sys_StartCountNow(&g.starts)); }

void pers_RouteTimeout() {
  if (g.timer == nullptr) return;
  pers_RouteUpdate(g.gateway, PERS_ROUTE_METRIC_NONE);
}

PersRouteView pers_RouteView() {
  return {g.state,   g.client, g.socket, g.gateway, g.metric, g.timer != nullptr && sys_TimerActive(g.timer),
          g.dropped};
}

void pers_RouteListenerTestReset() { g = State{}; }

#include "packet_data/net/net_sockets.h"

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "lwip/init.h"
#include "lwip/ip4_addr.h"
#include "lwip/memp.h"
#include "lwip/stats.h"
#include "lwip/netif.h"
#include "lwip/priv/tcp_priv.h"
#include "lwip/tcp.h"
#include "lwip/udp.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/data_port/lwip_sys_hooks.h"
#include "packet_data/data_port/serial_transport.h"
#include "packet_data/ipnat/ipnat.h"
#include "packet_data/ipnat/static_mappings.h"
#include "packet_data/net/net_arp.h"
#include "packet_data/net/net_interfaces.h"
#include "packet_data/net/net_lwip_hooks.h"
#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_socket_double.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kTcpTimerMs = 250;
constexpr uint32_t kArpTimerMs = 5000;
constexpr uint8_t kListenBacklog = 255;
constexpr uint16_t kUdpPortFirst = 0x1000;
constexpr uint16_t kUdpPortLast = 0x7FFF;

struct Layer {
  const NetClientCallbacks* clients[NET_CLIENTS];
  NetSocketSlot slots[NET_SOCKETS];
  KernMutex registry;
  bool registry_made;
  bool ready;
  SwTimer* tcp_timer;
  SwTimer* arp_timer;
  bool option;
  // What a later start dropped, kept until the next boot: the clients'
  // tables and the sockets they owned (a bit per socket), so that their
  // owners' late requests are answered instead of meeting a free entry.
  const NetClientCallbacks* dropped_clients[NET_CLIENTS];
  uint8_t dropped_owner[NET_SOCKETS];
  uint16_t dropped_sockets;
};

Layer g;
bool g_stack_started;  // lwIP's own initialisation has run this boot
NetSocketDouble* g_double;

// ---- Checks --------------------------------------------------------------------

void RequireReady(uint32_t pc) {
  if (!g.ready) sys_Fatal(NET_FATAL_NOT_READY, 0, pc);
}

NetSocketSlot& SlotOf(uint8_t socket, uint32_t pc) {
  RequireReady(pc);
  if (socket >= NET_SOCKETS) sys_Fatal(NET_FATAL_SOCKET, socket, pc);
  NetSocketSlot& s = g.slots[socket];
  if (s.type > NET_SOCKET_UDP) sys_Fatal(NET_FATAL_TYPE, s.type, pc);
  return s;
}

uint8_t NumberOf(const NetSocketSlot* s) { return static_cast<uint8_t>(s - g.slots); }

// The owning client's table; none when the client was unregistered since
// (its sockets' closing is on its way): the report is dropped.
const NetClientCallbacks* ClientOf(const NetSocketSlot& s, uint32_t pc) {
  if (s.type == NET_SOCKET_FREE) return nullptr;
  if (s.client >= NET_CLIENTS) sys_Fatal(NET_FATAL_CLIENT, s.client, pc);
  return g.clients[s.client];
}

// A free socket a later start took from its owner: the owner's table (or
// none); the request is logged. False for every other socket.
bool DroppedSocket(uint8_t socket, const NetClientCallbacks** owner, uint32_t pc) {
  RequireReady(pc);
  if (socket >= NET_SOCKETS || g.slots[socket].type != NET_SOCKET_FREE) return false;
  if ((g.dropped_sockets & (1u << socket)) == 0) return false;
  log_Error(NET_LOG_DROPPED_SOCKET, pc, socket, g.dropped_owner[socket]);
  *owner = g.dropped_clients[g.dropped_owner[socket]];
  return true;
}

template <class Fn>
Fn Required(Fn fn, uint32_t slot, uint32_t pc) {
  if (fn == nullptr) sys_Fatal(NET_FATAL_CALLBACK, slot, pc);
  return fn;
}

bool IsUdp(uint32_t type) { return type >= NET_SOCKET_UDP_LITE && type <= NET_SOCKET_UDP; }

udp_pcb* Udp(const NetSocketSlot& s) { return static_cast<udp_pcb*>(s.pcb); }
tcp_pcb* Tcp(const NetSocketSlot& s) { return static_cast<tcp_pcb*>(s.pcb); }

void FreeSlot(NetSocketSlot& s) {
  s.pcb = nullptr;
  s.client = NET_CLIENT_NONE;
  s.type = NET_SOCKET_FREE;
}

// The send is allowed when the pcb has no specific local address or an
// interface that is up has exactly that address.
bool LocalAddressUp(const ip_addr_t& local) {
  const uint32_t want = ip4_addr_get_u32(&local);
  if (want == 0) return true;
  for (netif* n = netif_list; n != nullptr; n = n->next) {
    if (netif_is_up(n) && ip4_addr_get_u32(netif_ip4_addr(n)) == want) return true;
  }
  return false;
}

ip_addr_t Addr(uint32_t host_order) {
  ip_addr_t a;
  ip4_addr_set_u32(&a, lwip_htonl(host_order));
  return a;
}

// ---- Stack call-backs ------------------------------------------------------------

// The slot a stack call-back names. A slot freed by a restart (net_Init
// again) whose pcbs are still to be closed on the CP task holds no pcb and
// no client: the report finds no client and is dropped.
NetSocketSlot* SlotArg(void* arg, void* pcb, uint32_t pc) {
  auto* s = static_cast<NetSocketSlot*>(arg);
  if (s < g.slots || s >= g.slots + NET_SOCKETS) sys_Fatal(NET_FATAL_PCB, 0, pc);
  if (s->pcb != pcb && s->type != NET_SOCKET_FREE) sys_Fatal(NET_FATAL_PCB, NumberOf(s), pc);
  return s;
}

void UdpReceived(void* arg, udp_pcb* pcb, pbuf* p, const ip_addr_t* addr, u16_t port) {
  NetSocketSlot* s = SlotArg(arg, pcb, HAL_HERE());
  net_PbufAdopt(p);
  const NetClientCallbacks* c = ClientOf(*s, HAL_HERE());
  if (c == nullptr) {
    net_PbufFree(p);
    return;
  }
  const NetDatagramEvent e{NumberOf(s), p, lwip_ntohl(ip4_addr_get_u32(addr)), port};
  Required(c->onReceived, 10, HAL_HERE())(&e);
}

void ReportError(NetSocketSlot* s, err_t err) {
  const NetClientCallbacks* c = ClientOf(*s, HAL_HERE());
  if (c == nullptr) return;
  const NetStatusEvent e{NumberOf(s), net_StatusOf(err)};
  Required(c->onError, 11, HAL_HERE())(&e);
}

// The stack frees the pcb before it calls this, whatever the error.
void TcpError(void* arg, err_t err) {
  auto* s = static_cast<NetSocketSlot*>(arg);
  if (s < g.slots || s >= g.slots + NET_SOCKETS) SYS_FATAL(NET_FATAL_PCB, 0);
  s->pcb = nullptr;
  ReportError(s, err);
}

err_t TcpReceived(void* arg, tcp_pcb* pcb, pbuf* p, err_t err) {
  NetSocketSlot* s = SlotArg(arg, pcb, HAL_HERE());
  if (err != ERR_OK) SYS_FATAL(NET_FATAL_TCP_RECV_ERROR, static_cast<uint32_t>(err));
  net_PbufAdopt(p);
  const NetClientCallbacks* c = ClientOf(*s, HAL_HERE());
  if (c == nullptr) {
    net_PbufFree(p);
    return ERR_OK;
  }
  const NetDatagramEvent e{NumberOf(s), p, lwip_ntohl(ip4_addr_get_u32(&pcb->remote_ip)), pcb->remote_port};
  Required(c->onReceived, 10, HAL_HERE())(&e);
  return ERR_OK;
}

err_t TcpSent(void* arg, tcp_pcb* pcb, u16_t length) {
  NetSocketSlot* s = SlotArg(arg, pcb, HAL_HERE());
  if (const NetClientCallbacks* c = ClientOf(*s, HAL_HERE())) {
    Required(c->onAcknowledged, 9, HAL_HERE())(NumberOf(s), length);
  }
  return ERR_OK;
}

err_t TcpConnected(void* arg, tcp_pcb* pcb, err_t err) {
  NetSocketSlot* s = SlotArg(arg, pcb, HAL_HERE());
  if (err != ERR_OK) {
    s->pcb = nullptr;
    ReportError(s, err);
    return ERR_OK;
  }
  if (const NetClientCallbacks* c = ClientOf(*s, HAL_HERE())) {
    Required(c->onConnected, 7, HAL_HERE())(NumberOf(s));
  }
  return ERR_OK;
}

void TcpCallbacks(tcp_pcb* pcb, NetSocketSlot* s) {
  tcp_arg(pcb, s);
  tcp_recv(pcb, TcpReceived);
  tcp_sent(pcb, TcpSent);
  tcp_err(pcb, TcpError);
  tcp_poll(pcb, nullptr, 0);
}

err_t TcpAccepted(void* arg, tcp_pcb* pcb, err_t err) {
  auto* listening = static_cast<NetSocketSlot*>(arg);
  if (listening < g.slots || listening >= g.slots + NET_SOCKETS) SYS_FATAL(NET_FATAL_PCB, 0);
  if (listening->type == NET_SOCKET_FREE) return ERR_MEM;  // freed by a restart: refused
  if (err != ERR_OK || pcb == nullptr) {
    // The stack could not make the new pcb; the listening pcb stays its own.
    ReportError(listening, err != ERR_OK ? err : static_cast<err_t>(ERR_MEM));
    return ERR_MEM;
  }
  for (NetSocketSlot& s : g.slots) {
    if (s.type != NET_SOCKET_FREE) continue;
    s.pcb = pcb;
    s.client = listening->client;
    s.type = listening->type;
    TcpCallbacks(pcb, &s);
    if (const NetClientCallbacks* c = ClientOf(*listening, HAL_HERE())) {
      Required(c->onAccepted, 8, HAL_HERE())(NumberOf(listening), NumberOf(&s));
    }
    return ERR_OK;
  }
  return ERR_MEM;  // no free socket: the stack drops the connection
}

// ---- Handlers, on the CP task ------------------------------------------------------

// Port 0: the first port from 0x1000 that no UDP pcb holds.
err_t UdpBind(udp_pcb* pcb, const ip_addr_t& addr, uint16_t port) {
  if (port != 0) return udp_bind(pcb, &addr, port);
  for (uint32_t candidate = kUdpPortFirst; candidate <= kUdpPortLast; ++candidate) {
    bool held = false;
    for (udp_pcb* u = udp_pcbs; u != nullptr && !held; u = u->next) held = u->local_port == candidate;
    if (!held) return udp_bind(pcb, &addr, static_cast<uint16_t>(candidate));
  }
  return ERR_USE;
}

void HandleCreate(void* args) {
  NetCreateRequest r;
  std::memcpy(&r, args, sizeof r);
  RequireReady(HAL_HERE());
  if (r.client < NET_CLIENTS && g.clients[r.client] == nullptr && g.dropped_clients[r.client] != nullptr) {
    log_Error(NET_LOG_DROPPED_CLIENT, HAL_HERE(), r.client, r.tag);
    const NetCreatedEvent e{NET_SOCKET_NONE, r.tag, 4};
    if (g.dropped_clients[r.client]->onCreated != nullptr) g.dropped_clients[r.client]->onCreated(&e);
    return;
  }
  if (r.client >= NET_CLIENTS || g.clients[r.client] == nullptr) SYS_FATAL(NET_FATAL_CLIENT, r.client);
  if (r.type > NET_SOCKET_UDP) SYS_FATAL(NET_FATAL_TYPE, r.type);
  const NetClientCallbacks* c = g.clients[r.client];
  NetCreatedEvent e{NET_SOCKET_NONE, r.tag, 1};
  // Sockets a later start dropped are taken last: their owners may still name them.
  NetSocketSlot* free_slot = nullptr;
  for (NetSocketSlot& s : g.slots) {
    if (s.type != NET_SOCKET_FREE) continue;
    const bool dropped = (g.dropped_sockets & (1u << NumberOf(&s))) != 0;
    if (free_slot == nullptr || (!dropped && (g.dropped_sockets & (1u << NumberOf(free_slot))) != 0)) free_slot = &s;
  }
  if (free_slot != nullptr) g.dropped_sockets = static_cast<uint16_t>(g.dropped_sockets & ~(1u << NumberOf(free_slot)));
  for (NetSocketSlot& s : g.slots) {
    if (&s != free_slot) continue;
    s.client = r.client;
    s.type = r.type;
    if (r.type == NET_SOCKET_TCP) {
      tcp_pcb* pcb = tcp_new();
      if (pcb != nullptr) TcpCallbacks(pcb, &s);
      s.pcb = pcb;
    } else {
      udp_pcb* pcb = udp_new();
      if (pcb != nullptr) {
        if (r.type == NET_SOCKET_UDP_NO_CHECKSUM) udp_setflags(pcb, UDP_FLAGS_NOCHKSUM);
        if (r.type == NET_SOCKET_UDP_LITE) udp_setflags(pcb, UDP_FLAGS_UDPLITE);
        udp_recv(pcb, UdpReceived, &s);
      }
      s.pcb = pcb;
    }
    if (s.pcb == nullptr) {
      FreeSlot(s);
    } else {
      e.socket = NumberOf(&s);
      e.status = 0;
    }
    break;
  }
  Required(c->onCreated, 0, HAL_HERE())(&e);
}

void HandleBind(void* args) {
  NetAddrRequest r;
  std::memcpy(&r, args, sizeof r);
  NetBoundEvent e{r.socket, 0, 4};
  const NetClientCallbacks* owner = nullptr;
  if (DroppedSocket(r.socket, &owner, HAL_HERE())) {
    if (owner != nullptr && owner->onBound != nullptr) owner->onBound(&e);
    return;
  }
  NetSocketSlot& s = SlotOf(r.socket, HAL_HERE());
  const NetClientCallbacks* c = ClientOf(s, HAL_HERE());
  if (s.pcb != nullptr) {
    const ip_addr_t addr = Addr(r.address);
    const err_t err = s.type == NET_SOCKET_TCP ? tcp_bind(Tcp(s), &addr, r.port) : UdpBind(Udp(s), addr, r.port);
    if (err != ERR_OK && err != ERR_USE) SYS_FATAL(NET_FATAL_RESULT, static_cast<uint32_t>(err));
    e.status = net_StatusOf(err);
    e.port = s.type == NET_SOCKET_TCP ? Tcp(s)->local_port : Udp(s)->local_port;
  }
  if (c != nullptr) Required(c->onBound, 1, HAL_HERE())(&e);
}

void HandleConnect(void* args) {
  NetAddrRequest r;
  std::memcpy(&r, args, sizeof r);
  NetStatusEvent e{r.socket, 4};
  const NetClientCallbacks* owner = nullptr;
  if (DroppedSocket(r.socket, &owner, HAL_HERE())) {
    if (owner != nullptr && owner->onConnectResult != nullptr) owner->onConnectResult(&e);
    return;
  }
  NetSocketSlot& s = SlotOf(r.socket, HAL_HERE());
  const NetClientCallbacks* c = ClientOf(s, HAL_HERE());
  if (s.pcb != nullptr) {
    const ip_addr_t addr = Addr(r.address);
    const err_t err = s.type == NET_SOCKET_TCP ? tcp_connect(Tcp(s), &addr, r.port, TcpConnected)
                                               : udp_connect(Udp(s), &addr, r.port);
    if (err != ERR_OK && err != ERR_MEM && err != ERR_RTE && err != ERR_VAL && err != ERR_USE) {
      SYS_FATAL(NET_FATAL_RESULT, static_cast<uint32_t>(err));
    }
    e.status = net_StatusOf(err);
  }
  if (c != nullptr) Required(c->onConnectResult, 2, HAL_HERE())(&e);
}

void HandleListen(void* args) {
  uint8_t socket;
  std::memcpy(&socket, args, sizeof socket);
  const NetClientCallbacks* owner = nullptr;
  if (DroppedSocket(socket, &owner, HAL_HERE())) {
    const NetStatusEvent e{socket, 4};
    if (owner != nullptr && owner->onError != nullptr) owner->onError(&e);
    return;
  }
  NetSocketSlot& s = SlotOf(socket, HAL_HERE());
  if (s.type != NET_SOCKET_TCP) SYS_FATAL(NET_FATAL_TYPE, s.type);
  if (s.pcb == nullptr) {
    ReportError(&s, ERR_ABRT);
    return;
  }
  err_t err = ERR_OK;
  tcp_pcb* listening = tcp_listen_with_backlog_and_err(Tcp(s), kListenBacklog, &err);
  if (listening == nullptr) {
    // No listening pcb left: a shortage; the socket keeps its pcb.
    ReportError(&s, err != ERR_OK ? err : static_cast<err_t>(ERR_MEM));
    return;
  }
  s.pcb = listening;
  tcp_accept(listening, TcpAccepted);
}

struct SendArgs {
  uint8_t socket;
  pbuf* p;
  uint32_t address;
  uint16_t port;
  bool to;
};

void HandleSend(const SendArgs& r) {
  const NetClientCallbacks* owner = nullptr;
  if (DroppedSocket(r.socket, &owner, HAL_HERE())) {
    net_PbufFree(r.p);
    const NetStatusEvent e{r.socket, 4};
    void (*report)(const NetStatusEvent*) = owner == nullptr ? nullptr : r.to ? owner->onSentTo : owner->onSent;
    if (report != nullptr) report(&e);
    return;
  }
  NetSocketSlot& s = SlotOf(r.socket, HAL_HERE());
  if (!IsUdp(s.type)) SYS_FATAL(NET_FATAL_TYPE, s.type);
  const NetClientCallbacks* c = ClientOf(s, HAL_HERE());
  void (*report)(const NetStatusEvent*) = nullptr;
  if (c != nullptr) report = r.to ? Required(c->onSentTo, 4, HAL_HERE()) : Required(c->onSent, 3, HAL_HERE());
  NetStatusEvent e{r.socket, 4};
  if (s.pcb != nullptr) {
    if (!LocalAddressUp(Udp(s)->local_ip)) {
      e.status = 7;
    } else if (r.to) {
      const ip_addr_t addr = Addr(r.address);
      e.status = net_StatusOf(udp_sendto(Udp(s), r.p, &addr, r.port));
    } else {
      e.status = net_StatusOf(udp_send(Udp(s), r.p));
    }
  }
  net_PbufFree(r.p);
  if (report != nullptr) report(&e);
}

void HandleSendTo(void* args) {
  NetSendToRequest r;
  std::memcpy(&r, args, sizeof r);
  HandleSend({r.socket, r.pbuf, r.address, r.port, true});
}

void HandleSendConnected(void* args) {
  NetSendRequest r;
  std::memcpy(&r, args, sizeof r);
  HandleSend({r.socket, r.pbuf, 0, 0, false});
}

void HandleWrite(void* args) {
  NetWriteRequest r;
  std::memcpy(&r, args, sizeof r);
  const NetClientCallbacks* owner = nullptr;
  if (DroppedSocket(r.socket, &owner, HAL_HERE())) {
    if (owner != nullptr && owner->onWritten != nullptr) owner->onWritten(r.socket, r.length, 4);
    return;
  }
  NetSocketSlot& s = SlotOf(r.socket, HAL_HERE());
  if (s.type != NET_SOCKET_TCP) SYS_FATAL(NET_FATAL_TYPE, s.type);
  const NetClientCallbacks* c = ClientOf(s, HAL_HERE());
  if (c != nullptr) Required(c->onWritten, 6, HAL_HERE());
  uint32_t status = 4;
  if (s.pcb != nullptr) {
    if (!LocalAddressUp(Tcp(s)->local_ip)) {
      // Abandoned without a reset: the error call-back reports 4 first.
      tcp_abandon(Tcp(s), 0);
      s.pcb = nullptr;
    } else {
      tcp_pcb* pcb = Tcp(s);
      err_t err = tcp_write(pcb, r.data, r.length, TCP_WRITE_FLAG_COPY);
      if (err == ERR_OK && (pcb->unacked == nullptr || tcp_nagle_disabled(pcb) ||
                            (pcb->unsent != nullptr && pcb->unsent->next != nullptr))) {
        err = tcp_output(pcb);
      }
      status = net_StatusOf(err);
    }
  }
  c = ClientOf(s, HAL_HERE());
  if (c != nullptr) c->onWritten(r.socket, r.length, status);
}

void HandleRecved(void* args) {
  NetRecvedRequest r;
  std::memcpy(&r, args, sizeof r);
  const NetClientCallbacks* owner = nullptr;
  if (DroppedSocket(r.socket, &owner, HAL_HERE())) return;
  NetSocketSlot& s = SlotOf(r.socket, HAL_HERE());
  if (s.type != NET_SOCKET_TCP) SYS_FATAL(NET_FATAL_TYPE, s.type);
  if (s.pcb != nullptr) tcp_recved(Tcp(s), r.length);
}

// Closes the pcb of a slot of that type (no notice to anyone).
void ClosePcb(void* pcb, uint32_t type) {
  if (pcb == nullptr) return;
  if (type != NET_SOCKET_TCP) {
    udp_remove(static_cast<udp_pcb*>(pcb));
    return;
  }
  auto* t = static_cast<tcp_pcb*>(pcb);
  tcp_arg(t, nullptr);
  if (t->state == LISTEN) {
    tcp_accept(t, nullptr);
    if (tcp_close(t) != ERR_OK) SYS_FATAL(NET_FATAL_LISTEN_CLOSE, 0);
    return;
  }
  tcp_recv(t, nullptr);
  tcp_sent(t, nullptr);
  tcp_poll(t, nullptr, 0);
  tcp_err(t, nullptr);
  if (tcp_close(t) != ERR_OK) tcp_abort(t);
}

struct CloseArgs {
  uint8_t socket;
  NetCloseDoneFn done;
};

void HandleClose(void* args) {
  CloseArgs r;
  std::memcpy(&r, args, sizeof r);
  const NetClientCallbacks* owner = nullptr;
  if (DroppedSocket(r.socket, &owner, HAL_HERE())) {
    // Closed by the start that dropped it: nothing is left to close.
    if (r.done != nullptr) {
      const NetStatusEvent e{r.socket, 4};
      r.done(&e);
    }
    return;
  }
  NetSocketSlot& s = SlotOf(r.socket, HAL_HERE());
  ClosePcb(s.pcb, s.type);
  FreeSlot(s);
  if (r.done != nullptr) {
    const NetStatusEvent e{r.socket, 0};
    r.done(&e);
  }
}

void HandleConfirm(void* args) {
  NetConfirmRequest r;
  std::memcpy(&r, args, sizeof r);
  RequireReady(HAL_HERE());
  for (NetSocketSlot& s : g.slots) {
    if (!IsUdp(s.type) || s.pcb == nullptr || Udp(s)->local_port != r.port) continue;
    const NetClientCallbacks* c = ClientOf(s, HAL_HERE());
    if (c != nullptr && c->onDatagramConfirm != nullptr) {
      const NetConfirmEvent e{0, NumberOf(&s), r.status};
      c->onDatagramConfirm(&e);
    }
    return;
  }
}

// The sockets a client owned when it was unregistered (a bit per socket).
struct UnregisterArgs {
  uint8_t client;
  uint16_t sockets;
};

void HandleUnregistered(void* args) {
  UnregisterArgs r;
  std::memcpy(&r, args, sizeof r);
  for (uint8_t i = 0; i < NET_SOCKETS; ++i) {
    NetSocketSlot& s = g.slots[i];
    if ((r.sockets & (1u << i)) == 0 || s.client != r.client || s.type == NET_SOCKET_FREE) continue;
    ClosePcb(s.pcb, s.type);
    FreeSlot(s);
  }
}

// A later net_Init: the pcbs the slots held when it was called.
struct HeldPcbs {
  void* pcb[NET_SOCKETS];
  uint32_t type[NET_SOCKETS];
};

void HandleRestart(void* args) {
  HeldPcbs r;
  std::memcpy(&r, args, sizeof r);
  for (uint8_t i = 0; i < NET_SOCKETS; ++i) {
    // The slots were cleared already: no call-back may reach them.
    if (r.pcb[i] != nullptr && r.type[i] == NET_SOCKET_TCP) {
      auto* t = static_cast<tcp_pcb*>(r.pcb[i]);
      tcp_arg(t, nullptr);
      if (t->state != LISTEN) tcp_err(t, nullptr);
    }
    ClosePcb(r.pcb[i], r.type[i]);
  }
}

template <class R>
void Post(DeferredFn fn, const R& r) {
  void* block = sys_PostCall(TASK_CP, fn, sizeof(R));
  std::memcpy(block, &r, sizeof(R));
  sys_PostCommit(TASK_CP);
}

void TcpTick(void*) { tcp_tmr(); }
void ArpTick(void*) { net_ArpTimer(); }
void TcpTimerExpired() { sys_PostCallNoArgs(TASK_CP, TcpTick); }
void ArpTimerExpired() { sys_PostCallNoArgs(TASK_CP, ArpTick); }

void ResetTables() {
  for (const NetClientCallbacks*& c : g.clients) c = nullptr;
  for (NetSocketSlot& s : g.slots) FreeSlot(s);
}

}  // namespace

uint32_t net_StatusOf(int result) {
  switch (result) {
    case ERR_OK: return 0;
    case ERR_MEM: return 2;
    case ERR_BUF: return 3;
    case ERR_ABRT: return 4;
    case ERR_RST: return 5;
    case ERR_CLSD: return 6;
    case ERR_CONN: return 7;
    case ERR_VAL: return 8;
    case ERR_ARG: return 9;
    case ERR_RTE: return 10;
    case ERR_USE: return 11;
    case ERR_IF: return 12;
    case ERR_ISCONN: return 13;
    default: return 15;  // ERR_TIMEOUT and every result the table does not name
  }
}

void net_StackEnsureStarted() {
  if (g_stack_started) return;
  g_stack_started = true;
  lwip_init();
}

void net_Init(bool timers, bool forwarding) {
  if (!g.registry_made) {
    kern_MutexInit(&g.registry);
    g.registry_made = true;
  }
  if (g.ready) {
    // Started before: the pcbs held now are closed on the CP task, where the
    // stack runs; the tables are free at once.
    HeldPcbs held{};
    for (uint8_t i = 0; i < NET_SOCKETS; ++i) {
      held.pcb[i] = g.slots[i].pcb;
      held.type[i] = g.slots[i].type;
      if (g.slots[i].type != NET_SOCKET_FREE && g.slots[i].client < NET_CLIENTS) {
        g.dropped_sockets = static_cast<uint16_t>(g.dropped_sockets | (1u << i));
        g.dropped_owner[i] = g.slots[i].client;
      }
    }
    for (uint8_t i = 0; i < NET_CLIENTS; ++i) {
      if (g.clients[i] != nullptr) g.dropped_clients[i] = g.clients[i];
    }
    Post(HandleRestart, held);
  }
  if (!kern_MutexLock(&g.registry)) SYS_FATAL(NET_FATAL_MUTEX, 0);
  ResetTables();
  kern_MutexUnlock(&g.registry);
  net_ForwardingSet(forwarding);
  net_StackEnsureStarted();
  g.ready = true;
  if (timers) {
    if (g.tcp_timer != nullptr) sys_TimerDelete(&g.tcp_timer);
    if (g.arp_timer != nullptr) sys_TimerDelete(&g.arp_timer);
    g.tcp_timer = sys_TimerCreateFn(TcpTimerExpired);
    g.arp_timer = sys_TimerCreateFn(ArpTimerExpired);
    sys_TimerStartPeriodic(g.tcp_timer, kTcpTimerMs);
    sys_TimerStartPeriodic(g.arp_timer, kArpTimerMs);
  }
}

void net_TimersStop() {
  if (g.tcp_timer != nullptr) sys_TimerDelete(&g.tcp_timer);
  if (g.arp_timer != nullptr) sys_TimerDelete(&g.arp_timer);
}

uint8_t net_ClientRegister(const NetClientCallbacks* table) {
  if (g_double != nullptr) return g_double->ClientRegister(table);
  RequireReady(HAL_HERE());
  if (!kern_MutexLock(&g.registry)) SYS_FATAL(NET_FATAL_MUTEX, 0);
  // Entries of clients a later start dropped are taken last: their owners
  // may still name them.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint8_t i = 0; i < NET_CLIENTS; ++i) {
      if (g.clients[i] != nullptr || (pass == 0 && g.dropped_clients[i] != nullptr)) continue;
      g.clients[i] = table;
      g.dropped_clients[i] = nullptr;
      kern_MutexUnlock(&g.registry);
      return i;
    }
  }
  kern_MutexUnlock(&g.registry);
  SYS_FATAL(NET_FATAL_CLIENTS_FULL, NET_CLIENTS);
}

void net_ClientUnregister(uint8_t client) {
  if (g_double != nullptr) {
    g_double->ClientUnregister(client);
    return;
  }
  RequireReady(HAL_HERE());
  if (client >= NET_CLIENTS) SYS_FATAL(NET_FATAL_CLIENT, client);
  if (!kern_MutexLock(&g.registry)) SYS_FATAL(NET_FATAL_MUTEX, 0);
  if (g.clients[client] == nullptr && g.dropped_clients[client] != nullptr) {
    // Its owner leaves after a later start dropped it: nothing more to answer.
    g.dropped_clients[client] = nullptr;
    kern_MutexUnlock(&g.registry);
    return;
  }
  g.clients[client] = nullptr;
  kern_MutexUnlock(&g.registry);
  // The sockets close on the CP task, where the stack runs; until then the
  // cleared entry drops whatever the stack reports for them.
  UnregisterArgs r{client, 0};
  for (uint8_t i = 0; i < NET_SOCKETS; ++i) {
    if (g.slots[i].client == client && g.slots[i].type != NET_SOCKET_FREE) r.sockets |= static_cast<uint16_t>(1u << i);
  }
  if (r.sockets != 0) Post(HandleUnregistered, r);
}

void net_SocketCreatePost(const NetCreateRequest* req) {
  if (g_double != nullptr) return g_double->Create(*req);
  Post(HandleCreate, *req);
}

void net_SocketBindPost(const NetAddrRequest* req) {
  if (g_double != nullptr) return g_double->Bind(*req);
  Post(HandleBind, *req);
}

void net_SocketConnectPost(const NetAddrRequest* req) { Post(HandleConnect, *req); }

void net_SocketListenPost(uint8_t socket) {
  if (g_double != nullptr) return g_double->Listen(socket);
  Post(HandleListen, socket);
}

void net_SocketSendPost(uint8_t socket, NetPbuf* p) { Post(HandleSendConnected, NetSendRequest{socket, p}); }

void net_SocketSendToPost(const NetSendToRequest* req) {
  if (g_double != nullptr) return g_double->SendTo(*req);
  Post(HandleSendTo, *req);
}

void net_TcpWritePost(uint8_t socket, const uint8_t* data, uint16_t length) {
  if (g_double != nullptr) return g_double->Write(socket, data, length);
  Post(HandleWrite, NetWriteRequest{socket, data, length});
}

void net_TcpRecvedPost(const NetRecvedRequest* req) {
  if (g_double != nullptr) return g_double->Recved(*req);
  Post(HandleRecved, *req);
}

void net_SocketClosePost(uint8_t socket) {
  if (g_double != nullptr) return g_double->Close(socket);
  Post(HandleClose, CloseArgs{socket, nullptr});
}

void net_SocketCloseNotifyPost(uint8_t socket, NetCloseDoneFn done) {
  if (g_double != nullptr) return g_double->CloseNotify(socket, done);
  Post(HandleClose, CloseArgs{socket, done});
}

void net_DatagramConfirmPost(const NetConfirmRequest* req) { Post(HandleConfirm, *req); }

int net_Ip4ToText(uint32_t address, char* text, uint32_t size) {
  return std::snprintf(text, size, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                       address & 0xFF);
}

void net_SetStackOption(bool on) { g.option = on; }
bool net_StackOption() { return g.option; }

const NetSocketSlot* net_SocketSlot(uint8_t socket) { return socket < NET_SOCKETS ? &g.slots[socket] : nullptr; }
const NetClientCallbacks* net_Client(uint8_t client) { return client < NET_CLIENTS ? g.clients[client] : nullptr; }

void net_SetSocketDouble(NetSocketDouble* d) { g_double = d; }

bool net_SocketDoublePbufAvailable(uint16_t length) {
  return g_double == nullptr || g_double->PbufAvailable(length);
}

void net_StackTestReset() {
  g = Layer{};
  for (NetSocketSlot& s : g.slots) FreeSlot(s);
  udp_pcbs = nullptr;
  tcp_active_pcbs = nullptr;
  tcp_listen_pcbs.listen_pcbs = nullptr;
  tcp_bound_pcbs = nullptr;
  tcp_tw_pcbs = nullptr;
  netif_list = nullptr;
  netif_default = nullptr;
  // The pools start empty: their counts too (lwIP's initialisation sets
  // only what is available).
  for (int i = 0; i < MEMP_MAX; ++i) {
    if (lwip_stats.memp[i] != nullptr) *lwip_stats.memp[i] = stats_mem{};
  }
  lwip_stats.mem = stats_mem{};
  g_stack_started = false;
  net_StackEnsureStarted();
}

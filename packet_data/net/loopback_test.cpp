#include "packet_data/net/loopback_test.h"

#include <cstring>

#include "core/address_check.h"
#include "core/cmd_value.h"
#include "core/console_reply.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "packet_data/net/net_interfaces.h"
#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_sockets.h"
#include "platform/hal/hal.h"

namespace net_loopback {
namespace {

constexpr uint32_t kStatusBadParameters = 3;
constexpr uint32_t kStatusBusy = 4;
constexpr uint16_t kNoInterface = 0xFFFF;
constexpr uint8_t kNoClient = 0xFF;
constexpr uint16_t kIpHeaderMin = 20;

// Call-back numbers for the log.
enum : uint32_t { kCbCreated = 0, kCbBound = 1, kCbConnect = 2, kCbSent = 3, kCbReceived = 10, kCbError = 11 };

struct LoopbackTest {
  uint32_t state;           // PERS task
  uint8_t socket;           // PERS task
  uint8_t client;           // set on the CP task before the steps start
  uint16_t interface;       // CP task
  SwTimer* timeout;         // made on the CP task at the start, deleted at the end
  SwTimer* pause;
  NetPbuf* payload;         // until it is sent
  uint8_t reference[NET_LOOPBACK_PAYLOAD];
};

LoopbackTest g{NET_LOOPBACK_IDLE, NET_SOCKET_NONE, kNoClient, kNoInterface, nullptr, nullptr, nullptr, {}};
bool g_reflecting = true;

void Fail(uint32_t callback);

// ---- The end -----------------------------------------------------------------------

void EndOnCp(void* args) {
  const bool passed = sys_ValueOf<bool>(args);
  if (g.client != kNoClient) net_ClientUnregister(g.client);
  g.client = kNoClient;
  if (g.interface != kNoInterface) {
    net_InterfaceDown(g.interface);
    net_InterfaceRemove(g.interface);
  }
  g.interface = kNoInterface;
  if (g.timeout != nullptr) sys_TimerDelete(&g.timeout);
  if (g.pause != nullptr) sys_TimerDelete(&g.pause);
  net_PbufFree(g.payload);
  g.payload = nullptr;
  ConsoleReplyMessage* m = cctm_ReplyCreate(NET_LOOPBACK_CMD_ID);
  cctm_ValueInit(&m->body.value, sidata_FLAVOUR_STRING);
  cctm_TextSet(&m->body.value, passed ? NET_LOOPBACK_PASSED : NET_LOOPBACK_FAILED);
  cctm_ReplySend(m);
  net_TimersStop();
}

// PERS task: the steps stop here; the clean-up runs where the stack does.
void End(bool passed) {
  g.state = NET_LOOPBACK_IDLE;
  g.socket = NET_SOCKET_NONE;
  sys_PostValue(TASK_CP, EndOnCp, passed);
}

void Fail(uint32_t callback) {
  log_Error(NET_LOOPBACK_LOG_UNEXPECTED, HAL_HERE(), callback, g.state);
  if (g.state != NET_LOOPBACK_IDLE) End(false);
}

// ---- The steps, on the PERS task ---------------------------------------------------------

void Step(void*) {
  switch (g.state) {
    case NET_LOOPBACK_CREATE: {
      const NetCreateRequest r{g.client, 0, NET_SOCKET_UDP};
      return net_SocketCreatePost(&r);
    }
    case NET_LOOPBACK_BIND: {
      const NetAddrRequest r{g.socket, 0, NET_LOOPBACK_LOCAL_PORT};
      return net_SocketBindPost(&r);
    }
    case NET_LOOPBACK_CONNECT: {
      const NetAddrRequest r{g.socket, NET_LOOPBACK_PEER, NET_LOOPBACK_PEER_PORT};
      return net_SocketConnectPost(&r);
    }
    case NET_LOOPBACK_SENT: {
      sys_TimerStart(g.timeout, NET_LOOPBACK_TIMEOUT_MS);
      NetPbuf* p = g.payload;
      if (p == nullptr || sys_IsDataAddress(p) == 0) SYS_FATAL(NET_LOOPBACK_FATAL_MEMORY, 0);
      g.payload = nullptr;
      return net_SocketSendPost(g.socket, p);
    }
    default:
      return;  // ended meanwhile
  }
}

void PauseExpired() { sys_PostCallNoArgs(TASK_PERS, Step); }

void TimedOut(void*) {
  if (g.state == NET_LOOPBACK_SENT) End(false);
}

void TimeoutExpired() { sys_PostCallNoArgs(TASK_PERS, TimedOut); }

// The next state and its request after the pause.
void Next(uint32_t state) {
  g.state = state;
  sys_TimerStart(g.pause, NET_LOOPBACK_PAUSE_MS);
}

void Created(void* args) {
  const auto e = sys_ValueOf<NetCreatedEvent>(args);
  if (g.state != NET_LOOPBACK_CREATE || e.tag != 0 || e.status != 0) return Fail(kCbCreated);
  g.socket = e.socket;
  Next(NET_LOOPBACK_BIND);
}

void Bound(void* args) {
  const auto e = sys_ValueOf<NetBoundEvent>(args);
  if (g.state != NET_LOOPBACK_BIND || e.socket != g.socket || e.status != 0) return Fail(kCbBound);
  Next(NET_LOOPBACK_CONNECT);
}

void ConnectResult(void* args) {
  const auto e = sys_ValueOf<NetStatusEvent>(args);
  if (g.state != NET_LOOPBACK_CONNECT || e.socket != g.socket || e.status != 0) return Fail(kCbConnect);
  Next(NET_LOOPBACK_SENT);
}

void Sent(void* args) {
  const auto e = sys_ValueOf<NetStatusEvent>(args);
  if (g.state != NET_LOOPBACK_SENT || e.socket != g.socket || e.status != 0) Fail(kCbSent);
}

void Received(void* args) {
  const auto e = sys_ValueOf<NetDatagramEvent>(args);
  uint16_t length = 0;
  uint8_t* data = net_PbufToBuffer(e.pbuf, &length);
  net_PbufFree(e.pbuf);
  if (g.state != NET_LOOPBACK_SENT || e.socket != g.socket) {
    sys_Free(data);
    return Fail(kCbReceived);
  }
  (void)sys_TimerStop(g.timeout);
  const bool passed = length == NET_LOOPBACK_PAYLOAD && std::memcmp(data, g.reference, length) == 0 &&
                      e.address == NET_LOOPBACK_PEER && e.port == NET_LOOPBACK_PEER_PORT;
  sys_Free(data);
  End(passed);
}

void Error(void* args) {
  if (sys_ValueOf<NetStatusEvent>(args).status != 0) Fail(kCbError);
}

// ---- Socket call-backs, on the CP task: copied and posted on -----------------------------

void OnCreated(const NetCreatedEvent* e) { sys_PostValue(TASK_PERS, Created, *e); }
void OnBound(const NetBoundEvent* e) { sys_PostValue(TASK_PERS, Bound, *e); }
void OnConnectResult(const NetStatusEvent* e) { sys_PostValue(TASK_PERS, ConnectResult, *e); }
void OnSent(const NetStatusEvent* e) { sys_PostValue(TASK_PERS, Sent, *e); }
void OnReceived(const NetDatagramEvent* e) { sys_PostValue(TASK_PERS, Received, *e); }
void OnError(const NetStatusEvent* e) { sys_PostValue(TASK_PERS, Error, *e); }

const NetClientCallbacks kCallbacks{OnCreated, OnBound, OnConnectResult, OnSent,    OnSent,  nullptr,
                                    nullptr,   nullptr, nullptr,         nullptr,   OnReceived, OnError};

// ---- Reflection, on the CP task --------------------------------------------------------------

struct Reflected {
  uint8_t* data;
  uint16_t length;
};

void Swap(uint8_t* a, uint8_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

void ReflectOnCp(void* args) {
  const auto r = sys_ValueOf<Reflected>(args);
  const uint16_t header = r.length >= kIpHeaderMin ? static_cast<uint16_t>((r.data[0] & 0x0F) * 4) : 0;
  if (header < kIpHeaderMin || header > r.length || g.interface == kNoInterface) {
    log_Error(NET_LOOPBACK_LOG_SHORT_COPY, HAL_HERE(), header, r.length);
    sys_Free(r.data);
    return;
  }
  // Exchanging whole 16-bit words keeps the header and transport checksums valid.
  Swap(r.data + 12, r.data + 16, 4);
  const bool first_fragment = ((r.data[6] & 0x1F) << 8 | r.data[7]) == 0;
  if (first_fragment && r.length >= header + 4) Swap(r.data + header, r.data + header + 2, 2);
  NetPbuf* p = net_PbufAlloc(r.length);
  const uint16_t copied = p == nullptr ? 0 : net_PbufCopyIn(p, r.data, r.length);
  sys_Free(r.data);
  if (copied != r.length) {
    log_Error(NET_LOOPBACK_LOG_SHORT_COPY, HAL_HERE(), copied, r.length);
    net_PbufFree(p);
    return;
  }
  net_InterfaceInput(g.interface, p);
}

// The link: the packet goes back into the stack from a deferred call (the
// stack is sending now and keeps the pbuf).
void Reflect(NetPbuf* p) {
  if (!g_reflecting) return;
  Reflected r{nullptr, 0};
  r.data = net_PbufToBuffer(p, &r.length);
  sys_PostValue(TASK_CP, ReflectOnCp, r);
}

// ---- The start --------------------------------------------------------------------------------

void Begin(void*) {
  g.state = NET_LOOPBACK_CREATE;
  g.socket = NET_SOCKET_NONE;
  sys_TimerStart(g.pause, NET_LOOPBACK_PAUSE_MS);
}

void StartOnCp(void*) {
  net_Init(false, true);
  net_InterfacesInit();
  net_PbufFree(g.payload);
  g.payload = net_PbufAlloc(NET_LOOPBACK_PAYLOAD);
  for (uint32_t i = 0; i < NET_LOOPBACK_PAYLOAD; ++i) g.reference[i] = static_cast<uint8_t>(i);
  const uint16_t filled = g.payload == nullptr ? 0 : net_PbufCopyIn(g.payload, g.reference, NET_LOOPBACK_PAYLOAD);
  if (filled != NET_LOOPBACK_PAYLOAD) SYS_FATAL(NET_LOOPBACK_FATAL_PAYLOAD, filled);
  g.interface = net_InterfaceAddIp(Reflect);
  net_InterfaceSetAddress(g.interface, NET_LOOPBACK_ADDRESS);
  net_InterfaceSetNetmask(g.interface, NET_LOOPBACK_NETMASK);
  net_InterfaceSetGateway(g.interface, NET_LOOPBACK_GATEWAY);
  net_InterfaceSetMtu(g.interface, NET_LOOPBACK_MTU);
  net_InterfaceSetDefault(g.interface);
  net_InterfaceUp(g.interface);
  g.client = net_ClientRegister(&kCallbacks);
  if (g.timeout == nullptr) g.timeout = sys_TimerCreateFn(TimeoutExpired);
  if (g.pause == nullptr) g.pause = sys_TimerCreateFn(PauseExpired);
  sys_PostCallNoArgs(TASK_PERS, Begin);
}

}  // namespace
}  // namespace net_loopback

using net_loopback::g;
using net_loopback::StartOnCp;
using net_loopback::kStatusBadParameters;
using net_loopback::kStatusBusy;

void net_LoopbackStart() {
  g.state = NET_LOOPBACK_CREATE;  // taken: a second command waits for the result
  sys_PostCallNoArgs(TASK_CP, StartOnCp);
}

uint32_t net_LoopbackState() { return g.state; }

void net_LoopbackTestReflect(bool on) { net_loopback::g_reflecting = on; }

void net_LoopbackTestReset() {
  g = net_loopback::LoopbackTest{NET_LOOPBACK_IDLE, NET_SOCKET_NONE, net_loopback::kNoClient,
                                 net_loopback::kNoInterface, nullptr, nullptr, nullptr, {}};
  net_loopback::g_reflecting = true;
}

void cctm_Cmd550(ConsoleCommand* c, ConsoleReply* r) {
  if (cctm_ValueKindIs(&c->params, sidata_FLAVOUR_INT_32S) == 0 || cctm_IntListCount(&c->params) != 1 ||
      cctm_IntListInRange(&c->params, 0, 1, 2) == 0) {
    r->status = kStatusBadParameters;
    return;
  }
  if (cctm_IntListGet(&c->params, 0) == 2) {
    cctm_ValueInit(&r->value, sidata_FLAVOUR_STRING);
    cctm_TextSet(&r->value, NET_LOOPBACK_TCP_TEXT);
    return;
  }
  if (g.state != NET_LOOPBACK_IDLE) {
    r->status = kStatusBusy;
    return;
  }
  net_LoopbackStart();
  cctm_ValueInit(&r->value, sidata_FLAVOUR_NONE);
  r->final = 0;
}

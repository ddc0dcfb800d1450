// A booted radio with the real IP stack, a test client of the socket layer
// that records every report, and a test interface whose bearer captures what
// the radio sends (and can reflect UDP back). Each test ends with lwIP's
// pools and heap and the radio's heap at their start counts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "core/heap.h"
#include "core/sw_timer.h"
#include "lwip/memp.h"
#include "lwip/stats.h"
#include "packet_data/net/net_interfaces.h"
#include "packet_data/net/net_lwip_hooks.h"
#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_sockets.h"
#include "platform/testkit/ip_peer.h"
#include "tests/core/boot_fixture.h"

namespace nettest {

using tk::IpBytes;

// One report the test client heard, in order.
struct Heard {
  enum Kind { kCreated, kBound, kConnectResult, kSent, kSentTo, kConfirm, kWritten, kConnected, kAccepted,
              kAcknowledged, kReceived, kError, kClosed } kind;
  uint8_t socket = NET_SOCKET_NONE;
  uint32_t status = 0;
  uint32_t value = 0;  // tag, port, length, new socket, source address
  IpBytes data;        // received bytes
  bool end = false;    // received: the peer closed
};

inline std::vector<Heard>& Reports() {
  static std::vector<Heard> v;
  return v;
}
inline void Hear(Heard h) { Reports().push_back(std::move(h)); }

inline void OnCreated(const NetCreatedEvent* e) { Hear({Heard::kCreated, e->socket, e->status, e->tag, {}, false}); }
inline void OnBound(const NetBoundEvent* e) { Hear({Heard::kBound, e->socket, e->status, e->port, {}, false}); }
inline void OnConnectResult(const NetStatusEvent* e) { Hear({Heard::kConnectResult, e->socket, e->status, 0, {}, false}); }
inline void OnSent(const NetStatusEvent* e) { Hear({Heard::kSent, e->socket, e->status, 0, {}, false}); }
inline void OnSentTo(const NetStatusEvent* e) { Hear({Heard::kSentTo, e->socket, e->status, 0, {}, false}); }
inline void OnConfirm(const NetConfirmEvent* e) { Hear({Heard::kConfirm, e->socket, e->status, 0, {}, false}); }
inline void OnWritten(uint8_t s, uint16_t length, uint32_t status) { Hear({Heard::kWritten, s, status, length, {}, false}); }
inline void OnConnected(uint8_t s) { Hear({Heard::kConnected, s, 0, 0, {}, false}); }
inline void OnAccepted(uint8_t l, uint8_t s) { Hear({Heard::kAccepted, l, 0, s, {}, false}); }
inline void OnAcknowledged(uint8_t s, uint16_t length) { Hear({Heard::kAcknowledged, s, 0, length, {}, false}); }
inline void OnReceived(const NetDatagramEvent* e) {
  Heard h{Heard::kReceived, e->socket, 0, e->address, {}, e->pbuf == nullptr};
  if (e->pbuf != nullptr) {
    h.data.resize(net_PbufTotalLength(e->pbuf));
    net_PbufCopyOut(e->pbuf, h.data.data(), static_cast<uint16_t>(h.data.size()));
    h.status = e->port;
    net_PbufFree(e->pbuf);
  }
  Hear(std::move(h));
}
inline void OnError(const NetStatusEvent* e) { Hear({Heard::kError, e->socket, e->status, 0, {}, false}); }
inline void OnClosed(const NetStatusEvent* e) { Hear({Heard::kClosed, e->socket, e->status, 0, {}, false}); }

inline const NetClientCallbacks kClient = {OnCreated, OnBound, OnConnectResult, OnSent, OnSentTo, OnConfirm,
                                           OnWritten, OnConnected, OnAccepted, OnAcknowledged, OnReceived, OnError};

// What the test interface's bearer was handed, in order.
inline std::vector<IpBytes>& Sent() {
  static std::vector<IpBytes> v;
  return v;
}
inline bool& Reflecting() {
  static bool on;
  return on;
}
inline uint16_t& TestIndex() {
  static uint16_t i;
  return i;
}

inline IpBytes Bytes(const NetPbuf* p) {
  IpBytes b(net_PbufTotalLength(p));
  net_PbufCopyOut(p, b.data(), static_cast<uint16_t>(b.size()));
  return b;
}

// On the CP task: a packet handed in on the test interface.
inline void InputLater(IpBytes bytes) {
  static std::deque<IpBytes> pending;
  pending.push_back(std::move(bytes));
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    IpBytes b = std::move(pending.front());
    pending.pop_front();
    NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(b.size()));
    net_PbufCopyIn(p, b.data(), static_cast<uint16_t>(b.size()));
    net_InterfaceInput(TestIndex(), p);
  });
}

// The bearer: keeps a copy; reflecting, a UDP datagram comes back with its
// addresses and ports swapped.
inline void BearerSend(NetPbuf* p) {
  IpBytes b = Bytes(p);
  Sent().push_back(b);
  tk::UdpDatagram d;
  if (Reflecting() && tk::ParseUdp(b, &d)) InputLater(tk::UdpPacket(d.dest, d.dest_port, d.source, d.source_port, d.data));
}

inline uint32_t PoolsInUse() {
  uint32_t used = lwip_stats.mem.used;
  for (int i = 0; i < MEMP_MAX; ++i) used += lwip_stats.memp[i]->used;
  return used;
}

constexpr uint32_t kRadio = 0x0A000001;  // 10.0.0.1
constexpr uint32_t kPeer = 0xC0250417;   // 192.37.4.23

class NetStackTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    tk::RunFor(100);  // the start's own sockets settle (the route listener binds 520)
    Reports().clear();
    Sent().clear();
    Reflecting() = false;
    pools_ = PoolsInUse();
    heap_ = HeapBlocks();
    client_ = net_ClientRegister(&kClient);
  }
  void TearDown() override {
    if (!HasFatalFailure() && tk::LastFatal() == nullptr) {
      net_ClientUnregister(client_);
      tk::RunFor(10);
      EXPECT_EQ(PoolsInUse(), pools_) << "lwIP's pools and heap back at their start";
      EXPECT_LE(HeapBlocks(), heap_) << "nothing left on the radio's heap (the boot's own may still go)";
    }
    BootedTest::TearDown();
  }
  // Live blocks of the radio's heap, not counting deleted timers that wait
  // for their release.
  static uint32_t HeapBlocks() { return sys_HeapLiveBlocks() - sys_TimerDeletedCount(); }
  static void OnCp(std::function<void()> fn) { RunOnTask(TASK_CP, std::move(fn)); }

  // The test interface: address 10.0.0.1, netmask and gateway 0, MTU 1500,
  // up, the default.
  uint16_t AddInterface(uint16_t mtu = 1500) {
    uint16_t index = 0;
    OnCp([&] {
      index = net_InterfaceAddIp(BearerSend);
      net_InterfaceSetAddress(index, kRadio);
      net_InterfaceSetNetmask(index, 0);
      net_InterfaceSetGateway(index, 0);
      net_InterfaceSetMtu(index, mtu);
      net_InterfaceUp(index);
      net_InterfaceSetDefault(index);
    });
    TestIndex() = index;
    return index;
  }
  // The bearer is done with the packet it was handed.
  static void SendNext() {
    net_InterfaceSendNextPost(&TestIndex());
    tk::RunFor(10);
  }
  void RemoveInterface(uint16_t index) {
    OnCp([index] { net_InterfaceRemove(index); });
  }

  uint8_t Create(uint32_t type, uint8_t tag = 7) {
    const NetCreateRequest r{client_, tag, type};
    net_SocketCreatePost(&r);
    tk::RunFor(10);
    const Heard h = Last(Heard::kCreated);
    return h.socket;
  }
  Heard Bind(uint8_t socket, uint16_t port, uint32_t address = 0) {
    const NetAddrRequest r{socket, address, port};
    net_SocketBindPost(&r);
    tk::RunFor(10);
    return Last(Heard::kBound);
  }
  void Close(uint8_t socket) {
    net_SocketClosePost(socket);
    tk::RunFor(10);
  }
  static Heard Last(Heard::Kind kind) {
    for (auto it = Reports().rbegin(); it != Reports().rend(); ++it) {
      if (it->kind == kind) return *it;
    }
    ADD_FAILURE() << "no report of kind " << kind;
    Heard none;
    none.kind = kind;
    return none;
  }
  static size_t Count(Heard::Kind kind) {
    size_t n = 0;
    for (const Heard& h : Reports()) n += h.kind == kind ? 1 : 0;
    return n;
  }
  NetPbuf* Pbuf(const IpBytes& b) {
    NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(b.size()));
    net_PbufCopyIn(p, b.data(), static_cast<uint16_t>(b.size()));
    return p;
  }

  uint8_t client_ = NET_CLIENT_NONE;
  uint32_t pools_ = 0;
  uint32_t heap_ = 0;
};

}  // namespace nettest

// A booted radio whose device API runs on the real IP stack, with a test
// interface (10.0.0.1, the default route) whose bearer keeps every packet the
// radio sends. A peer at 192.37.4.23 talks CoAP to the service's socket
// through it; its datagrams enter the stack as the interface's input.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/msg.h"
#include "core/task.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_engine.h"
#include "device_api/coap/coap_message.h"
#include "packet_data/net/net_interfaces.h"
#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_sockets.h"
#include "platform/testkit/ip_peer.h"
#include "tests/core/boot_fixture.h"
#include "tests/core/boot_resets.h"
#include "tests/device_api/coap_fixture.h"

namespace apitest {

using coapt::Bytes;

constexpr uint32_t kRadio = 0x0A000001;  // 10.0.0.1
constexpr uint32_t kPeer = 0xC0250417;   // 192.37.4.23

inline std::vector<tk::IpBytes>& Out() {
  static std::vector<tk::IpBytes> v;
  return v;
}
inline uint16_t& Index() {
  static uint16_t i;
  return i;
}

inline void Keep(NetPbuf* p) {
  tk::IpBytes b(net_PbufTotalLength(p));
  net_PbufCopyOut(p, b.data(), static_cast<uint16_t>(b.size()));
  Out().push_back(std::move(b));
}

// The CoAP datagrams the radio sent from 5683 to the peer, parsed.
inline std::vector<coapt::Parsed> Answers() {
  std::vector<coapt::Parsed> v;
  for (const tk::IpBytes& packet : Out()) {
    tk::UdpDatagram d;
    if (tk::ParseUdp(packet, &d) && d.source_port == API_SERVICE_PORT && d.dest == kPeer) v.push_back(coapt::Parse(d.data));
  }
  return v;
}

class ApiTest : public BootedTest {
 protected:
  void SetUp() override {
    BootRadio();
    ASSERT_FALSE(HasFatalFailure());
    Out().clear();
    RunOnTask(TASK_CP, [] {
      const uint16_t i = net_InterfaceAddIp(Keep);
      net_InterfaceSetAddress(i, kRadio);
      net_InterfaceSetNetmask(i, 0);
      net_InterfaceSetGateway(i, 0);
      net_InterfaceSetMtu(i, 1500);
      net_InterfaceUp(i);
      net_InterfaceSetDefault(i);
      Index() = i;
    });
    tk::RunFor(100);
  }
  // The boot before the peer's interface is added: a test may start the
  // radio on a codeplug of its own.
  virtual void BootRadio() { BootedTest::SetUp(); }
  // The engine's blocks go with this machine's heap: the next test's engine
  // starts from nothing.
  void TearDown() override {
    ResetApiService();
    BootedTest::TearDown();
  }
  // A datagram from the peer's port to the service, input on the CP task.
  static void FromPeer(const Bytes& coap, uint16_t port = 40000) {
    static std::deque<tk::IpBytes> pending;
    pending.push_back(tk::UdpPacket(kPeer, port, kRadio, API_SERVICE_PORT, coap));
    sys_PostCallNoArgs(TASK_CP, [](void*) {
      const tk::IpBytes b = std::move(pending.front());
      pending.pop_front();
      NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(b.size()));
      net_PbufCopyIn(p, b.data(), static_cast<uint16_t>(b.size()));
      net_InterfaceInput(Index(), p);
    });
  }
  static Bytes Get(uint16_t mid, const std::string& path, bool observe = false) {
    std::vector<std::pair<uint16_t, Bytes>> extra;
    if (observe) extra.push_back({COAP_OPTION_OBSERVE, {}});
    return coapt::Request(COAP_TYPE_CON, COAP_CODE_GET, mid, {0x2A, static_cast<uint8_t>(mid)}, path, extra);
  }
};

}  // namespace apitest

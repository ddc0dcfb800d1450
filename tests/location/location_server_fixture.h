// A booted radio in trunked service with a valid fix, its location server
// configured (10.0.0.1 port 4002, local port 4001) and a test interface
// (10.1.2.3) whose bearer hands every packet to the test kit's location
// server, confirms each UDP datagram as the air bearer does, and feeds the
// server's answers back in. The server reads and writes datagrams with the
// radio's EXI bridge.
#pragma once

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/msg.h"
#include "location/gps/gps_engine.h"
#include "location/gps/gps_fix.h"
#include "location/protocol/exi_bridge.h"
#include "location/protocol/location_service.h"
#include "packet_data/net/net_interfaces.h"
#include "packet_data/net/net_pbuf.h"
#include "packet_data/net/net_sockets.h"
#include "platform/testkit/location_server.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"

namespace locserver {

constexpr uint32_t kServer = 0x0A000001;  // 10.0.0.1, the factory's server address
constexpr uint16_t kServerPort = 4002;
constexpr uint16_t kLocalPort = 4001;
constexpr uint32_t kRadio = 0x0A010203;  // 10.1.2.3
constexpr uint16_t kNetwork = 2;

inline bool DecodeXml(const tk::IpBytes& bytes, std::string* xml) {
  std::vector<uint8_t> exact(bytes);
  xmlDocPtr doc = exi_DecodeToXml(exact.data(), static_cast<uint32_t>(exact.size()));
  if (doc == nullptr) return false;
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc, &text, &size);
  xml->assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  xmlFree(text);
  xmlFreeDoc(doc);
  return true;
}

inline bool EncodeXml(const std::string& xml, tk::IpBytes* bytes) {
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "mem.xml", nullptr, XML_PARSE_NOBLANKS);
  if (doc == nullptr) return false;
  uint8_t out[EXI_STREAM_BYTES];
  const int32_t n = exi_EncodeFromXml(doc, out);
  xmlFreeDoc(doc);
  if (n <= 0) return false;
  bytes->assign(out, out + n);
  return true;
}

inline tk::LocationCodec Codec() { return {DecodeXml, EncodeXml}; }

inline uint64_t ServerNowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }

// The one server and interface of a test.
inline std::unique_ptr<tk::LocationServer>& Server() {
  static std::unique_ptr<tk::LocationServer> s;
  return s;
}
inline uint16_t& Interface() {
  static uint16_t i;
  return i;
}
inline uint32_t& ConfirmStatus() {
  static uint32_t s;
  return s;
}
inline std::vector<tk::IpBytes>& OtherPackets() {
  static std::vector<tk::IpBytes> v;
  return v;
}

// On the CP task: a packet handed in on the test interface.
inline void InputLater(tk::IpBytes bytes) {
  static std::deque<tk::IpBytes> pending;
  pending.push_back(std::move(bytes));
  sys_PostCallNoArgs(TASK_CP, [](void*) {
    tk::IpBytes b = std::move(pending.front());
    pending.pop_front();
    NetPbuf* p = net_PbufAlloc(static_cast<uint16_t>(b.size()));
    net_PbufCopyIn(p, b.data(), static_cast<uint16_t>(b.size()));
    net_InterfaceInput(Interface(), p);
  });
}

// The bearer (CP task).
inline void BearerSend(NetPbuf* p) {
  tk::IpBytes b(net_PbufTotalLength(p));
  net_PbufCopyOut(p, b.data(), static_cast<uint16_t>(b.size()));
  tk::UdpDatagram d;
  if (tk::ParseUdp(b, &d)) {
    const NetConfirmRequest r{d.source_port, ConfirmStatus()};
    net_DatagramConfirmPost(&r);
  }
  if (Server() == nullptr || !Server()->Take(b, ServerNowMs())) {
    OtherPackets().push_back(b);
    return;
  }
  for (tk::IpBytes& answer : Server()->TakeOutgoing()) InputLater(std::move(answer));
}

struct ServerFix {
  uint32_t status = GPS_FIX_VALID;
  uint16_t fraction = 1234;
};
inline GpsFix MakeFix(const ServerFix& f) {
  GpsFix fix{};
  fix.kind = 1;
  fix.hasRmc = 1;
  fix.status = f.status;
  fix.year = 26, fix.month = 3, fix.day = 1, fix.hour = 12;
  fix.latDegrees = 51, fix.latMinutes = 30, fix.latMinuteFraction = f.fraction, fix.latHemisphere = 1;
  fix.lonDegrees = 0, fix.lonMinutes = 7, fix.lonMinuteFraction = 5000, fix.lonHemisphere = 4;
  fix.speedKnots = 10, fix.speedTenths = 5;
  fix.courseDegrees = 90;
  return fix;
}

using Rows = std::map<std::pair<uint32_t, uint16_t>, uint32_t>;

class LocationServerTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    exi_BridgeStart();
    Plug({});
    ASSERT_FALSE(HasFatalFailure());
    tk::RunFor(100);
    Server() = std::make_unique<tk::LocationServer>(kServer, kServerPort, Codec());
    ConfirmStatus() = 0;
    OtherPackets().clear();
    InService(true);
    gps_RequestFlagSet();
    FeedFix({});
    RunOnTask(TASK_CP, [] {
      const uint16_t index = net_InterfaceAddIp(BearerSend);
      net_InterfaceSetAddress(index, kRadio);
      net_InterfaceSetNetmask(index, 0);
      net_InterfaceSetGateway(index, 0);
      net_InterfaceSetMtu(index, 1500);
      net_InterfaceUp(index);
      net_InterfaceSetDefault(index);
      Interface() = index;
    });
  }
  void TearDown() override {
    Server().reset();
    BootedTest::TearDown();
  }
  // The factory codeplug with the server's port set and rows changed.
  static void Plug(Rows rows) {
    if (rows.count({LOC_FIELD_SERVER_PORT, 0}) == 0) rows[{LOC_FIELD_SERVER_PORT, 0}] = kServerPort;
    ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, rows)), 0u);
  }
  static void InService(bool on) {
    trk_ChannelContextTestEdit()->networkType = 3;
    trk_SiteEventsTestEdit()->serviceHold = on ? static_cast<uint32_t>(TRK_SERVICE_IN) : 1u;
  }
  static void FeedFix(const ServerFix& f) {
    const GpsFix fix = MakeFix(f);
    gps_SetLatestFix(&fix);
  }
  // The protocol started for the network and the bearer up; the endpoint binds.
  static void StartAndBearerUp() {
    RunOnTask(TASK_PERS, [] { loc_ProtocolStart(kNetwork); });
    const PdBearerUpInfo info = {PD_BEARER_KIND_SNDCP, kNetwork};
    loc_BearerChanged(&info);
    tk::RunFor(100);
  }
  static void AnswerRegistration(const std::string& hours = "1HOURS") {
    Server()->Answer("Location-Protocol-Request", "application-id=\"524547\"",
                     tk::LocationServer::RegistrationReport(0, hours));
  }
  // Started, bearer up, REG answered with 1HOURS: registered.
  void Registered() {
    AnswerRegistration();
    StartAndBearerUp();
    tk::RunFor(LOC_RETRY_SHORT_MS);
    ASSERT_EQ(loc_ProtocolTestView().regState, LOC_REG_REGISTERED);
    Server()->ClearRules();
  }
  // A message of the server's own, from its address and port.
  static void Send(const std::string& xml) {
    tk::IpBytes p = Server()->Packet(xml, kRadio, kLocalPort);
    ASSERT_FALSE(p.empty()) << xml;
    InputLater(std::move(p));
    tk::RunFor(100);
  }
  static std::vector<std::string> Roots() {
    std::vector<std::string> v;
    for (const tk::LocationMessage& m : Server()->Received()) v.push_back(m.root);
    return v;
  }
  static std::string LastXml() {
    return Server()->Received().empty() ? std::string() : Server()->Received().back().xml;
  }
};

}  // namespace locserver

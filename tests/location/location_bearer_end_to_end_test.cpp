// The packet data bearer and the location protocol end to end on a whole
// radio at the P25 site model: the bearer manager armed, the registration
// starts a period, 10 s later the IP bearer over SNDCP activates its context
// on the data channel the site grants, the FNE model accepts with 10.1.2.3;
// the location service hears the bearer up, its REG reaches the test kit's
// location server as SNDCP user data, the server's answer registers it, and
// a triggered request every 5 s brings a report every 5 s with the fed fix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/data_bearer.h"
#include "core/bitfield.h"
#include "location/datalink/link_manager.h"
#include "location/loc_data_link.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "trunking/trk_channel_context.h"
#include "location/report/loc_report.h"
#include "packet_data/bearer/bearer_manager.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "pers/core/pers_routing.h"
#include "cp/network/data_service.h"
#include "platform/testkit/sndcp_fne.h"
#include "radio_hw/event_listeners.h"
#include "tests/location/exi_test_bits.h"
#include "tests/location/location_server_fixture.h"
#include "tests/trunking/registered_radio_fixture.h"

namespace location_bearer_end_to_end_test {

using namespace locserver;

std::vector<std::string> g_bearer_heard;  // 0x1CF7 reports and events 4 and 5
std::vector<tk::IpBytes> g_server_bytes;  // every datagram the server took, as it came

bool DecodeKeepingBytes(const tk::IpBytes& bytes, std::string* xml) {
  g_server_bytes.push_back(bytes);
  return DecodeXml(bytes, xml);
}

// A server's datagram given as hex digits: bytes worked out by hand, not by
// the radio's codec.
bool HexBytes(const std::string& hex, tk::IpBytes* bytes) {
  bytes->clear();
  int high = -1;
  for (const char c : hex) {
    if (c == ' ') continue;
    const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      bytes->push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return true;
}

void HearEvent(uint32_t code) {
  if (code == PD_BEARER_EVENT_UP || code == PD_BEARER_EVENT_ENDED) g_bearer_heard.push_back("event " + std::to_string(code));
}

class LocationBearerEndToEndTest : public RegisteredRadioTest {
 protected:
  void SetUp() override {
    RegisteredRadioTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(BuildCodeplugInstance(1, FactoryInstanceWith(1, {{{LOC_FIELD_SERVER_PORT, 0}, kServerPort}})), 0u);
    exi_BridgeStart();
    RunOnTask(TASK_PERS, [] { trk_SiteEventsInit(); });
    g_bearer_heard.clear();
    g_server_bytes.clear();
    server_ = std::make_unique<tk::LocationServer>(kServer, kServerPort, tk::LocationCodec{DecodeKeepingBytes, EncodeXml});
    sndcpfne::Script script;
    script.echo = false;
    fne_.Reset(script);
    RunOnTask(TASK_PERS, [] {
      pd_DataServiceReset();
      sndcp_Init();
      pd_BearerManagerInit();
      (void)path_AddEventListener(HearEvent);
    });
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id != PD_MSG_LINK_STATE || n < 16) return;
      g_bearer_heard.push_back("report " + std::to_string(sys_GetBe32(b + 4)) + " " +
                               std::to_string(sys_GetBe32(b + 8)) + " " + std::to_string(sys_GetBe32(b + 12)));
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    RunOnTask(TASK_PERS, [] { pd_DataServiceReset(); });
    RegisteredRadioTest::TearDown();
  }
  // Runs the clock in 20 ms steps with the FNE polled after each; user
  // data for the server goes to it and its answers go back to the radio.
  // KERN_RUN_CONDITION when done() held within ms.
  KernRunResult Pump(const std::function<bool()>& done, uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 20) {
      tk::RunFor(20);
      if (fne_.Poll()) {
        for (; seen_ < fne_.Log().size(); ++seen_) {
          const sndcpfne::LogEntry& e = fne_.Log()[seen_];
          if (e.sap != 0 || e.pdu.size() < 2) continue;
          const tk::IpBytes packet(e.pdu.begin() + 2, e.pdu.end());
          if (!server_->Take(packet, ServerNowMs())) continue;
          for (const tk::IpBytes& answer : server_->TakeOutgoing()) Deliver(answer);
        }
      }
      if (done()) return KERN_RUN_CONDITION;
    }
    return KERN_RUN_DEADLINE;
  }
  // A datagram of the server's to the radio, as unconfirmed user data on
  // the context's NSAPI 1. (After a confirmed packet from the FNE model the
  // radio's next confirmed packet fails in the test kit.)
  void Deliver(const tk::IpBytes& packet) {
    ASSERT_FALSE(packet.empty());
    fne_.Send(0, false, sndcpfne::UserData(false, 1, 0, 0, packet));
  }

  std::unique_ptr<tk::LocationServer> server_;
  tk::SndcpFne fne_;
  size_t seen_ = 0;
};

TEST_F(LocationBearerEndToEndTest, BearerUpRegistersAndReportsEveryFiveSeconds) {
  // The start key check's 0x1CBE 10 arms the manager (PERS mode 2's routing
  // posts this start); the location protocol is selected for the network.
  RunOnTask(TASK_PERS, [] { (void)loc_ProtocolStart(kNetwork); });
  const GpsFix fix = MakeFix({});
  gps_SetLatestFix(&fix);
  pd_BearerManagerStartPost();
  tk::RunFor(50);
  ASSERT_EQ(pd_BearerPeriod().state, PD_BEARER_ARMED);
  server_->Answer("Location-Protocol-Request", "application-id=\"524547\"",
                  tk::LocationServer::RegistrationReport(0, "1HOURS"));

  Registered();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_WAITING);
  ASSERT_EQ(Pump([] { return pd_BearerPeriod().state == PD_BEARER_UP; }, 20'000), KERN_RUN_CONDITION);
  tk::RunFor(50);
  EXPECT_EQ(g_bearer_heard, (std::vector<std::string>{"event 4", "report 1 0 " + std::to_string(kRadio)}));
  ASSERT_GE(fne_.Log().size(), 1u);
  EXPECT_EQ(fne_.Log()[0].what, "ActivationReq");

  // The first REG waits for the endpoint's bind (and for the channel the
  // activation holds user data back on) and reaches the server before the
  // retry 30 s later, whose answer registers the radio.
  ASSERT_EQ(Pump([] { return loc_ProtocolTestView().regState == LOC_REG_REGISTERED; }, 25'000), KERN_RUN_CONDITION);
  EXPECT_EQ(server_->Received("Location-Protocol-Request").size(), 1u);
  ASSERT_FALSE(server_->Received("Location-Protocol-Request").empty());
  EXPECT_EQ(server_->Received("Location-Protocol-Request")[0].source, kRadio);

  // A triggered request every 5 s; the reporting is rebuilt for the network
  // as the transport selection does when the protocol changes.
  Deliver(server_->Packet(tk::LocationServer::TriggeredRequest(
                              "0A12", "<query-info><ret-info ret-info-time=\"YES\"></ret-info></query-info>"
                                      "<periodic-trigger><interval>5</interval></periodic-trigger>"),
                          kRadio, kLocalPort));
  ASSERT_EQ(Pump([this] { return !server_->Received("Triggered-Location-Answer").empty(); }, 10'000),
            KERN_RUN_CONDITION);
  EXPECT_NE(server_->Received("Triggered-Location-Answer")[0].xml.find("result-code=\"0\""), std::string::npos);
  RunOnTask(TASK_PERS, [] {
    LocReportConfig cfg;
    ASSERT_TRUE(loc_ReportConfigPrepare(&cfg, kNetwork));
    EXPECT_EQ(cfg.periodicSeconds, 5u);
    ASSERT_TRUE(loc_ReportConfigure(&cfg));
  });
  const size_t before = server_->Received("Triggered-Location-Report").size();
  ASSERT_EQ(Pump([this, before] { return server_->Received("Triggered-Location-Report").size() >= before + 4; },
                 30'000),
            KERN_RUN_CONDITION);
  std::vector<uint64_t> at;
  for (size_t i = before; i < server_->Received("Triggered-Location-Report").size(); ++i)
    at.push_back(server_->Received("Triggered-Location-Report")[i].at_ms);
  for (size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(static_cast<double>(at[i] - at[i - 1]), 5000.0, 600.0) << i;
  const tk::LocationMessage last = server_->Received("Triggered-Location-Report").back();
  EXPECT_NE(last.xml.find("<request-id>0A12</request-id>"), std::string::npos) << last.xml;
  EXPECT_NE(last.xml.find("<lat>51.50205667</lat>"), std::string::npos) << last.xml;

  // A conforming server's streams, as EXI 1.0 codes them (the hand-derived
  // goldens of tests/location/exi_bridge_test.cpp), as raw datagrams: the
  // Triggered-Location-Request again in non-strict form gets the answer with
  // code 0, byte for byte as derived by hand; an Immediate-Location-Request
  // with request-id 0A12 in strict form gets a report with that request-id;
  // a strict stop request ends the reports (the stop bytes: SE 8, SE(request-id)
  // 0 of 3, CH 0 of 2, binary 0A 12, EE 1 of 2).
  g_server_bytes.clear();
  const tk::LocationServer raw(kServer, kServerPort, tk::LocationCodec{DecodeXml, HexBytes});
  ASSERT_EQ(server_->Received("Triggered-Location-Answer").size(), 1u);
  // Non-strict header (no strict element); request-id 0A12, query-info with
  // ret-info-time and request-speed-hor, trg-condition 4 and 1, interval 30.
  Deliver(raw.Packet("A0 30 0C 02 C0 04 14 24 60 A1 49 08 08 00 12 02 19 98 14", kRadio, kLocalPort));
  ASSERT_EQ(Pump([this] { return server_->Received("Triggered-Location-Answer").size() >= 2; }, 10'000),
            KERN_RUN_CONDITION);
  EXPECT_NE(server_->Received("Triggered-Location-Answer")[1].xml.find("result-code=\"0\""), std::string::npos);
  bool answer_bytes = false;
  for (const tk::IpBytes& b : g_server_bytes) {
    std::string xml;
    if (!DecodeXml(b, &xml) || tk::LocationServer::RootOf(xml) != "Triggered-Location-Answer") continue;
    answer_bytes = true;
    // The radio's header; SE(Triggered-Location-Answer) 4 of 11 (4 bits); SE(request-id)
    // 0 of 5 (3 bits); CH 0 of CH + AT(xsi:type) (1 bit), binary 0A 12; SE(suaddr) 2 of 4
    // (2 bits); AT(suaddr-type) (0 bits) APCO 0 of 7 (3 bits); CH (0 bits) binary
    // AB CD E1 23 00 00 01 (WACN ABCDE, system 123, unit 1); SE(result) (0 bits);
    // AT(result-code) UInt 0; CH, binary length 0.
    EXPECT_EQ(exi_test::Hex(b), exi_test::Hex(exi_test::Bits(
                                    "10 1 0 0000 0 01 10 0 00000011 00000000 0 "
                                    "0100 000 0 00000010 00001010 00010010 10 000 00000111 10101011 11001101 "
                                    "11100001 00100011 00000000 00000000 00000001 00000000 00000000")));
  }
  EXPECT_TRUE(answer_bytes);

  // Strict: request-id 0A12 and a query-info with request-prio HIGH, ret-info,
  // request-speed-hor, request-heading-hor, request-lev-conf 90.
  Deliver(raw.Packet("A0 30 0C 00 20 04 14 24 C0 40 52 8D 16 A0", kRadio, kLocalPort));
  ASSERT_EQ(Pump([this] { return !server_->Received("Immediate-Location-Report").empty(); }, 10'000),
            KERN_RUN_CONDITION);
  const std::string report = server_->Received("Immediate-Location-Report")[0].xml;
  EXPECT_NE(report.find("<request-id>0A12</request-id>"), std::string::npos) << report;
  EXPECT_NE(report.find("<lat>51.50205667</lat>"), std::string::npos) << report;

  Deliver(raw.Packet("A0 30 0C 01 00 08 28 4A", kRadio, kLocalPort));
  ASSERT_EQ(Pump([this] { return !server_->Received("Triggered-Location-Stop-Answer").empty(); }, 10'000),
            KERN_RUN_CONDITION);
  const std::string stop = server_->Received("Triggered-Location-Stop-Answer")[0].xml;
  EXPECT_NE(stop.find("<request-id>0A12</request-id>"), std::string::npos) << stop;
  EXPECT_NE(stop.find("result-code=\"0\""), std::string::npos) << stop;
  const size_t reports = server_->Received("Triggered-Location-Report").size();
  tk::RunFor(15'000);
  EXPECT_EQ(server_->Received("Triggered-Location-Report").size(), reports);
}

// The site model's own FNE (as the simulator's --p25-site runs it): the
// start, the registration, 10 s, the activation on the granted data channel
// and the accept of 10.1.2.3 bring the bearer up without the test kit's FNE.
TEST_F(LocationBearerEndToEndTest, SiteFneAcceptsTheActivationOnItsDataChannel) {
  board_P25SiteSndcpOn(sndcpfne::Script{});
  pd_BearerManagerStartPost();
  tk::RunFor(50);
  ASSERT_EQ(pd_BearerPeriod().state, PD_BEARER_ARMED);
  Registered();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(tk::RunUntil([] { return pd_BearerPeriod().state == PD_BEARER_UP; }, 20'000), KERN_RUN_CONDITION);
  tk::RunFor(50);
  EXPECT_EQ(g_bearer_heard, (std::vector<std::string>{"event 4", "report 1 0 " + std::to_string(0x0A010203u)}));
  const std::vector<sndcpfne::LogEntry>& log = board_P25SiteSndcpLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].what, "ActivationReq");
  EXPECT_EQ(log[0].sap, 6);
  // The data channel request waited the period's 10 s delay after the
  // radio's registration request (U_REG_REQ, its first TSBK block).
  uint64_t registration_ms = 0;
  for (const P25SiteLogEntry& e : board_P25SiteLog()) {
    if (e.dir != 'T' || e.code != 103 || e.bytes.size() < 8 || (e.bytes[7] & 0x3F) != 0x2C) continue;
    registration_ms = e.ms;
    break;
  }
  ASSERT_NE(registration_ms, 0u);
  bool asked = false;
  for (const P25SiteInbound& in : board_P25SiteInbound()) {
    if (in.opcode != 0x12) continue;
    asked = true;
    EXPECT_GE(in.ms, registration_ms + 10'000);
  }
  EXPECT_TRUE(asked);
}

// A conventional link first: the link manager holds a client of the
// packet-data call feature while its link is up and gives it back when
// closed, so the SNDCP engine's channel-access client, opened when the
// trunked bearer starts, is client 0, the one data channel offers go to.
TEST_F(LocationBearerEndToEndTest, AfterAConventionalLinkTheSndcpClientTakesTheOffers) {
  static ChannelContext trunked;
  RunOnTask(TASK_PERS, [] {
    ChannelContext* c = trk_ChannelContextTestEdit();
    trunked = *c;
    c->contextLoaded = 1;
    c->p25Digital = 1;
    c->networkType = 0;
  });
  loc_LinkEnable();
  RunOnTask(TASK_CP, [] {
    static const uint8_t kBytes[4] = {1, 2, 3, 4};
    ByteStream* s = sys_StreamNewZeroed(sizeof kBytes);
    sys_StreamWrite(s, kBytes, sizeof kBytes);
    loc_PostLinkRequest(4, 0, s, 0, 0x123, 0, 0);
  });
  tk::RunFor(50);
  LinkManagerView v{};
  RunOnTask(TASK_CP, [&] { v = loc_LinkView(); });
  EXPECT_EQ(v.handle, 0u) << "the link holds client 0";
  loc_LinkDisable();
  tk::RunFor(2'000);
  RunOnTask(TASK_CP, [&] { v = loc_LinkView(); });
  EXPECT_EQ(v.state, LOC_LINK_OFF);
  EXPECT_EQ(v.handle, PD_NO_SLOT);
  RunOnTask(TASK_PERS, [] { *trk_ChannelContextTestEdit() = trunked; });

  board_P25SiteSndcpOn(sndcpfne::Script{});
  pd_BearerManagerStartPost();
  tk::RunFor(50);
  Registered();
  ASSERT_FALSE(HasFatalFailure());
  // Up only once client 0 answered the site's data channel grant.
  ASSERT_EQ(tk::RunUntil([] { return pd_BearerPeriod().state == PD_BEARER_UP; }, 20'000), KERN_RUN_CONDITION);
}

}  // namespace location_bearer_end_to_end_test

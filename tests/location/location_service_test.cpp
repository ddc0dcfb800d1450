// The location protocol service against the test kit's location server on
// the virtual clock: registration and its retries, the server's result
// codes, triggered requests and their answers, the stored table, stops,
// the report sink, report-now, received datagram limits and power-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "location/report/loc_report.h"
#include "pers/core/pers_routing.h"
#include "pers/services/location_relay.h"
#include "storage/nv_store.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_trunked_members.h"
#include "tests/location/location_server_fixture.h"
#include "tests/core/boot_resets.h"

namespace location_service_test {

using namespace locserver;

class LocationServiceTest : public LocationServerTest {};

// REG is written with the application 524547 ("REG"), the radio's suaddr
// and version 1. The first attempt meets the endpoint still binding and goes
// out once it is bound; then one REG every 30 s after each of the first five
// attempts and 300 s after later ones.
TEST_F(LocationServiceTest, RegistrationRetriesEvery30SecondsThenEvery300) {
  const uint64_t start = ServerNowMs();
  StartAndBearerUp();
  EXPECT_EQ(loc_ProtocolTestView().udpState, LOC_UDP_BOUND);
  tk::RunFor(LOC_RETRY_SHORT_MS * 5 + LOC_RETRY_LONG_MS + 1000);
  const std::vector<tk::LocationMessage> regs = Server()->Received("Location-Protocol-Request");
  std::vector<uint64_t> seconds;
  for (const tk::LocationMessage& m : regs) seconds.push_back((m.at_ms - start) / 1000);
  EXPECT_EQ(seconds, (std::vector<uint64_t>{0, 30, 60, 90, 120, 150, 450}));
  ASSERT_FALSE(regs.empty());
  EXPECT_NE(regs[0].xml.find("<application application-id=\"524547\">41</application>"), std::string::npos);
  EXPECT_NE(regs[0].xml.find("<suaddr suaddr-type=\"APCO\">"), std::string::npos);
  EXPECT_NE(regs[0].xml.find("<request-protocol-version>1</request-protocol-version>"), std::string::npos);
  EXPECT_EQ(regs[0].source, kRadio);
  EXPECT_EQ(regs[0].source_port, kLocalPort);
  EXPECT_EQ(loc_ProtocolTestView().attempts, 7u);
}

// "1HOURS" registers: the sink goes in, the table loads, and every hour a
// DEREG and a new REG follow.
TEST_F(LocationServiceTest, HoursReportRegistersAndRefreshesHourly) {
  Registered();
  LocProtocolView v = loc_ProtocolTestView();
  EXPECT_TRUE(v.loaded);
  EXPECT_EQ(v.skip, 1u);
  EXPECT_FALSE(v.retryRunning);
  EXPECT_TRUE(v.refreshRunning);
  EXPECT_NE(loc_ReportTestView().sink, nullptr);
  AnswerRegistration();
  const size_t before = Server()->Received().size();
  tk::RunFor(LOC_HOUR_MS + 1000);
  std::vector<std::string> after;
  for (size_t i = before; i < Server()->Received().size(); ++i) {
    const std::string& xml = Server()->Received()[i].xml;
    after.push_back(xml.find("4445524547") != std::string::npos ? "DEREG"
                    : xml.find("524547") != std::string::npos   ? "REG"
                                                                : Server()->Received()[i].root);
  }
  EXPECT_EQ(after, (std::vector<std::string>{"DEREG", "REG"}));
  EXPECT_EQ(loc_ProtocolTestView().regState, LOC_REG_REGISTERED);
  EXPECT_TRUE(loc_ProtocolTestView().refreshRunning);
}

// What an answer to REG does while the radio is registering.
TEST_F(LocationServiceTest, ProtocolReportResultCodes) {
  struct Case {
    const char* name;
    std::string report;
    uint16_t state;   // afterwards
    bool immediate;   // a REG goes out at once
  };
  const Case cases[] = {
      {"1HOURS", tk::LocationServer::RegistrationReport(0, "1HOURS"), LOC_REG_REGISTERED, false},
      {"0HOURS", tk::LocationServer::RegistrationReport(0, "0HOURS"), LOC_REG_IDLE, false},
      {"no application", tk::LocationServer::RegistrationReport(0, ""), LOC_REG_IDLE, false},
      {"9HOUR", tk::LocationServer::RegistrationReport(0, "9HOUR"), LOC_REG_IDLE, false},
      {"code 3", tk::LocationServer::RegistrationReport(3, "1HOURS"), LOC_REG_REGISTERING, true},
      {"code 4", tk::LocationServer::RegistrationReport(4, ""), LOC_REG_REGISTERING, true},
      {"code 7", tk::LocationServer::RegistrationReport(7, "1HOURS"), LOC_REG_IDLE, false},
  };
  StartAndBearerUp();
  tk::RunFor(LOC_RETRY_SHORT_MS);  // the first REG that goes out
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (loc_ProtocolTestView().regState == LOC_REG_REGISTERED) {
      RunOnTask(TASK_PERS, [] { loc_Reregister(); });  // DEREG, then registering again
      tk::RunFor(100);
    }
    RunOnTask(TASK_PERS, [] { loc_Reregister(); });  // back to state 0, attempts cleared
    tk::RunFor(100);
    const size_t before = Server()->Received().size();
    Send(c.report);
    EXPECT_EQ(loc_ProtocolTestView().regState, c.state);
    EXPECT_EQ(Server()->Received().size() > before, c.immediate);
  }
}

// The answers to Triggered-Location-Request, each from a fresh table.
TEST_F(LocationServiceTest, TriggeredRequestAnswers) {
  struct Case {
    const char* name;
    std::string id, body;
    ServerFix fix;
    const char* answer;  // the answer's request-id and result, "" none
    uint32_t triggers;   // of the stored record, 0 none
  };
  const std::string q = "<query-info><ret-info ret-info-time=\"YES\"></ret-info></query-info>";
  auto periodic = [&q](const std::string& inner) { return q + "<periodic-trigger>" + inner + "</periodic-trigger>"; };
  const Case cases[] = {
      {"no request-id", "", periodic("<interval>5</interval>"), {}, "ABCD 10", 0},
      {"request-id 0", "00", periodic("<interval>5</interval>"), {}, "ABCD 10", 0},
      {"no fix", "0A12", periodic("<interval>5</interval>"), {GPS_FIX_INVALID}, "0A12 512", 0},
      {"stale fix", "0A12", periodic("<interval>5</interval>"), {GPS_FIX_STALE}, "0A12 512", 0},
      {"empty periodic trigger", "0A12", periodic(""), {}, "0A12 10", 0},
      {"interval 4", "0A12", periodic("<interval>4</interval>"), {}, "0A12 12", 0},
      {"interval 5", "0A12", periodic("<interval>5</interval>"), {}, "0A12 0", LOC_REPORT_PERIODIC},
      {"interval 3600", "0A12", periodic("<interval>3600</interval>"), {}, "0A12 0", LOC_REPORT_PERIODIC},
      {"interval 3601", "0A12", periodic("<interval>3601</interval>"), {}, "0A12 12", 0},
      {"distance", "0A12", periodic("<trg-distance>100</trg-distance>"), {}, "0A12 0", LOC_REPORT_DISTANCE},
      {"condition 2", "0A12", periodic("<trg-condition>2</trg-condition>"), {}, "0A12 0", LOC_REPORT_EMERGENCY},
      {"condition 1 only", "0A12", periodic("<trg-condition>1</trg-condition>"), {}, "0A12 0", 0},
      {"all three", "0A12",
       periodic("<trg-condition>2</trg-condition><interval>30</interval><trg-distance>50</trg-distance>"), {},
       "0A12 0", LOC_REPORT_PERIODIC | LOC_REPORT_DISTANCE | LOC_REPORT_EMERGENCY},
  };
  Registered();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(tk::LocationServer::StopRequest("0A12"));
    FeedFix(c.fix);
    const size_t before = Server()->Received().size();
    Send(tk::LocationServer::TriggeredRequest(c.id, c.body));
    const std::vector<tk::LocationMessage>& r = Server()->Received();
    if (std::string(c.answer).empty()) {
      EXPECT_EQ(r.size(), before);
    } else {
      ASSERT_EQ(r.size(), before + 1);
      const std::string expected = std::string("<request-id>") + std::string(c.answer).substr(0, 4) +
                                   "</request-id>";
      EXPECT_EQ(r.back().root, "Triggered-Location-Answer");
      EXPECT_NE(r.back().xml.find(expected), std::string::npos) << r.back().xml;
      EXPECT_NE(r.back().xml.find("result-code=\"" + std::string(c.answer).substr(5) + "\""), std::string::npos)
          << r.back().xml;
    }
    const LocTriggeredRequest& t = loc_ProtocolTestView().table[0];
    EXPECT_EQ(t.triggers, c.triggers);
    EXPECT_EQ((t.flags & LOC_TRIGGERED_ACTIVE) != 0, c.triggers != 0);
  }
}

// Five records at most; a sixth id is refused, a known id replaces its
// record; the table is stored as persistent variable 77 and a new
// registration loads it back.
TEST_F(LocationServiceTest, TableOfFiveStoredAndRestored) {
  Registered();
  const std::string body = "<query-info><ret-info ret-info-time=\"YES\"></ret-info><request-speed-hor>"
                           "</request-speed-hor></query-info><periodic-trigger><interval>%d</interval>"
                           "</periodic-trigger>";
  auto request = [&body](const std::string& id, int interval) {
    std::string b = body;
    b.replace(b.find("%d"), 2, std::to_string(interval));
    Send(tk::LocationServer::TriggeredRequest(id, b));
    const std::string& xml = Server()->Received().back().xml;
    const size_t at = xml.find("result-code=\"") + 13;
    return xml.substr(at, xml.find('"', at) - at);
  };
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(request("0" + std::to_string(i), 5 * i), "0") << i;
  EXPECT_EQ(request("06", 5), "12");
  EXPECT_EQ(request("03", 60), "0");  // replaces the record of 03
  LocTriggeredRequest table[LOC_TRIGGERED_RECORDS];
  std::memcpy(table, loc_ProtocolTestView().table, sizeof table);
  EXPECT_EQ(table[2].requestId, 3u);
  EXPECT_EQ(table[2].interval, 60u);

  uint8_t stored[LOC_TRIGGERED_TABLE_BYTES] = {};
  ASSERT_TRUE(nv_Read(LOC_TRIGGERED_NV_INDEX, stored, sizeof stored));
  const std::vector<uint8_t> record0(stored, stored + LOC_TRIGGERED_RECORD_BYTES);
  // active | speed | time; id 1; 5 s; no distance; 10.0.0.1:4002; periodic.
  EXPECT_EQ(record0, (std::vector<uint8_t>{0x15, 0, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 0, 0, 0, 0,
                                           0x0A, 0, 0, 1, 0x0F, 0xA2, 0, 0, 0, 0, 0, 0x10}));
  uint8_t encoded[LOC_TRIGGERED_TABLE_BYTES];
  loc_TriggeredEncode(table, encoded);
  EXPECT_EQ(std::vector<uint8_t>(encoded, encoded + sizeof encoded), std::vector<uint8_t>(stored, stored + sizeof stored));

  // A fresh service (as after a restart) registers and loads the same table.
  RunOnTask(TASK_PERS, [] { loc_UdpClose(); });
  tk::RunFor(100);
  loc_ProtocolTestReset();
  Registered();
  const LocProtocolView v = loc_ProtocolTestView();
  for (uint32_t i = 0; i < LOC_TRIGGERED_RECORDS; ++i) {
    EXPECT_EQ(v.table[i].requestId, table[i].requestId) << i;
    EXPECT_EQ(v.table[i].interval, table[i].interval) << i;
    EXPECT_EQ(v.table[i].flags, table[i].flags) << i;
    EXPECT_EQ(v.table[i].address, table[i].address) << i;
    EXPECT_EQ(v.table[i].port, table[i].port) << i;
    EXPECT_EQ(v.table[i].triggers, table[i].triggers) << i;
  }
}

// Stop answers: without an id the triggered answer with ABCD and code 10;
// with one a stop answer, and the record is gone.
TEST_F(LocationServiceTest, StopRequests) {
  Registered();
  Send(tk::LocationServer::TriggeredRequest(
      "0B", "<query-info></query-info><periodic-trigger><interval>10</interval></periodic-trigger>"));
  ASSERT_EQ(loc_ProtocolTestView().table[0].requestId, 0x0Bu);
  Send(tk::LocationServer::StopRequest(""));
  EXPECT_EQ(Server()->Received().back().root, "Triggered-Location-Answer");
  EXPECT_NE(LastXml().find("<request-id>ABCD</request-id>"), std::string::npos) << LastXml();
  EXPECT_NE(LastXml().find("result-code=\"10\""), std::string::npos);
  EXPECT_EQ(loc_ProtocolTestView().table[0].requestId, 0x0Bu);
  Send(tk::LocationServer::StopRequest("0B"));
  EXPECT_EQ(Server()->Received().back().root, "Triggered-Location-Stop-Answer");
  EXPECT_NE(LastXml().find("<request-id>0B</request-id>"), std::string::npos) << LastXml();
  EXPECT_NE(LastXml().find("result-code=\"0\""), std::string::npos);
  EXPECT_EQ(loc_ProtocolTestView().table[0].flags, 0u);
}

// Unregistered, only the immediate request and the two registration
// messages are handled; anything else starts a registration over.
TEST_F(LocationServiceTest, UnregisteredAnswersImmediateRequestsOnly) {
  StartAndBearerUp();
  tk::RunFor(LOC_RETRY_SHORT_MS + 100);  // one REG out, unanswered
  const uint16_t attempts = loc_ProtocolTestView().attempts;
  Send("<Immediate-Location-Request><request-id>0A12</request-id><query-info></query-info>"
       "</Immediate-Location-Request>");
  EXPECT_EQ(Server()->Received().back().root, "Immediate-Location-Report");
  EXPECT_NE(LastXml().find("<lat>51.50205667</lat>"), std::string::npos) << LastXml();
  Send("<Location-Protocol-Request><request-id>01</request-id><request-protocol-version>1"
       "</request-protocol-version></Location-Protocol-Request>");
  EXPECT_EQ(Server()->Received().back().root, "Location-Protocol-Report");
  EXPECT_EQ(loc_ProtocolTestView().attempts, attempts);
  const size_t before = Server()->Received().size();
  Send(tk::LocationServer::StopRequest("0B"));
  ASSERT_EQ(Server()->Received().size(), before + 1) << "no stop answer: a REG instead";
  EXPECT_EQ(Server()->Received().back().root, "Location-Protocol-Request");
  EXPECT_EQ(loc_ProtocolTestView().attempts, 1u);
}

// Datagrams are taken at 4..1024 bytes: a request padded to 1024 is
// answered, the same padded to 1025 and a 3-byte one are not.
TEST_F(LocationServiceTest, DatagramLengthLimits) {
  StartAndBearerUp();
  tk::IpBytes request;
  ASSERT_TRUE(EncodeXml("<Immediate-Location-Request><request-id>01</request-id><query-info></query-info>"
                        "</Immediate-Location-Request>",
                        &request));
  struct Case {
    size_t length;
    bool answered;
  };
  for (const Case c : {Case{1024, true}, Case{1025, false}, Case{3, false}}) {
    SCOPED_TRACE(c.length);
    tk::IpBytes data = request;
    data.resize(c.length, 0);
    const uint32_t roots = loc_ProtocolTestView().handledRoots;
    InputLater(tk::UdpPacket(kServer, kServerPort, kRadio, kLocalPort, data));
    tk::RunFor(100);
    EXPECT_EQ(loc_ProtocolTestView().handledRoots - roots, c.answered ? 1u : 0u);
  }
}

// Channel-change reports (0x4) after registration go every other time,
// starting with a skip; the ones sent carry request-id 46 (2E).
TEST_F(LocationServiceTest, ChannelChangeReportsAlternateStartingWithASkip) {
  Registered();
  std::vector<bool> sent;
  for (int i = 0; i < 4; ++i) {
    const size_t before = Server()->Received().size();
    RunOnTask(TASK_PERS, [] {
      const LocReportTriggers t = {LOC_REPORT_EVENT0, 0};
      const GpsFix fix = MakeFix({});
      loc_ReportSinkSend(&t, &fix);
    });
    tk::RunFor(100);
    sent.push_back(Server()->Received().size() > before);
    if (sent.back()) {
      EXPECT_EQ(Server()->Received().back().root, "Unsolicited-Location-Report");
      EXPECT_NE(LastXml().find("<request-id>2E</request-id>"), std::string::npos) << LastXml();
    }
  }
  EXPECT_EQ(sent, (std::vector<bool>{false, true, false, true}));
}

// Two requests on the periodic trigger: the first goes out, the second
// finds the first's send waiting for its confirmation and is not sent.
TEST_F(LocationServiceTest, TwoRequestsOnOneTriggerSendOnlyTheFirst) {
  Registered();
  for (const char* id : {"0C", "0D"})
    Send(tk::LocationServer::TriggeredRequest(
        id, "<query-info></query-info><periodic-trigger><interval>10</interval></periodic-trigger>"));
  ConfirmStatus() = 12;  // the air bearer did not deliver: no confirmation of success
  const size_t before = Server()->Received().size();
  RunOnTask(TASK_PERS, [] {
    const LocReportTriggers t = {LOC_REPORT_PERIODIC, 0};
    const GpsFix fix = MakeFix({});
    loc_ReportSinkSend(&t, &fix);
  });
  tk::RunFor(100);
  ASSERT_EQ(Server()->Received().size(), before + 1);
  EXPECT_EQ(Server()->Received().back().root, "Triggered-Location-Report");
  EXPECT_NE(LastXml().find("<request-id>0C</request-id>"), std::string::npos) << LastXml();
  EXPECT_FALSE(loc_ProtocolTestView().sendPending) << "the failed confirmation ended the send";
}

// A 0x1CFD query reaches the report-now handler: an Unsolicited-Location-
// Report without request-id, and the 0x1CFF answer carries code 1.
TEST_F(LocationServiceTest, ReportNowAnswersTheQuery) {
  Registered();
  std::vector<uint32_t> codes;
  static std::vector<uint32_t>* heard;
  heard = &codes;
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    if (id == PERS_MSG_LOCATION_REPLY && n >= 8) heard->push_back(sys_GetBe32(b + 4));  // body after the head
  });
  pers_LocationRequestPost(1, 3);
  tk::RunFor(200);
  pers_MessageTap(nullptr);
  EXPECT_EQ(codes, (std::vector<uint32_t>{1}));
  EXPECT_EQ(Server()->Received().back().root, "Unsolicited-Location-Report");
  EXPECT_EQ(LastXml().find("<request-id>"), std::string::npos) << LastXml();
}

// Power-down through the report engine's hook: the last report goes with
// the 1250 ms time-out, then DEREG, then the hook completes.
TEST_F(LocationServiceTest, PowerDownReportsThenDeregisters) {
  Registered();
  RunOnTask(TASK_PERS, [] {
    LocReportConfig cfg{};
    cfg.powerDownEnabled = 1;
    ASSERT_TRUE(loc_ReportConfigure(&cfg));
    loc_SystemEventHandle(4);  // the bearer is up
  });
  tk::RunFor(100);
  static bool done;
  done = false;
  const size_t before = Server()->Received().size();
  loc_OnPowerDown([] { done = true; });
  tk::RunFor(500);
  std::vector<std::string> seen;
  for (size_t i = before; i < Server()->Received().size(); ++i) {
    const tk::LocationMessage& m = Server()->Received()[i];
    seen.push_back(m.root + (m.xml.find("<request-id>01</request-id>") != std::string::npos ? " 01" : "") +
                   (m.xml.find("4445524547") != std::string::npos ? " DEREG" : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Unsolicited-Location-Report 01", "Location-Protocol-Request DEREG"}));
  EXPECT_EQ(loc_ProtocolTestView().sendTimeoutMs, LOC_SEND_TIMEOUT_POWER_DOWN_MS);
  EXPECT_EQ(loc_ProtocolTestView().regState, LOC_REG_IDLE);
  EXPECT_EQ(loc_ReportTestView().sink, nullptr);
  EXPECT_TRUE(done);
}

}  // namespace location_service_test

namespace location_service_test {

// The receiver not in use answers 13; the bearer's end de-registers before
// the manager hears the client is done, and its loss closes the endpoint.
TEST_F(LocationServiceTest, GpsOffAndBearerEnd) {
  Plug({{{GPS_FIELD_REPORTING, 0}, 0}, {{GPS_FIELD_ENABLED, 0}, 0}});
  ResetGpsEngine();
  FeedFix({});
  Registered();
  Send(tk::LocationServer::TriggeredRequest(
      "0E", "<query-info></query-info><periodic-trigger><interval>10</interval></periodic-trigger>"));
  EXPECT_NE(LastXml().find("result-code=\"13\""), std::string::npos) << LastXml();

  const uint32_t kind = PD_BEARER_KIND_SNDCP;
  loc_BearerGoingDown(&kind);
  tk::RunFor(100);
  EXPECT_NE(LastXml().find("4445524547"), std::string::npos) << "DEREG: " << LastXml();
  EXPECT_EQ(loc_ProtocolTestView().linkReleasePending, 0u);
  EXPECT_EQ(loc_ProtocolTestView().regState, LOC_REG_IDLE);
  loc_BearerReset();
  tk::RunFor(10);
  EXPECT_EQ(loc_ProtocolTestView().udpState, LOC_UDP_CLOSED);
  EXPECT_EQ(loc_ProtocolTestView().deregistering, 0u);
}

// The bearer goes while a datagram waits for its confirm: the send completes
// once, as not sent (the report engine waits for that outcome before its
// next report), and the closed endpoint's time-out calls nobody.
TEST_F(LocationServiceTest, ASendInFlightWhenTheBearerGoesCompletesAsNotSent) {
  StartAndBearerUp();
  static std::vector<uint8_t> results;
  results.clear();
  RunOnTask(TASK_PERS, [] {
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_TRUE(loc_UdpSend(kServer, kServerPort, data, sizeof data, [](uint8_t r) { results.push_back(r); },
                            LOC_SEND_TIMEOUT_MS));
    loc_UdpClose();
  });
  tk::RunFor(LOC_SEND_TIMEOUT_MS + 1000);
  EXPECT_EQ(results, (std::vector<uint8_t>{0}));
  EXPECT_FALSE(loc_ProtocolTestView().sendPending);
}

// The kept requests merged into a reporting configuration: the shortest
// interval, the shortest distance (replacing the speed table by its single
// pair), the emergency trigger; the report-without-fix flag taken over.
TEST_F(LocationServiceTest, TriggersMergeIntoTheConfiguration) {
  Registered();
  const std::string q = "<query-info></query-info>";
  const char* const bodies[] = {"<interval>30</interval>", "<interval>10</interval>",
                                "<trg-distance>200</trg-distance>", "<trg-distance>50</trg-distance>",
                                "<trg-condition>2</trg-condition>"};
  int id = 1;
  for (const char* b : bodies)
    Send(tk::LocationServer::TriggeredRequest("0" + std::to_string(id++),
                                              q + "<periodic-trigger>" + b + "</periodic-trigger>"));
  struct Case {
    uint32_t periodic, distance, speed1;  // before: periodicSeconds, the first pair's distance, a second pair's speed
    uint32_t periodicAfter, distanceAfter, speed1After;
  };
  const Case cases[] = {
      {0, 0, 0, 10, 50, 0},
      {20, 100, 30, 10, 50, 0},
      {5, 40, 30, 5, 40, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.periodic);
    LocReportConfig cfg{};
    cfg.periodicSeconds = c.periodic;
    cfg.speedPoints[0].distance = static_cast<uint16_t>(c.distance);
    cfg.speedPoints[1].speed = static_cast<uint16_t>(c.speed1);
    cfg.speedPoints[1].distance = 500;
    cfg.anyWithoutFix = 1;
    bool merged = false;
    RunOnTask(TASK_PERS, [&] { merged = loc_TriggersMerge(&cfg); });
    EXPECT_TRUE(merged);
    EXPECT_EQ(cfg.periodicSeconds, c.periodicAfter);
    EXPECT_EQ(cfg.speedPoints[0].distance, c.distanceAfter);
    EXPECT_EQ(cfg.speedPoints[1].speed, c.speed1After);
    EXPECT_EQ(cfg.emergencyEnabled, 1u);
    EXPECT_TRUE(loc_ProtocolTestView().withoutFix);
  }
  // Prepared for the network: no profile (key 0), the requests alone; the
  // emergency trigger stays only on a P25 trunked network.
  LocReportConfig cfg{};
  bool prepared = false;
  RunOnTask(TASK_PERS, [&] { prepared = loc_ReportConfigPrepare(&cfg, kNetwork); });
  EXPECT_TRUE(prepared);
  EXPECT_EQ(cfg.periodicSeconds, 10u);
  EXPECT_EQ(cfg.emergencyEnabled, cfg_GetNetworkType(kNetwork) == CFG_NETWORK_P25_TRUNKED ? 1u : 0u);
}

}  // namespace location_service_test

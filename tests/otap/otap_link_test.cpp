// The OTAP link on a booted radio: the bearer list, the UDP bearer on a fake
// socket layer, the transmit queue on the virtual clock and registration
// with the programming server.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/random.h"
#include "cp/core/boot_identity.h"
#include "core/task.h"
#include "otap/db_update.h"
#include "otap/incoming_transfers_test_hooks.h"
#include "otap/otap_entity.h"
#include "otap/otap_log.h"
#include "otap/otap_pdu.h"
#include "otap/pdu_transport.h"
#include "otap/registration.h"
#include "otap/registration_test_hooks.h"
#include "otap/udp_bearer.h"
#include "tests/otap/otap_log_kit.h"
#include "tests/otap/otap_radio_kit.h"
#include "tests/otap/otap_server_kit.h"

namespace {

using Bytes = std::vector<uint8_t>;

class OtapLinkTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    otap_test::BootOtapRadio();
    server_.Install();
  }
  uint32_t State() {
    uint32_t s = 0;
    RunOnTask(TASK_FS_CLIENT, [&s] { s = otap_UdpBearerState(); });
    return s;
  }
  // Configures the bearer for entity 0x123456 on profile 0 and runs it open.
  uint8_t Configure(uint16_t mtu = 1500, uint32_t rate = 115200, uint16_t profile = 0,
                    uint32_t entity = otap_test::kEntity) {
    uint8_t ok = 0;
    RunOnTask(TASK_FS_CLIENT, [&] { ok = otap_UdpBearerConfigure(entity, otap_test::kBearer, profile, 0, mtu, rate); });
    tk::RunFor(50);
    return ok;
  }
  static bool Logged(const std::string& text) {
    for (const std::string& l : otap_test::LogTexts())
      if (l == text) return true;
    return false;
  }
  tk::OtapServer server_;
};

// ---- Bearer list ----------------------------------------------------------------------

TEST_F(OtapLinkTest, BearerListPrefersLowestMetricThenFastest) {
  RunOnTask(TASK_FS_CLIENT, [] {
    ASSERT_TRUE(otap_BearerListExists()) << "the operation permission created it";
    const OtapBearerRecord slow3 = otap_test::Bearer(1, 3, 9600), fast3 = otap_test::Bearer(2, 3, 115200), m5 = otap_test::Bearer(3, 5, 1'000'000);
    EXPECT_EQ(otap_BearerListAdd(&m5), nullptr) << "nothing preferred until enabled";
    EXPECT_EQ(otap_BearerListAdd(&slow3), nullptr);
    EXPECT_EQ(otap_BearerListEnable()->id, 1u) << "metric 3 before metric 5";
    EXPECT_EQ(otap_BearerListAdd(&fast3)->id, 2u) << "equal metrics: the faster";
    EXPECT_EQ(otap_BearerListAdd(&fast3)->id, 2u);
    EXPECT_EQ(otap_BearerListCount(), 3u) << "the same id twice is one entry";
    EXPECT_EQ(otap_BearerListRemove(2)->id, 1u) << "the preferred went down: the next";
    EXPECT_EQ(otap_BearerListRemove(1)->id, 3u);
    EXPECT_EQ(otap_BearerListRemove(3), nullptr);
  });
}

// ---- UDP bearer ------------------------------------------------------------------------

TEST_F(OtapLinkTest, ConfigureRefusesAndOpensByTheProfile) {
  otap_test::StartLog(1);
  struct Case {
    uint16_t mtu;
    uint16_t profile;
    uint8_t result;
    uint32_t state;
    uint16_t payload;
  };
  // 15 is below the smallest datagram; 20 passes it and leaves 0 bytes of payload.
  for (const Case c : {Case{1500, OTAP_PROFILE_NONE, 0, OTAP_UDP_CLOSED, 0}, Case{15, 0, 0, OTAP_UDP_CLOSED, 0},
                       Case{20, 0, 1, OTAP_UDP_OPEN, 0}, Case{1500, 0, 1, OTAP_UDP_OPEN, 1472}}) {
    SCOPED_TRACE(c.mtu);
    EXPECT_EQ(Configure(c.mtu, 115200, c.profile), c.result);
    EXPECT_EQ(State(), c.state);
    if (c.result != 0) {
      uint16_t payload = 0;
      RunOnTask(TASK_FS_CLIENT, [&payload] {
        payload = otap_UdpBearerMaxPayload();
        otap_UdpBearerClose();
      });
      EXPECT_EQ(payload, c.payload);
    }
  }
  EXPECT_TRUE(Logged("Couldn't configure UDP bearer from DB"));
  ASSERT_EQ(server_.creates.size(), 2u);
  EXPECT_EQ(server_.creates[0].type, NET_SOCKET_UDP);
  EXPECT_NE(server_.creates[0].tag, server_.creates[1].tag);
  ASSERT_EQ(server_.binds.size(), 2u);
  EXPECT_EQ(server_.binds[0].address, otap_test::kBearer);
  EXPECT_EQ(server_.binds[0].port, otap_test::kPortA);
  EXPECT_TRUE(Logged("UDP bearer 10.254.0.1:49200 connected"));
  EXPECT_TRUE(Logged("UDP bearer closed"));
  RunOnTask(TASK_FS_CLIENT, [] {
    EXPECT_EQ(otap_UdpBearerProfileCount(), 3u);
    EXPECT_EQ(otap_UdpBearerProfileTimeAMs(), 60'000u);
    EXPECT_EQ(otap_UdpBearerProfileTimeBMs(), 30'000u);
    EXPECT_EQ(otap_EndpointPrimary(0), nullptr) << "the close emptied the endpoint table";
  });
}

TEST_F(OtapLinkTest, EndpointTableAndFormat) {
  Configure();
  RunOnTask(TASK_FS_CLIENT, [] {
    EXPECT_STREQ(otap_FormatEndpoint(otap_EndpointPrimary(0)), "10.254.0.2:49200");
    EXPECT_STREQ(otap_FormatEndpoint(otap_EndpointSecondary(0)), "10.254.0.2:49201");
    EXPECT_STREQ(otap_FormatEndpoint(otap_EndpointSecondary(otap_test::kEntity)), "0.0.0.0:49201");
    EXPECT_STREQ(otap_FormatEndpoint(nullptr), "NULL POINTER");
    const OtapEndpoint own = {otap_test::kBearer, otap_test::kPortA}, other = {otap_test::kBearer, 1};
    EXPECT_EQ(otap_EndpointKeyOf(&own), otap_test::kEntity);
    EXPECT_EQ(otap_EndpointKeyOf(&other), 0u);
    EXPECT_EQ(otap_EndpointKeyOf(nullptr), 0u);
    for (uint32_t k = 100; k < 108; ++k) EXPECT_EQ(otap_EndpointSet(k, &own, nullptr), 1u);
    EXPECT_EQ(otap_EndpointSet(200, &own, nullptr), 0u) << "all 10 keys used";
    EXPECT_EQ(otap_EndpointSet(100, &other, nullptr), 1u) << "an existing key is replaced";
  });
}

TEST_F(OtapLinkTest, SocketReportsOutOfTurnAreLoggedOrClosed) {
  // A bind to another port stays in state 3.
  server_.bound_port = 5000;
  Configure();
  EXPECT_EQ(State(), OTAP_UDP_BINDING);
  EXPECT_TRUE(tk::Logged(OTAP_LOG_BIND_PORT));
  RunOnTask(TASK_FS_CLIENT, [] { otap_UdpBearerClose(); });
  EXPECT_EQ(server_.closes, (std::vector<uint8_t>{4}));

  // A creation answered after the bearer was reconfigured (an old tag)
  // closes that socket; the current one goes on.
  server_.bound_port = 0;
  server_.answer_sockets = false;
  Configure();
  RunOnTask(TASK_FS_CLIENT, [] { otap_UdpBearerClose(); });
  Configure();
  const uint8_t old_tag = server_.creates[1].tag, tag = server_.creates[2].tag;
  tk::OtapServer::Created(7, old_tag, 0);
  tk::RunFor(10);
  EXPECT_EQ(server_.closes.back(), 7u);
  EXPECT_EQ(State(), OTAP_UDP_CREATING);
  // No socket could be created: closed, and the next configuration tries again.
  tk::OtapServer::Created(NET_SOCKET_NONE, tag, 1);
  tk::RunFor(10);
  EXPECT_EQ(State(), OTAP_UDP_CLOSED);
  EXPECT_TRUE(tk::Logged(OTAP_LOG_CREATE_FAILED));
  server_.answer_sockets = true;
  Configure();
  EXPECT_EQ(State(), OTAP_UDP_OPEN);
  // A bind report while open is only logged.
  tk::OtapServer::Bound(4, otap_test::kPortA, 0);
  tk::RunFor(10);
  EXPECT_TRUE(tk::Logged(OTAP_LOG_BOUND_STATE));
  EXPECT_EQ(State(), OTAP_UDP_OPEN);
}

TEST_F(OtapLinkTest, ReceiveBacklogHoldsAboveTenAndGoesOnAtFive) {
  Configure();
  // CP outranks FS_CLIENT: all eleven call-backs run before the first step.
  for (int i = 0; i < 10; ++i) server_.Deliver({0x81});
  tk::RunFor(0);
  EXPECT_EQ(otap_IncomingHeld(), 0u);
  RunOnTask(TASK_CP, [this] {
    for (int i = 0; i < 11; ++i) {
      NetPbuf* p = net_PbufAlloc(1);
      const NetDatagramEvent e = {server_.socket, p, otap_test::kServer, otap_test::kPortA};
      otap_UdpBearerCallbacks()->onReceived(&e);
    }
    EXPECT_GT(otap_UdpBearerBacklog(), 10u);
    EXPECT_EQ(otap_IncomingHeld(), 1u) << "data blocks are shed";
  });
  tk::RunFor(100);
  EXPECT_EQ(otap_UdpBearerBacklog(), 0u) << "every packet buffer handled and freed";
  EXPECT_EQ(otap_IncomingHeld(), 0u) << "on again at five";
}

// ---- Transmit queue ---------------------------------------------------------------------

PduBuffer* Pdu(uint16_t n) {
  PduBuffer* p = otap_PduBufferCreate(n);
  otap_PduBufferData(p)[0] = 0x10;
  return p;
}

TEST_F(OtapLinkTest, QueueHoldsEightAndPacesByAirTime) {
  Configure(1500, 9600, 0, 0);
  RunOnTask(TASK_FS_CLIENT, [] { EXPECT_EQ(otap_UdpBearerAirTimeMs(508), 446u) << "536 bytes at 1200 bytes/s"; });
  server_.answer_sends = false;
  const OtapEndpoint to = {otap_test::kServer, otap_test::kPortA};
  std::vector<uint8_t> results;
  RunOnTask(TASK_FS_CLIENT, [&] {
    PduBuffer* p = Pdu(508);
    for (int i = 0; i < 9; ++i) results.push_back(otap_PduSend(&to, p, nullptr));
    otap_PduBufferFree(p);
  });
  EXPECT_EQ(results, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 0}));
  tk::RunFor(1000);
  ASSERT_EQ(server_.heard.size(), 1u) << "one datagram with the bearer at a time";
  EXPECT_EQ(server_.heard[0].address, otap_test::kServer);
  EXPECT_EQ(server_.heard[0].bytes.size(), 508u);
  // The head is reported sent: the next leaves after its air time.
  const uint64_t sent = server_.heard[0].ms;
  tk::OtapServer::SentTo(server_.socket);
  tk::RunFor(2);
  uint8_t again = 0;
  RunOnTask(TASK_FS_CLIENT, [&] {
    PduBuffer* p = Pdu(10);
    again = otap_PduSend(&to, p, nullptr);
    otap_PduBufferFree(p);
  });
  EXPECT_EQ(again, 1u) << "room again after the head left";
  tk::RunFor(1000);
  ASSERT_EQ(server_.heard.size(), 2u);
  EXPECT_GE(server_.heard[1].ms - sent, 1000u) << "the sender waited for the report, then the pacing";
}

TEST_F(OtapLinkTest, PacingTimerDelaysANewPduAndRefusalsCallBackWithZero) {
  Configure(1500, 9600, 0, 0);
  const OtapEndpoint to = {otap_test::kServer, otap_test::kPortA};
  RunOnTask(TASK_FS_CLIENT, [&] {
    PduBuffer* p = Pdu(508);
    EXPECT_EQ(otap_PduSend(&to, p, nullptr), 1u);
    otap_PduBufferFree(p);
  });
  tk::RunFor(100);
  ASSERT_EQ(server_.heard.size(), 1u);
  RunOnTask(TASK_FS_CLIENT, [&] {
    PduBuffer* p = Pdu(4);
    EXPECT_EQ(otap_PduSend(&to, p, nullptr), 1u);
    otap_PduBufferFree(p);
  });
  tk::RunFor(1000);
  ASSERT_EQ(server_.heard.size(), 2u);
  EXPECT_GE(server_.heard[1].ms - server_.heard[0].ms, 446u) << "the empty queue's new PDU waited for the pacing";

  // With the socket closed the bearer refuses: done(0), the next after 25 ms.
  static std::vector<std::pair<uint8_t, uint64_t>> done;
  done.clear();
  RunOnTask(TASK_FS_CLIENT, [&] {
    otap_UdpBearerClose();
    otap_TxQueueReset();
    PduBuffer* p = Pdu(4);
    for (int i = 0; i < 2; ++i)
      otap_PduSend(&to, p, [](uint8_t ok) { done.push_back({ok, kern_Now() / KERN_COUNTS_PER_MS}); });
    otap_PduBufferFree(p);
  });
  tk::RunFor(200);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].first, 0u);
  EXPECT_EQ(done[1].first, 0u);
  EXPECT_GE(done[1].second - done[0].second, 25u);
  RunOnTask(TASK_FS_CLIENT, [] {
    EXPECT_EQ(otap_TxQueueCount(), 0u);
    otap_TxQueueFlush();
  });
}

TEST_F(OtapLinkTest, DoneAndAbortControlPdusLeaveThroughTheQueue) {
  Configure(1500, 115200, 0, 0);
  const OtapEndpoint server{otap_test::kServer, otap_test::kPortA};
  RunOnTask(TASK_FS_CLIENT, [&] {
    EXPECT_EQ(otap_SendDone(&server, 1, 0x123456, nullptr), 1);
    EXPECT_EQ(otap_SendAbort(&server, 1, 2, 0x123456, nullptr), 1);
  });
  tk::RunFor(200);
  ASSERT_EQ(server_.heard.size(), 2u);
  EXPECT_EQ(server_.heard[0].bytes, (Bytes{0x12, 0, 0, 0, 1, 0x12, 0x34, 0x56}));
  EXPECT_EQ(server_.heard[1].bytes, (Bytes{0x13, 0, 0, 0, 1, 0x12, 0x34, 0x56, 2}));
}

TEST_F(OtapLinkTest, OversizeDatagramIsLoggedAndDropped) {
  Configure(60);  // a largest payload of 32
  server_.Deliver(Bytes(33, 0x10));
  tk::RunFor(20);
  EXPECT_TRUE(tk::Logged(OTAP_LOG_RX_OVERSIZE));
}

// ---- Registration -----------------------------------------------------------------------

class OtapRegistrationTest : public OtapLinkTest {
 protected:
  void SetUp() override {
    OtapLinkTest::SetUp();
    sys_RandomSeed(7);
    otap_test::StartLog(0);
    RunOnTask(TASK_FS_CLIENT, [] { otap_EntityStart(); });
    ASSERT_NE(otap_CurrentEntity(), nullptr);
    const OtapBearerRecord b = otap_test::Bearer(otap_test::kBearer, 1, 115200);
    otap_BearerUpPost(b.id, &b.info);
    tk::RunFor(50);
    ASSERT_EQ(State(), OTAP_UDP_OPEN);
    opened_ = kern_Now() / KERN_COUNTS_PER_MS;
  }
  static OtapRegistrationView View() {
    OtapRegistrationView v{};
    RunOnTask(TASK_FS_CLIENT, [&v] { v = otap_RegistrationView(); });
    return v;
  }
  uint64_t opened_ = 0;
};

TEST_F(OtapRegistrationTest, UnansweredSendsSpreadOverADoublingWindow) {
  tk::RunFor(10'000);
  ASSERT_EQ(server_.heard.size(), 1u) << "the first send within 10 s";
  const Bytes& first = server_.heard[0].bytes;
  const uint8_t ns = first[2];
  EXPECT_EQ(first, (Bytes{0x81, 0x01, ns, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x00}));
  EXPECT_EQ(server_.heard[0].port, otap_test::kPortA);
  char tx[64];
  std::snprintf(tx, sizeof tx, "Tx: OTAP_REGISTER_COMMAND Ns=%u T=000000 R 0 s", ns);
  EXPECT_TRUE(Logged(tx)) << "the send is logged at level 0";
  tk::RunFor(2000 + 20'000 + 40'000 + 80'000 + 160'000);
  ASSERT_EQ(server_.heard.size(), 5u);
  const uint64_t windows[] = {20'000, 40'000, 80'000, 160'000};
  for (size_t i = 1; i < 5; ++i) {
    const uint64_t gap = server_.heard[i].ms - server_.heard[i - 1].ms;
    EXPECT_GE(gap, 2000u) << i;
    EXPECT_LT(gap, 2000u + windows[i - 1]) << i;
    EXPECT_EQ(server_.heard[i].bytes[2], static_cast<uint8_t>(ns + i) & 0x3F) << "one sequence number per send";
  }
  // The round is spent: a pause of 12 h + 2 s + up to 10 s.
  const OtapRegistrationView v = View();
  EXPECT_TRUE(v.timer_running);
  EXPECT_GE(v.timer_remaining_ms + (kern_Now() / KERN_COUNTS_PER_MS - server_.heard[4].ms), 43'202'000u);
  EXPECT_LT(v.timer_remaining_ms, 43'212'000u);
  EXPECT_EQ(v.window_ms, 10'000u);
  EXPECT_EQ(v.retries_left, 5u);
  EXPECT_EQ(v.registered, 0u);
}

TEST_F(OtapRegistrationTest, ResponsesCountOnlyFromTheServersPort) {
  tk::RunFor(10'000);
  ASSERT_EQ(server_.heard.size(), 1u);
  server_.Deliver(tk::OtapRegisterResponse(otap_test::kEntity, true), otap_test::kServer, 7000);
  tk::RunFor(20);
  EXPECT_EQ(View().registered, 0u) << "another port";
  server_.Deliver(tk::OtapRegisterResponse(otap_test::kEntity, true));
  tk::RunFor(20);
  OtapRegistrationView v = View();
  EXPECT_EQ(v.registered, 1u);
  EXPECT_EQ(v.window_ms, 10'000u);
  EXPECT_GT(v.timer_remaining_ms, 43'199'000u) << "re-registration after the period";
  EXPECT_TRUE(Logged("Registration response from server at 10.254.0.2:49200"));
  // Bit 0 clear: unregistered, but no more sends until the period.
  server_.Deliver(tk::OtapRegisterResponse(otap_test::kEntity, false));
  tk::RunFor(60'000);
  v = View();
  EXPECT_EQ(v.registered, 0u);
  EXPECT_EQ(server_.heard.size(), 1u);
  EXPECT_GT(v.timer_remaining_ms, 43'000'000u);
}

TEST_F(OtapRegistrationTest, FullQueueRetriesAfterTwoSecondsWithoutCounting) {
  server_.answer_sends = false;
  const OtapEndpoint to = {otap_test::kServer, otap_test::kPortA};
  RunOnTask(TASK_FS_CLIENT, [&] {
    PduBuffer* p = Pdu(4);
    while (otap_PduSend(&to, p, nullptr) != 0) {
    }
    otap_PduBufferFree(p);
  });
  tk::RunFor(10'000);
  const OtapRegistrationView v = View();
  EXPECT_EQ(v.retries_left, 5u) << "not counted";
  EXPECT_EQ(v.window_ms, 10'000u);
  EXPECT_LE(v.timer_remaining_ms, 2000u);
}

TEST_F(OtapRegistrationTest, EntityZeroCountsAsRegisteredAndSendsNothing) {
  RunOnTask(TASK_FS_CLIENT, [] {
    otap_RegistrationStop();
    otap_RegistrationStart(0, 10'000, 43'200'000, 5, 1);
    EXPECT_EQ(otap_IsRegistered(), 1u);
  });
  tk::RunFor(30'000);
  EXPECT_TRUE(server_.heard.empty());
}

TEST_F(OtapRegistrationTest, PendingOutcomeIsReportedOnceWhenRegistered) {
  RunOnTask(TASK_FS_CLIENT, [] {
    DbUpdateRecord r = otap_DbRecordDefaults();
    r.state = OTAP_UPDATE_ACTIVATED;
    r.sufi = 0x00ABCDEF;
    r.result = 0;
    r.outcomeReported = 0;
    ASSERT_EQ(otap_DbRecordWrite(&r), 1u);
  });
  server_.answer_register = true;
  tk::RunFor(10'100);
  EXPECT_EQ(View().registered, 1u);
  tk::RunFor(2'000);  // the result reaches persistent storage before it is sent
  // ACTIVATE_RESPONSE to T 0: the SUFI and result 0.
  const auto answers = server_.HeardOf(0x80 | 13);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(tk::OtapBytes(answers[0].bytes.begin() + 3, answers[0].bytes.end()),
            (tk::OtapBytes{0, 0, 0, 0x00, 0xAB, 0xCD, 0xEF, 0}));
  RunOnTask(TASK_FS_CLIENT, [] {
    DbUpdateRecord r;
    ASSERT_TRUE(otap_DbRecordGet(&r));
    EXPECT_EQ(r.outcomeReported, 1u) << "reported once";
  });
}

}  // namespace

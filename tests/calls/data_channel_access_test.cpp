// Trunked data channel access on a booted radio (factory codeplug, a
// registration in place, data access control 0x0003): the broadcasts and
// the data service test, the announcement filter, the request start by type,
// option and announcement, the golden octets of the three inbound messages,
// the answers by service type and reason, the request timer, the sender's
// results, the grant and its channel change request, the page answer and the
// registration-change record. The packet data channel service's reports are
// held by its test tap (its calls in L()); inbound requests go to the
// queue's tap, control and channel change requests to the traffic clients'
// taps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls/data_channel_access.h"
#include "calls/data_bearer.h"
#include "tests/calls/calls_fixture.h"
#include "tests/calls/trunking_client_kit.h"
#include "tests/doubles/calls/data_bearer_tap.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/doubles/trunking/traffic_client_taps.h"
#include "tests/trunking/unit_event_kit.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_records.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_traffic_clients.h"

namespace data_channel_access_test {

using unit_event_kit::Ev;
using unit_event_kit::Queued;
constexpr uint16_t kDac = 0x0003;

std::vector<Queued>& AccessSends() { return unit_event_kit::QueuedRequests(); }
// The packet data channel service as the test plays it: every report is
// logged and held; the data service is enabled unless a test says not; an
// offer's answer call-back is kept for the test to answer, and with slot 0
// empty the offer goes to the real service, which has no client there.
struct Bearer {
  bool enabled = true;
  bool slot0Empty = false;
  DataConfirmAnswerFn answer = nullptr;
};
Bearer g_bearer;

std::vector<TrafficRequest>& Changes() {
  static std::vector<TrafficRequest> v;
  return v;
}

class DataChannelAccessTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    AccessSends().clear();
    Changes().clear();
    trk_IspSetQueueTap([](const IspRequest* r, uint32_t handle, IspDoneFn done) {
      unit_event_kit::QueueTap(r, handle, done);
      L().push_back("send " + std::to_string(r->words[0] & 0x3F));
    });
    trk_IspSetCancelTap([](uint32_t handle) { L().push_back("cancel " + std::to_string(handle)); });
    trk_ClientControlTap([](const TrafficControl*) { L().push_back("control"); });
    trk_ClientRequestTap([](const TrafficRequest* r) {
      Changes().push_back(*r);
      L().push_back("change");
    });
    g_bearer = {};
    pd_DataBearerTestTap(BearerTap);
    OnPers([] {
      pd_DataAccessTestReset();
      RegistrationRecordsView* r = trk_RegistrationRecordsTestEdit();
      r->registered = 1;
      r->registration.regField0 = 1;
      r->registration.regField1 = 1;
      pd_DataChannelRegister();
      pd_DataAccessControlSet(kDac);
    });
    L().clear();
    tk::ClearLogs();
  }
  void TearDown() override {
    OnPers([] { pd_DataAccessTestReset(); });
    trk_IspSetQueueTap(nullptr);
    trk_IspSetCancelTap(nullptr);
    trk_ClientControlTap(nullptr);
    trk_ClientRequestTap(nullptr);
    pd_DataBearerTestTap(nullptr);
    CallsTest::TearDown();
  }

  static int BearerTap(const std::string& call, DataConfirmAnswerFn answer) {
    if (call == "pd_DataEnabled") return g_bearer.enabled ? 1 : 0;
    if (answer != nullptr) {
      g_bearer.answer = answer;
      if (g_bearer.slot0Empty) return -1;
    }
    L().push_back(call);
    return 1;
  }

  static DataAccessView V() {
    DataAccessView v{};
    RunOnTask(TASK_PERS, [&v] { v = pd_DataAccessView(); });
    return v;
  }
  static uint32_t Own() {
    uint32_t own = 0;
    RunOnTask(TASK_PERS, [&own] { own = trk_GetActiveUnitId(); });
    return own;
  }
  static void Deliver(const Ev& ev) { trunking_client_kit::DeliverToHandle(V().subscriber, ev.e); }
  static void ControlResult(uint32_t klass) { trunking_client_kit::ControlResult(V().client, klass); }
  static void ChangeResult(uint32_t klass) { trunking_client_kit::ChangeStatus(V().client, klass); }
  static uint8_t Start(uint32_t type, uint8_t a, uint8_t b, const DataChannelGrant& grant = {}) {
    uint8_t started = 0xEE;
    const DataChannelAccessRequest r = {type, a, b, grant};
    OnPers([&started, r] { started = pd_DataChannelStart(&r); });
    return started;
  }
  static void SenderDone(const Queued& q, uint32_t status) {
    const IspResult r = {q.handle, status};
    OnPers([r, done = q.done] { done(&r); });
  }
  static void Answer(bool refused) {
    const DataConfirmAnswerFn answer = g_bearer.answer;
    ASSERT_NE(answer, nullptr);
    OnPers([answer, refused] { answer(refused ? 1 : 0); });
  }

  // Events as the decoders lay them out.
  static Ev Grant(uint8_t options, uint8_t idT, uint16_t numT, bool explicitR = false, uint8_t idR = 0,
                  uint16_t numR = 0) {
    Ev ev(0x14);
    ev.Put32(TRK_EV_TARGET, Own()).Put8(TRK_EV_RAW + 2, options).Put8(36, idT).Put16(38, numT);
    if (explicitR)
      ev.Put8(40, idR).Put16(42, numR).Put8(48, 1);
    else
      ev.Put8(40, idT).Put16(42, numT);
    return ev;
  }
  static Ev Response(uint32_t id, uint8_t service, uint8_t reason, uint32_t target) {
    return std::move(Ev(id).Put32(TRK_EV_TARGET, target).Put8(36, service).Put8(37, reason));
  }
  static Ev Page(uint16_t options, uint16_t dac) {
    return std::move(Ev(0x15).Put32(TRK_EV_TARGET, Own()).Put16(TRK_EV_RAW + 2, options).Put16(44, dac));
  }
  static Ev Announcement(uint16_t dac, uint8_t autonomous, uint8_t requested) {
    return std::move(Ev(0x16)
                         .Put8(TRK_EV_RAW + 2, 0x31)
                         .Put8(36, 1)
                         .Put16(38, 0x123)
                         .Put8(40, 1)
                         .Put16(42, 0x456)
                         .Put8(48, 1)
                         .Put8(49, autonomous)
                         .Put8(50, requested)
                         .Put16(44, dac));
  }
  // Start a type-1 request and answer the control request: DCA_REQUESTING.
  static void Requesting(uint8_t a = 1, uint8_t b = 5, uint32_t type = DCA_REQUEST_DATA) {
    ASSERT_EQ(Start(type, a, b), 1u);
    ControlResult(0);
    ASSERT_EQ(V().state, DCA_REQUESTING);
    L().clear();
  }
  static std::string Failed(uint32_t code, uint32_t cancel, uint32_t dcr = 1) {
    return "pd_DataChannelFailed 1 " + std::to_string(code) + " " + std::to_string(cancel) + " " + std::to_string(dcr);
  }
};

// ---- Broadcasts ----------------------------------------------------------------------

TEST_F(DataChannelAccessTest, DataServiceAvailableBySupportAvailabilityBroadcastAndClass) {
  struct Row {
    const char* name;
    bool enabled;
    bool system;  // a system service broadcast with these words
    uint32_t supported, available;
    uint32_t status;  // 0 none, 0x3A or 0x3B with the class
    uint8_t klass;
    bool expected;
  };
  const Row rows[] = {
      {"data disabled", false, true, 0x6000, 0x6000, 0x3A, 0x10, false},
      {"supported and available", true, true, 0x4000, 0x2000, 0, 0, true},
      {"supported, not available", true, true, 0x2000, 0x1000, 0x3A, 0x10, false},
      {"not supported, broadcast seen", true, true, 0x1000, 0x6000, 0x3A, 0x10, false},
      {"no broadcast: RFSS class bit", true, false, 0, 0, 0x3A, 0x10, true},
      {"no broadcast: network class bit", true, false, 0, 0, 0x3B, 0x70, true},
      {"no broadcast: class without the bit", true, false, 0, 0, 0x3A, 0x60, false},
      {"no broadcast, no status", true, false, 0, 0, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OnPers([] { pd_DataSystemInfoReset(); });
    g_bearer.enabled = row.enabled;
    if (row.system) Deliver(std::move(Ev(0x38).Put32(40, row.available).Put32(44, row.supported)));
    if (row.status == 0x3A) Deliver(std::move(Ev(0x3A).Put8(TRK_EV_RFSS_CLASS, row.klass)));
    if (row.status == 0x3B) Deliver(std::move(Ev(0x3B).Put8(TRK_EV_NET_CLASS, row.klass)));
    bool available = !row.expected;
    RunOnTask(TASK_PERS, [&available] { available = pd_DataServiceAvailable(); });
    EXPECT_EQ(available, row.expected);
  }
  // The later of the two status broadcasts gives the class.
  OnPers([] { pd_DataSystemInfoReset(); });
  Deliver(std::move(Ev(0x3A).Put8(TRK_EV_RFSS_CLASS, 0x10)));
  Deliver(std::move(Ev(0x3B).Put8(TRK_EV_NET_CLASS, 0x00)));
  EXPECT_EQ(V().serviceClass, 0u);
}

TEST_F(DataChannelAccessTest, AnnouncementKeptOnlyWithACommonAccessBit) {
  Deliver(Announcement(0x0004, 1, 1));
  EXPECT_EQ(V().announced, 0u);
  uint8_t allowed = 0;
  RunOnTask(TASK_PERS, [&allowed] { allowed = pd_DataChannelRequestAllowed(); });
  EXPECT_EQ(allowed, 1u);
  Deliver(Announcement(0x0006, 1, 0));
  DataChannelGrant copy{};
  uint8_t autonomous = 0;
  RunOnTask(TASK_PERS, [&] {
    autonomous = pd_DataChannelAnnouncementCopy(&copy);
    allowed = pd_DataChannelRequestAllowed();
  });
  EXPECT_EQ(V().announced, 1u);
  EXPECT_EQ(autonomous, 1u);
  EXPECT_EQ(allowed, 0u);
  const uint8_t expected[12] = {0x31, 1, 1, 0, 0x01, 0x23, 1, 0, 0x04, 0x56, 0, 0};
  EXPECT_EQ(std::memcmp(&copy, expected, sizeof expected), 0);
}

// ---- Start ---------------------------------------------------------------------------

TEST_F(DataChannelAccessTest, StartByTypeOptionAndAnnouncement) {
  struct Row {
    const char* name;
    uint32_t type;
    uint8_t optionA;
    int announcement;  // -1 none, else autonomous | requested << 1
    bool registered;
    uint8_t started;
    uint32_t state;
    std::vector<std::string> calls;
  };
  const std::vector<Row> rows = {
      {"autonomous: straight to the channel", 1, 0, 1, true, 1, DCA_SWITCHING, {"change"}},
      {"neither access allowed", 1, 0, 0, true, 0, DCA_IDLE, {}},
      {"requested access", 1, 0, 2, true, 1, DCA_WAIT_CONTROL, {"control"}},
      {"no announcement", 1, 0, -1, true, 1, DCA_WAIT_CONTROL, {"control"}},
      {"option A set ignores the announcement", 1, 1, 1, true, 1, DCA_WAIT_CONTROL, {"control"}},
      {"reconnect", 2, 0, 1, true, 1, DCA_WAIT_CONTROL, {"control"}},
      {"confirm a grant", 0, 0, -1, true, 1, DCA_CONFIRMING, {"pd_DataConfirmOffer 21"}},
      {"not registered", 1, 1, -1, false, 0, DCA_IDLE, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OnPers([registered = row.registered] {
      pd_DataChannelReset();
      pd_DataSystemInfoReset();
      pd_DataAccessControlSet(kDac);
      trk_RegistrationRecordsTestEdit()->registered = registered ? 1 : 0;
    });
    if (row.announcement >= 0) Deliver(Announcement(kDac, row.announcement & 1, (row.announcement >> 1) & 1));
    Changes().clear();
    L().clear();
    DataChannelGrant grant{};
    grant.options = 21;
    EXPECT_EQ(Start(row.type, row.optionA, 0, grant), row.started);
    EXPECT_EQ(V().state, row.state);
    EXPECT_EQ(Take(), row.calls);
    EXPECT_TRUE(AccessSends().empty());
  }
  // The autonomous move used the announced channel: T {1, 0x123}, R {1, 0x456}.
  OnPers([] {
    pd_DataChannelReset();
    pd_DataSystemInfoReset();
    pd_DataAccessControlSet(kDac);
    trk_RegistrationRecordsTestEdit()->registered = 1;
  });
  Deliver(Announcement(kDac, 1, 0));
  Changes().clear();
  EXPECT_EQ(Start(1, 0, 0), 1u);
  ASSERT_EQ(Changes().size(), 1u);
  EXPECT_EQ(Changes()[0].channel_t, (TrkChannel{1, 0x123}));
  EXPECT_EQ(Changes()[0].channel_r, (TrkChannel{1, 0x456}));
  EXPECT_EQ(Changes()[0].explicit_r, 1);
}

// ---- Inbound messages ----------------------------------------------------------------

// Octets 0..9 of SN-DATA_CHN_REQ, SN-REC_REQ and SN-DATA_PAGE_RES with their
// response flags.
TEST_F(DataChannelAccessTest, GoldenOctetsOfTheInboundMessages) {
  const uint32_t own = Own();
  const uint8_t o0 = static_cast<uint8_t>(own >> 16), o1 = static_cast<uint8_t>(own >> 8),
                o2 = static_cast<uint8_t>(own);
  Requesting(1, 0x05, DCA_REQUEST_DATA);
  ASSERT_EQ(AccessSends().size(), 1u);
  EXPECT_EQ(AccessSends()[0].octets, (std::vector<uint8_t>{0x92, 0x00, 0x15, 0x00, 0x03, 0, 0, o0, o1, o2}));
  EXPECT_EQ(AccessSends()[0].response, 1u);
  EXPECT_EQ(AccessSends()[0].priority, 0u);
  OnPers([] { pd_DataChannelReset(); });
  Requesting(0x04, 1, DCA_REQUEST_RECONNECT);
  ASSERT_EQ(AccessSends().size(), 2u);
  EXPECT_EQ(AccessSends()[1].octets, (std::vector<uint8_t>{0x94, 0x00, 0x14, 0x00, 0x03, 0x80, 0, o0, o1, o2}));
  EXPECT_EQ(AccessSends()[1].response, 1u);
  OnPers([] { pd_DataChannelReset(); });
  Requesting(0x04, 0, DCA_REQUEST_RECONNECT);
  EXPECT_EQ(AccessSends()[2].octets[5], 0x00);
  // A page from a system sharing bit 0x0002: answered 0x20 with the options
  // octet and the matched word.
  Deliver(std::move(Ev(0x3A).Put8(TRK_EV_RFSS_CLASS, 0x10)));
  L().clear();
  Deliver(Page(0x2200, 0x0006));
  EXPECT_EQ(Take(), (Strings{"pd_DataConfirmOffer 34"}));
  Answer(false);
  ASSERT_EQ(AccessSends().size(), 4u);
  EXPECT_EQ(AccessSends()[3].octets, (std::vector<uint8_t>{0x93, 0x00, 0x32, 0x20, 0x00, 0x02, 0, o0, o1, o2}));
  EXPECT_EQ(AccessSends()[3].response, 0u);
}

// ---- Answers -------------------------------------------------------------------------

TEST_F(DataChannelAccessTest, DenyByReasonTargetAndServiceType) {
  struct Row {
    const char* name;
    uint8_t service;
    uint8_t reason;
    bool toUs;
    std::vector<std::string> calls;  // after the cancel
  };
  const std::vector<Row> rows = {
      {"reason 0x10", 0x12, 0x10, true, {Failed(3, 0)}}, {"reason 0x12", 0x12, 0x12, true, {Failed(3, 0)}},
      {"reason 0xFF", 0x14, 0xFF, true, {Failed(3, 0)}}, {"reason 0x20", 0x12, 0x20, true, {Failed(0, 0)}},
      {"reason 0x13", 0x12, 0x13, true, {Failed(0, 0)}}, {"another service", 0x23, 0x10, true, {}},
      {"another unit", 0x12, 0x10, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OnPers([] { pd_DataChannelReset(); });
    Requesting();
    const uint32_t handle = AccessSends().back().handle;
    Deliver(Response(0x27, row.service, row.reason, row.toUs ? Own() : Own() ^ 0x10));
    Strings expected;
    if (!row.calls.empty()) expected = {"cancel " + std::to_string(handle), row.calls[0]};
    EXPECT_EQ(Take(), expected);
    EXPECT_EQ(V().state, row.calls.empty() ? DCA_REQUESTING : DCA_IDLE);
    EXPECT_EQ(V().timerRunning != 0, row.calls.empty());
  }
}

// A queued response keeps the request alive 60 s from then; each expiry in
// DCA_REQUESTING sends again, counted.
TEST_F(DataChannelAccessTest, QueuedRestartsTheTimerAndExpiriesResend) {
  Requesting();
  tk::RunFor(50000);
  Deliver(Response(0x21, 0x12, 0x40, Own()));
  EXPECT_EQ(Take(), (Strings{"cancel " + std::to_string(AccessSends().back().handle)}));
  EXPECT_EQ(V().outstanding, 0u);
  tk::RunFor(59900);
  EXPECT_EQ(AccessSends().size(), 1u);
  tk::RunFor(200);
  EXPECT_EQ(AccessSends().size(), 2u);
  tk::RunFor(60000);
  EXPECT_EQ(AccessSends().size(), 3u);
  EXPECT_EQ(V().resends, 2u);
  EXPECT_EQ(V().state, DCA_REQUESTING);
  // An acknowledgement changes nothing.
  Deliver(Response(0x20, 0x12, 0, Own()));
  EXPECT_EQ(V().state, DCA_REQUESTING);
  EXPECT_TRUE(V().outstanding);
}

TEST_F(DataChannelAccessTest, SenderResults) {
  struct Row {
    uint32_t status;
    std::vector<std::string> calls;
    uint32_t state;
    bool logged;
  };
  const std::vector<Row> rows = {
      {ISP_STATUS_GIVEN_UP, {Failed(2, 1)}, DCA_IDLE, false},
      {ISP_STATUS_NOT_GRANTED, {Failed(1, 0)}, DCA_IDLE, false},
      {ISP_STATUS_SENT, {}, DCA_REQUESTING, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    OnPers([] { pd_DataChannelReset(); });
    Requesting();
    tk::ClearLogs();
    SenderDone(AccessSends().back(), row.status);
    EXPECT_EQ(Take(), row.calls);
    EXPECT_EQ(V().state, row.state);
    EXPECT_EQ(tk::Logged(DCA_LOG_SENDER_SENT), row.logged);
  }
  // A late completion of an earlier request counts for nothing.
  OnPers([] { pd_DataChannelReset(); });
  Requesting();
  SenderDone(AccessSends().front(), ISP_STATUS_GIVEN_UP);
  EXPECT_EQ(V().state, DCA_REQUESTING);
  EXPECT_TRUE(Take().empty());
  // A failed control request: code 1; a reconnect is no data channel request.
  OnPers([] { pd_DataChannelReset(); });
  L().clear();
  ASSERT_EQ(Start(DCA_REQUEST_RECONNECT, 1, 0), 1u);
  ControlResult(1);
  EXPECT_EQ(Take(), (Strings{"control", Failed(1, 0, 0)}));
}

// ---- Grant ---------------------------------------------------------------------------

// The channel change request: channel T from event offset 36, channel R from
// 40 with the explicit flag from 48 (a copy of T, 0, when the grant names no
// receive channel); traffic kind 1.
TEST_F(DataChannelAccessTest, GrantConfirmedAndChannelChangeRequest) {
  struct Row {
    const char* name;
    Ev grant;
    TrkChannel t, r;
    uint8_t explicitR;
  };
  const std::vector<Row> rows = {
      {"explicit", Grant(0x15, 1, 300, true, 2, 17), {1, 300}, {2, 17}, 1},
      {"implicit", Grant(0x15, 1, 300), {1, 300}, {1, 300}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OnPers([] { pd_DataChannelReset(); });
    Requesting();
    const uint32_t handle = AccessSends().back().handle;
    Changes().clear();
    Deliver(row.grant);
    EXPECT_EQ(Take(), (Strings{"cancel " + std::to_string(handle), "pd_DataConfirmOffer 21"}));
    EXPECT_EQ(V().state, DCA_CONFIRMING);
    EXPECT_FALSE(V().timerRunning);
    Answer(false);
    ASSERT_EQ(Changes().size(), 1u);
    const TrafficRequest& c = Changes()[0];
    EXPECT_EQ(c.slot, V().client);
    EXPECT_EQ(c.has_channel_r, 1);
    EXPECT_EQ(c.channel_r, row.r);
    EXPECT_EQ(c.explicit_r, row.explicitR);
    EXPECT_EQ(c.unused, 0);
    EXPECT_EQ(c.channel_t, row.t);
    EXPECT_EQ(c.kind, 1u);
    EXPECT_EQ(V().state, DCA_SWITCHING);
    L().clear();
    ChangeResult(0);
    EXPECT_EQ(Take(), (Strings{"pd_DataChannelReached"}));
    EXPECT_EQ(V().state, DCA_IDLE);
  }
}

TEST_F(DataChannelAccessTest, GrantOutcomes) {
  // Refused by the client: code 4, a withdrawal needed.
  Requesting();
  Deliver(Grant(0x15, 1, 300));
  L().clear();
  Answer(true);
  EXPECT_EQ(Take(), (Strings{Failed(4, 1)}));
  // The move fails: code 5.
  Requesting();
  Deliver(Grant(0x15, 1, 300));
  Answer(false);
  L().clear();
  ChangeResult(1);
  EXPECT_EQ(Take(), (Strings{Failed(5, 0)}));
  // Aborted while switching: code 6, a withdrawal needed; a later result is
  // dropped.
  Requesting();
  Deliver(Grant(0x15, 1, 300));
  Answer(false);
  L().clear();
  OnPers([] { pd_DataChannelAbort(); });
  EXPECT_EQ(Take(), (Strings{Failed(6, 1)}));
  ChangeResult(0);
  EXPECT_TRUE(Take().empty());
  // Nobody asked: the grant goes to the packet data service as it is.
  Deliver(Grant(0x17, 1, 300));
  EXPECT_EQ(Take(), (Strings{"pd_DataGrantOffered 23"}));
  EXPECT_EQ(V().state, DCA_IDLE);
}

// With no client in slot 0 the packet data service refuses an offer at once:
// a grant fails with code 4 and a page is answered 0x21, with no call-back.
TEST_F(DataChannelAccessTest, OfferWithSlotZeroEmptyIsRefused) {
  g_bearer.slot0Empty = true;
  Requesting();
  Deliver(Grant(0x15, 1, 300));
  EXPECT_EQ(Take(), (Strings{"cancel " + std::to_string(AccessSends().back().handle), Failed(4, 1)}));
  OnPers([] {
    pd_DataSystemInfoReset();
    pd_DataAccessControlSet(kDac);
  });
  Deliver(std::move(Ev(0x3A).Put8(TRK_EV_RFSS_CLASS, 0x10)));
  const size_t sent = AccessSends().size();
  Deliver(Page(0x2200, 0x0002));
  ASSERT_EQ(AccessSends().size(), sent + 1);
  EXPECT_EQ(AccessSends().back().octets[3], DCA_PAGE_DENY);
}

// ---- Page ----------------------------------------------------------------------------

TEST_F(DataChannelAccessTest, PageAnswers) {
  Deliver(std::move(Ev(0x3A).Put8(TRK_EV_RFSS_CLASS, 0x10)));
  // No common access bit: 0x21 without asking the client.
  Deliver(Page(0x2200, 0x0004));
  ASSERT_EQ(AccessSends().size(), 1u);
  EXPECT_EQ(AccessSends()[0].octets[3], DCA_PAGE_DENY);
  EXPECT_EQ(Take(), (Strings{"send 19"}));
  EXPECT_EQ(V().pageState, 3u);
  // A page while the answer is being sent is ignored; the completion ends it.
  Deliver(Page(0x2200, 0x0001));
  EXPECT_EQ(AccessSends().size(), 1u);
  SenderDone(AccessSends()[0], ISP_STATUS_SENT);
  EXPECT_EQ(V().pageState, 0u);
  // Refused by the client: 0x21.
  Deliver(Page(0x2200, 0x0001));
  Answer(true);
  EXPECT_EQ(AccessSends().back().octets[3], DCA_PAGE_DENY);
  SenderDone(AccessSends().back(), ISP_STATUS_GIVEN_UP);
  EXPECT_TRUE(tk::Logged(DCA_LOG_PAGE_SENDER));
  EXPECT_EQ(V().pageState, 0u);
  // Accepted with no activity above priority 8: 0x20.
  Deliver(Page(0x2200, 0x0001));
  Answer(false);
  EXPECT_EQ(AccessSends().back().octets[3], DCA_PAGE_PROCEED);
  EXPECT_EQ(V().pageMatched, 0x0001);
  // Data service unavailable: 0x21 at once.
  SenderDone(AccessSends().back(), ISP_STATUS_SENT);
  g_bearer.enabled = false;
  L().clear();
  Deliver(Page(0x2200, 0x0001));
  EXPECT_EQ(Take(), (Strings{"send 19"}));
  EXPECT_EQ(AccessSends().back().octets[3], DCA_PAGE_DENY);
}

// ---- Registration --------------------------------------------------------------------

// Clients hear of a registration change only when the unit, Site or RFSS
// changes; the stored announcement goes with it. Losses change nothing.
TEST_F(DataChannelAccessTest, RegistrationRecordNotifiesOnItsFirstThreeWords) {
  const DataAccessView v = V();
  EXPECT_NE(v.subscriber, 0);
  uint32_t ids[16] = {};
  EXPECT_EQ(trk_EventBusTestIdsOf(v.subscriber, ids, 16), 9u);
  const RegistrationListenerOps* ops = trk_RegistrationRecordsTestEdit()->listeners[v.listener];
  ASSERT_NE(ops, nullptr);
  auto registration = [ops](uint32_t kind, uint16_t site, uint32_t wacn) {
    OnPers([=] {
      RegistrationRecordsView* r = trk_RegistrationRecordsTestEdit();
      r->registration.regField0 = site;
      r->registration.regWacnId = wacn;
      ops->onRegistration(kind, 0);
    });
  };
  registration(0, 1, 0xABCDE);  // as the listener's first notice had it: Site 1, RFSS 1
  L().clear();
  Deliver(Announcement(kDac, 1, 1));
  registration(0, 1, 0x12345);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(V().announced, 1u);
  registration(1, 7, 0x12345);
  EXPECT_TRUE(Take().empty());
  registration(0, 7, 0x12345);
  EXPECT_EQ(Take(), (Strings{"pd_DataRegistrationChanged"}));
  EXPECT_EQ(V().announced, 0u);
  EXPECT_EQ(V().record[1], 7u);
  EXPECT_EQ(V().record[4], 0x12345u);
}

}  // namespace data_channel_access_test

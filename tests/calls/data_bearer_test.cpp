// The packet data bearer on a booted radio: the activity arbiter and the CP
// task's packet link are the real ones; the trunked data channel access
// machine and the service cancellation requests are held back by their test
// taps and played by the test (a data channel reached, a failure, the
// withdrawal's completion). Two recording clients A and B.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/data_bearer.h"
#include "core/heap.h"
#include "cp/core/cp_task_test_hooks.h"
#include "cp/network/data_service.h"
#include "keymgmt/kmm_keys_test.h"
#include "platform/testkit/machine.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/calls/data_channel_tap.h"
#include "tests/doubles/calls/service_cancel_tap.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "trunking/feature_session.h"
#include "trunking/group_crypto_state.h"
#include "trunking/site_events.h"
#include "trunking/trk_channel_context.h"
#include "tests/doubles/calls/arbiter_tap.h"

namespace data_bearer_test {

std::vector<std::string>& BL() {
  static std::vector<std::string> v;
  return v;
}
void Say(const std::string& s) { BL().push_back(s); }
std::string Dec(uint32_t v) { return std::to_string(v); }

DataConfirmToken* g_token;
ServiceCancelRequest g_cancel;  // the last withdrawal asked for

// The access machine's operations are logged and held: a start is under
// way (1) and the data service available; the data access control word is
// still kept by the machine.
int AccessTap(const std::string& call) {
  if (call == "pd_DataServiceAvailable") return 1;
  Say(call);
  return call.starts_with("pd_DataAccessControlSet") ? -1 : 1;
}
bool CancelTap(const std::string& call, const ServiceCancelRequest* request) {
  Say(call);
  if (request != nullptr) g_cancel = *request;
  return true;
}

template <char C>
struct Client {
  static std::string P() { return std::string(1, C) + " "; }
  static void Access(const DataAccessResult* r) {
    if (r->failed != 0)
      Say(P() + "access " + Dec(r->token) + " failed " + Dec(r->code));
    else
      Say(P() + "access " + Dec(r->token) + " ok clear " + Dec(r->clearData) + " key " + Dec(r->groupKey));
  }
  static void Released(uint32_t v) { Say(P() + "release " + Dec(v)); }
  static void Up() { Say(P() + "up"); }
  static void Down(uint32_t code) { Say(P() + "down " + Dec(code)); }
  static void Reconnect(const DataClientAnswer* a) { Say(P() + "reconnect " + Dec(a->token) + " " + Dec(a->code)); }
  static void Dac(const DataClientAnswer* a) { Say(P() + "dac " + Dec(a->token)); }
  static void Confirm(const DataConfirmOffer* o) {
    g_token = o->token;
    Say(P() + "confirm " + Dec(o->options));
  }
  static void Registration() { Say(P() + "registration"); }
  static void Status(uint32_t s) { Say(P() + "status " + Dec(s)); }
  static constexpr DataClientOps kClientOps = {Access, Released, Up, Down, Reconnect, Dac, Confirm, Registration, Status};
};
const DataClientOps* const kA = &Client<'A'>::kClientOps;
const DataClientOps* const kB = &Client<'B'>::kClientOps;

// The CP task's packet link, played here: every link event the registry
// routes to the CP task is logged as "link 106B"; an acquire is granted and
// a release (flush) answered, unless a test holds the link's answers.
bool g_link_answers;
void LinkRoute(uint16_t id, const char*) {
  if (id < PD_EVT_LINK_ACQUIRE || id > PD_EVT_LINK_COMMAND_0 + 3) return;
  char text[16];
  snprintf(text, sizeof text, "link %04X", id);
  Say(text);
  if (!g_link_answers) return;
  if (id == PD_EVT_LINK_ACQUIRE) pd_ServiceLinkEventPost(0);
  if (id == PD_EVT_LINK_FLUSH) pd_LinkFlushNotify(0);
}

class DataBearerTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_cancel = {};
    pd_DataChannelTestTap(AccessTap);
    call_ServiceCancelTestTap(CancelTap);
    call_ArbiterTestTap([](const std::string& call, ArbiterClient*) { Say(call); }, false);
    Trunked();
    OnPers([] { pd_DataServiceReset(); });
    g_link_answers = true;
    cp_RouteTap(LinkRoute);
    BL().clear();
    g_token = nullptr;
  }
  void TearDown() override {
    OnPers([] { pd_DataServiceReset(); }, 50);
    cp_RouteTap(nullptr);
    call_ArbiterTestTap(nullptr, false);
    pd_DataChannelTestTap(nullptr);
    call_ServiceCancelTestTap(nullptr);
    CallsTest::TearDown();
  }

  // The factory trunked network (index 2) on a control channel.
  static void Trunked() {
    OnPers([] {
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->networkType = TRK_NETWORK_P25_TRUNKED;
      c->networkIndex = 2;
      trk_SiteEventsTestEdit()->siteHuntState = 2;
      trk_SiteEventsTestEdit()->serviceHold = 0;
    });
  }
  // A conventional network (index 0: packet data not enabled there).
  static void Conventional() {
    OnPers([] {
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->networkType = 1;
      c->networkIndex = 0;
    });
  }

  static uint8_t Open(const DataClientOps* ops) {
    uint8_t slot = PD_NO_SLOT;
    OnPers([&] { EXPECT_EQ(pd_DataClientOpen(ops, &slot), 1u); });
    return slot;
  }
  static void Attach(uint8_t slot, uint32_t token, uint32_t mode = PD_MODE_TRUNKED, uint32_t extra = 0) {
    OnPers([=] {
      const DataAttachRequest r{slot, token, mode, 0x0102, extra};
      pd_DataAttach(&r);
    }, 50);
  }
  static void ReleaseSlot(uint8_t slot, uint32_t value) {
    OnPers([=] {
      const DataReleaseRequest r{slot, value};
      pd_DataRelease(&r);
    }, 50);
  }
  // The withdrawal the bearer asked for completes with result.
  static void CancelDone(uint32_t result) {
    const ServiceCancelDoneFn done = g_cancel.completion;
    ASSERT_NE(done, nullptr);
    RunOnTask(TASK_CP, [=] { done(&result); });
    tk::RunFor(50);
  }
  static void Reached() { OnPers([] { pd_DataChannelReached(); }, 50); }
  static DataBearerView View() { return pd_DataBearerTestView(); }
  // The log so far without the link's status reports (the link's own
  // answers to acquire and commands), which one test reads on its own.
  static std::vector<std::string> Take() {
    std::vector<std::string> v;
    for (const std::string& line : BL())
      if (line.find(" status ") == std::string::npos) v.push_back(line);
    BL().clear();
    return v;
  }
  // A client in slot 0 holding a trunked bearer (data channel and link up).
  uint8_t Up(const DataClientOps* ops, uint32_t token) {
    const uint8_t slot = Open(ops);
    Attach(slot, token);
    Reached();
    EXPECT_EQ(View().link, 2u);
    EXPECT_EQ(pd_DataHoldFlag(slot), 1u);
    return slot;
  }
};

using Strings = std::vector<std::string>;

TEST_F(DataBearerTest, TwoClientsShareOneBearerAndTheLastCloseTearsItDown) {
  const uint8_t a = Open(kA);
  EXPECT_EQ(Take(), Strings{"pd_DataChannelRegister"});
  EXPECT_EQ(View().linkRegistered, 1u);
  const uint8_t b = Open(kB);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 1u);
  EXPECT_TRUE(Take().empty());  // the second open changes no layer

  Attach(a, 11);
  EXPECT_EQ(Take(), (Strings{"call_ArbiterRequest 7", "call_ServiceCancelAbort 18", "call_ServiceCancelAbort 20",
                             "pd_DataChannelStart 1 1 2 grant 0"}));
  Reached();
  Strings s = Take();
  EXPECT_EQ(s.front(), "link 106B");
  EXPECT_NE(std::find(s.begin(), s.end(), "A access 11 ok clear 1 key 0"), s.end());
  EXPECT_NE(std::find(s.begin(), s.end(), "B up"), s.end());

  // B's access while the bearer is up: nothing asked of the air or the link.
  Attach(b, 12);
  EXPECT_EQ(Take(), (Strings{"B access 12 ok clear 1 key 0", "A up"}));
  // B lets go while A holds: answered at once, no tear-down.
  ReleaseSlot(b, 9);
  EXPECT_EQ(Take(), Strings{"B release 9"});
  EXPECT_EQ(View().eventCount, 0u);

  OnPers([&] { pd_DataClientClose(b); }, 50);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(View().channel, 2u);

  OnPers([&] { pd_DataClientClose(a); }, 50);
  s = Take();
  EXPECT_EQ(s, (Strings{"link 106C", "call_ServiceCancelPost 18 reason 0 target 0 mode 2", "pd_DataChannelUnregister",
                        "call_ArbiterRelease"}));
  EXPECT_EQ(View().linkRegistered, 0u);
  EXPECT_EQ(View().activityOpen, 0u);
  EXPECT_EQ(pd_LinkHolderGet(), 0u);
  EXPECT_EQ(View().accessCount + View().eventCount, 0u);
}

TEST_F(DataBearerTest, ReleaseOfTheLastHolderWithdrawsTheDataChannelThenTellsEveryClient) {
  const uint8_t a = Up(kA, 1);
  Open(kB);
  Take();
  ReleaseSlot(a, 9);
  EXPECT_EQ(Take(), (Strings{"link 106F", "link 106C", "pd_DataChannelAbort",
                             "call_ServiceCancelPost 18 reason 0 target 0 mode 1"}));
  CancelDone(CANCEL_ACKNOWLEDGED);
  EXPECT_EQ(Take(), (Strings{"call_ArbiterRelease", "A release 9", "A down 0", "B down 0"}));
  EXPECT_EQ(View().activity, 0u);
  EXPECT_EQ(View().channel, 0u);
  EXPECT_EQ(View().link, 0u);
  EXPECT_EQ(View().eventCount, 0u);
}

// A failed data channel request, by the source that reports it: the code
// the client hears, and with no client holding the bearer the tear-down
// code 7 to every client.
TEST_F(DataBearerTest, FailedCodesBySource) {
  struct Row {
    uint32_t source;
    uint32_t code;
    uint32_t client;
  };
  const Row rows[] = {{PD_SOURCE_TRUNKED, 0, 0}, {PD_SOURCE_TRUNKED, 2, 0}, {PD_SOURCE_TRUNKED, 3, 1},
                      {PD_SOURCE_TRUNKED, 4, 3}, {PD_SOURCE_TRUNKED, 5, 0}, {PD_SOURCE_TRUNKED, 6, 5},
                      {PD_SOURCE_SERVICE, 0, 1}, {PD_SOURCE_SERVICE, 1, 5}, {PD_SOURCE_CONVENTIONAL, 1, 0},
                      {PD_SOURCE_CONVENTIONAL, 2, 3}, {PD_SOURCE_CONVENTIONAL, 3, 5}};
  const uint8_t a = Open(kA);
  for (const Row& r : rows) {
    SCOPED_TRACE(Dec(r.source) + " " + Dec(r.code));
    Attach(a, 5);
    Take();
    OnPers([&] { pd_DataChannelFailed(r.source, r.code, 0, 1); }, 100);
    const Strings s = Take();
    ASSERT_GE(s.size(), 1u);
    EXPECT_EQ(s.front(), "A access 5 failed " + Dec(r.client));
    EXPECT_EQ(s.back(), "A down 7");
    EXPECT_EQ(View().eventCount, 0u);
    EXPECT_EQ(View().activity, 0u);
  }
}

TEST_F(DataBearerTest, RefusedCodeLeavesTheBearerWhileAnotherFailureTearsDown) {
  const uint8_t a = Open(kA);
  Attach(a, 5);
  Take();
  // The data channel is lost while A waits for it: A hears 4 and only the
  // loss itself travels down (no withdrawal needed, send mode 2).
  OnPers([] { pd_DataChannelLost(); }, 0);
  EXPECT_EQ(View().eventCount, 1u);
  tk::RunFor(50);
  EXPECT_EQ(Take(), (Strings{"A access 5 failed 4", "pd_DataChannelAbort",
                             "call_ServiceCancelPost 18 reason 0 target 0 mode 2"}));
  CancelDone(CANCEL_ACKNOWLEDGED);
  EXPECT_EQ(Take(), (Strings{"call_ArbiterRelease", "A down 1"}));
}

// A higher priority holds the radio when A asks (the re-registration after
// a data channel stay): the arbiter answers "not granted" and grants the
// waiting request once the holder lets go. A's entry waits for that grant
// up to the limit; only then does it fail with code 0, and a later release
// of the holder brings nothing up.
TEST_F(DataBearerTest, AccessWaitsForTheArbitersLaterGrantUpToTheLimit) {
  struct Row {
    uint32_t heldMs;  // how long the holder keeps the radio after A's request
    bool granted;
  };
  const Row rows[] = {{2000, true}, {PD_ACTIVITY_WAIT_MS - 500, true}, {PD_ACTIVITY_WAIT_MS + 500, false}};
  static ArbiterClient holder;
  OnPers([] { call_ArbiterClientInit(&holder, [](uint32_t) { Say("holder granted"); }, [](uint32_t) {},
                                     [](uint32_t) {}, 0); });
  const uint8_t a = Open(kA);
  for (const Row& r : rows) {
    SCOPED_TRACE(Dec(r.heldMs));
    OnPers([] { call_ArbiterRequest(&holder, 9); }, 50);
    Take();
    Attach(a, 3);
    EXPECT_EQ(Take(), Strings{"call_ArbiterRequest 7"});
    EXPECT_EQ(View().activity, 1u);
    tk::RunFor(r.heldMs);
    EXPECT_EQ(View().activity, r.granted ? 1u : 0u);
    OnPers([] { call_ArbiterRelease(&holder); }, 50);
    Strings s = Take();
    const bool started = std::find(s.begin(), s.end(), "pd_DataChannelStart 1 1 2 grant 0") != s.end();
    EXPECT_EQ(started, r.granted);
    if (!r.granted) {
      EXPECT_EQ(std::count(s.begin(), s.end(), "A access 3 failed 0"), 1);
      EXPECT_EQ(View().accessCount, 0u);
      continue;
    }
    EXPECT_EQ(std::count_if(s.begin(), s.end(), [](const std::string& l) { return l.starts_with("A access"); }), 0);
    Reached();
    s = Take();
    EXPECT_NE(std::find(s.begin(), s.end(), "A access 3 ok clear 1 key 0"), s.end());
    // The limit was the request's only: it no longer runs once granted.
    tk::RunFor(PD_ACTIVITY_WAIT_MS);
    EXPECT_EQ(View().link, 2u);
    ReleaseSlot(a, 1);
    CancelDone(CANCEL_ACKNOWLEDGED);
    EXPECT_EQ(View().activity, 0u);
  }
  // The last close while waiting ends the limit with the request: a request
  // after a new open counts its limit from its own refusal.
  OnPers([] { call_ArbiterRequest(&holder, 9); }, 50);
  Attach(a, 4);
  tk::RunFor(PD_ACTIVITY_WAIT_MS / 2);
  OnPers([a] { pd_DataClientClose(a); }, 50);
  Attach(Open(kA), 5);
  Take();
  tk::RunFor(PD_ACTIVITY_WAIT_MS - 500);
  EXPECT_EQ(View().activity, 1u);
  EXPECT_TRUE(Take().empty());
  OnPers([] { call_ArbiterRelease(&holder); }, 50);
  const Strings granted = Take();
  EXPECT_NE(std::find(granted.begin(), granted.end(), "pd_DataChannelStart 1 1 2 grant 0"), granted.end());
}

TEST_F(DataBearerTest, PreemptionTearsDownWithCode5AndYieldQueries) {
  const uint8_t a = Up(kA, 1);
  Open(kB);
  static std::vector<uint32_t> answers;
  answers.clear();
  // Outside the active states a query is answered 0 at once.
  static ArbiterClient other;
  OnPers([] {
    call_ArbiterClientInit(&other, [](uint32_t) { Say("other granted"); }, [](uint32_t) {}, [](uint32_t) {}, 0);
  });
  // Active: the query waits; the pre-emption for that requester answers 1.
  OnPers([] {
    const DataYieldQuery q{[](uint32_t v) { answers.push_back(v); }, other.slot};
    pd_ActivityYieldQuery(&q);
  });
  EXPECT_EQ(View().activity, 3u);
  EXPECT_TRUE(answers.empty());
  Take();
  OnPers([] { call_ArbiterRequest(&other, 9); }, 50);
  EXPECT_EQ(answers, std::vector<uint32_t>{1});
  // A yes to the requester skips the withdrawal over the air.
  Strings s = Take();
  EXPECT_EQ(std::count(s.begin(), s.end(), "A down 5"), 1);
  EXPECT_EQ(std::count(s.begin(), s.end(), "B down 5"), 1);
  EXPECT_EQ(std::count(s.begin(), s.end(), "other granted"), 1);
  EXPECT_EQ(g_cancel.completion, nullptr);
  EXPECT_EQ(View().activity, 0u);
  EXPECT_EQ(pd_DataHoldFlag(a), 1u);  // the hold flag is the client's to clear

  OnPers([] {
    const DataYieldQuery q{[](uint32_t v) { answers.push_back(v + 10); }, 3};
    pd_ActivityYieldQuery(&q);
  });
  EXPECT_EQ(answers, (std::vector<uint32_t>{1, 10}));
  OnPers([] { call_ArbiterRelease(&other); });
}

TEST_F(DataBearerTest, PreemptionWithoutAYieldAnswerWithdrawsTheChannel) {
  Up(kA, 1);
  static ArbiterClient other;
  OnPers([] { call_ArbiterClientInit(&other, [](uint32_t) {}, [](uint32_t) {}, [](uint32_t) {}, 0); });
  Take();
  OnPers([] { call_ArbiterRequest(&other, 9); }, 50);
  Strings s = Take();
  EXPECT_NE(std::find(s.begin(), s.end(), "link 1070"), s.end());  // link control 3
  EXPECT_NE(std::find(s.begin(), s.end(), "call_ServiceCancelPost 18 reason 0 target 0 mode 1"), s.end());
  CancelDone(CANCEL_ACKNOWLEDGED);
  s = Take();
  EXPECT_EQ(s.back(), "A down 5");
  OnPers([] { call_ArbiterRelease(&other); });
}

TEST_F(DataBearerTest, DataChannelEndSuspendsTheLinkWhenTheNetworkSaysSoAndAnAttachResumesIt) {
  Plug({}, {{{PD_FIELD_SUSPEND, 2}, {1}}});
  const uint8_t a = Up(kA, 1);
  Take();
  RunOnTask(TASK_CP, [] { pd_LinkStateNotify(0); });
  tk::RunFor(50);
  EXPECT_EQ(View().link, 5u);
  EXPECT_EQ(Take(), (Strings{"link 106D", "pd_DataChannelAbort",
                             "call_ServiceCancelPost 18 reason 0 target 0 mode 1"}));
  CancelDone(CANCEL_ACKNOWLEDGED);
  EXPECT_EQ(Take(), (Strings{"call_ArbiterRelease", "A down 4"}));

  Attach(a, 2);
  Reached();
  Strings s = Take();
  EXPECT_NE(std::find(s.begin(), s.end(), "link 106E"), s.end());  // link control 1
  EXPECT_EQ(std::count(s.begin(), s.end(), "link 106B"), 0);       // not acquired again
  EXPECT_NE(std::find(s.begin(), s.end(), "A access 2 ok clear 1 key 0"), s.end());
  EXPECT_EQ(View().link, 2u);

  // Without the field set the link is detached (tear-down code 3).
  Plug({});
  RunOnTask(TASK_CP, [] { pd_LinkStateNotify(0); });
  tk::RunFor(50);
  s = Take();
  EXPECT_EQ(s.front(), "link 106F");  // link control 2
  CancelDone(CANCEL_ACKNOWLEDGED);
  EXPECT_EQ(Take().back(), "A down 3");
}

TEST_F(DataBearerTest, AttachWhileTheLinkDetachesFailsWith5) {
  const uint8_t a = Up(kA, 1);
  Take();
  // The release starts the detach; the attach is queued behind it, before
  // the link's released answer: link user 1 still holds the link, so the
  // registry answers its acquire with 1.
  OnPers([a] {
    const DataReleaseRequest r{a, 0};
    pd_DataRelease(&r);
    const DataAttachRequest e{a, 7, PD_MODE_TRUNKED, 0x0102, 0};
    pd_DataAttach(&e);
  }, 100);
  const Strings s = Take();
  EXPECT_NE(std::find(s.begin(), s.end(), "A access 7 failed 5"), s.end());
  EXPECT_EQ(View().accessCount, 0u);
}

TEST_F(DataBearerTest, ConventionalAccessThroughTheFeatureSession) {
  Conventional();
  const uint8_t a = Open(kA);
  static uint32_t open_answer;
  static const TrkFeatureManager manager = {
      [](uint32_t* handle, uint16_t channel) {
        Say("session open " + Dec(channel));
        *handle = 3;
        return open_answer;
      },
      [](void (*done)(uint32_t)) {
        Say("session reselect");
        done(0);
        return uint32_t{0};
      },
      [] { Say("session unusable"); },
      [](uint32_t handle, void (*)(uint32_t, uint32_t, uint32_t, void*)) {
        Say("session close " + Dec(handle));
        return uint8_t{1};
      },
  };
  trk_FeatureSessionTestSetManager(&manager);

  // No data byte on a network without packet data: refused by the service.
  Attach(a, 1, PD_MODE_CONVENTIONAL, 0);
  Strings s = Take();
  EXPECT_EQ(std::count(s.begin(), s.end(), "A access 1 failed 1"), 1);

  // The data byte with zone-channel entry 0: a session on its channel (0),
  // granted by the manager.
  Attach(a, 2, PD_MODE_CONVENTIONAL, PdAttachExtra(1, 1));
  OnPers([] { trk_FeatureSessionTestOps()->granted(3, 0, 0); }, 100);
  s = Take();
  EXPECT_NE(std::find(s.begin(), s.end(), "session open 0"), s.end());
  EXPECT_NE(std::find(s.begin(), s.end(), "A access 2 ok clear 1 key 0"), s.end());

  // The session is lost: the data channel ended, the link detached (code 3).
  OnPers([] { trk_FeatureSessionTestOps()->superseded(3, 0, 0, 0, 0); }, 100);
  s = Take();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back(), "A down 3");

  // The same entry denied by the manager (reason 6: code 3, mapped to 5).
  Attach(a, 3, PD_MODE_CONVENTIONAL, PdAttachExtra(1, 1));
  OnPers([] { trk_FeatureSessionTestOps()->ended(3, 6, 0, 0); }, 100);
  s = Take();
  EXPECT_NE(std::find(s.begin(), s.end(), "A access 3 failed 5"), s.end());

  // Without an entry the current channel is applied again; losing it only
  // drops the link's traffic (link control 3), the bearer stays.
  Attach(a, 4, PD_MODE_CONVENTIONAL, PdAttachExtra(1, 0));
  s = Take();
  EXPECT_NE(std::find(s.begin(), s.end(), "session reselect"), s.end());
  EXPECT_NE(std::find(s.begin(), s.end(), "A access 4 ok clear 1 key 0"), s.end());
  OnPers([] { trk_FeatureSessionTestOps()->superseded(5, 0, 0, 0, 0); }, 100);
  s = Take();
  EXPECT_NE(std::find(s.begin(), s.end(), "link 1070"), s.end());
  EXPECT_EQ(std::count_if(s.begin(), s.end(), [](const std::string& l) { return l.starts_with("A down"); }), 0);
  trk_FeatureSessionTestSetManager(nullptr);
}

TEST_F(DataBearerTest, ResetFreesTheQueuesAndUndoesTheOpen) {
  const uint8_t a = Open(kA);
  Open(kB);
  // Queued work on both lists: B's release (nobody holds) fails A's entry
  // and waits for its withdrawal; A's next entry waits for the data channel.
  Attach(a, 1);
  ReleaseSlot(1, 0);
  tk::RunFor(100);
  const uint32_t heap = sys_HeapLiveBlocks();
  Attach(a, 2);
  EXPECT_EQ(View().accessCount, 1u);
  EXPECT_EQ(View().eventCount, 1u);
  Take();
  OnPers([] { pd_DataServiceReset(); }, 100);
  // Back to the level before the entry was queued, less the released event.
  EXPECT_EQ(sys_HeapLiveBlocks(), heap - 1);
  EXPECT_EQ(View().accessCount, 0u);
  EXPECT_EQ(View().eventCount, 0u);
  EXPECT_EQ(View().linkRegistered, 0u);
  const Strings s = Take();
  EXPECT_NE(std::find(s.begin(), s.end(), "pd_DataChannelUnregister"), s.end());
  EXPECT_EQ(std::count_if(s.begin(), s.end(), [](const std::string& l) { return l.starts_with("call_ServiceCancelPost"); }), 0);

  // The next open registers link user 1 again.
  EXPECT_EQ(Open(kA), 0u);
  EXPECT_EQ(View().linkRegistered, 1u);
  EXPECT_EQ(Take(), Strings{"pd_DataChannelRegister"});
}

TEST_F(DataBearerTest, OffersGoToClientZeroOrAreRefused) {
  static std::vector<uint32_t> answers;
  answers.clear();
  const uint8_t a = Open(kA);
  const uint8_t b = Open(kB);
  Take();
  OnPers([] { pd_DataConfirmOffer([](uint32_t refused) { answers.push_back(refused); }, 0x31); });
  EXPECT_EQ(Take(), Strings{"A confirm 49"});
  ASSERT_NE(g_token, nullptr);
  const uint32_t heap = sys_HeapLiveBlocks();
  OnPers([a] {
    const DataConfirmReply r{a, g_token, 0};
    pd_DataConfirmAnswer(&r);
  });
  EXPECT_EQ(answers, std::vector<uint32_t>{0});
  EXPECT_EQ(sys_HeapLiveBlocks(), heap - 1);  // the token is freed

  // Slot 0 closed, slot 1 open: nobody may accept, the offer is refused.
  OnPers([a] { pd_DataClientClose(a); });
  OnPers([] { pd_DataConfirmOffer([](uint32_t refused) { answers.push_back(refused); }, 0x31); });
  EXPECT_EQ(answers, (std::vector<uint32_t>{0, 1}));
  EXPECT_TRUE(Take().empty());
  OnPers([b] { pd_DataClientClose(b); });
}

TEST_F(DataBearerTest, GrantFromTheSystemBringsTheBearerUpForEveryClient) {
  Open(kA);
  Open(kB);
  Take();
  OnPers([] {
    DataChannelGrant grant{};
    reinterpret_cast<uint8_t*>(&grant)[0] = 0x44;  // the grant's data service options
    pd_DataGrantOffered(&grant);
  }, 50);
  Strings s = Take();
  EXPECT_NE(std::find(s.begin(), s.end(), "pd_DataChannelStart 0 0 0 grant 68"), s.end());
  Reached();
  s = Take();
  EXPECT_NE(std::find(s.begin(), s.end(), "A up"), s.end());
  EXPECT_NE(std::find(s.begin(), s.end(), "B up"), s.end());
  EXPECT_EQ(View().link, 2u);

  // Link status 1-4 goes to every client; another value is logged and passed as 1.
  BL().clear();
  RunOnTask(TASK_CP, [] {
    pd_LinkStateNotify(3);
    pd_LinkStateNotify(9);
  });
  tk::RunFor(0);
  EXPECT_EQ(BL(), (Strings{"A status 3", "B status 3", "A status 1", "B status 1"}));
  EXPECT_TRUE(tk::Logged(PD_LOG_LINK_STATUS));

  // A grant still on its way when the last client has closed is dropped.
  OnPers([] {
    pd_DataClientClose(0);
    pd_DataClientClose(1);
  }, 50);
  tk::ClearLogs();
  OnPers([] {
    const DataChannelGrant grant{};
    pd_DataGrantOffered(&grant);
    pd_DataChannelReached();
  });
  EXPECT_EQ(View().accessCount, 0u);
  EXPECT_TRUE(tk::Logged(PD_LOG_STATE));
}

TEST_F(DataBearerTest, ClientOperationsAnsweredAtOnce) {
  const uint8_t a = Open(kA);
  Open(kB);
  Take();
  OnPers([a] {
    const DataAccessControlRequest r{a, 7, 0, 0x0005};
    pd_DataAccessControlSet(&r);
    const DataReconnectRequest q{a, 8, 1, 0, 0};
    pd_DataReconnect(&q);
  });
  EXPECT_EQ(Take(), (Strings{"pd_DataAccessControlSet 5", "A dac 7", "A reconnect 8 0"}));
  uint16_t dac = 0;
  RunOnTask(TASK_PERS, [&dac] { dac = pd_DataAccessControlGet(); });
  EXPECT_EQ(dac, 5u);

  // A reconnect request starts a type-2 request with its option bytes.
  OnPers([a] {
    const DataReconnectRequest q{a, 9, 0, 3, 4};
    pd_DataReconnect(&q);
  }, 50);
  const Strings s = Take();
  EXPECT_NE(std::find(s.begin(), s.end(), "pd_DataChannelStart 2 3 4 grant 0"), s.end());

}

// The alternate key value names a storage id: the access answer carries the
// reference of the traffic key stored under it in an active keyset.
TEST_F(DataBearerTest, AccessFindsTheAlternateKeyByStorage) {
  static uint32_t g_key_ref;
  g_key_ref = 99;
  static DataClientOps ops = Client<'K'>::kClientOps;
  ops.accessDone = [](const DataAccessResult* r) { g_key_ref = r->failed == 0 ? r->keyRef : 98; };
  kmm_KeysTestEmptyRecords();
  const uint32_t ref = kmm_KeysTestStore(0x01, 0x84, 0x0042, 0x0101, std::vector<uint8_t>(32, 0x5C));
  ASSERT_NE(ref, 0u);
  OnPers([] {
    KeySelectionExtras extras{};
    extras.alternateKeyDefault = 0x0042;
    trk_GroupCryptoTestSet(KeySelection{}, extras);
  });
  Attach(Open(&ops), 3);
  Reached();
  EXPECT_EQ(g_key_ref, ref);
  kmm_KeysTestEmptyRecords();
}

}  // namespace data_bearer_test

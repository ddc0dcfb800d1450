// The call request manager: the session table's chain, refusals and
// replacements, the network-change branch of an open, the accessors'
// defaults and the summary; requests from PERS message 0x2800 and their
// reports in bytes; 0x0C31 re-posted as 0x2C00; pending closes; and the
// faults mended on the way (a request naming no entry, a sixth session, a
// second close before the first has run).
#include <gtest/gtest.h>

#include <cstring>

#include "calls/message_service.h"
#include "pers/core/pers_startup.h"
#include "pers/pers_post.h"
#include "storage/codeplug_db.h"
#include "tests/calls/calls_fixture.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_traffic_clients.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string>* g_log;
std::string Num(uint32_t v) { return std::to_string(v); }
void Granted(uint32_t h, uint32_t n, uint32_t p) {
  g_log->push_back("granted " + Num(h) + " " + Num(n) + " " + Num(p));
}
void Ended(uint32_t h, uint32_t r, uint32_t n, uint32_t p) {
  g_log->push_back("ended " + Num(h) + " " + Num(r) + " " + Num(n) + " " + Num(p));
}
void Superseded(uint32_t h, uint32_t n, uint32_t p, uint32_t bn, uint32_t bp) {
  g_log->push_back("superseded " + Num(h) + " " + Num(n) + " " + Num(p) + " " + Num(bn) + " " + Num(bp));
}
constexpr SessionOps kOps = {Granted, Ended, nullptr, nullptr, Superseded};
void Closed(uint32_t h, uint32_t n, uint32_t p, void*) {
  g_log->push_back("closed " + Num(h) + " " + Num(n) + " " + Num(p));
}

class CallRequestsTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_log = &L();
    // A trunked channel's load opens trunking's activity links, whose
    // activities register traffic channel clients (the CP task's trunking
    // start makes the client table).
    RunOnTask(TASK_CP, [] { trk_ClientInit(); });
  }
  void TearDown() override {
    OnPers([] {
      call_ActivityStackTestReset();
      call_RequestsTestReset();
    });
    CallsTest::TearDown();
  }
  // The chain from the head as {handle, priority}.
  static std::vector<std::pair<uint32_t, uint32_t>> Chain() {
    std::vector<std::pair<uint32_t, uint32_t>> v;
    OnPers([&v] {
      if (!call_HasHeadSession()) return;
      for (uint32_t h = call_GetHeadSession(); h != CALL_NO_SESSION && v.size() < 6; h = call_GetNextSession(h))
        v.emplace_back(h, call_GetSessionPriority(h));
    });
    return v;
  }
  static uint32_t Open(uint32_t priority, uint32_t noWait, uint32_t* h, uint16_t channel = 0) {
    uint32_t r = 99;
    OnPers([&] { r = call_OpenSession(priority, 4, 2, noWait, h, &kOps, channel, 0, 0); });
    return r;
  }
  // A 0x2800 of 20 bytes from (node, port) for the entry.
  static Bytes Msg2800(uint8_t node, uint8_t port, uint16_t entry, uint8_t direct = 0, uint8_t member = 0) {
    Bytes m(20, 0);
    auto* head = reinterpret_cast<TaskMessage*>(m.data());
    *head = {20, 0x2800, 0};
    m[8] = node;
    m[9] = port;
    m[14] = static_cast<uint8_t>(entry >> 8);
    m[15] = static_cast<uint8_t>(entry);
    m[16] = direct;
    m[17] = member;
    m[18] = 0xFF, m[19] = 0xFF;
    return m;
  }
  static void Handle2800(Bytes m) {
    OnPers([&m] { call_OnMsg2800(reinterpret_cast<TaskMessage*>(m.data())); }, 20);
  }
  // The expected 0x1C80 body: to (node, port) {code, value, kind, flag}.
  static Bytes Result(uint8_t node, uint8_t port, uint32_t code, uint8_t value, uint32_t kind) {
    Bytes b = Body(28, node, port);
    Put32(&b, 4, code);
    b[8] = value;
    Put32(&b, 12, kind);
    return b;
  }
  static Bytes TrunkingState03() {
    Bytes b = Body(24, N(), P());
    b[8] = 1;
    Put32(&b, 12, 3);
    return b;
  }
  static uint16_t EntryCount() {
    uint16_t n = 0;
    OnPers([&n] { n = db_GetRecordCount(nullptr, 0x107FF); });
    return n;
  }
};

TEST_F(CallRequestsTest, ChainByPriorityNewestFirstAmongEquals) {
  uint32_t h = 5;
  for (uint32_t p : {5u, 8u, 5u, 3u, 8u}) (void)Open(p, 0, &h);
  EXPECT_EQ(Chain(), (std::vector<std::pair<uint32_t, uint32_t>>{{4, 8}, {1, 8}, {2, 5}, {0, 5}, {3, 3}}));
}

TEST_F(CallRequestsTest, OpenBelowTheHeadWaitsOrIsRefused) {
  uint32_t h = 5;
  ASSERT_EQ(Open(8, 0, &h), CALL_OPEN_STARTED);
  ASSERT_EQ(h, 0u);
  h = 7;
  EXPECT_EQ(Open(5, 1, &h), CALL_OPEN_REFUSED) << "noWait below the head";
  EXPECT_EQ(h, 5u);
  EXPECT_EQ(Chain().size(), 1u) << "the table is unchanged";
  EXPECT_EQ(Open(5, 0, &h), CALL_OPEN_WAITING);
  uint32_t state = 0;
  OnPers([&] { state = call_GetSessionState(h); });
  EXPECT_EQ(state, 1u);
  // A blocked call refuses an open at the head.
  pers_RequestSuspendTestSet(true);
  EXPECT_EQ(Open(9, 0, &h), CALL_OPEN_REFUSED);
  EXPECT_EQ(Chain().size(), 2u);
}

TEST_F(CallRequestsTest, ReplacementsAndTheLoneBase) {
  // A call session over a call session replaces it: its superseded names
  // the new session's requester.
  uint32_t a = 5, b = 5;
  OnPers([&] { (void)call_StartCallSession(1, 5, 3, 0, &a, &kOps, 0, 0, 0, 0xFFFF); });
  L().clear();
  // The replaced session is released (the radio switches back to the new
  // base's entry through the channel context, played here), then it is
  // gone and the new head is granted.
  // A presented message is cancelled with the service requests: it ends
  // (kind 1 code 5) and reports 0x1402 class 2.
  alignas(8) static uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES] = {};
  static ServiceRequestRecord message = {};
  message = {4, 2, SVC_TYPE_MESSAGE, 6, 3, SVC_CLASS_MESSAGE, 0, 0, payload, 1, 0};
  OnPers([] { call_MessageServiceTestSet(2, &message); });
  OnPers([&] { (void)call_StartCallSession(1, 6, 7, 0, &b, &kOps, 0, 0, 0, 0xFFFF); });
  EXPECT_EQ(Take(), (Strings{"call_ResetCallFeatures"}));
  bool ended = false;
  for (const Bytes& body : Sent(CALL_MSG_INDICATION))
    ended = ended || (sys_GetBe32(&body[4]) == 1 && sys_GetBe32(&body[8]) == 5);
  EXPECT_TRUE(ended) << "the service requests cancelled";
  EXPECT_EQ(message.result, 2u);
  OnPers([] { call_MessageServiceTestReset(); });
  uint32_t released = 0;
  OnPers([&] { released = call_GetSessionState(a); });
  EXPECT_EQ(released, CALL_SESS_RELEASING);
  OnPers([&] { call_OnSessionReleased(a); });
  EXPECT_EQ(Take(), (Strings{"superseded 0 5 3 6 7", "granted 1 6 7"}));
  EXPECT_EQ(Chain(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}}));
  // A noWait service below a new head is replaced too.
  uint32_t s = 5, t = 5;
  (void)Open(8, 1, &s);
  L().clear();
  (void)Open(8, 0, &t);
  EXPECT_EQ(Take(), (Strings{"superseded " + Num(s) + " 4 2 " + "4 2", "granted " + Num(t) + " 4 2"}));
  // A session gone without a replacer: (its node, 8).
  OnPers([t] { call_SessionGone(t); }, 200);
  const Strings gone = Take();
  EXPECT_EQ(std::count(gone.begin(), gone.end(), "superseded " + Num(t) + " 4 2 4 8"), 1);
  // The lone base session is never removed.
  tk::ClearLogs();
  OnPers([b] { call_SessionGone(b); });
  EXPECT_EQ(Chain(), (std::vector<std::pair<uint32_t, uint32_t>>{{b, 3}}));
  EXPECT_EQ(tk::LogCount(CALL_LOG_CHAIN), 1u);
}

// A new session above a trunked call session whose channel is usable: the
// channel context decides whether the radio first changes to the trunked
// talkgroup. A new mode-1 session is always a call session, which replaces
// the trunked session, so the branch meets modes 0 and 2.
TEST_F(CallRequestsTest, NetworkChangeBranchOfAnOpen) {
  struct Case {
    const char* name;
    uint32_t type;     // current network type
    uint16_t network;  // current network index
    uint32_t mode;     // of the new session: 0 (with channel) or 2
    uint16_t channel;
    bool usable;  // the trunked session's channel
    bool change;
  };
  const Case cases[] = {
      {"trunked, another trunked system", 3, 1, 0, 2, true, true},
      {"trunked, the same network", 3, 2, 0, 2, true, false},
      {"trunked, to a conventional channel", 3, 2, 0, 0, true, false},
      {"trunked, following session", 3, 1, 2, 0, true, false},
      {"trunked channel not usable", 3, 1, 0, 2, false, false},
      {"type 0, no force", 0, 0, 0, 1, true, false},
      {"type 1, no force", 1, 0, 0, 1, true, false},
      {"type 2, no force", 2, 0, 0, 1, true, false},
      {"type 6, no force", 6, 0, 0, 1, true, false},
  };
  Plug({{{0x1E600, 2}, 0x456}}, {}, {{0xE6, 3}});  // the trunked network's System ID differs from the others'
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] {
      call_RequestsTestReset();
      call_SelectionTestReset();
    });
    ChannelContext* ctx = trk_ChannelContextTestEdit();
    ctx->networkType = c.type;
    ctx->networkIndex = c.network;
    ctx->channelIndex = 0;
    // The trunked session's list 2 as loaded: mode 3 is usable, mode 0
    // without trunked members is not.
    Sel().loadedList = 2;
    Sel().listMode = c.usable ? 3 : 0;
    uint32_t base = 5;
    OnPers([&] { (void)call_OpenTrunkedSession(4, 2, 2, 0, 0, 0, &base, nullptr); });
    Sel().lastSelectedEntry = 0xFFFF;  // no entry selected since the grant
    L().clear();
    uint32_t h = 5;
    uint32_t r = 99;
    OnPers([&] {
      r = c.mode == 0 ? call_OpenSession(8, 5, 3, 0, &h, &kOps, c.channel, 0, 0)
                      : call_OpenFollowSession(8, 5, 3, 0, &h, &kOps);
    });
    EXPECT_EQ(r, CALL_OPEN_STARTED);
    // The trunked talkgroup change goes to the last selected entry, none
    // here: the radio itself hears "no address" (0, 0, 1, 5).
    EXPECT_EQ(Take(), Strings{});
    Bytes noAddress = Body(32, N(), P());
    Put32(&noAddress, 12, 1);
    Put32(&noAddress, 16, 5);
    noAddress[20] = 1;
    EXPECT_EQ(Sent(0x1CAA), c.change ? std::vector<Bytes>{noAddress} : std::vector<Bytes>{});
    Bodies().clear();
    uint32_t base_state = 0;
    OnPers([&] { base_state = call_GetSessionState(base); });
    EXPECT_EQ(base_state, c.change ? CALL_SESS_REQUESTING : CALL_SESS_ABANDONED) << "preempted unless the change runs";
    uint32_t state = 0;
    OnPers([&] { state = call_GetSessionState(h); });
    EXPECT_EQ(state, 1u) << "the new session waits";
  }
  trk_ChannelContextTestReset();
}

TEST_F(CallRequestsTest, AccessorDefaultsOnEmptySlots) {
  std::vector<uint32_t> got;
  OnPers([&got] {
    const uint32_t h = 3;
    got = {call_IsSessionValid(h),
           call_GetNextSession(h),
           call_GetSessionMode(h),
           call_GetHeadMode(),
           call_GetSessionNode(h),
           call_GetSessionPort(h),
           call_GetSessionPriority(h),
           call_GetHeadPriority(),
           call_IsListKind1(h),
           call_IsListKind0(h),
           call_IsListPlain(h),
           call_IsServiceSession(h),
           call_IsCallSession(h),
           call_GetSessionState(h),
           call_AttemptsExceeded(h),
           call_IsSuspended(h),
           call_GetSessionChannel(h),
           call_GetHeadChannel(),
           call_GetSessionMember(h),
           call_IsNoWait(h),
           call_GetReplacedBy(h),
           call_GetSessionOps(h) == nullptr,
           call_IsGrantNotified(h),
           call_IsHeadServiceOnChannel(),
           call_IsHeadActiveOnChannel(),
           call_GetHeldFlag(h),
           call_IsTimed(h),
           call_GetSessionClass(h),
           call_HasHeadSession(),
           call_GetSessionSummary(nullptr),
           call_GetOwnerSession(),
           call_GetRequestedSession(),
           call_GetReleasingSession()};
  });
  EXPECT_EQ(got, (std::vector<uint32_t>{0,      5,      3, 3, 12, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF,
                                        0xFFFF, 0xFFFF, 0, 5, 1,  1, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5}));
}

TEST_F(CallRequestsTest, SessionSummaryByHeadMode) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint16_t channel;
    SessionSummary want;
  };
  const Case cases[] = {
      {"conventional with a channel", 0, 2, {0, 0, 0, 2, 0, 4, 2, 8}},
      {"conventional without", 0, 0xFFFF, {0, 0, 1, 0xFFFF, 0, 4, 2, 8}},
      {"trunked, no address held", 1, 2, {1, 0, 2, 0xFFFF, 2, 4, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionSummary s{};
    uint8_t r = 0;
    OnPers([&] {
      call_RequestsTestReset();
      uint32_t h = 5;
      if (c.mode == 0) (void)call_OpenSession(8, 4, 2, 0, &h, nullptr, c.channel, 0, 0);
      if (c.mode == 1) (void)call_OpenTrunkedSession(4, 2, c.channel, 0, 0, 0, &h, nullptr);
      r = call_GetSessionSummary(&s);
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ((std::vector<uint32_t>{s.trunked, s.holdFlag, s.addrState, s.address, s.listChannel, s.reqNode, s.reqPort,
                                     s.priority}),
              (std::vector<uint32_t>{c.want.trunked, c.want.holdFlag, c.want.addrState, c.want.address,
                                     c.want.listChannel, c.want.reqNode, c.want.reqPort, c.want.priority}));
  }
}

// 0x2800 from (5, 3) for a valid entry: the session is started and the
// requester hears kind 3 with the handle, then the trunking state (0, 3).
TEST_F(CallRequestsTest, Message2800FromAnotherPortReportsInBytes) {
  uint32_t base = 5;
  OnPers([&base] { (void)call_OpenSession(2, 4, 2, 0, &base, nullptr, 0xFFFF, 0, 0); });  // a waiting service
  Handle2800(Msg2800(5, 3, 1));
  EXPECT_EQ(call_Msg2800Handle(), 1u);
  EXPECT_EQ(Heard({PERS_MSG_CALL_RESULT, PERS_MSG_TRUNKING_STATE}),
            (std::vector<uint16_t>{PERS_MSG_CALL_RESULT, PERS_MSG_TRUNKING_STATE}));
  EXPECT_EQ(Sent(PERS_MSG_CALL_RESULT).at(0), Result(5, 3, 0, 1, 3));
  EXPECT_EQ(Sent(PERS_MSG_TRUNKING_STATE).at(0), TrunkingState03());
  bool call = false;
  OnPers([&call] { call = call_IsCallSession(1) && !call_IsNoWait(1) && call_GetSessionChannel(1) == 1; });
  EXPECT_TRUE(call);
  EXPECT_EQ(call_GetTopActivityType(), CALL_TYPE_CALL_REQUEST) << "until its call is active";
}

// The entry comes from outside requesters: none (0xFFFF) or one at the entry
// count is refused with 2 and handle 5, nothing is pushed, the radio runs on.
TEST_F(CallRequestsTest, RequestNamingNoEntryIsRefused) {
  const uint16_t count = EntryCount();
  ASSERT_GT(count, 0u);
  for (uint16_t entry : {uint16_t{0xFFFF}, count}) {
    SCOPED_TRACE(entry);
    Bodies().clear();
    L().clear();
    Handle2800(Msg2800(5, 3, entry));
    EXPECT_EQ(Sent(PERS_MSG_CALL_RESULT), std::vector<Bytes>{Result(5, 3, 2, 5, 1)});
    EXPECT_TRUE(Sent(PERS_MSG_TRUNKING_STATE).empty());
    EXPECT_EQ(Take(), Strings{}) << "nothing cancelled, nothing pushed";
    EXPECT_EQ(Chain().size(), 0u);
    EXPECT_TRUE(tk::Logged(CALL_LOG_BAD_ENTRY));
  }
  // A message too short for its last field is logged and dropped.
  Bodies().clear();
  Bytes shorter = Msg2800(5, 3, 1);
  shorter.resize(19);
  reinterpret_cast<TaskMessage*>(shorter.data())->size = 19;
  Handle2800(shorter);
  EXPECT_TRUE(Sent(PERS_MSG_CALL_RESULT).empty());
}

// From port 1 the PERS dispatch submits with noWait 1; the manager's own
// result to PERS completes it: the started request's kind-3 report goes to
// the requester (5, 1).
TEST_F(CallRequestsTest, Message2800FromPortOneThroughTheDispatch) {
  Bytes m = Msg2800(5, 1, 1);
  uint32_t mode = 0;
  OnPers([&mode] {
    mode = pers_GetMode();
    pers_ModeTestSet(PERS_MODE_RADIO);
  });
  OnPers([&m] { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data())); }, 20);
  OnPers([mode] { pers_ModeTestSet(mode); });
  bool no_wait = false;
  OnPers([&no_wait] { no_wait = call_IsCallSession(0) && call_IsNoWait(0) && call_GetSessionNode(0) == 5; });
  EXPECT_TRUE(no_wait);
  const std::vector<Bytes> results = Sent(PERS_MSG_CALL_RESULT);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0][0], 5);
  EXPECT_EQ(results[0][1], 1);
}

// Results 1 and 2 close the request's own activity with 23 (its closing
// hands the entry to the change timer); result 3 reports nothing and closes
// nothing.
TEST_F(CallRequestsTest, CompletionResultsAndTheirReports) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<Bytes> reports;
    bool closed;
  };
  const Case cases[] = {
      {"waits below a service (1)",
       [] {
         uint32_t h = 5;
         (void)call_OpenSession(8, 4, 2, 0, &h, nullptr, 0xFFFF, 0, 0);
       },
       {Result(5, 3, 0, 1, 4)},
       true},
      {"blocked (2)", [] { pers_RequestSuspendTestSet(true); }, {Result(5, 3, 2, 5, 1)}, true},
      {"direct change failed (3)",
       [] {
         uint32_t h = 5;
         (void)call_OpenTrunkedSession(4, 2, 2, 0, 0, 1, &h, nullptr);
         // Trunked service on a mode-1 list: a member change whose address
         // (none) gives no list entry is refused.
         Sel().trunkedActive = 1;
         Sel().listMode = 1;
       },
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] {
      call_RequestsTestReset();
      call_ActivityStackTestReset();
    });
    pers_RequestSuspendTestSet(false);
    OnPers([] { call_SelectionTestReset(); });
    OnPers(c.arrange);
    Bodies().clear();
    L().clear();
    Handle2800(Msg2800(5, 3, 0, 1, 1));
    EXPECT_EQ(Sent(PERS_MSG_CALL_RESULT), c.reports);
    const Strings log = Take();
    const bool timer = std::find(log.begin(), log.end(), "call_ChangeTimer 0 0") != log.end();
    EXPECT_EQ(timer, c.closed);
    EXPECT_EQ(call_GetTopActivityType(), c.closed ? 0u : CALL_TYPE_CALL_REQUEST);
  }
  pers_RequestSuspendTestSet(false);
  OnPers([] { call_SelectionTestReset(); });
}

TEST_F(CallRequestsTest, Event0C31RepostedAs2C00) {
  struct Case {
    uint32_t word_b;
    uint8_t flag;
  };
  for (const Case& c : {Case{1, 0}, Case{5, 0}, Case{2, 1}}) {
    SCOPED_TRACE(c.word_b);
    Bodies().clear();
    Bytes m(20, 0);
    *reinterpret_cast<TaskMessage*>(m.data()) = {20, 0x0C31, 0};
    Put32(&m, 8, 0x11223344);
    Put32(&m, 12, c.word_b);
    Put16(&m, 16, 0x0506);
    m[18] = 7;
    m[19] = 1;
    OnPers([&m] { call_OnEvent0C31(reinterpret_cast<TaskMessage*>(m.data())); });
    Bytes want(12, 0);
    want[0] = 0x44;
    want[1] = static_cast<uint8_t>(c.word_b);
    Put32(&want, 4, 0x0506);
    want[8] = 7, want[9] = 1, want[10] = c.flag;
    EXPECT_EQ(Sent(CALL_MSG_CHANNEL_EVENT), std::vector<Bytes>{want});
  }
}

// Two closes before the posted run both complete; a priority-5 session with
// no alert pending waits for the next alert; a call session and handle 5
// have nothing to close.
TEST_F(CallRequestsTest, PendingCloses) {
  uint32_t base = 5, s1 = 5, s2 = 5;
  OnPers([&] { (void)call_OpenTrunkedSession(4, 2, 2, 0, 0, 0, &base, nullptr); });
  (void)Open(8, 0, &s1);
  (void)Open(10, 0, &s2);
  L().clear();
  OnPers([&] {
    EXPECT_EQ(call_CloseSession(s1, 5, 3, Closed), 1);
    EXPECT_EQ(call_CloseSession(s2, 6, 7, Closed), 1);
  });
  const Strings log = Take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "closed " + Num(s1) + " 5 3"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "closed " + Num(s2) + " 6 7"), 1);
  EXPECT_EQ(Chain().size(), 1u);

  uint32_t s5 = 5;
  (void)Open(5, 0, &s5);
  OnPers([] {
    uint8_t out = 0;
    ASSERT_TRUE(call_ClaimIndication(0, &out));  // no alert pending
  });
  L().clear();
  OnPers([&] { (void)call_CloseSession(s5, 5, 3, Closed); });
  EXPECT_EQ(Take(), Strings{}) << "waits for the next alert";
  OnPers([] {
    const IndicationRecord alert{1, 5, 0};
    call_PostIndication(&alert, 0, 0);
  });
  EXPECT_EQ(Take(), (Strings{"closed " + Num(s5) + " 5 3"}));

  uint8_t call = 9, none = 9;
  OnPers([&] {
    call = call_CloseSession(base, 4, 2, Closed);
    none = call_CloseSession(5, 4, 2, Closed);
  });
  EXPECT_EQ(call, 0);
  EXPECT_EQ(none, 0);
}

TEST_F(CallRequestsTest, SixthSessionIsRefused) {
  uint32_t h = 5;
  for (uint32_t p : {12u, 10u, 8u, 7u, 6u}) ASSERT_NE(Open(p, 0, &h), CALL_OPEN_REFUSED);
  h = 0;
  EXPECT_EQ(Open(5, 0, &h), CALL_OPEN_REFUSED);
  EXPECT_EQ(h, 5u);
  EXPECT_EQ(tk::LogCount(CALL_LOG_TABLE_FULL), 1u);
  EXPECT_EQ(Chain().size(), 5u);
}

}  // namespace

// The session state machine on a booted radio whose CP task is played by the
// test: the machine's CP messages go to a tap, and the CP's answers (0x0C10,
// 0x0C12, 0x0C17, 0x0C18, 0x0C1A, 0x0C1B) are handed to the handlers. The
// scenarios check states, CP message bytes and the SessionOps calls with
// their arguments; then the reselection table, the supervision of a timed
// session, the unexpected states' log lines and the faults mended on the way
// (a walk meeting a suspended session that no longer owns the radio, a
// reselection with an empty table, a second network change while one runs).
#include <gtest/gtest.h>

#include "cp/scan/conv_scan.h"
#include "storage/nv_store.h"
#include "tests/calls/calls_fixture.h"
#include "trunking/cfg_network.h"
#include "trunking/registration_machine.h"
#include "trunking/trk_network_change.h"
#include "tests/doubles/calls/session_recorder.h"
#include "tests/doubles/calls/session_cp_tap.h"

namespace session_machine_test {

using Bytes = std::vector<uint8_t>;

std::vector<std::string>* g_log;
std::vector<Bytes>* g_cp;
std::string Num(uint32_t v) { return std::to_string(v); }
void Granted(uint32_t h, uint32_t n, uint32_t p) { g_log->push_back("granted " + Num(h) + " " + Num(n) + " " + Num(p)); }
void Ended(uint32_t h, uint32_t r, uint32_t n, uint32_t p) {
  g_log->push_back("ended " + Num(h) + " " + Num(r) + " " + Num(n) + " " + Num(p));
}
void Suspended(uint32_t h, uint32_t n, uint32_t p) {
  g_log->push_back("suspended " + Num(h) + " " + Num(n) + " " + Num(p));
}
void Resumed(uint32_t h, uint32_t n, uint32_t p) { g_log->push_back("resumed " + Num(h) + " " + Num(n) + " " + Num(p)); }
void Superseded(uint32_t h, uint32_t n, uint32_t p, uint32_t bn, uint32_t bp) {
  g_log->push_back("superseded " + Num(h) + " " + Num(n) + " " + Num(p) + " " + Num(bn) + " " + Num(bp));
}
constexpr SessionOps kOps = {Granted, Ended, Suspended, Resumed, Superseded};

uint32_t g_reselected = 99;
void ReselectDone(uint32_t result) { g_reselected = result; }

class SessionMachineTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_log = &L();
    g_cp = &Cp();
    Cp().clear();
    g_reselected = 99;
    trk_RegistrationTestSetState(TRK_REG_IDLE);
    OnPers([] {
      call_SessionTestForceReselect(false, 0);
      call_SessionCpTap([](const uint8_t* m, uint32_t n) {
        g_cp->emplace_back(m, m + n);
        return true;
      });
      // Nothing saved: a lone session's end restores nothing.
      if (nv_BeginUpdate()) {
        for (uint16_t item = CALL_NV_ALTERNATE_LIST; item <= CALL_NV_POWERUP; ++item) nv_Invalidate(item);
        nv_EndUpdate(nullptr);
      }
    });
  }
  void TearDown() override {
    ForgetSavedSelection();
    CallsTest::TearDown();
  }
  static std::vector<Bytes>& Cp() {
    static std::vector<Bytes> v;
    return v;
  }
  // The ids of the CP messages sent, in order (then forgotten).
  static std::vector<uint16_t> CpIds() {
    std::vector<uint16_t> ids;
    for (const Bytes& m : Cp()) ids.push_back(reinterpret_cast<const TaskMessage*>(m.data())->id);
    Cp().clear();
    return ids;
  }
  static uint32_t Open(uint32_t priority, uint16_t channel = 0, uint8_t timed = 0, uint32_t noWait = 0) {
    uint32_t h = 5;
    OnPers([&] { (void)call_OpenSession(priority, 4, 2, noWait, &h, &kOps, channel, 0, timed); });
    return h;
  }
  static uint32_t State(uint32_t h) {
    uint32_t s = 0;
    OnPers([&] { s = call_GetSessionState(h); });
    return s;
  }
  static void Outcome(uint32_t outcome) {
    OnPers([outcome] {
      alignas(8) uint8_t m[12] = {};
      *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x0C12, MSG_KIND_PLAIN};
      sys_PutBe32(m + 8, outcome);
      call_OnEvent0C12(reinterpret_cast<TaskMessage*>(m));
    });
  }
  static void Done() { OnPers([] { call_OnEvent0C10(); }, 50); }
  // The table and the machine empty again, the tap kept.
  static void Restart() {
    OnPers([] {
      call_RequestsTestReset();
      call_SessionMachineTestReset();
      call_SessionCpTap([](const uint8_t* m, uint32_t n) {
        g_cp->emplace_back(m, m + n);
        return true;
      });
    });
    Cp().clear();
  }
  static bool Valid(uint32_t h) {
    bool v = false;
    OnPers([&] { v = call_IsSessionValid(h); });
    return v;
  }
  static void Grant() { OnPers([] { call_OnEvent0C1B(0); }); }
};

TEST_F(SessionMachineTest, ChannelRequestBytes) {
  alignas(8) uint8_t m[20];
  // The head's fields are host words; the body is big-endian.
  call_EncodeChannelRequest(m, 0x0102, 0, 1);
  EXPECT_EQ(reinterpret_cast<const TaskMessage*>(m)->size, 12u);
  EXPECT_EQ(reinterpret_cast<const TaskMessage*>(m)->id, CALL_CP_CHANNEL_REQUEST);
  EXPECT_EQ(Bytes(m + 8, m + 12), (Bytes{0x01, 0x02, 1, 1}));
  call_EncodeChannelRequest(m, 0x0102, 2, 0);
  EXPECT_EQ(Bytes(m + 8, m + 12), (Bytes{0x01, 0x02, 0, 0}));
  call_EncodeEntrySelection(m, CALL_CP_ENTRY_FLAGGED, 0x0304, 0x0506);
  EXPECT_EQ(Bytes(m + 8, m + 12), (Bytes{0x03, 0x04, 0x05, 0x06}));
  call_EncodeCallStart(m, 4, 2, 0x0007, 1);
  EXPECT_EQ(reinterpret_cast<const TaskMessage*>(m)->size, 20u);
  EXPECT_EQ(reinterpret_cast<const TaskMessage*>(m)->id, CALL_CP_CALL_START);
  EXPECT_EQ(Bytes(m + 8, m + 20), (Bytes{0, 0, 0, 4, 0, 0, 0, 2, 0, 7, 1, 0}));
}

TEST_F(SessionMachineTest, ModeZeroRequestGrantedOnce) {
  const uint32_t h = Open(8, 0);
  ASSERT_EQ(Cp().size(), 1u);
  uint16_t entry = 0;
  OnPers([&] { entry = cfg_GetEntryChannel(0); });
  EXPECT_EQ(Bytes(Cp()[0].begin() + 8, Cp()[0].end()),
            (Bytes{static_cast<uint8_t>(entry >> 8), static_cast<uint8_t>(entry), 0, 0}));
  Cp().clear();
  EXPECT_EQ(State(h), CALL_SESS_REQUESTING);
  Done();
  EXPECT_EQ(State(h), CALL_SESS_ACTIVE);
  Done();  // a second 0x0C10 changes nothing
  EXPECT_EQ(Take(), (Strings{"granted 0 4 2"}));
  EXPECT_EQ(call_SessionObjectsTestView().dataPathChannel, 0u) << "the data path told the channel";
  EXPECT_EQ(call_SessionObjectsTestView().dataPathService, 1u) << "of a service session";
  EXPECT_EQ(CpIds(), std::vector<uint16_t>{});
}

TEST_F(SessionMachineTest, OutcomeZeroRetriedThreeTimesThenEnded) {
  const uint32_t h = Open(8, 0);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(CpIds(), std::vector<uint16_t>{CALL_CP_CHANNEL_REQUEST});
    Outcome(0);
    EXPECT_EQ(State(h), CALL_SESS_FAILED);
    uint32_t owner = 9;
    OnPers([&] { owner = call_GetOwnerSession(); });
    EXPECT_EQ(owner, attempt < 3 ? h : CALL_NO_SESSION);
    if (attempt < 3) {
      EXPECT_TRUE(Take().empty());
      Grant();  // the failed owner asks again
    }
  }
  EXPECT_EQ(Take(), (Strings{"ended 0 4 4 2"}));
  EXPECT_EQ(CpIds(), std::vector<uint16_t>{});
}

TEST_F(SessionMachineTest, OutcomesEndWithTheirReasons) {
  struct Case {
    uint32_t outcome;
    uint32_t reason;
  };
  for (const Case& c : {Case{1, 2}, Case{7, 1}}) {
    SCOPED_TRACE(c.outcome);
    const uint32_t low = Open(3, 0);
    const uint32_t h = Open(8, 0);  // a session above: this one is removed at its end
    (void)low;
    Done();  // the lower's request answered: it is suspended, the head requests
    Take();
    Outcome(c.outcome);
    EXPECT_FALSE(Valid(h));
    EXPECT_EQ(Take(), (Strings{"ended " + Num(h) + " " + Num(c.reason) + " 4 2"}));
    Restart();
  }
}

TEST_F(SessionMachineTest, HigherSessionWhileRequestingSuspendsAtTheGrant) {
  const uint32_t a = Open(5, 0);
  const uint32_t b = Open(8, 0);  // the same channel: no network change in between
  EXPECT_EQ(State(a), CALL_SESS_ABANDONED);
  EXPECT_EQ(State(b), CALL_SESS_WAITING);
  EXPECT_EQ(CpIds(), std::vector<uint16_t>{CALL_CP_CHANNEL_REQUEST});
  Done();  // a's channel arrives: it is handed over instead of activated
  EXPECT_EQ(State(a), CALL_SESS_SUSPENDED);
  EXPECT_EQ(State(b), CALL_SESS_REQUESTING);
  EXPECT_EQ(CpIds(), std::vector<uint16_t>{CALL_CP_CHANNEL_REQUEST});
  Done();
  EXPECT_EQ(State(b), CALL_SESS_ACTIVE);
  const Strings calls = Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "suspended " + Num(a) + " 4 2"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "granted " + Num(b) + " 4 2"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "granted " + Num(a) + " 4 2"), 0);
}

TEST_F(SessionMachineTest, TimedSessionSupervision) {
  struct Case {
    const char* name;
    int outcome;  // -1: none, the 5000 ms expiry
    uint32_t state;
    Strings calls;
  };
  const Case cases[] = {
      {"outcome 0: active", 0, CALL_SESS_ACTIVE, {"granted 1 4 2"}},
      {"outcome 2: reason 1", 2, 0, {"ended 1 1 4 2"}},
      {"no outcome: reason 1 at 5000 ms", -1, 0, {"ended 1 1 4 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t base = Open(3, 0);
    Done();
    Take();
    trk_RegistrationTestSetState(TRK_REG_REGISTERING);
    const uint32_t h = Open(8, 0, 1);
    ASSERT_EQ(h, 1u);
    Done();  // the base handed over
    Done();  // the timed session's channel: acknowledged, supervised
    EXPECT_EQ(State(h), CALL_SESS_ACKED);
    Take();
    if (c.outcome == 0) trk_RegistrationTestSetState(TRK_REG_IDLE);
    if (c.outcome >= 0) {
      OnPers([&] { call_OnRegistrationOutcome(static_cast<uint32_t>(c.outcome), 0); });
    } else {
      tk::RunFor(CALL_SUPERVISION_MS - 100);
      EXPECT_EQ(State(h), CALL_SESS_ACKED);
      tk::RunFor(200);
    }
    EXPECT_EQ(State(h), c.state);
    Strings calls = Take();
    std::erase_if(calls, [](const std::string& s) { return s.rfind("call_", 0) == 0; });
    EXPECT_EQ(calls, c.calls);
    // The supervision is gone: a late outcome changes nothing.
    OnPers([] { call_OnRegistrationOutcome(2, 0); });
    EXPECT_EQ(State(h), c.state);
    trk_RegistrationTestSetState(TRK_REG_IDLE);
    (void)base;
    Restart();
  }
}

// The lone session ending stays in state 11 and restores the saved
// selection: with item 65 saved, a call request for that entry follows.
TEST_F(SessionMachineTest, LoneSessionEndingRestoresTheSavedSelection) {
  const uint32_t h = Open(1, 0);  // below the restore's call session
  OnPers([] { call_SaveAddress(1); });
  Outcome(7);
  const Strings calls = Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ended " + Num(h) + " 1 4 2"), 1);
  uint16_t head_channel = 0;
  OnPers([&] { head_channel = call_GetHeadChannel(); }, 50);
  EXPECT_EQ(head_channel, 1u) << "the restore's session heads the table";
}

TEST_F(SessionMachineTest, ReselectionTable) {
  struct Case {
    const char* name;
    uint32_t headState;
    bool busy;
    uint16_t channel;  // asked for
    uint32_t answer;
  };
  const Case cases[] = {
      {"active, same", CALL_SESS_ACTIVE, false, 0, 0},
      {"active, any", CALL_SESS_ACTIVE, false, 0xFFFF, 0},
      {"active, other", CALL_SESS_ACTIVE, false, 1, 1},
      {"active, busy, not held by the scan layer", CALL_SESS_ACTIVE, true, 1, 2},
      {"requesting, free", CALL_SESS_REQUESTING, false, 1, 2},
      {"requesting, busy", CALL_SESS_REQUESTING, true, 1, 3},
      {"failed, free", CALL_SESS_FAILED, false, 1, 2},
      {"releasing, busy", CALL_SESS_RELEASING, true, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t h = Open(8, 0);
    // Busy: trunked service on a loaded list of mode 3.
    if (c.busy) {
      Sel().trunkedActive = 1;
      Sel().loadedList = 0;
      Sel().listMode = 3;
    }
    uint32_t answer = 99;
    OnPers([&] {
      call_SetSessionState(h, c.headState);
      answer = call_ReselectChannel(c.channel, ReselectDone, 0);
    });
    EXPECT_EQ(answer, c.answer);
    if (answer == 2) {
      // Pending: a second one is refused; an unusable completion stays
      // pending (acceptUnusable 0); then another channel answers 1.
      OnPers([&] { answer = call_ReselectChannel(c.channel, ReselectDone, 0); });
      EXPECT_EQ(answer, 3u);
      OnPers([] { EXPECT_EQ(call_ReselectDone(4, 0xFFFF), 0u); });
      EXPECT_EQ(g_reselected, 99u);
      OnPers([] { (void)call_ReselectDone(0, 0); });
      EXPECT_EQ(g_reselected, c.channel == 0 ? 0u : 1u);
      OnPers([] { EXPECT_EQ(call_ReselectDone(0, 0), 1u); });  // nothing pending
    }
    OnPers([] { call_SelectionTestReset(); });
    g_reselected = 99;
    Restart();
  }
}

TEST_F(SessionMachineTest, ReselectionWithAnEmptyTableIsRefused) {
  uint32_t answer = 99;
  OnPers([&] { answer = call_RequestReselect(ReselectDone); });
  EXPECT_EQ(answer, 3u);
  EXPECT_TRUE(tk::Logged(CALL_LOG_SESS_EMPTY_RESELECT));
}

TEST_F(SessionMachineTest, UnexpectedStatesLogTheirLineAndChangeNothing) {
  struct Case {
    const char* name;
    uint32_t state;
    void (*handler)(uint32_t h);
    uint32_t line;
  };
  const Case cases[] = {
      {"start the head in 3", CALL_SESS_ACKED, [](uint32_t) { call_StartHeadSession(); }, CALL_LOG_SESS_START},
      {"grant in 9", CALL_SESS_RELEASING, [](uint32_t) { call_OnChannelGranted(); }, CALL_LOG_SESS_GRANT},
      {"released in 6", CALL_SESS_ACTIVE, [](uint32_t h) { call_OnSessionReleased(h); }, CALL_LOG_SESS_RELEASED},
      {"suspension done in 6", CALL_SESS_ACTIVE, [](uint32_t h) { call_OnSuspendDone(h); }, CALL_LOG_SESS_SUSPENDED},
      {"0x0C18 in 6", CALL_SESS_ACTIVE, [](uint32_t) { call_OnEvent0C18(0, 3); }, CALL_LOG_SESS_END},
      {"0x0C19 without a selection session", CALL_SESS_ACTIVE, [](uint32_t) { call_OnEvent0C19(0); },
       CALL_LOG_SESS_NO_RELEASE},
      {"0x0C1A without a selection session", CALL_SESS_ACTIVE, [](uint32_t) { call_OnEvent0C1A(); },
       CALL_LOG_SESS_NO_SUSPEND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t h = Open(8, 0);
    OnPers([&] {
      call_SetSessionState(h, c.state);
      call_SetOwnerSession(CALL_NO_SESSION);
    });
    Take();
    Cp().clear();
    tk::ClearLogs();
    OnPers([&] { c.handler(h); });
    EXPECT_TRUE(tk::Logged(c.line));
    EXPECT_EQ(State(h), c.state);
    EXPECT_TRUE(Cp().empty());
    Restart();
  }
}

// A session suspended earlier gave the radio up: the walk meeting it (the
// head waiting while a release runs, then a higher open) starts the head
// instead of stopping the radio.
TEST_F(SessionMachineTest, WalkMeetingASuspendedSessionStartsTheHead) {
  const uint32_t a = Open(5, 0);
  OnPers([a] {
    call_SetSessionState(a, CALL_SESS_SUSPENDED);
    call_SetOwnerSession(CALL_NO_SESSION);
  });
  Cp().clear();
  const uint32_t b = Open(8, 0);
  EXPECT_EQ(State(a), CALL_SESS_SUSPENDED);
  EXPECT_EQ(State(b), CALL_SESS_REQUESTING);
  EXPECT_EQ(CpIds(), std::vector<uint16_t>{CALL_CP_CHANNEL_REQUEST});
}

// No second network change while one of the machine's runs: a service head
// released (its change back to the base's entry runs), a new service head
// started and granted meanwhile, and a third session above it, whose
// suspension of the new head needs a change too. That change waits for the
// first one's completion and then runs: the change machine never meets a
// second select change while one runs (a fatal stop there).
TEST_F(SessionMachineTest, SecondNetworkChangeWaitsForTheRunningOne) {
  OnPers([] { trk_NetworkChangeInit(); });  // the radio modes' start runs it
  const uint32_t first = Open(8, 1);
  Done();
  ASSERT_EQ(State(first), CALL_SESS_ACTIVE);
  Cp().clear();
  uint32_t second = 5, third = 5;
  struct Seen {
    uint32_t change, first, second, third;
    bool operator==(const Seen&) const = default;
  } meanwhile{}, after{};
  OnPers([&] {
    call_SessionStop(first);  // back to entry 0: the first change runs
    (void)call_OpenSession(9, 4, 2, 0, &second, &kOps, 1, 0, 0);
    call_OnEvent0C10();  // the new head is granted on entry 1
    (void)call_OpenSession(10, 4, 2, 0, &third, &kOps, 0, 0, 0);
    meanwhile = {trk_NetworkChangeState(), call_GetSessionState(first), call_GetSessionState(second),
                 call_GetSessionState(third)};
  }, 200);
  EXPECT_EQ(meanwhile, (Seen{TRK_NC_SWITCH, CALL_SESS_RELEASING, CALL_SESS_SUSPENDING, CALL_SESS_WAITING}));
  OnPers([&] {
    after = {trk_NetworkChangeState(), call_IsSessionValid(first) ? call_GetSessionState(first) : 0,
             call_GetSessionState(second), call_GetSessionState(third)};
  });
  // Both changes ran to their end: the first session is gone, the new head
  // suspended, and the third asks the CP task for its channel.
  EXPECT_EQ(after, (Seen{TRK_NC_IDLE, 0, CALL_SESS_SUSPENDED, CALL_SESS_REQUESTING}));
  const std::vector<uint16_t> ids = CpIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), CALL_CP_CHANNEL_REQUEST), 2) << "the new head's and the third's";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// A mode-2 session follows the head's channel; above a base without one it
// has none. Outside trunked operation it ends at once with reason 7 (the
// base resumes); in trunked operation it asks the scan layer to re-select
// and waits for the held address; asked again (a retried outcome 0), an
// address already held grants it without a second re-selection.
TEST_F(SessionMachineTest, ModeTwoFollowsTheTrunkedAddress) {
  struct Case {
    const char* name;
    bool trunked;      // the selection's trunked service
    bool heldPending;  // an address arrived meanwhile (set before the retry)
    Strings calls;     // the follower's operations
    uint32_t state;    // the follower at the end (0: gone)
    size_t reselects;  // the scan layer's re-selections
  };
  const Case cases[] = {
      {"outside trunked operation", false, false, {"ended 1 7 4 2"}, 0, 0},
      {"trunked: the held address grants it", true, false, {"granted 1 4 2"}, CALL_SESS_ACTIVE, 1},
      {"trunked, retried with an address held", true, true, {"granted 1 4 2"}, CALL_SESS_ACTIVE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { trk_NetworkChangeInit(); });
    const uint32_t base = Open(3, 0xFFFF);  // mode 0 without a channel: granted at once
    ASSERT_EQ(State(base), CALL_SESS_ACTIVE);
    Sel().trunkedActive = c.trunked ? 1 : 0;
    // The conventional scan running (its entries off): a reselect through the
    // scan router marks the call landing with the requested member.
    OnCp([] {
      cp_ConvScanTestReset();
      cp_ConvScanTestEntriesOff(true);
      cp_ConvScanTestStateSet(2);
    });
    uint32_t f = 5;
    OnPers([&] { (void)call_OpenFollowSession(8, 4, 2, 0, &f, &kOps); }, 100);
    ASSERT_EQ(f, 1u);
    if (c.trunked) {
      EXPECT_EQ(State(f), CALL_SESS_REQUESTING) << "waits for the held address";
      if (c.heldPending) {
        Outcome(0);
        Sel().heldPending = 1;
        Grant();
      } else {
        OnPers([] { call_OnAddressGranted(7); });
      }
    }
    Strings calls = Take();
    std::erase_if(calls, [f](const std::string& s) {
      return s.rfind("call_", 0) == 0 || s.find(" " + Num(f) + " ") == std::string::npos;
    });
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(Valid(f) ? State(f) : 0u, c.state);
    const ConvScanView scan = cp_ConvScanTestView();
    EXPECT_EQ(scan.call_landing, c.reselects);
    if (c.reselects != 0) {
      EXPECT_EQ(scan.requested.entry, 0xFFFF) << "no channel: no member requested";
    }
    OnCp([] {
      cp_ConvScanTestEntriesOff(false);
      cp_ConvScanTestReset();
    });
    if (!c.trunked) {
      EXPECT_EQ(State(base), CALL_SESS_ACTIVE) << "the base resumed";
    }
    OnPers([] { call_SelectionTestReset(); });
    Restart();
  }
}

// A mode-1 session (list 0, member 2) through its life, with its list usable
// or not and the list flag 0x11003 clear or set: the entry selection (the CP
// asked with 0x1822/0x1823, or the network scan told), its suspension under
// a higher session (0x182B when unusable, else a trunked change), its
// re-request when the higher one ends (0x182C, else a channel request for
// the list's trunked member) and its release (0x1824 when unusable, else
// the network scan told the change is complete).
TEST_F(SessionMachineTest, ModeOneLifeByUsability) {
  using Ids = std::vector<uint16_t>;
  struct Case {
    const char* name;
    bool usable;
    uint32_t flag;
    Ids open;
    Strings told;  // the network scan at the open
    Ids suspend;   // the suspension, then the higher session's request
    Ids again;
    Ids release;
    Strings released;
  };
  const Case cases[] = {
      {"unusable, flag clear", false, 0, {CALL_CP_ENTRY_UNFLAGGED}, {}, {CALL_CP_SUSPEND_UNUSABLE},
       {CALL_CP_REREQUEST_UNUSABLE}, {CALL_CP_RELEASE_DONE}, {}},
      {"unusable, flag set", false, 1, {CALL_CP_ENTRY_FLAGGED}, {}, {CALL_CP_SUSPEND_UNUSABLE},
       {CALL_CP_REREQUEST_UNUSABLE}, {CALL_CP_RELEASE_DONE}, {}},
      {"usable, flag clear", true, 0, {}, {"pers_NetScanSelectEntry 0 2 1"}, {CALL_CP_CHANNEL_REQUEST},
       {CALL_CP_CHANNEL_REQUEST}, {}, {"pers_NetScanChangeComplete"}},
      {"usable, flag set", true, 1, {}, {"pers_NetScanSelectEntry 0 2 0"}, {CALL_CP_CHANNEL_REQUEST},
       {CALL_CP_CHANNEL_REQUEST}, {}, {"pers_NetScanChangeComplete"}},
  };
  auto told = [] {
    Strings calls = Take();
    std::erase_if(calls, [](const std::string& s) { return s.rfind("pers_NetScan", 0) != 0; });
    return calls;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug({{{0x11003, 0}, c.flag}});
    OnPers([] { trk_NetworkChangeInit(); });
    Restart();
    // The list loaded: mode 3 makes it usable, no trunked member not.
    Sel().loadedList = 0;
    Sel().selectionChanged = 0;
    Sel().listMode = c.usable ? 3 : 0;
    Sel().memberState = 0;
    Take();
    uint32_t h = 5;
    OnPers([&] { (void)call_OpenTrunkedSession(4, 2, 0, 2, 0, 0, &h, &kOps); }, 50);
    if (!c.open.empty()) {
      ASSERT_EQ(Cp().size(), 1u);
      EXPECT_EQ(Bytes(Cp()[0].begin() + 8, Cp()[0].end()), (Bytes{0, 0, 0, 2}));
    }
    EXPECT_EQ(CpIds(), c.open);
    EXPECT_EQ(told(), c.told);
    Grant();
    ASSERT_EQ(State(h), CALL_SESS_ACTIVE);
    const uint32_t high = Open(8, 0);
    EXPECT_EQ(CpIds(), c.suspend);
    OnPers([h] { call_OnSuspendDone(h); }, 50);  // the CP's answer to 0x182B, or already done
    EXPECT_EQ(State(h), CALL_SESS_SUSPENDED);
    CpIds();
    Outcome(7);  // the higher session ends: the suspended one asks again
    EXPECT_FALSE(Valid(high));
    EXPECT_EQ(CpIds(), c.again);
    Grant();
    ASSERT_EQ(State(h), CALL_SESS_ACTIVE);
    Take();
    OnPers([h] { call_SessionStop(h); }, 100);
    EXPECT_EQ(CpIds(), c.release);
    EXPECT_EQ(told(), c.released);
    OnPers([] { call_SelectionTestReset(); });
  }
}

}  // namespace session_machine_test

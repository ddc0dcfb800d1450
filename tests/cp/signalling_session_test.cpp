// The signalling request session: its machine, the slot call-backs, the
// session object pool and the activity summary.
#include <gtest/gtest.h>

#include "core/bitfield.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "calls/channel_selection.h"
#include "calls/emergency/exclusive_level.h"
#include "calls/signalling_requests.h"
#include "calls/session_slots_test_hooks.h"
#include "core/heap.h"
#include "core/task.h"
#include "cp/network/signalling_services.h"
#include "cp/network/signalling_session.h"
#include "tests/cp/seq_tone_fixture.h"

namespace {

using Strings = std::vector<std::string>;

struct Owner {
  Strings calls;
  std::vector<uint32_t> statuses;
};
Owner g_owner;

void Started(SessionObject*) { g_owner.calls.emplace_back("started"); }
void Finished(SessionObject*, uint32_t status) {
  g_owner.calls.emplace_back("finished");
  g_owner.statuses.push_back(status);
}
constexpr SessionOwnerOps kOwner = {Started, Finished};

class SignallingSessionTest : public SeqToneFixture {
 protected:
  void SetUp() override {
    SeqToneFixture::SetUp();
    Plug({});  // the factory codeplug: the slot's secure flag reads the channel's network
    g_owner = {};
    // The test plays the slots' air side.
    call_SessionSlotsTestReset(true);
    call_SessionSlotsTestHoldReports(true);
    OnPers([] {
      cp_SignallingSessionTestReset();
      cp_SignallingSessionInit();
      cp_SessionPoolInit();
    });
  }
  void TearDown() override {
    SeqToneFixture::TearDown();
  }
  void OnPers(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }
  void Event(uint32_t e) {
    OnPers([e] { cp_SignallingSessionEvent(e); });
  }
  void Start(uint32_t a, uint32_t c, const void* data, SessionObject* session = nullptr) {
    OnPers([=] { cp_SignallingSessionStart(a, 0xB, c, data, &kOwner, session); });
  }
};

TEST_F(SignallingSessionTest, EveryCell) {
  // The state the machine ends in ('L' logged invalid, 'U' logged
  // unexpected: the state stays); failed and done report to the owner and
  // return to idle at once.
  const char* const cells[CP_SESSION_STATES] = {
      "1LLLLL",  // idle
      "U2344L",  // starting: a failure before the acceptance fails the session
      "UU34LL",  // running
      "UUUUU0",  // failed
      "UUULL0",  // done
  };
  for (uint32_t s = 0; s < CP_SESSION_STATES; ++s) {
    for (uint32_t e = 0; e < CP_SESSION_EVENTS; ++e) {
      const char cell = cells[s][e];
      SCOPED_TRACE(testing::Message() << "state " << s << " event " << e << " cell " << cell);
      OnPers([] { cp_SignallingSessionTestSetState(0); });
      Start(0, 0, nullptr);  // the owner
      g_owner = {};
      tk::ClearLogs();
      OnPers([s] { cp_SignallingSessionTestSetState(s); });
      const SessionSlotsView before = call_SessionSlotsTestView();
      Event(e);
      const SessionSlotsView after = call_SessionSlotsTestView();
      const SignallingSessionView v = cp_SignallingSessionView();
      EXPECT_EQ(v.last_event, CP_SESSION_EV_NONE);
      EXPECT_EQ(tk::LogCount(CP_LOG_SESSION_INVALID), cell == 'L' ? 1u : 0u);
      EXPECT_EQ(tk::LogCount(CP_LOG_SESSION_UNEXPECTED), cell == 'U' ? 1u : 0u);
      if (cell == 'L' || cell == 'U') {
        EXPECT_EQ(v.state, s);
        continue;
      }
      const uint32_t target = static_cast<uint32_t>(cell - '0');
      const bool reported = target == 3 || target == 4;
      EXPECT_EQ(v.state, reported ? 0u : target);
      EXPECT_EQ(after.opens + after.refusals - before.opens - before.refusals, target == 1 ? 1u : 0u)
          << "a session slot asked for";
      Strings owner;
      if (target == 2) owner = {"started"};
      if (reported) owner = {"finished"};
      EXPECT_EQ(g_owner.calls, owner);
      if (target == 0) {
        EXPECT_EQ(v.status, CP_SESSION_STATUS_NONE);
        EXPECT_EQ(v.result, 6);
        EXPECT_EQ(v.channel, CP_SESSION_NO_CHANNEL);
      }
    }
  }
}

TEST_F(SignallingSessionTest, StartingEntryBuildsTheSlotRequest) {
  int data = 0;
  struct Case {
    uint32_t a, c;
    uint32_t want_c;
    bool want_data;
  };
  for (const Case k : {Case{0, 0, 2, false}, Case{1, 0, 0, true}, Case{1, 5, 5, false}, Case{2, 3, 3, false}}) {
    SCOPED_TRACE(testing::Message() << "A " << k.a << " C " << k.c);
    OnPers([] { cp_SignallingSessionTestSetState(0); });
    // A secure channel's slot carries the secure flag: channel 1 on
    // network 0, whose key selection is secure (mode 2) for A 1 only.
    const bool secure = k.a == 1;
    Plug({{{0x10518, 1}, 0}, {{0x1C81D, 0}, secure ? 2u : 0u}});
    call_SessionSlotsTestReset(true);
    call_SessionSlotsTestHoldReports(true);
    call_SelectionTestRecord()->currentChannel = 1;
    Start(k.a, k.c, &data);
    ASSERT_EQ(call_SessionSlotsTestView().opens, 1u);
    const SessionSlotRecord open = call_SessionSlotsTestView().slots[0];
    EXPECT_EQ(open.params.kind, k.a);
    EXPECT_EQ(open.params.record, 0xBu);
    EXPECT_EQ(open.params.word, k.want_c);
    EXPECT_EQ(open.params.data, k.want_data ? &data : nullptr);
    const uint8_t flags = secure ? SLOT_FLAG_SECURE : 0;
    EXPECT_EQ(open.params.flags, flags);
    EXPECT_EQ(open.flag, flags) << "the text flag goes first as well";
    EXPECT_EQ(open.slotClass, 7u);
    EXPECT_EQ(cp_SignallingSessionView().result, 0) << "the first free slot";
    EXPECT_EQ(cp_SignallingSessionView().channel, 1) << "no session object: the current channel";
    EXPECT_EQ(cp_SignallingSessionView().state, CP_SESSION_STARTING);
  }
  call_SelectionTestReset();
  // A session object's channel wins.
  OnPers([] { cp_SignallingSessionTestSetState(0); });
  SessionObject* s = nullptr;
  OnPers([&s] { s = cp_SessionAlloc(); });
  s->channel = 7;
  Start(0, 0, nullptr, s);
  EXPECT_EQ(cp_SignallingSessionView().channel, 7);
}

TEST_F(SignallingSessionTest, SlotCallbacksReportTheOutcome) {
  struct Case {
    const char* name;
    void (*callback)(uint32_t);
    uint32_t value;
    bool accepted;  // the slot accepted the request first
    uint32_t status;
  };
  // An empty sequence ends a request the slot has not accepted.
  const Case cases[] = {
      {"finished 2048", cp_SignallingSlotFinished, CP_SIGNAL_UNREADABLE, false, CP_SESSION_STATUS_EMPTY},
      {"finished 0x80000", cp_SignallingSlotFinished, CP_SIGNAL_EMPTY, false, CP_SESSION_STATUS_EMPTY},
      {"finished 5", cp_SignallingSlotFinished, 5, true, CP_SESSION_STATUS_OK},
      {"finished 5 before acceptance", cp_SignallingSlotFinished, 5, false, CP_SESSION_STATUS_OK},
      {"failed", cp_SignallingSlotFailed, 0, true, CP_SESSION_STATUS_NONE},
      {"done", cp_SignallingSlotDone, 0, true, CP_SESSION_STATUS_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_owner = {};
    call_SessionSlotsTestReset(true);
    call_SessionSlotsTestHoldReports(true);
    Start(0, 0, nullptr);
    if (c.accepted) {
      OnPers([] { cp_SignallingSlotAccepted(0); });
      EXPECT_EQ(cp_SignallingSessionView().state, CP_SESSION_RUNNING);
      EXPECT_EQ(cp_SignallingSessionBusyGet(), 1);
    }
    OnPers([&c] { c.callback(c.value); });
    EXPECT_EQ(g_owner.calls, c.accepted ? (Strings{"started", "finished"}) : Strings{"finished"});
    EXPECT_EQ(g_owner.statuses, std::vector<uint32_t>{c.status});
    EXPECT_EQ(cp_SignallingSessionBusyGet(), 0);
    EXPECT_EQ(cp_SignallingSessionView().state, CP_SESSION_IDLE);
  }
  // Accepted while idle: logged, the machine stays idle.
  tk::ClearLogs();
  g_owner = {};
  OnPers([] { cp_SignallingSlotAccepted(0); });
  EXPECT_EQ(tk::LogCount(CP_LOG_SESSION_INVALID), 1u);
  EXPECT_EQ(cp_SignallingSessionView().state, CP_SESSION_IDLE);
  EXPECT_TRUE(g_owner.calls.empty());
}

TEST_F(SignallingSessionTest, PoolOfFour) {
  OnPers([] {
    SessionObject* s[CP_SESSION_POOL];
    for (SessionObject*& o : s) {
      o = cp_SessionAlloc();
      ASSERT_NE(o, nullptr);
    }
    EXPECT_EQ(cp_SessionFirst(), s[3]) << "the newest at the head";
    EXPECT_EQ(cp_SessionNext(s[3]), s[2]);
    // A fifth: null and logged, not a stop.
    EXPECT_EQ(cp_SessionAlloc(), nullptr);
    EXPECT_EQ(tk::LogCount(CP_LOG_SESSION_POOL_EMPTY), 1u);
    // Free-if-idle keeps a session that is not in state 0.
    s[1]->state = 1;
    cp_SessionReleaseIfIdle(s[1]);
    EXPECT_TRUE(cp_SessionIsLive(s[1]));
    s[1]->text = static_cast<char*>(sys_Malloc(16));
    cp_SessionRelease(s[1]);
    EXPECT_FALSE(cp_SessionIsActive(s[1]));
    EXPECT_EQ(s[1]->text, nullptr) << "its text freed";
    cp_SessionFreeIfIdle(s[2]);
    EXPECT_FALSE(cp_SessionIsActive(s[2]));
    EXPECT_EQ(cp_SessionNext(s[3]), s[0]);
    // Unknown, already freed and null objects are logged.
    SessionObject stranger{};
    cp_SessionFree(&stranger);
    cp_SessionFree(s[2]);
    cp_SessionFree(nullptr);
    EXPECT_EQ(tk::LogCount(CP_LOG_SESSION_UNKNOWN), 3u);
    EXPECT_EQ(cp_SessionNext(nullptr), nullptr);
    EXPECT_EQ(tk::LogCount(CP_LOG_SESSION_UNKNOWN), 4u);
    EXPECT_EQ(cp_SignallingSessionView().free_count, 2u);
    // Clearing the pool frees everything and the hold table.
    cp_SessionSlotSet(2, 5, 9);
    EXPECT_TRUE(cp_ChannelServiceCallRunning());
    cp_SessionPoolClear();
    EXPECT_FALSE(cp_SessionSlotsBusy());
    EXPECT_EQ(cp_SessionFirst(), nullptr);
    EXPECT_EQ(cp_SignallingSessionView().free_count, 4u);
  });
}

// Channel 0's network 0: sub-type, profile flags 3 and 6 (profile key 5).
std::map<std::pair<uint32_t, uint16_t>, uint32_t> Network(uint32_t subtype, uint32_t flag3, uint32_t flag6) {
  return {{{0x11527, 0}, subtype}, {{0x11526, 0}, 5}, {{0x14300, 0}, 5}, {{0x14303, 0}, flag3}, {{0x14306, 0}, flag6}};
}

TEST_F(SignallingSessionTest, ChannelAllowsText) {
  struct Case {
    const char* name;
    bool head;
    uint32_t kind, subtype, flag3, flag6;
    bool want;
  };
  const Case cases[] = {
      {"no session", false, 1, 0, 0, 0, true},          {"sub-type 6", true, 2, 6, 1, 0, false},
      {"plain, no flags", true, 1, 0, 0, 0, true},      {"plain, flag 6 alone", true, 1, 0, 0, 1, false},
      {"plain, flags 3 and 6", true, 1, 0, 1, 1, true}, {"other kind, flag 6", true, 2, 0, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(Network(c.subtype, c.flag3, c.flag6));
    bool allows = false;
    OnPers([&] {
      cp_SessionPoolInit();
      if (c.head) {
        SessionObject* s = cp_SessionAlloc();
        s->type = c.kind;
        s->channel = 0;
      }
      allows = cp_SessionChannelAllowsText();
    });
    EXPECT_EQ(allows, c.want);
  }
}

TEST_F(SignallingSessionTest, ActivityUpdate) {
  struct Case {
    const char* name;
    bool busy, was_held, force, pending;
    uint32_t kind;  // of the head session (0: none)
    uint32_t flag3;
    Strings steps;                      // service 10's hold step (hold, release or none)
    std::vector<uint32_t> words;        // 0x1C4B values posted
    std::vector<uint32_t> indications;  // kinds raised
  };
  const Strings hold = {"call_ExclusiveHoldSessions"};
  const Strings release = {"call_ExclusiveReleaseSessions"};
  const Case cases[] = {
      {"busy, changed", true, false, false, false, 0, 0, hold, {1}, {2}},
      {"busy, unchanged", true, true, false, false, 0, 0, {}, {}, {2}},
      {"busy, forced", true, true, true, false, 0, 0, hold, {1}, {2}},
      {"idle, changed, plain head", false, true, false, false, 1, 0, release, {0}, {1}},
      {"idle, plain head, profile flag", false, true, false, false, 1, 1, release, {0}, {}},
      {"idle, other head", false, true, false, false, 2, 0, release, {0}, {}},
      {"idle, pending", false, true, false, true, 1, 0, release, {0}, {}},
      {"idle, unchanged", false, false, false, false, 1, 0, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug(Network(0, c.flag3, 0));
    // The hold of service 10 starts opposite to what the step should leave
    // (or to what a wrong step would leave), so every step shows.
    const bool holds = c.steps == hold;
    const bool releases = c.steps == release;
    const uint8_t before = holds ? 0 : releases ? 1 : (c.busy ? 0 : 1);
    OnPers([&c] {
      call_ExclusiveTestReset();
      if (c.pending) call_OnRequest1401();
      cp_SessionPoolInit();
      if (c.kind != 0) {
        SessionObject* s = cp_SessionAlloc();
        s->type = c.kind;
        s->channel = 0;
      }
      // The recorded state first.
      cp_SessionSlotSet(0, c.was_held ? 1 : 0, 3);
      cp_SessionHoldEvaluate(true);
    });
    OnPers([before] {
      if (before != 0) {
        call_ExclusiveHoldSessions();
      } else {
        call_ExclusiveReleaseSessions();
      }
    });
    tk::RunFor(5);
    Bodies().clear();
    OnPers([&c] {
      cp_SessionSlotSet(0, c.busy ? 1 : 0, 3);
      cp_SessionActivityUpdate(c.force);
    });
    tk::RunFor(5);
    EXPECT_EQ(call_ExclusiveLevelView().holdSessions, holds ? 1 : releases ? 0 : before);
    // The indications posted (0x1C0F: kind at 12, code at 16) and the
    // busy word (0x1C4B: u32 at 12).
    std::vector<uint32_t> kinds;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> words;
    for (const auto& [id, body] : Bodies()) {
      if (id == 0x1C4B) words.push_back(sys_GetBe32(body.data() + 4));
      if (id != 0x1C0F) continue;
      kinds.push_back(sys_GetBe32(body.data() + 4));
      codes.push_back(sys_GetBe32(body.data() + 8));
    }
    EXPECT_EQ(kinds, c.indications);
    EXPECT_EQ(words, c.words);
    if (!c.indications.empty() && c.indications[0] == 1) {
      EXPECT_EQ(codes.at(0), 5u);
    }
    EXPECT_EQ(cp_SignallingSessionView().held, c.busy ? 1 : 0);
  }
}

}  // namespace

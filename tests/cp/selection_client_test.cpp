// The selection session client: opening with and without an entry, the call
// services' call-backs in every state, closing, and the owner registration
// slots. The session table holds the power-up base call session (handle 0),
// so the client's session is handle 1; the session machine's stand-ins
// neither grant nor end on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/activity_stack.h"
#include "calls/call_requests.h"
#include "calls/channel_selection.h"
#include "calls/indications.h"
#include "calls/session_machine.h"
#include "cp/netscan/selection_client.h"
#include "pers/core/pers_request_dispatch.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/calls/session_recorder.h"

namespace {

std::vector<std::string> g_owner;  // what the owner heard

void OwnerOpen(uint32_t opened, uint32_t reason) {
  g_owner.push_back("open " + std::to_string(opened) + " " + std::to_string(reason));
}
void OwnerEnd() { g_owner.push_back("end"); }
void OwnerClose() { g_owner.push_back("close"); }
constexpr SelectionClientOps kOwner = {OwnerOpen, OwnerEnd, OwnerClose};
constexpr SelectionClientOps kSecond = {OwnerOpen, OwnerEnd, OwnerClose};
constexpr SelectionClientOps kThird = {OwnerOpen, OwnerEnd, OwnerClose};

using Strings = std::vector<std::string>;

class SelectionClientTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    call_NetScanStandinsTestReset();
    call_SelectionTestReset();
    call_RequestStandinsTestReset();
    g_owner.clear();
    OnPers([] {
      // The client's tests play the session machine: its start, walk, stop
      // and reselection are only recorded, as in the network scan's tests.
      call_SessionTestStandIn(true);
      call_SessionTestForceReselect(true, CALL_RESELECT_AS_MANAGER);
      call_ActivityStackTestReset();
      call_IndicationsTestReset();
      pers_SelectionClientTestReset();
      pers_SelectionClientRegister(&kOwner);
    });
    Fresh();
  }
  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(5);
  }
  static CallNetScanFake& Calls() { return *call_NetScanFake(); }
  static CallRequestFake& Req() { return *call_RequestFake(); }
  // The session table with only the power-up base call session (handle 0).
  static void Fresh() {
    OnPers([] {
      call_RequestsTestReset();
      uint32_t base = CALL_NO_SESSION;
      (void)call_OpenTrunkedSession(4, 2, 0, 0, 0, 0, &base, nullptr);
    });
    Req().calls.clear();
  }
  // The selection session's operations as the session table holds them.
  static const SessionOps* Ops() {
    const SessionOps* ops = nullptr;
    OnPers([&ops] { ops = call_GetSessionOps(1); });
    return ops;
  }
  static SelectionClientView View() { return pers_SelectionClientView(); }
  // Puts the client in a state with a session id, the records cleared.
  static void At(uint32_t state, uint32_t id) {
    OnPers([=] { pers_SelectionClientTestStateSet(state, id); });
    Calls().calls.clear();
    Req().calls.clear();
    g_owner.clear();
    tk::ClearLogs();
  }
};

TEST_F(SelectionClientTest, OpenByStateEntryAndAnswer) {
  struct Case {
    const char* name;
    uint32_t state;
    uint32_t with_entry;
    uint32_t answer;  // call_RequestReselect; with an entry, 2 makes the open refused
    uint32_t returned;
    Strings calls;  // the reselection asked, or the session opened above the base
    Strings owner;
    uint32_t state_after;
    uint32_t id_after;
    uint16_t entry_after;
  };
  const Case cases[] = {
      {"idle, entry, opening", 0, 1, 0, 0, {"call_PreemptBelow 0"}, {}, 1, 1, 33},
      {"closing, entry, opening", 3, 1, 0, 0, {"call_PreemptBelow 0"}, {}, 1, 1, 33},
      {"idle, entry, refused at once", 0, 1, 2, 0, {}, {"open 0 0"}, 0, 5, 0},
      {"idle, re-select later", 0, 0, 2, 0, {"call_RequestReselect"}, {}, 1, 5, 0},
      {"idle, re-select at once", 0, 0, 0, 0, {"call_RequestReselect"}, {"open 1 0"}, 2, 5, 0},
      {"idle, re-select refused at once", 0, 0, 1, 0, {"call_RequestReselect"}, {"open 0 0"}, 0, 5, 0},
      {"open: result at once", 2, 1, 0, 1, {}, {"open 1 0"}, 2, 9, 0},
      {"opening: nothing", 1, 1, 0, 0, {}, {}, 1, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(c.state, c.state >= 1 && c.state <= 2 ? 9 : 5);
    Fresh();
    call_SessionTestForceReselect(true, c.answer);
    pers_RequestSuspendTestSet(c.with_entry != 0 && c.answer == 2);  // a blocked call refuses the open
    uint32_t r = 99;
    OnPers([&] { r = pers_SelectionOpen(c.with_entry, 33); });
    pers_RequestSuspendTestSet(false);
    EXPECT_EQ(r, c.returned);
    Strings calls = Calls().calls;
    calls.insert(calls.end(), Req().calls.begin(), Req().calls.end());
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(g_owner, c.owner);
    EXPECT_EQ(View().state, c.state_after);
    EXPECT_EQ(View().session_id, c.id_after);
    EXPECT_EQ(View().entry, c.entry_after);
  }
}

TEST_F(SelectionClientTest, ReselectResultLaterRefusedOrNot) {
  for (uint32_t refused : {1u, 0u}) {
    SCOPED_TRACE(refused);
    At(SELECTION_IDLE, SELECTION_NO_SESSION);
    call_SessionTestForceReselect(true, CALL_RESELECT_LATER);
    OnPers([] { (void)pers_SelectionOpen(0, 0); });
    ASSERT_NE(call_SessionTestReselectCallback(), nullptr);
    OnPers([=] { call_SessionTestReselectCallback()(refused); });
    EXPECT_EQ(g_owner, (Strings{refused != 0 ? "open 0 0" : "open 1 0"}));
    EXPECT_EQ(View().state, refused != 0 ? SELECTION_IDLE : SELECTION_OPEN);
  }
}

TEST_F(SelectionClientTest, GrantedAndRefusedReasons) {
  At(SELECTION_IDLE, SELECTION_NO_SESSION);
  OnPers([] { (void)pers_SelectionOpen(1, 33); });
  const SessionOps* ops = Ops();
  ASSERT_NE(ops, nullptr);
  OnPers([=] { ops->granted(1, 4, 2); });
  EXPECT_EQ(View().state, SELECTION_OPEN);
  EXPECT_EQ(g_owner, (Strings{"open 1 0"}));
  EXPECT_EQ(tk::Logs().size(), 0u);

  struct Reason {
    uint32_t reason, result;
  };
  for (const Reason& r : {Reason{2, 1}, {3, 0}, {4, 0}, {5, 2}, {6, 3}, {7, 2}, {9, 3}}) {
    SCOPED_TRACE(r.reason);
    At(SELECTION_OPENING, 7);
    OnPers([=] { ops->ended(7, r.reason, 4, 2); });
    EXPECT_EQ(g_owner, (Strings{"open 0 " + std::to_string(r.result)}));
    EXPECT_EQ(View().state, SELECTION_IDLE);
    EXPECT_EQ(View().session_id, SELECTION_NO_SESSION);
  }
  // In the wrong state: logged, the state stays, the owner still hears.
  At(SELECTION_OPEN, 7);
  OnPers([=] { ops->ended(7, 2, 4, 2); });
  EXPECT_EQ(View().state, SELECTION_OPEN);
  EXPECT_EQ(tk::LogCount(PERS_LOG_SELECTION_STATE), 1u);
  EXPECT_EQ(g_owner, (Strings{"open 0 1"}));
}

TEST_F(SelectionClientTest, EndedInEveryStateAsksTheOwnerToClose) {
  At(SELECTION_IDLE, SELECTION_NO_SESSION);
  OnPers([] { (void)pers_SelectionOpen(1, 33); });
  const SessionOps* ops = Ops();
  ASSERT_NE(ops, nullptr);
  for (uint32_t state = 0; state <= 3; ++state) {
    SCOPED_TRACE(state);
    At(state, 7);
    OnPers([=] { ops->superseded(7, 4, 2, 4, 8); });
    EXPECT_EQ(View().state, SELECTION_IDLE);
    EXPECT_EQ(View().session_id, state == 0 ? 7u : SELECTION_NO_SESSION);
    EXPECT_EQ(tk::LogCount(PERS_LOG_SELECTION_STATE), state == 0 ? 1u : 0u);
    EXPECT_EQ(g_owner, (Strings{"close"}));
  }
}

TEST_F(SelectionClientTest, CloseByStateAndCloseDone) {
  struct Case {
    const char* name;
    uint32_t state;
    uint32_t id;
    Strings calls;  // the network scan's and the session machine's stand-ins
    Strings owner;
    uint32_t state_after;
    uint16_t entry_after;
    bool logged;
  };
  const Case cases[] = {
      {"idle: the owner's end", 0, 5, {}, {"end"}, 0, 33, false},
      {"opening without an id", 1, 5, {"call_NotifySelectionUnusable 5"}, {"end"}, 0, 0, false},
      {"open, closed", 2, 1, {"call_SessionStop 1"}, {}, 3, 0, false},
      {"open, no such session: the close fails", 2, 7, {}, {"end"}, 0, 0, true},
      {"closing: nothing", 3, 1, {}, {}, 3, 33, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    At(SELECTION_IDLE, SELECTION_NO_SESSION);
    OnPers([] { (void)pers_SelectionOpen(1, 33); });  // the entry, session 1
    At(c.state, c.id);
    OnPers([] { pers_SelectionClose(); });
    Strings calls = Calls().calls;
    calls.insert(calls.end(), Req().calls.begin(), Req().calls.end());
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(g_owner, c.owner);
    EXPECT_EQ(View().state, c.state_after);
    EXPECT_EQ(View().entry, c.entry_after);
    EXPECT_EQ(tk::Logged(PERS_LOG_SELECTION_CLOSE_FAIL), c.logged);
  }
  // The session gone: the close done ends the closing session.
  Fresh();
  At(SELECTION_IDLE, SELECTION_NO_SESSION);
  OnPers([] { (void)pers_SelectionOpen(1, 33); });
  At(SELECTION_OPEN, 1);
  OnPers([] { pers_SelectionClose(); });
  OnPers([] { call_SessionGone(1); });
  EXPECT_EQ(View().state, SELECTION_IDLE);
  EXPECT_EQ(View().session_id, SELECTION_NO_SESSION);
  EXPECT_EQ(g_owner, (Strings{"end"}));
  EXPECT_EQ(tk::LogCount(PERS_LOG_SELECTION_ID), 0u);
  // A close done for another id is logged and acts all the same.
  Fresh();
  At(SELECTION_IDLE, SELECTION_NO_SESSION);
  OnPers([] { (void)pers_SelectionOpen(1, 33); });
  At(SELECTION_OPEN, 1);
  OnPers([] {
    pers_SelectionClose();
    pers_SelectionClientTestStateSet(SELECTION_CLOSING, 7);
  });
  OnPers([] { call_SessionGone(1); });
  EXPECT_EQ(View().state, SELECTION_IDLE);
  EXPECT_EQ(View().session_id, SELECTION_NO_SESSION);
  EXPECT_EQ(g_owner, (Strings{"end"}));
  EXPECT_EQ(tk::LogCount(PERS_LOG_SELECTION_ID), 1u);
  EXPECT_EQ(tk::Logs().back().aux1, 1u);
  EXPECT_EQ(tk::Logs().back().aux2, 7u);
}

TEST_F(SelectionClientTest, RegistrationSlotsAndReset) {
  OnPers([] { pers_SelectionClientReset(); });
  OnPers([] { pers_SelectionClientRegister(&kOwner); });
  EXPECT_EQ(View().primary, &kOwner);
  EXPECT_EQ(View().owner, &kOwner);
  OnPers([] { pers_SelectionClientRegister(&kSecond); });
  EXPECT_EQ(View().secondary, &kSecond);
  EXPECT_EQ(View().owner, &kSecond);
  tk::ClearLogs();
  // A third set, and sets already held: logged, nothing changes.
  for (const SelectionClientOps* ops : {&kThird, &kOwner, &kSecond}) {
    OnPers([=] { pers_SelectionClientRegister(ops); });
    EXPECT_EQ(View().primary, &kOwner);
    EXPECT_EQ(View().secondary, &kSecond);
    EXPECT_EQ(View().owner, &kSecond);
  }
  EXPECT_EQ(tk::LogCount(PERS_LOG_SELECTION_REGISTER), 3u);
  // Unregistering frees the slot and keeps the current owner.
  OnPers([] { pers_SelectionClientUnregister(&kSecond); });
  EXPECT_EQ(View().secondary, nullptr);
  EXPECT_EQ(View().owner, &kSecond);
  OnPers([] { pers_SelectionClientTestStateSet(SELECTION_OPEN, 7); });
  OnPers([] { pers_SelectionClientReset(); });
  EXPECT_EQ(View().session_id, SELECTION_NO_SESSION);
  EXPECT_EQ(View().primary, nullptr);
  EXPECT_EQ(View().owner, nullptr);
  // Without an owner open and close are logged and do nothing.
  tk::ClearLogs();
  OnPers([] {
    (void)pers_SelectionOpen(1, 33);
    pers_SelectionClose();
  });
  EXPECT_EQ(tk::LogCount(PERS_LOG_SELECTION_NO_OWNER), 2u);
}

}  // namespace

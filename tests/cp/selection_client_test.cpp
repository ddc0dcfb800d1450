// The selection session client: opening with and without an entry, the call
// services' call-backs in every state, closing, and the owner registration
// slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call_netscan_standins.h"
#include "cp/netscan/selection_client.h"
#include "tests/core/boot_fixture.h"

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
    g_owner.clear();
    OnPers([] {
      pers_SelectionClientTestReset();
      pers_SelectionClientRegister(&kOwner);
    });
  }
  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(5);
  }
  static CallNetScanFake& Calls() { return *call_NetScanFake(); }
  static SelectionClientView View() { return pers_SelectionClientView(); }
  // Puts the client in a state with a session id, the records cleared.
  static void At(uint32_t state, uint32_t id) {
    OnPers([=] { pers_SelectionClientTestStateSet(state, id); });
    Calls().calls.clear();
    g_owner.clear();
    tk::ClearLogs();
  }
};

TEST_F(SelectionClientTest, OpenByStateEntryAndAnswer) {
  struct Case {
    const char* name;
    uint32_t state;
    uint32_t with_entry;
    uint32_t answer;  // call_OpenSession or call_RequestReselect
    uint32_t returned;
    Strings calls;
    Strings owner;
    uint32_t state_after;
    uint32_t id_after;
    uint16_t entry_after;
  };
  const Case cases[] = {
      {"idle, entry, opening", 0, 1, 0, 0, {"call_OpenSession 8 4 2 1 33"}, {}, 1, 7, 33},
      {"closing, entry, opening", 3, 1, 0, 0, {"call_OpenSession 8 4 2 1 33"}, {}, 1, 7, 33},
      {"idle, entry, refused at once", 0, 1, 2, 0, {"call_OpenSession 8 4 2 1 33"}, {"open 0 0"}, 0, 5, 0},
      {"idle, re-select later", 0, 0, 2, 0, {"call_RequestReselect"}, {}, 1, 5, 0},
      {"idle, re-select at once", 0, 0, 0, 0, {"call_RequestReselect"}, {"open 1 0"}, 2, 5, 0},
      {"idle, re-select refused at once", 0, 0, 1, 0, {"call_RequestReselect"}, {"open 0 0"}, 0, 5, 0},
      {"open: result at once", 2, 1, 0, 1, {}, {"open 1 0"}, 2, 9, 0},
      {"opening: nothing", 1, 1, 0, 0, {}, {}, 1, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(c.state, c.state >= 1 && c.state <= 2 ? 9 : 5);
    Calls().open_answer = c.answer;
    Calls().reselect_answer = c.answer;
    Calls().session_id = 7;
    uint32_t r = 99;
    OnPers([&] { r = pers_SelectionOpen(c.with_entry, 33); });
    EXPECT_EQ(r, c.returned);
    EXPECT_EQ(Calls().calls, c.calls);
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
    OnPers([] { (void)pers_SelectionOpen(0, 0); });
    ASSERT_NE(Calls().reselect_result, nullptr);
    OnPers([=] { Calls().reselect_result(refused); });
    EXPECT_EQ(g_owner, (Strings{refused != 0 ? "open 0 0" : "open 1 0"}));
    EXPECT_EQ(View().state, refused != 0 ? SELECTION_IDLE : SELECTION_OPEN);
  }
}

TEST_F(SelectionClientTest, GrantedAndRefusedReasons) {
  At(SELECTION_IDLE, SELECTION_NO_SESSION);
  Calls().session_id = 7;
  OnPers([] { (void)pers_SelectionOpen(1, 33); });
  const SessionOps* ops = Calls().session_ops;
  ASSERT_NE(ops, nullptr);
  OnPers([=] { ops->granted(7); });
  EXPECT_EQ(View().state, SELECTION_OPEN);
  EXPECT_EQ(g_owner, (Strings{"open 1 0"}));
  EXPECT_EQ(tk::Logs().size(), 0u);

  struct Reason {
    uint32_t reason, result;
  };
  for (const Reason& r : {Reason{2, 1}, {3, 0}, {4, 0}, {5, 2}, {6, 3}, {7, 2}, {9, 3}}) {
    SCOPED_TRACE(r.reason);
    At(SELECTION_OPENING, 7);
    OnPers([=] { ops->refused(7, r.reason); });
    EXPECT_EQ(g_owner, (Strings{"open 0 " + std::to_string(r.result)}));
    EXPECT_EQ(View().state, SELECTION_IDLE);
    EXPECT_EQ(View().session_id, SELECTION_NO_SESSION);
  }
  // In the wrong state: logged, the state stays, the owner still hears.
  At(SELECTION_OPEN, 7);
  OnPers([=] { ops->refused(7, 2); });
  EXPECT_EQ(View().state, SELECTION_OPEN);
  EXPECT_EQ(tk::LogCount(PERS_LOG_SELECTION_STATE), 1u);
  EXPECT_EQ(g_owner, (Strings{"open 0 1"}));
}

TEST_F(SelectionClientTest, EndedInEveryStateAsksTheOwnerToClose) {
  At(SELECTION_IDLE, SELECTION_NO_SESSION);
  OnPers([] { (void)pers_SelectionOpen(1, 33); });
  const SessionOps* ops = Calls().session_ops;
  for (uint32_t state = 0; state <= 3; ++state) {
    SCOPED_TRACE(state);
    At(state, 7);
    OnPers([=] { ops->ended(7); });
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
    uint32_t close_answer;
    Strings calls;
    Strings owner;
    uint32_t state_after;
    uint16_t entry_after;
    bool logged;
  };
  const Case cases[] = {
      {"idle: the owner's end", 0, 5, 1, {}, {"end"}, 0, 33, false},
      {"opening without an id", 1, 5, 1, {"call_NotifySelectionUnusable 5"}, {"end"}, 0, 0, false},
      {"open, closed", 2, 7, 1, {"call_CloseSession 7 4 2"}, {}, 3, 0, false},
      {"open, close fails", 2, 7, 0, {"call_CloseSession 7 4 2"}, {"end"}, 0, 0, true},
      {"closing: nothing", 3, 7, 1, {}, {}, 3, 33, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At(SELECTION_IDLE, SELECTION_NO_SESSION);
    Calls().session_id = 7;
    OnPers([] { (void)pers_SelectionOpen(1, 33); });  // the entry
    At(c.state, c.id);
    Calls().close_answer = c.close_answer;
    OnPers([] { pers_SelectionClose(); });
    EXPECT_EQ(Calls().calls, c.calls);
    EXPECT_EQ(g_owner, c.owner);
    EXPECT_EQ(View().state, c.state_after);
    EXPECT_EQ(View().entry, c.entry_after);
    EXPECT_EQ(tk::Logged(PERS_LOG_SELECTION_CLOSE_FAIL), c.logged);
  }
  // The close done ends the closing session; a call-back for another id is
  // logged and acts all the same.
  At(SELECTION_CLOSING, 7);
  OnPers([] { Calls().close_done(8); });
  EXPECT_EQ(View().state, SELECTION_IDLE);
  EXPECT_EQ(View().session_id, SELECTION_NO_SESSION);
  EXPECT_EQ(g_owner, (Strings{"end"}));
  EXPECT_EQ(tk::LogCount(PERS_LOG_SELECTION_ID), 1u);
  EXPECT_EQ(tk::Logs().back().aux1, 8u);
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

// The report hooks (codes, chained results, removal, registration from
// another task), the caller history and the recent data clients with the two
// notifications each change sends.
#include <gtest/gtest.h>

#include "tests/calls/calls_fixture.h"

namespace {

std::vector<std::string> g_calls;
template <uint32_t kAdd>
uint32_t Hook(uint32_t v) {
  g_calls.push_back("h" + std::to_string(kAdd) + " " + std::to_string(v));
  return v + kAdd;
}
uint32_t RemovesH2(uint32_t v) {
  g_calls.push_back("remover " + std::to_string(v));
  trk_RemoveReportHook(Hook<2>);
  return v;
}

class ReportHooksTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_calls.clear();
  }
  static void Report(uint32_t code) {
    OnPers([code] { trk_PostReport(code); });
  }
};

TEST_F(ReportHooksTest, HooksByCodeInOrderWithChainedResults) {
  OnPers([] {
    trk_AddReportHook(7, Hook<1>);
    trk_AddReportHook(8, Hook<10>);
    trk_AddReportHook(7, Hook<2>);
    trk_AddReportHook(7, Hook<1>);  // the same function again: called twice
  });
  EXPECT_EQ(trk_ReportHookCount(), 4u) << "the array grew from 2 to 4";
  struct Case {
    uint32_t code;
    Strings calls;
  };
  const Case cases[] = {
      {7, {"h1 0", "h2 1", "h1 3"}},
      {8, {"h10 0"}},
      {9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_calls.clear();
    Report(c.code);
    EXPECT_EQ(g_calls, c.calls);
  }
  // Removal takes every pair of the function.
  OnPers([] { trk_RemoveReportHook(Hook<1>); });
  EXPECT_EQ(trk_ReportHookCount(), 2u);
  g_calls.clear();
  Report(7);
  EXPECT_EQ(g_calls, (Strings{"h2 0"}));
}

TEST_F(ReportHooksTest, RegistrationFromAnotherTaskAndRemovalWhileReporting) {
  OnCp([] { trk_AddReportHook(3, Hook<1>); });
  EXPECT_EQ(trk_ReportHookCount(), 1u) << "posted to the PERS task";
  // A hook that removes a later one keeps it from running.
  OnPers([] {
    trk_AddReportHook(3, RemovesH2);
    trk_AddReportHook(3, Hook<2>);
  });
  Report(3);
  EXPECT_EQ(g_calls, (Strings{"h1 0", "remover 1"}));
  // Added and removed in one turn on the PERS task: nothing stale remains.
  OnPers([] {
    trk_AddReportHook(4, Hook<10>);
    trk_RemoveReportHook(Hook<10>);
  });
  g_calls.clear();
  Report(4);
  EXPECT_EQ(g_calls, Strings{});
}

uint64_t PackedSuid(uint32_t wacn, uint32_t system, uint32_t unit) {
  return uint64_t{wacn} << 36 | uint64_t{system} << 24 | unit;
}

TEST_F(ReportHooksTest, CallerHistory) {
  std::vector<uint32_t> units;
  OnPers([&units] {
    trk_ClearCallerHistory();
    trk_RecordCaller(1, PackedSuid(0xABCDE, 0x123, 100), 5);
    trk_RecordCaller(2, PackedSuid(0xABCDE, 0x123, 100), 6);  // the same identity: once
    trk_RecordCaller(3, PackedSuid(0xABCDE, 0x124, 100), 0xFFFF);  // no channel: ignored
    trk_RecordCaller(4, PackedSuid(0xABCDE, 0x124, 100), 7);  // another system: a new caller
    const TrkCallerHistory& h = trk_CallerHistoryView();
    units = {h.count, h.newest, h.entries[h.newest].tag, h.entries[h.newest].systemId, h.entries[h.newest].channel};
  });
  EXPECT_EQ(units, (std::vector<uint32_t>{2, 2, 4, 0x124, 7}));
  // The index wraps from 19 to 0; the count stops at 20.
  OnPers([&units] {
    trk_ClearCallerHistory();
    for (uint32_t u = 1; u <= 21; ++u) trk_RecordCaller(u, PackedSuid(1, 2, u), u);
    const TrkCallerHistory& h = trk_CallerHistoryView();
    units = {h.count, h.newest, h.entries[h.newest].unitId, h.entries[0].unitId, h.entries[19].unitId};
  });
  EXPECT_EQ(units, (std::vector<uint32_t>{20, 1, 21, 20, 19}));
}

TEST_F(ReportHooksTest, RecentClientsAndTheirNotifications) {
  auto keys = [] {
    std::vector<uint32_t> v;
    const TrkRecentClients& c = trk_RecentClientsView();
    for (uint16_t i = 1; i <= c.count; ++i) v.push_back(c.slots[i].key);
    return v;
  };
  auto counts = [] {
    std::vector<uint32_t> v;
    for (const auto& b : Sent(TRK_MSG_RECENT_COUNT)) v.push_back(uint32_t{b.at(4)} << 8 | b.at(5));
    return v;
  };
  OnPers([] { trk_ClearRecentClients(); });
  for (uint32_t k = 1; k <= 20; ++k) OnPers([k] { trk_AddRecentClient(k * 10); });
  EXPECT_EQ(counts().size(), 20u);
  EXPECT_EQ(counts().back(), 20u);
  EXPECT_EQ(Sent(TRK_MSG_RECENT_CHANGED).size(), 20u) << "0x2C47 after each change";
  // The 0x1CF6 bytes: local node, port, node, port, the count.
  EXPECT_EQ(Sent(TRK_MSG_RECENT_COUNT).back(), (Bytes{N(), P(), N(), P(), 0, 20, 0, 0}));
  EXPECT_EQ(Sent(TRK_MSG_RECENT_CHANGED).back(), (Bytes{0, 0, 0, 0}));
  Bodies().clear();
  // Ignored: a 21st, the none key, a listed key.
  OnPers([] {
    trk_AddRecentClient(999);
    trk_RemoveRecentClient(200);  // room again
    trk_AddRecentClient(TRK_NO_CLIENT);
    trk_AddRecentClient(100);
  });
  EXPECT_EQ(keys().size(), 19u);
  EXPECT_EQ(counts(), std::vector<uint32_t>{19}) << "only the removal notified";
  EXPECT_EQ(keys().front(), 190u) << "newest first";

  struct Case {
    const char* name;
    std::vector<uint32_t> keys;  // added in this order (the last is the newest)
    uint16_t position;
    uint32_t removed;
    uint16_t position_after;
  };
  const Case cases[] = {
      {"the newest at position 1 keeps 1", {1, 2, 3}, 1, 3, 1},
      {"beyond the removed slot moves back", {1, 2, 3}, 3, 2, 2},
      {"before the removed slot stays", {1, 2, 3}, 1, 1, 1},
      {"the last one: empty", {1}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bodies().clear();
    std::vector<uint32_t> after;
    OnPers([&] {
      trk_ClearRecentClients();
      for (uint32_t k : c.keys) trk_AddRecentClient(k);
      trk_RecentClientsTestSetPosition(c.position);
      trk_RemoveRecentClient(c.removed);
    });
    EXPECT_EQ(trk_RecentClientsView().position, c.position_after);
    EXPECT_EQ(counts().back(), c.keys.size() - 1);
    EXPECT_EQ(Sent(TRK_MSG_RECENT_CHANGED).size(), c.keys.size() + 1);
  }
}

}  // namespace

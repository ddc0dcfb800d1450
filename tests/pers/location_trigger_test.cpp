// The call-activity location trigger as scenarios on the virtual clock,
// against the area engine's gate side (its action queue, gate flags and
// request table row 0) and the real activity arbiter.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "cp/network/selected_channel.h"
#include "location/areas/area_actions.h"
#include "location/areas/area_tables.h"
#include "pers/pers_post.h"
#include "pers/status/location_trigger.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/cfg_zones.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes>& TriggerRequests() {
  static std::vector<Bytes> v;
  return v;
}

// The selected channel as the location module reads it: the radio's own
// until a test moves it.
bool g_moved;
uint16_t g_channel;
bool MovedChannel(uint16_t* out) {
  if (!g_moved) return false;
  *out = g_channel;
  return true;
}

// The pre-filter's channel status and registration messages, each with a
// new sequence word (a repeated one is ignored).
uint16_t g_seen = 100;
void ChannelStatus(uint32_t mode) {
  alignas(8) uint8_t m[32] = {};
  *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1C84, 0};
  sys_PutBe16(m + 12, ++g_seen);
  sys_PutBe32(m + 16, mode);
  (void)loc_PersPreFilter(reinterpret_cast<TaskMessage*>(m));
}
void RegisteredOnTheSystem() {
  alignas(8) uint8_t m[128] = {};
  *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1C82, 0};
  sys_PutBe32(m + 24, 3);
  m[126] = 1;
  (void)loc_PersPreFilter(reinterpret_cast<TaskMessage*>(m));
}

}  // namespace

class TriggerTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    // Request row 0: no address, status target row 1 (table 0x12A has it
    // alone, so row 5 is beyond it).
    static const std::map<std::pair<uint32_t, uint16_t>, uint32_t> kRow0 = {
        {{0x12A00, 0}, 1}, {{0x12A01, 0}, 0}, {{0x12A02, 0}, 0}};
    static std::vector<FcTable> tables;
    FcInstance inst = FactoryInstanceWith(1, kRow0);
    tables.assign(inst.tables, inst.tables + inst.tableCount);
    for (FcTable& t : tables)
      if (t.table == 0x2A) t.records = 1;
    inst.tables = tables.data();
    inst.tableCount = static_cast<uint32_t>(tables.size());
    ASSERT_EQ(BuildCodeplugInstance(1, inst), 0u);
    TriggerRequests().clear();
    pers_SetPostTap([](const TaskMessage* m) {
      if (m->id != PERS_MSG_TRIGGER_REQUEST) return;
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      TriggerRequests().emplace_back(b, b + m->size);
    });
    g_moved = false;
    OnPers([] {
      pers_LocTriggerTestReset();
      loc_AreaTablesTestReset();
      loc_AreaTrackTestReset();
      cp_SelectedChannelProvider1Set(MovedChannel);
    });
  }
  void TearDown() override {
    pers_SetPostTap(nullptr);
    BootedTest::TearDown();
  }
  static void OnPers(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }
  static uint16_t Selected() {
    uint16_t c = 0;
    OnPers([&c] { c = cp_SelectedChannelGet(); });
    return c;
  }
  static void MoveTo(uint16_t channel) {
    g_channel = channel;
    g_moved = true;
  }
  // The gate flags from the pre-filter's messages: forced (channel status
  // mode 2, then registered) or with the channel check (mode 1); then the
  // wait and interval (5 s, `interval` s).
  static void Arm(bool forced, uint32_t interval_s = 30) {
    OnPers([forced, interval_s] {
      if (forced) {
        ChannelStatus(2);
        RegisteredOnTheSystem();
      } else {
        ChannelStatus(1);
      }
      pers_LocTriggerTimes(5, interval_s);
    });
    tk::RunFor(50);  // the executor the flags post runs on an empty queue
    ASSERT_EQ(pers_LocTriggerView().armed, 1);
    ASSERT_EQ(pers_LocTriggerView().forced, forced ? 1 : 0);
  }
  // Queues request actions as the area engine's rules do, at the current
  // channel, and evaluates them.
  static void Check(std::vector<LocTriggerEntry> entries) {
    OnPers([&entries] {
      const uint8_t a[LOC_SOURCE_RECORD_BYTES] = {}, b[LOC_SOURCE_RECORD_BYTES] = {};
      pers_LocTriggerSourceKinds(entries.data(), static_cast<uint32_t>(entries.size()), a, b);
    });
  }
  // A report sent: the trigger in state 1, its request action at the head.
  static void ReportSent(uint32_t interval_s = 30) {
    Arm(true, interval_s);
    Check({{14, 0}});
    ASSERT_EQ(pers_LocTriggerView().state, PERS_TRIGGER_SENT);
    ASSERT_EQ(loc_ActionCount(), 1u);
    TriggerRequests().clear();
  }
};

TEST_F(TriggerTest, ForcedSendsTheRequestAtOnce) {
  Arm(true);
  Check({{14, 0}});
  ASSERT_EQ(TriggerRequests().size(), 1u);
  const Bytes& r = TriggerRequests()[0];
  ASSERT_EQ(r.size(), 32u);
  EXPECT_EQ(reinterpret_cast<const TaskMessage*>(r.data())->kind, MSG_KIND_HEAP_BUILT);
  EXPECT_EQ((Bytes{r[8], r[9], r[10], r[11]}), (Bytes{sys_LocalNodeId(), 7, sys_LocalNodeId(), sys_LocalPortId()}));
  EXPECT_EQ(sys_GetBe32(&r[12]), 8u) << "kind 14: a status request";
  EXPECT_EQ(r[24], 1) << "address mode 0";
  EXPECT_EQ(sys_GetBe16(&r[16]), 0xFFFEu);
  EXPECT_EQ(sys_GetBe16(&r[28]), 3000u);
  const PersTriggerView v = pers_LocTriggerView();
  EXPECT_EQ(v.state, PERS_TRIGGER_SENT);
  EXPECT_FALSE(v.timer_running);
  EXPECT_EQ(v.channel_kind, 0u) << "0xFFFE names no channel";
  // While the report stands, further ticks do nothing.
  OnPers([] { pers_LocTriggerTick(); });
  EXPECT_EQ(TriggerRequests().size(), 1u);
}

// Not forced: re-checked every 2000 ms until the channel is again the one
// recorded with the check.
TEST_F(TriggerTest, NotForcedRechecksEvery2000MsUntilTheChannelMatches) {
  const uint16_t selected = Selected();
  Arm(false);
  OnPers([] {
    const LocTriggerEntry e{14, 0};
    const uint8_t a[LOC_SOURCE_RECORD_BYTES] = {}, b[LOC_SOURCE_RECORD_BYTES] = {};
    loc_TriggerCheck(&e, 30'000, a, b);
  });
  MoveTo(static_cast<uint16_t>(selected + 1));
  OnPers([] { pers_LocTriggerTick(); });
  EXPECT_TRUE(TriggerRequests().empty());
  EXPECT_TRUE(pers_LocTriggerView().timer_running);
  tk::RunFor(3'000);
  EXPECT_TRUE(TriggerRequests().empty());
  EXPECT_TRUE(pers_LocTriggerView().timer_running) << "checked again at 2000 ms, still another channel";
  MoveTo(selected);
  tk::RunFor(900);
  EXPECT_TRUE(TriggerRequests().empty()) << "the next check is at 4000 ms";
  tk::RunFor(200);
  ASSERT_EQ(TriggerRequests().size(), 1u);
  EXPECT_EQ(sys_GetBe16(&TriggerRequests()[0][16]), selected) << "no selection: the selected channel";
  tk::RunFor(6'000);
  EXPECT_EQ(TriggerRequests().size(), 1u) << "no re-check once sent";
}

// A request action of kind 13 sends nothing (logged); a row beyond the
// request table gives no body: dropped, the trigger stays idle.
TEST_F(TriggerTest, EntriesThatSendNothing) {
  struct Case {
    LocTriggerEntry entry;
    uint32_t logged;
  };
  for (const Case& c : {Case{{13, 1}, 1}, Case{{15, 5}, 0}, Case{{14, 5}, 0}}) {
    SCOPED_TRACE(c.entry.kind);
    tk::ClearLogs();
    OnPers([] {
      pers_LocTriggerTestReset();
      loc_ActionClear();
    });
    Arm(true);
    Check({c.entry});
    EXPECT_TRUE(TriggerRequests().empty());
    EXPECT_EQ(tk::LogCount(PERS_LOG_TRIGGER_KIND), c.logged);
    EXPECT_EQ(pers_LocTriggerView().state, PERS_TRIGGER_IDLE);
    EXPECT_FALSE(pers_LocTriggerView().timer_running);
  }
}

// The activity steps after a report: the state they leave and whether the
// report's request action is done (dropped from the queue). A wait is
// accepted while more than 10 s of the action's limit (the interval) is
// left.
TEST_F(TriggerTest, ActivitySteps) {
  struct Case {
    const char* name;
    uint32_t kind, on;
    uint32_t interval_s;
    uint32_t state_after;
    uint32_t actions_after;
  };
  const Case cases[] = {
      {"activity after a report", 1, 1, 30, PERS_TRIGGER_ACTIVE_AFTER, 1},
      {"end of activity", 2, 1, 30, PERS_TRIGGER_IDLE, 0},
      {"end of activity, off", 2, 0, 30, PERS_TRIGGER_SENT, 1},
      {"ended with an accepted wait", 3, 1, 30, PERS_TRIGGER_WAITING, 1},
      {"ended with a refused wait: as kind 2", 3, 1, 5, PERS_TRIGGER_IDLE, 0},
      {"ended with a wait, off", 3, 0, 30, PERS_TRIGGER_SENT, 1},
      {"ended at once", 4, 1, 30, PERS_TRIGGER_IDLE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] {
      pers_LocTriggerTestReset();
      loc_ActionClear();
    });
    ReportSent(c.interval_s);
    OnPers([&] { pers_LocTriggerActivity(c.kind, c.on); });
    tk::RunFor(50);  // the re-armed executor
    EXPECT_EQ(pers_LocTriggerView().state, c.state_after);
    EXPECT_EQ(loc_ActionCount(), c.actions_after);
    EXPECT_EQ(pers_LocTriggerView().timer_running, c.state_after == PERS_TRIGGER_WAITING);
    EXPECT_TRUE(TriggerRequests().empty());
  }
}

// An accepted wait re-evaluates when it ends and reports again; an end of
// activity in between stops the wait.
TEST_F(TriggerTest, WaitAfterActivityThenReportsAgain) {
  ReportSent();
  OnPers([] { pers_LocTriggerActivity(3, 1); });
  tk::RunFor(4'990);
  EXPECT_TRUE(TriggerRequests().empty());
  tk::RunFor(20);
  EXPECT_EQ(TriggerRequests().size(), 1u);

  OnPers([] { pers_LocTriggerActivity(3, 1); });
  OnPers([] { pers_LocTriggerActivity(4, 1); });
  TriggerRequests().clear();
  tk::RunFor(6'000);
  EXPECT_TRUE(TriggerRequests().empty()) << "the stopped wait's expiry does nothing";
  EXPECT_EQ(pers_LocTriggerView().state, PERS_TRIGGER_IDLE);
}

// Source kinds 13 to 15 become request actions with the interval as their
// limit, at the position records; others are not checked.
TEST_F(TriggerTest, SourceKinds13To15AreChecked) {
  Arm(false);
  const LocTriggerEntry entries[] = {{12, 1}, {13, 2}, {14, 3}, {15, 4}, {16, 5}};
  const GpsCoordParts lon{20, 6, 1, 3}, lat{10, 3, 2, 1};
  OnPers([&] {
    uint8_t a[LOC_SOURCE_RECORD_BYTES], b[LOC_SOURCE_RECORD_BYTES];
    std::memcpy(a, &lon, sizeof a);
    std::memcpy(b, &lat, sizeof b);
    pers_LocTriggerSourceKinds(entries, 5, a, b);
  });
  ASSERT_EQ(loc_ActionCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const LocAction* action = loc_ActionAt(i);
    EXPECT_EQ(action->kind, 13 + i);
    EXPECT_EQ(action->parameter, 2 + i);
    EXPECT_EQ(action->limitMs, 30'000u);
    EXPECT_EQ(action->lon.minutes, 6);
    EXPECT_EQ(action->lat.fraction, 2);
  }
  EXPECT_EQ(loc_ActionAt(0)->started, 1) << "evaluated at once";
}

// The hold against the arbiter's winner priority, step by step.
TEST_F(TriggerTest, HoldTable) {
  static ArbiterClient client;
  OnPers([] { call_ArbiterClientInit(&client, [](uint32_t) {}, [](uint32_t) {}, [](uint32_t) {}, 0); });
  auto level = [](uint32_t priority) {
    OnPers([priority] {
      if (priority == 0) {
        call_ArbiterRelease(&client);
      } else {
        call_ArbiterRequest(&client, priority);
      }
    });
    tk::RunFor(50);
    ASSERT_EQ(call_ArbiterWinnerPriority(), priority);
  };
  struct Step {
    uint32_t level;
    uint32_t result;
    uint8_t hold;
    uint32_t state;
  };
  struct Case {
    const char* name;
    bool sent;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"no report: held above 8, released at 0", false, {{9, 1, 1, 0}, {0, 0, 0, 0}}},
      {"no report: 8 does not hold", false, {{8, 0, 0, 0}}},
      {"report sent: held at 9, kept at 8", true, {{9, 1, 1, 1}, {8, 1, 0, 1}}},
      {"report sent: held at 9, idle again at 0", true, {{9, 1, 1, 1}, {0, 0, 0, 0}}},
      {"report sent, no hold", true, {{0, 1, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    level(0);
    OnPers([] {
      pers_LocTriggerTestReset();
      loc_ActionClear();
    });
    if (c.sent) ReportSent();
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.level);
      level(s.level);
      uint32_t result = 9;
      OnPers([&] { result = pers_LocTriggerHold(); });
      EXPECT_EQ(result, s.result);
      EXPECT_EQ(pers_LocTriggerView().hold, s.hold);
      EXPECT_EQ(pers_LocTriggerView().state, s.state);
    }
  }
}

TEST_F(TriggerTest, DisarmStopsEverything) {
  const uint16_t selected = Selected();
  Arm(false);
  MoveTo(static_cast<uint16_t>(selected + 1));
  OnPers([] {
    const LocTriggerEntry e{14, 0};
    const uint8_t a[LOC_SOURCE_RECORD_BYTES] = {}, b[LOC_SOURCE_RECORD_BYTES] = {};
    loc_TriggerCheck(&e, 30'000, a, b);
  });
  MoveTo(selected);
  OnPers([] { pers_LocTriggerTick(); });
  ASSERT_TRUE(pers_LocTriggerView().timer_running);
  OnPers([] { pers_LocTriggerDisarm(); });
  MoveTo(static_cast<uint16_t>(selected + 1));
  tk::RunFor(4'000);
  EXPECT_TRUE(TriggerRequests().empty());
  EXPECT_FALSE(pers_LocTriggerView().timer_exists);
  EXPECT_EQ(pers_LocTriggerView().armed, 0);
}

// The request's channel on the factory codeplug, by the selection the area
// engine applied last: kind 3 the channel id of its item; kind 4 (no call
// session) the home entry of its list; another kind the selected channel.
TEST_F(TriggerTest, RequestChannelByRecordKind) {
  uint16_t selected = 0;
  uint16_t home = 0;
  bool has_home = false;
  OnPers([&] {
    selected = cp_SelectedChannelGet();
    has_home = cfg_GetListHomeEntry(0, &home);
    loc_SelectionListenerSet([](const LocModeEvent*) {});
  });
  struct Case {
    uint32_t kind;
    uint32_t item;
    uint16_t want;
  };
  const Case cases[] = {
      {3, 2, 2},
      {4, 0, has_home ? home : selected},
      {1, 2, selected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    OnPers([] {
      pers_LocTriggerTestReset();
      loc_ActionClear();
    });
    TriggerRequests().clear();
    OnPers([&c] {
      const LocActionRequest selection{c.kind, c.item};
      const GpsCoordParts none{};
      loc_ActionQueue(&selection, LOC_SELECTION_LIMIT_MS, &none, &none);
      loc_ActionRun();
    });
    tk::RunFor(1'000);  // the selection applied, then dropped when its limit passed
    ASSERT_EQ(loc_ActionCount(), 0u);
    ASSERT_EQ(loc_CurrentChannelRecord().kind, c.kind == 1 ? 0u : c.kind);
    Arm(false);
    Check({{14, 0}});
    ASSERT_EQ(TriggerRequests().size(), 1u);
    EXPECT_EQ(sys_GetBe16(&TriggerRequests()[0][16]), c.want);
  }
}

// The call-activity location trigger as scenarios on the virtual clock,
// against the recording location stand-ins and the real activity arbiter.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "calls/arbiter/activity_arbiter.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "cp/network/selected_channel.h"
#include "location/loc_trigger_standins.h"
#include "pers/pers_post.h"
#include "pers/status/location_trigger.h"
#include "storage/factory_codeplug.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/cfg_zones.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes>& TriggerRequests() {
  static std::vector<Bytes> v;
  return v;
}

}  // namespace

class TriggerTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    // The request keeps its channel's subtype, read from the codeplug.
    ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
    TriggerRequests().clear();
    pers_SetPostTap([](const TaskMessage* m) {
      if (m->id != PERS_MSG_TRIGGER_REQUEST) return;
      const auto* b = reinterpret_cast<const uint8_t*>(m);
      TriggerRequests().emplace_back(b, b + m->size);
    });
    OnPers([] {
      pers_LocTriggerTestReset();
      loc_TriggerStandinsTestReset();
    });
    fake()->entries = {{14, 0}};
    fake()->enabled = true;
  }
  void TearDown() override {
    pers_SetPostTap(nullptr);
    BootedTest::TearDown();
  }
  static LocTriggerFake* fake() { return loc_TriggerFake(); }
  static void OnPers(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }
  static void Arm(bool forced) {
    fake()->forced = forced;
    OnPers([] {
      pers_LocTriggerArm();
      pers_LocTriggerTimes(5, 30);
    });
  }
  static size_t Evaluations() {
    return static_cast<size_t>(std::count(fake()->calls.begin(), fake()->calls.end(), "loc_TriggersEvaluate"));
  }
  // A report sent: the trigger in state 1.
  static void ReportSent() {
    Arm(true);
    OnPers([] { pers_LocTriggerTick(); });
    ASSERT_EQ(pers_LocTriggerView().state, PERS_TRIGGER_SENT);
    TriggerRequests().clear();
    fake()->calls.clear();
  }
};

TEST_F(TriggerTest, ForcedSendsTheRequestAtOnce) {
  Arm(true);
  OnPers([] { pers_LocTriggerTick(); });
  ASSERT_EQ(TriggerRequests().size(), 1u);
  const Bytes& r = TriggerRequests()[0];
  ASSERT_EQ(r.size(), 32u);
  EXPECT_EQ(reinterpret_cast<const TaskMessage*>(r.data())->kind, MSG_KIND_HEAP_BUILT);
  EXPECT_EQ((Bytes{r[8], r[9], r[10], r[11]}), (Bytes{sys_LocalNodeId(), 7, sys_LocalNodeId(), sys_LocalPortId()}));
  EXPECT_EQ(r[12], 14) << "the location module's body";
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

// Not forced: re-checked every 2000 ms until the channel value matches the
// one recorded with the activity.
TEST_F(TriggerTest, NotForcedRechecksEvery2000MsUntilTheChannelMatches) {
  fake()->channel_value = 5;
  fake()->activity_value = 7;
  fake()->record = {3, 4};
  Arm(false);
  OnPers([] { pers_LocTriggerTick(); });
  EXPECT_TRUE(TriggerRequests().empty());
  EXPECT_TRUE(pers_LocTriggerView().timer_running);
  tk::RunFor(1'990);
  EXPECT_EQ(Evaluations(), 1u);
  tk::RunFor(20);
  EXPECT_EQ(Evaluations(), 2u);
  EXPECT_TRUE(TriggerRequests().empty());
  fake()->channel_value = 7;
  tk::RunFor(1'950);
  EXPECT_EQ(Evaluations(), 2u);
  tk::RunFor(100);
  EXPECT_EQ(Evaluations(), 3u);
  ASSERT_EQ(TriggerRequests().size(), 1u);
  EXPECT_EQ(sys_GetBe16(&TriggerRequests()[0][16]), 4u) << "kind 3: the channel id of its index";
  tk::RunFor(6'000);
  EXPECT_EQ(Evaluations(), 3u) << "no re-check once sent";
}

// A matching entry of a kind other than 14 and 15 sends nothing; a body the
// location module cannot fill is dropped and the trigger stays idle.
TEST_F(TriggerTest, EntriesThatSendNothing) {
  struct Case {
    LocTriggerEntry entry;
    bool fill_fails;
  };
  for (const Case& c : {Case{{13, 1}, false}, Case{{16, 1}, false}, Case{{15, 1}, true}}) {
    SCOPED_TRACE(c.entry.kind);
    OnPers([] { pers_LocTriggerTestReset(); });
    fake()->entries = {c.entry};
    fake()->fill_fails = c.fill_fails;
    Arm(true);
    OnPers([] { pers_LocTriggerTick(); });
    EXPECT_TRUE(TriggerRequests().empty());
    EXPECT_EQ(pers_LocTriggerView().state, PERS_TRIGGER_IDLE);
    EXPECT_FALSE(pers_LocTriggerView().timer_running);
  }
}

TEST_F(TriggerTest, ActivitySteps) {
  struct Case {
    const char* name;
    uint32_t kind, on;
    bool accept;
    uint32_t state_after;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"activity after a report", 1, 1, false, PERS_TRIGGER_ACTIVE_AFTER, {}},
      {"end of activity", 2, 1, false, PERS_TRIGGER_IDLE, {"loc_TriggerReportDone", "loc_TriggerRearm"}},
      {"end of activity, off", 2, 0, false, PERS_TRIGGER_SENT, {"loc_TriggerRearm"}},
      {"ended with an accepted wait", 3, 1, true, PERS_TRIGGER_WAITING, {"loc_TriggerAcceptWait 5000"}},
      {"ended with a refused wait: as kind 2",
       3,
       1,
       false,
       PERS_TRIGGER_IDLE,
       {"loc_TriggerAcceptWait 5000", "loc_TriggerReportDone", "loc_TriggerRearm"}},
      {"ended with a wait, off", 3, 0, true, PERS_TRIGGER_SENT, {"loc_TriggerRearm"}},
      {"ended at once", 4, 1, false, PERS_TRIGGER_IDLE, {"loc_TriggerReportDone", "loc_TriggerRearm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { pers_LocTriggerTestReset(); });
    ReportSent();
    fake()->accept_wait = c.accept;
    OnPers([&] { pers_LocTriggerActivity(c.kind, c.on); });
    EXPECT_EQ(fake()->calls, c.calls);
    EXPECT_EQ(pers_LocTriggerView().state, c.state_after);
  }
}

// An accepted wait re-evaluates when it ends and reports again; an end of
// activity in between stops the wait.
TEST_F(TriggerTest, WaitAfterActivityThenReportsAgain) {
  ReportSent();
  fake()->accept_wait = true;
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

TEST_F(TriggerTest, SourceKinds13To15AreChecked) {
  fake()->entries = {};
  const LocTriggerEntry entries[] = {{12, 1}, {13, 2}, {14, 3}, {15, 4}, {16, 5}};
  const uint8_t a[12] = {0xA1}, b[12] = {0xB2};
  Arm(false);
  OnPers([&] { pers_LocTriggerSourceKinds(entries, 5, a, b); });
  EXPECT_EQ(fake()->calls, (std::vector<std::string>{"loc_TriggerCheck 13 2 30000 161 178",
                                                     "loc_TriggerCheck 14 3 30000 161 178",
                                                     "loc_TriggerCheck 15 4 30000 161 178", "loc_TriggersEvaluate"}));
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
    OnPers([] { pers_LocTriggerTestReset(); });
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
  fake()->channel_value = 1;
  Arm(false);
  OnPers([] { pers_LocTriggerTick(); });
  ASSERT_TRUE(pers_LocTriggerView().timer_running);
  OnPers([] { pers_LocTriggerDisarm(); });
  tk::RunFor(4'000);
  EXPECT_EQ(Evaluations(), 1u);
  EXPECT_FALSE(pers_LocTriggerView().timer_exists);
  EXPECT_EQ(pers_LocTriggerView().armed, 0);
}

// The request's channel on the factory codeplug, by the location module's
// channel record.
TEST_F(TriggerTest, RequestChannelByRecordKind) {
  uint16_t selected = 0;
  uint16_t home = 0;
  bool has_home = false;
  OnPers([&] {
    selected = cp_SelectedChannelGet();
    has_home = cfg_GetListHomeEntry(0, &home);
  });
  struct Case {
    LocChannelRecord record;
    uint16_t want;
  };
  const Case cases[] = {
      {{3, 2}, 2},
      {{4, 0}, has_home ? home : selected},  // no call session: the list's home entry
      {{7, 2}, selected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.kind);
    OnPers([] { pers_LocTriggerTestReset(); });
    TriggerRequests().clear();
    fake()->record = c.record;
    Arm(false);
    OnPers([] { pers_LocTriggerTick(); });
    ASSERT_EQ(TriggerRequests().size(), 1u);
    EXPECT_EQ(sys_GetBe16(&TriggerRequests()[0][16]), c.want);
  }
}

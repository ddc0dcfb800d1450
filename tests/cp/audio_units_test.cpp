#include <cstring>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "tests/cp/audio_fixture.h"

namespace {

class UnitsTest : public AudioCpTest {
 protected:
  static void Send(uint16_t id, std::vector<uint8_t> body) {
    std::vector<uint8_t> m(sizeof(TaskMessage) + body.size());
    TaskMessage head{static_cast<uint16_t>(m.size()), id, 0};
    std::memcpy(m.data(), &head, sizeof head);
    std::memcpy(m.data() + sizeof head, body.data(), body.size());
    sys_SendCopy(TASK_CP, reinterpret_cast<TaskMessage*>(m.data()));
    tk::RunFor(2);
  }
  static void Register(uint8_t node) { Send(CP_MSG_AUDIO_NODE_REGISTER, {node, 0, node, 0}); }
  static void Ack(uint8_t node, uint32_t unit) { Send(CP_MSG_AUDIO_UNIT_ACK, {0, 0, node, 0, 0, 0, 0, uint8_t(unit)}); }
  static uint32_t State(uint32_t unit) { return cp_AudioUnitView(unit).state; }
  // The reports as (unit, on, acknowledgement flag).
  static std::vector<std::array<uint32_t, 3>> Reports() {
    std::vector<std::array<uint32_t, 3>> out;
    for (const auto& r : g_audio_reports) out.push_back({sys_GetBe32(&r[12]), r[16], r[17]});
    return out;
  }
};

TEST_F(UnitsTest, ReportBytesExact) {
  OnCp([] { cp_AudioUnitOn(0); });
  ASSERT_EQ(g_audio_reports.size(), 1u);
  const std::vector<uint8_t>& r = g_audio_reports[0];
  TaskMessage head;
  std::memcpy(&head, r.data(), sizeof head);
  EXPECT_EQ(head.size, 20u);
  EXPECT_EQ(head.id, 0x1061u);
  EXPECT_EQ(head.kind, 0u);
  const std::vector<uint8_t> body(r.begin() + 8, r.end());
  EXPECT_EQ(body, (std::vector<uint8_t>{4, 2, sys_LocalNodeId(), sys_LocalPortId(), 0, 0, 0, 0, 1, 1, 0, 0}));
  g_audio_reports.clear();
  OnCp([] { cp_AudioUnitOn(2); });
  OnCp([] { cp_AudioUnitOff(2); });
  ASSERT_EQ(g_audio_reports.size(), 2u);
  EXPECT_EQ(std::vector<uint8_t>(g_audio_reports[1].begin() + 8, g_audio_reports[1].end()),
            (std::vector<uint8_t>{4, 2, sys_LocalNodeId(), sys_LocalPortId(), 0, 0, 0, 2, 0, 0, 0, 0}));
}

// Without registered nodes only the 600 ms time-out completes starting;
// acknowledgements from unknown nodes change nothing.
TEST_F(UnitsTest, UnitZeroWithoutNodesWaitsForTheTimeout) {
  OnCp([] { cp_AudioUnitOn(0); });
  EXPECT_EQ(State(0), CP_UNIT_STARTING);
  Ack(9, 0);
  tk::RunFor(580);
  EXPECT_EQ(State(0), CP_UNIT_STARTING);
  EXPECT_EQ(cp_AudioUnitView(0).ack_count, 0u);
  tk::RunFor(40);
  EXPECT_EQ(State(0), CP_UNIT_ON);
  EXPECT_EQ(Reports(), (std::vector<std::array<uint32_t, 3>>{{0, 1, 1}}));
  EXPECT_EQ(cp_AudioUnitsLastEvent(), 7u);
}

TEST_F(UnitsTest, TwoNodesOnAtTheSecondAcknowledgementAndAFifthNodeLogged) {
  Register(20);  // nodes other than this unit's, whose acknowledgements the status side does not send
  Register(21);
  Register(20);  // again: ignored
  EXPECT_EQ(cp_AudioNodeCount(), 2u);
  OnCp([] { cp_AudioUnitOn(0); });
  Ack(20, 0);
  EXPECT_EQ(State(0), CP_UNIT_STARTING);
  Ack(20, 0);  // counted per message
  EXPECT_EQ(State(0), CP_UNIT_ON);
  Register(22);
  Register(23);
  EXPECT_EQ(tk::LogCount(CP_LOG_AUDIO_NODE_TABLE_FULL), 0u);
  Register(24);
  EXPECT_EQ(tk::LogCount(CP_LOG_AUDIO_NODE_TABLE_FULL), 1u);
  EXPECT_EQ(cp_AudioNodeCount(), 4u);
}

TEST_F(UnitsTest, RequestSequences) {
  struct Case {
    const char* what;
    std::function<void()> steps;
    uint64_t settle_ms;
    uint32_t unit;
    uint32_t state;
    std::vector<std::array<uint32_t, 3>> reports;
  };
  const std::vector<Case> cases = {
      {"unit 2 on: on at once", [] { cp_AudioUnitOn(2); }, 5, 2, CP_UNIT_ON, {{2, 1, 0}}},
      {"burst of 0 ms: off right after its on report", [] { cp_AudioUnitBurst(4); }, 5, 4, CP_UNIT_OFF,
       {{4, 1, 0}, {4, 0, 0}}},
      {"timed request while held on: ignored",
       [] {
         cp_AudioUnitOn(1);
         cp_AudioUnitTimedRequest(1, 50);
       },
       100, 1, CP_UNIT_ON, {{1, 1, 0}}},
      {"off while starting: completes, then holds and goes off",
       [] {
         cp_AudioUnitOn(0);
         cp_AudioUnitOff(0);
       },
       650, 0, CP_UNIT_OFF, {{0, 1, 1}, {0, 0, 0}}},
      {"on while holding: back on", [] { cp_AudioUnitTimedRequest(3, 100); cp_AudioUnitOn(3); }, 200, 3, CP_UNIT_ON,
       {{3, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    OnCp(c.steps, c.settle_ms);
    EXPECT_EQ(State(c.unit), c.state);
    EXPECT_EQ(Reports(), c.reports);
  }
}

TEST_F(UnitsTest, TimedRequestHoldsForItsDuration) {
  OnCp([] { cp_AudioUnitTimedRequestPost(3, 100); }, 0);
  tk::RunFor(5);
  EXPECT_EQ(State(3), CP_UNIT_HOLDING);
  EXPECT_TRUE(cp_AudioUnitView(3).timer);
  tk::RunFor(80);
  EXPECT_EQ(State(3), CP_UNIT_HOLDING);
  tk::RunFor(40);
  EXPECT_EQ(State(3), CP_UNIT_OFF);
  EXPECT_FALSE(cp_AudioUnitView(3).timer);
  EXPECT_EQ(g_audio_reports.size(), 2u);
}

TEST_F(UnitsTest, FatalCellsAndRanges) {
  EXPECT_FATAL(OnCp([] { cp_AudioUnitTestDispatch(1, CP_UNIT_EV_SWITCHED_OFF); }), CP_UNIT_OFF,
               CP_UNIT_EV_SWITCHED_OFF);
  TearDown();
  SetUp();
  OnCp([] { cp_AudioUnitOn(2); });
  EXPECT_FATAL(OnCp([] { cp_AudioUnitTestDispatch(2, CP_UNIT_EV_SWITCHED_OFF); }), CP_UNIT_ON,
               CP_UNIT_EV_SWITCHED_OFF);
  TearDown();
  SetUp();
  EXPECT_FATAL(OnCp([] { cp_AudioUnitTestDispatch(2, 6); }), CP_UNIT_OFF, 6);
  TearDown();
  SetUp();
  EXPECT_FATAL(OnCp([] { cp_AudioUnitOn(5); }), 5, CP_AUDIO_UNITS);
}

TEST_F(UnitsTest, MessagesBeforeTheStartAreLoggedAndHandled) {
  OnCp([] { cp_AudioUnitsTestReset(); });
  Register(7);
  EXPECT_EQ(tk::LogCount(CP_LOG_AUDIO_UNITS_DISABLED), 1u);
  EXPECT_EQ(cp_AudioNodeCount(), 1u);
  Send(CP_MSG_AUDIO_UNIT_ACK, {0, 0, 7});  // short: logged, dropped
  EXPECT_EQ(tk::LogCount(CP_LOG_AUDIO_ACK_SHORT), 1u);
}

}  // namespace

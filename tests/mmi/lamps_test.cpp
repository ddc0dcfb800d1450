// Indicator lamps: the lamp 6/7/8 rules on a fake driver, the lamp codes,
// commands, controls, the query's reply and the linked unit's report; the
// lamp test and direct control against the refresh on the real driver.
#include <gtest/gtest.h>

#include <map>

#include "core/node_id.h"
#include "pers/core/pers_routing.h"
#include "tests/mmi/indication_fixture.h"

namespace {

struct FakeLamp {
  uint8_t on;
  uint32_t onMs, offMs, totalMs;
};

struct FakeDriver {
  std::vector<uint8_t> lamps{6, 7, 8};
  uint8_t rules = 1;
  std::map<uint8_t, FakeLamp> entries;
  std::vector<std::string> calls;
};
FakeDriver fake;

bool LampsListed(uint8_t lamp) {
  for (const uint8_t l : fake.lamps)
    if (l == lamp) return true;
  return false;
}

const MmiLampDriver kFake = {
    [](uint8_t* lamps, uint8_t max, uint8_t* rules, uint8_t* levels) {
      uint8_t n = 0;
      for (const uint8_t l : fake.lamps)
        if (n < max) lamps[n++] = l;
      *rules = fake.rules;
      *levels = 4;
      return n;
    },
    [](uint8_t lamp, uint8_t on, uint32_t onMs, uint32_t offMs, uint32_t totalMs) {
      if (!LampsListed(lamp)) return;
      FakeLamp& e = fake.entries[lamp];
      e.on = on;
      if (on != 0) e = {1, onMs, offMs, totalMs};
    },
    [](uint8_t lamp) -> uint8_t { return fake.entries.count(lamp) != 0 ? fake.entries[lamp].on : 0; },
    [](uint8_t lamp) { fake.calls.push_back("on now " + std::to_string(lamp)); },
    [](uint8_t lamp) { fake.calls.push_back("off now " + std::to_string(lamp)); },
    [](uint8_t level) { fake.calls.push_back("level " + std::to_string(level)); },
    [] { fake.calls.push_back("ready on"); },
    [] { fake.calls.push_back("ready off"); },
    [] { fake.calls.push_back("test start"); },
    [] { fake.calls.push_back("test stop"); },
};

class LampsTest : public IndicationTest {
 protected:
  void TearDown() override {
    Engine([] {
      mmi_LampDriverTestSet(nullptr);
      mmi_LampDriverInit();
    });
    IndicationTest::TearDown();
  }
  // The fake driver with these lamps and rules, the front started on it.
  static void UseFake(std::vector<uint8_t> lamps, uint8_t rules) {
    fake = FakeDriver{};
    fake.lamps = std::move(lamps);
    fake.rules = rules;
    Engine([] {
      mmi_LampDriverTestSet(&kFake);
      mmi_LampDriverInit();
    });
  }
  static bool On(uint8_t lamp) { return fake.entries.count(lamp) != 0 && fake.entries[lamp].on != 0; }
  static FakeLamp Entry(uint8_t lamp) { return fake.entries[lamp]; }
  static void Message(uint16_t id, std::vector<uint8_t> body) {
    SendBytes(TASK_UIMMI_ENGINE, id, std::move(body));
    tk::RunFor(20);
  }
  static std::vector<uint8_t> Command(uint8_t on, uint32_t table, uint8_t code, uint16_t onMs, uint16_t offMs,
                                      uint16_t totalMs) {
    return {5,       6,       1,          0,    on,      0,       0,          0,
            uint8_t(table >> 24), uint8_t(table >> 16), uint8_t(table >> 8), uint8_t(table),
            code,    0,       uint8_t(onMs >> 8), uint8_t(onMs), uint8_t(offMs >> 8), uint8_t(offMs),
            uint8_t(totalMs >> 8), uint8_t(totalMs)};
  }
};

TEST_F(LampsTest, RulesTieLamps678) {
  UseFake({6, 7, 8}, 1);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"level 3"}) << "the top level set at the start";
  Engine([] {
    // 8 lit; 7 asked with no total time stays dark, held.
    mmi_LampLight(8, 100, 1600, 0);
    mmi_LampLight(7, 200, 300, 0);
  });
  EXPECT_TRUE(On(8));
  EXPECT_FALSE(On(7));
  Engine([] { mmi_LampDark(8); });
  EXPECT_FALSE(On(8));
  ASSERT_TRUE(On(7)) << "the held lamp 7 comes back";
  EXPECT_EQ(Entry(7).onMs, 200u);
  EXPECT_EQ(Entry(7).offMs, 300u);
  EXPECT_EQ(Entry(7).totalMs, 0u);
  // Lighting 8 darkens a lit 7; 7 with a total time is not held.
  Engine([] {
    mmi_LampDark(7);
    mmi_LampLight(7, 100, 100, 500);
    mmi_LampLight(8, 100, 100, 0);
  });
  EXPECT_TRUE(On(8));
  EXPECT_FALSE(On(7));
  Engine([] { mmi_LampDark(8); });
  EXPECT_FALSE(On(7));
  // Lamp 6 is ignored under the rules.
  Engine([] { mmi_LampLight(6, 100, 100, 0); });
  EXPECT_FALSE(On(6));
}

TEST_F(LampsTest, WithoutRulesLampsAreIndependent) {
  UseFake({6, 7, 8}, 0);
  Engine([] {
    mmi_LampLight(8, 100, 100, 0);
    mmi_LampLight(7, 100, 100, 0);
    mmi_LampLight(6, 100, 100, 0);
    mmi_LampLight(5, 100, 100, 0);  // not listed
  });
  EXPECT_TRUE(On(8) && On(7) && On(6));
  EXPECT_FALSE(On(5));
  Engine([] { mmi_LampDark(8); });
  EXPECT_TRUE(On(7));
  EXPECT_FALSE(On(8));
}

TEST_F(LampsTest, LampCodes) {
  struct Case {
    uint32_t table;
    uint8_t code;
    uint8_t lamp;
  };
  const Case cases[] = {
      {1, 0, 9}, {1, 1, 8}, {1, 2, 7}, {1, 3, 9}, {1, 4, 6}, {1, 5, 9},   {1, 255, 9},
      {0, 0, 9}, {0, 1, 0}, {0, 2, 1}, {0, 3, 9}, {0, 4, 2}, {0, 8, 3},   {0, 16, 4},
      {0, 32, 5}, {0, 33, 9}, {0, 64, 9}, {0, 255, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mmi_LampOfCode(c.table, c.code), c.lamp) << c.table << " " << int(c.code);
  }
}

TEST_F(LampsTest, Commands) {
  UseFake({0, 1, 6, 7, 8}, 1);
  Message(MSG_ID_LAMP_REPORT, {5, 6, 1, 0, 0x08, 0, 0, 0});  // the linked unit has lamp 3
  EXPECT_EQ(mmi_LampPresence(3), 2u);
  struct Case {
    const char* name;
    uint32_t table;
    uint8_t code;
    uint8_t lamp;  // expected lit, 9 none
  };
  const Case cases[] = {
      {"short 1: lamp 8", 1, 1, 8}, {"short 3: none", 1, 3, 9}, {"short 0: none", 1, 0, 9},
      {"short 4: lamp 6, ignored under the rules", 1, 4, 9}, {"long 2: lamp 1", 0, 2, 1},
      {"long 8: lamp 3 of the linked unit only", 0, 8, 9}, {"long 33: none", 0, 33, 9}, {"long 0: none", 0, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.entries.clear();
    Message(MSG_ID_LAMP_COMMAND, Command(1, c.table, c.code, 100, 200, 300));
    uint32_t lit = 0;
    for (const auto& [lamp, e] : fake.entries) lit += e.on;
    EXPECT_EQ(lit, c.lamp == 9 ? 0u : 1u);
    if (c.lamp != 9) {
      EXPECT_EQ(Entry(c.lamp).onMs, 100u);
      EXPECT_EQ(Entry(c.lamp).offMs, 200u);
      EXPECT_EQ(Entry(c.lamp).totalMs, 300u);
    }
  }
  Message(MSG_ID_LAMP_COMMAND, Command(1, 0, 1, 100, 100, 0));
  ASSERT_TRUE(On(0));
  Message(MSG_ID_LAMP_COMMAND, Command(0, 0, 1, 0, 0, 0));
  EXPECT_FALSE(On(0));
  // A command short of its last field.
  std::vector<uint8_t> shortCommand = Command(1, 0, 1, 100, 100, 0);
  shortCommand.pop_back();
  Message(MSG_ID_LAMP_COMMAND, shortCommand);
  EXPECT_FALSE(On(0));
  EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), 1u);
}

TEST_F(LampsTest, ControlsOnTheFakeDriver) {
  UseFake({7, 8}, 1);
  struct Case {
    std::vector<uint8_t> payload;  // operation, a, b
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {{0, 5, 0}, {"level 5"}},
      {{1, 1, 0}, {"test start"}},
      {{1, 0, 0}, {"test stop"}},
      {{2, 7, 1}, {"ready off", "on now 7"}},
      {{2, 7, 0}, {"off now 7", "ready on"}},
      {{3, 1, 1}, {}},
      {{0, 1}, {}},  // short: logged, dropped
  };
  for (const Case& c : cases) {
    fake.calls.clear();
    std::vector<uint8_t> body = {5, 6, 1, 0};
    body.insert(body.end(), c.payload.begin(), c.payload.end());
    Message(MSG_ID_LAMP_CONTROL, body);
    EXPECT_EQ(fake.calls, c.calls) << int(c.payload[0]);
  }
  EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), 1u);
}

TEST_F(LampsTest, QueryReplyAndReport) {
  UseFake({0, 2, 5, 6, 8}, 1);
  Message(MSG_ID_LAMP_QUERY, {5, 6, 9, 3});  // to node 9 port 3
  std::vector<Heard> sent = HeardOf(TASK_PERS, MSG_ID_LAMP_REPORT);
  ASSERT_EQ(sent.size(), 1u);
  const uint8_t N = sys_LocalNodeId();
  EXPECT_EQ(sent[0].body, (std::vector<uint8_t>{9, 3, N, 0, 0x25, 0x05, 1, 0}));
  // A linked unit's query sent to the PERS task reaches the engine through
  // the hub's copy, addressed to this node's engine port; the reply's copy
  // comes back the same way and is not taken as the linked unit's report.
  UseFake({0, 2, 5, 6, 8}, 1);
  HeardList().clear();
  SendBytes(TASK_PERS, MSG_ID_LAMP_QUERY, {9, 2, 9, 0});
  tk::RunFor(20);
  sent = HeardOf(TASK_PERS, MSG_ID_LAMP_REPORT);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, (std::vector<uint8_t>{N, 4, N, 0, 0x25, 0x05, 1, 0}));
  ASSERT_EQ(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_LAMP_REPORT).size(), 1u) << "the reply's copy";
  const uint32_t here[MMI_LAMP_COUNT] = {1, 0, 1, 0, 0, 1, 1, 0, 1};
  for (uint32_t lamp = 0; lamp < MMI_LAMP_COUNT; lamp++) EXPECT_EQ(mmi_LampPresence(lamp), here[lamp]) << lamp;
  // The linked unit's report only adds bit 1; bits naming no lamp are ignored.
  Message(MSG_ID_LAMP_REPORT, {5, 6, 1, 0, 0xC3, 0xFA, 0, 0});
  Message(MSG_ID_LAMP_REPORT, {5, 6, 1, 0, 0x00, 0x00, 1, 0});
  Message(MSG_ID_LAMP_REPORT, {5, 6, 1, 0, 0x00, 0x00, 0, 0});
  const uint32_t want[MMI_LAMP_COUNT] = {3, 2, 1, 0, 0, 1, 3, 2, 1};
  for (uint32_t lamp = 0; lamp < MMI_LAMP_COUNT; lamp++) EXPECT_EQ(mmi_LampPresence(lamp), want[lamp]) << lamp;
  EXPECT_TRUE(mmi_LampKnown(7));
  EXPECT_FALSE(mmi_LampAvailable(7));
  Message(MSG_ID_LAMP_REPORT, {5, 6, 1, 0, 0xFF, 0xFF});  // short
  EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), 1u);
}

// On the real driver: level 5 is logged and taken as 3; the lamp test and the
// direct control pause the refresh, and when they end the heads of the
// listed indications light again.
TEST_F(LampsTest, TestAndDirectControlPauseTheRefresh) {
  Message(MSG_ID_LAMP_CONTROL, {5, 6, 1, 0, 0, 5, 0});
  EXPECT_EQ(tk::LogCount(IO_LED_LOG_PATTERN), 1u);
  Do([] { mmi_NoticesEnable(); });
  Settings({{52, 0, 0, 0}, {53, 0, 0, 1}});
  Do([] { mmi_IndicationEvent(1, 104, 0); });
  tk::RunFor(200);
  ASSERT_TRUE(Lamp8Lit());
  struct Case {
    const char* name;
    std::vector<uint8_t> start, stop;
  };
  const Case cases[] = {
      {"lamp test", {1, 1, 0}, {1, 0, 0}},
      {"lamp 7 at once", {2, 7, 1}, {2, 7, 0}},
      {"lamp 12 at once", {2, 12, 1}, {2, 12, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> body = {5, 6, 1, 0};
    body.insert(body.end(), c.start.begin(), c.start.end());
    Message(MSG_ID_LAMP_CONTROL, body);
    EXPECT_FALSE(io_IndicatorDriverReady());
    Do([] { io_LedOff(8); });  // what the test cycle leaves behind
    Do([] { mmi_IndicationEvent(1, 105, 0); });  // channel 1
    tk::RunFor(3000);
    EXPECT_EQ(mmi_IndicatorShown(1), MMI_INDICATION_NONE) << "no refresh while paused";
    body.resize(4);
    body.insert(body.end(), c.stop.begin(), c.stop.end());
    Message(MSG_ID_LAMP_CONTROL, body);
    EXPECT_TRUE(io_IndicatorDriverReady());
    tk::RunFor(200);
    EXPECT_TRUE(Lamp8Lit()) << "the head lit again";
    EXPECT_EQ(mmi_IndicatorShown(0), 104u);
    EXPECT_EQ(mmi_IndicatorShown(1), 105u);
    Do([] { mmi_IndicationEvent(0, 105, 0); });
    tk::RunFor(200);
  }
  EXPECT_FALSE(Lamp7Lit());
}

}  // namespace

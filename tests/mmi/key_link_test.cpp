// The accessory key link and selectors on a booted machine, with an
// accessory attached to the board's accessory key controller: the key 23 limiter on the virtual clock,
// the capability reports and their reply addresses, the accessory light
// lines, the selector reports and requests, and indices from peers that lie
// outside the tables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/fault_log.h"
#include "drivers/position_selector.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/key_link.h"
#include "mmi/engine/output_route.h"
#include "mmi/low/key_input.h"
#include "drivers/serial_port_manager.h"
#include "mmi/engine/engine_helpers.h"
#include "tests/mmi/engine_link_fixture.h"

namespace {

class KeyLinkTest : public EngineLinkTest {
 protected:
  // Attaches an accessory with these keys and starts the key link again.
  static void ListKeys(const std::vector<uint8_t>& keys) {
    uint32_t mask = 0;
    for (const uint8_t k : keys) mask |= 1u << k;
    board_AccessoryKeysAttach(mask);
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_KeyLinkInit(); });
  }
  // A key of the accessory changes; the driver hands it to its call-back.
  static void DriverKey(uint32_t key, uint32_t state) {
    ASSERT_TRUE(board_AccessoryKeyEvent(key, state));
    tk::RunFor(1);
    ASSERT_EQ(board_AccessoryKeyEventsWaiting(), 0u);
  }
};


// A press within 400 ms of the last sent one is held back; it is sent (to
// PERS) when the 400 ms end while the key is down, and dropped with its
// release when the key comes up first.
TEST_F(KeyLinkTest, Key23LimiterOnTheVirtualClock) {
  struct Step {
    uint32_t at;  // ms after the first press
    uint32_t state;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::pair<uint8_t, uint32_t>> sent;  // (pressed, ms after the first press)
  };
  const std::vector<Case> cases = {
      {"held", {{0, 0}, {100, 1}, {200, 0}}, {{1, 0}, {0, 100}, {1, 400}}},
      {"released before the end", {{0, 0}, {100, 1}, {200, 0}, {300, 1}}, {{1, 0}, {0, 100}}},
  };
  const uint8_t N = sys_LocalNodeId();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListKeys({23});
    tk::RunFor(1000);  // the timer of the case before has run out
    HeardList().clear();
    const uint64_t t0 = kern_Now() / KERN_COUNTS_PER_MS;
    uint32_t now = 0;
    for (const Step& s : c.steps) {
      tk::RunFor(s.at - now);
      now = s.at;
      DriverKey(23, s.state);
    }
    tk::RunFor(600);
    std::vector<std::pair<uint8_t, uint32_t>> sent;
    for (const ::Heard& h : HeardOf(TASK_PERS, MSG_ID_REMOTE_KEY)) {
      ASSERT_EQ(h.body, Cat({{N, 0, N, 0, h.body[4], 0, 0, 0}, Be32(0), Be16(0x010), {0, 0}}));
      sent.emplace_back(h.body[4], static_cast<uint32_t>((h.ms - t0 + 5) / 10 * 10));
    }
    ASSERT_EQ(sent.size(), c.sent.size());
    for (size_t i = 0; i < sent.size(); i++) {
      EXPECT_EQ(sent[i].first, c.sent[i].first) << i;
      // The timer fires on the tick after its 400 ms.
      EXPECT_GE(sent[i].second, c.sent[i].second) << i;
      EXPECT_LE(sent[i].second, c.sent[i].second + 20) << i;
    }
  }
}

// Key events go to the engine itself in engine mode 11, else to PERS; a key
// without a code sends nothing.
TEST_F(KeyLinkTest, KeyEventGoesByEngineMode) {
  const uint8_t N = sys_LocalNodeId();
  for (const uint32_t mode : {1u, 11u}) {
    SCOPED_TRACE(mode);
    mmi_EngineModeStore(mode);
    const auto toPers = Heard(TASK_PERS, MSG_ID_REMOTE_KEY, [] { mmi_PostKeyEvent(17, 1, 9); });
    std::vector<Bytes> toEngine;
    for (const ::Heard& h : HeardOf(TASK_UIMMI_ENGINE, MSG_ID_REMOTE_KEY)) toEngine.push_back(h.body);
    const Bytes want = Cat({{N, 0, N, 0, 1, 0, 0, 0}, Be32(2), Be16(0x01), {9, 0}});
    EXPECT_EQ(mode == 11 ? toEngine : toPers, std::vector<Bytes>{want});
    EXPECT_TRUE(Heard(TASK_PERS, MSG_ID_REMOTE_KEY, [] { mmi_PostKeyEvent(0, 1, 0); }).empty());
  }
}

// Every mask bit of a linked unit's report marks its key; the report also
// drives the light again.
TEST_F(KeyLinkTest, KeyReportMarksLinkedKeys) {
  ListKeys({5});
  ToEngine(MSG_ID_KEY_REPORT, MMI_KEY_REPORT_SIZE, Cat({Be16(0x0021), Be16(0x0200), Be16(0x0611), {3}}));
  tk::RunFor(20);
  std::set<uint32_t> linked;
  for (uint32_t key = 0; key < MMI_KEY_IDS; key++)
    if ((mmi_KeyFlags(key) & MMI_KEY_LINKED) != 0) linked.insert(key);
  EXPECT_EQ(linked, (std::set<uint32_t>{1, 13, 17, 22, 23, 28, 29}));
  EXPECT_EQ(mmi_KeyFlags(5), uint32_t{MMI_KEY_HERE});
  ASSERT_FALSE(DriverWrites().empty());
  EXPECT_EQ(DriverWrites().back().rfind("light ", 0), 0u);
}

TEST_F(KeyLinkTest, ReportsAnswerWithTheQuerysReceiverAsSender) {
  const uint8_t N = sys_LocalNodeId();
  ListKeys({1, 13, 17, 28});
  ToEngine(MSG_ID_KEY_QUERY, 12, {}, 7, 2, 5);
  EXPECT_EQ(Heard(TASK_PERS, MSG_ID_KEY_REPORT), std::vector<Bytes>{Cat({{N, 5, N, 0}, Be16(0x0001), Be16(0x0200), Be16(0x0201), {3, 0}})});

  // The selectors present here: the 16-position knob (capability 1); the
  // switch is absent while the board's instance 3 is closed.
  ToEngine(MSG_ID_SELECTOR_QUERY, 12, {}, 7, 2, 5);
  EXPECT_EQ(Heard(TASK_PERS, MSG_ID_SELECTOR_REPORT), std::vector<Bytes>{Cat({{N, 5, N, 0}, Be32(0), {16, 1, 0, 0}})});

  // The switch reply goes back to the query's sender.
  board_AccessorySwitchStateSet(0x5A);
  ToEngine(MSG_ID_ACCESSORY_SWITCH, MMI_SWITCH_SIZE, Cat({Be32(0), {9}}), 7, 2, 5);
  EXPECT_EQ(Heard(TASK_PERS, MSG_ID_ACCESSORY_SWITCH_REPLY),
            std::vector<Bytes>{Cat({{7, 2, N, 0}, Be32(0), {0x5A, 0, 0, 0}})});
}

TEST_F(KeyLinkTest, ReportResetThenLightChangeSendsOneLightReport) {
  const uint8_t N = sys_LocalNodeId();
  EXPECT_EQ(Heard(TASK_PERS, MSG_ID_KEY_REPORT, [] { mmi_AccessoryReportReset(); }),
            std::vector<Bytes>{Cat({{N, 0, N, 0}, Be16(0), Be16(0x0FFF), Be16(0), {3, 0}})});
  EXPECT_EQ(Heard(TASK_PERS, MSG_ID_LIGHT_REPORT, [] { mmi_AccessoryLightSet(2); }),
            std::vector<Bytes>{Be32(2)});
}

// The light lines are driven only when the driver lists keys, and only then
// is the key call-back registered.
TEST_F(KeyLinkTest, LightLinesAndCallBackOnlyWithListedKeys) {
  struct Case {
    std::vector<uint8_t> keys;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{5}, {"irq 1", "light 2", "light 6", "light 4", "light 0"}},
  };
  for (const Case& c : cases) {
    board_AccessoryKeyClearWrites();
    ListKeys(c.keys);
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_AccessoryLightSet(2);
      mmi_AccessoryLightSet(0);
    });
    EXPECT_EQ(DriverWrites(), c.calls);
  }
}

// 0x1CA6: (0, 0) claims the keypad port once; (1, b) sets the light.
TEST_F(KeyLinkTest, AccessoryLightMessage) {
  ListKeys({5});
  board_AccessoryKeyClearWrites();
  HeardList().clear();
  for (int i = 0; i < 2; i++) ToEngine(MSG_ID_ACCESSORY_LIGHT, MMI_ACCESSORY_LIGHT_SIZE, {0, 0});
  ToEngine(MSG_ID_ACCESSORY_LIGHT, MMI_ACCESSORY_LIGHT_SIZE, {1, 3});
  ToEngine(MSG_ID_ACCESSORY_LIGHT, MMI_ACCESSORY_LIGHT_SIZE, {2, 3});
  tk::RunFor(100);
  // The claim of serial port 2: 0x2404 to the PERS task, the port the engine's.
  const auto claims = HeardOf(TASK_PERS, MSG_ID_SERIAL_CLAIM);
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims[0].body, (Bytes{0, 0, 0, 8, 0x80, 0x5D, 0x80, 0x5C}));
  EXPECT_EQ(io_PortGetOwner(MMI_SERIAL_PORT), MMI_SERIAL_OWNER);
  EXPECT_EQ(DriverWrites(), (std::vector<std::string>{"light 3", "light 7"}));
}

// A selector only the linked unit has: the reset asks it for the position.
TEST_F(KeyLinkTest, LinkedSelectorIsKnownAndResetAsksTheLinkedUnit) {
  const uint8_t N = sys_LocalNodeId();
  BuildWith(3, {{IO_SELECTOR_SWITCH_FIELD, 0}});
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_SelectorInit(); });
  EXPECT_FALSE(mmi_SelectorKnown(1));
  EXPECT_TRUE(Heard(TASK_PERS, MSG_ID_SELECTOR_REQUEST, [] { mmi_SelectorReset(1, 5); }).empty());

  ToEngine(MSG_ID_SELECTOR_REPORT, MMI_SELECTOR_REPORT_SIZE, Cat({Be32(1), {3, 0}}));
  tk::RunFor(20);
  EXPECT_TRUE(mmi_SelectorKnown(1));
  EXPECT_FALSE(mmi_SelectorPresent(1));
  EXPECT_EQ(Heard(TASK_PERS, MSG_ID_SELECTOR_REQUEST, [] { mmi_SelectorReset(1, 5); }),
            std::vector<Bytes>{Cat({{N, 0, N, 0}, Be32(1), Be32(0), {0, 0, 0, 0}, Be32(5)})});
}

// Selector requests from the linked unit: position reports, not with a
// non-zero must-be-zero word.
TEST_F(KeyLinkTest, SelectorRequest) {
  const uint8_t N = sys_LocalNodeId();
  ToEngine(MSG_ID_SELECTOR_REQUEST, MMI_SELECTOR_MESSAGE_SIZE, Cat({Be32(0), Be32(1), {0, 0, 0, 0}, Be32(4)}));
  EXPECT_TRUE(Heard(TASK_UIMMI_ENGINE, MSG_ID_SELECTOR_EVENT).empty());
  ToEngine(MSG_ID_SELECTOR_REQUEST, MMI_SELECTOR_MESSAGE_SIZE, Cat({Be32(0), Be32(0), {0, 0, 0, 0}, Be32(4)}));
  tk::RunFor(20);
  const uint8_t position = io_SelectorPosition(0);
  std::vector<Bytes> events;
  for (const ::Heard& h : HeardOf(TASK_UIMMI_ENGINE, MSG_ID_SELECTOR_EVENT)) events.push_back(h.body);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), Cat({{N, 0, N, 0}, Be32(0), Be32(4), Be32(0), {position, 0}, Be16(0)}));
}

// The driver's events: the first reports event 1, later ones 2; with the
// link flag on, selector 0 reports signed steps.
TEST_F(KeyLinkTest, SelectorEventsFromTheDriver) {
  const uint8_t N = sys_LocalNodeId();
  // The start already heard both positions (event 1).
  EXPECT_EQ(Heard(TASK_UIMMI_ENGINE, MSG_ID_SELECTOR_EVENT, [] { mmi_OnSelectorEvent(0, 5, 1, 4); }).front(),
            Cat({{N, 0, N, 0}, Be32(0), Be32(2), Be32(0), {5, 0}, Be16(0)}));
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_SelectorLinkFlag(1); });
  EXPECT_TRUE(mmi_Selector0Relative());
  EXPECT_EQ(Heard(TASK_UIMMI_ENGINE, MSG_ID_SELECTOR_EVENT, [] { mmi_OnSelectorEvent(0, 2, 2, 3); }).front(),
            Cat({{N, 0, N, 0}, Be32(0), Be32(2), Be32(1), {2, 0}, Be16(0xFFFD)}));
}

// The accessory switch: operation 1 sets it and selects route A.
TEST_F(KeyLinkTest, AccessorySwitchSet) {
  board_AccessoryKeyClearWrites();
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_RouteSelectB(0); });
  ToEngine(MSG_ID_ACCESSORY_SWITCH, MMI_SWITCH_SIZE, Cat({Be32(1), {1}}));
  ToEngine(MSG_ID_ACCESSORY_SWITCH, MMI_SWITCH_SIZE, Cat({Be32(2), {1}}));
  tk::RunFor(20);
  EXPECT_EQ(DriverWrites(), std::vector<std::string>{"switch 1"});
  EXPECT_EQ(mmi_RouteCurrent(), 0u);
}

// Regression: a key id above 29 from the driver, and selector 2 in a peer's
// 0x1CB7, 0x1CB8 or 0x1CB9, would index past the key flags and the two
// selector records; each is logged and ignored, as is a short message.
TEST_F(KeyLinkTest, OutOfTableIndicesAreLoggedAndIgnored) {
  ListKeys({30, 7});
  EXPECT_EQ(tk::LogCount(MMI_LOG_KEY_ID), 1u);
  EXPECT_EQ(mmi_KeyFlags(7), uint32_t{MMI_KEY_HERE});
  HeardList().clear();
  DriverKey(30, 0);
  EXPECT_EQ(tk::LogCount(MMI_LOG_KEY_ID), 2u);

  uint8_t before[2][3];
  mmi_SelectorRecordGet(0, before[0]);
  mmi_SelectorRecordGet(1, before[1]);
  ToEngine(MSG_ID_SELECTOR_REPORT, MMI_SELECTOR_REPORT_SIZE, Cat({Be32(2), {9, 9}}));
  ToEngine(MSG_ID_SELECTOR_REQUEST, MMI_SELECTOR_MESSAGE_SIZE, Cat({Be32(2), Be32(0), {0, 0, 0, 0}, Be32(4)}));
  ToEngine(MSG_ID_SELECTOR_EVENT, MMI_SELECTOR_MESSAGE_SIZE, Cat({Be32(2), Be32(2), Be32(0), {5, 0}, Be16(0)}));
  ToEngine(MSG_ID_KEY_REPORT, 19, Cat({Be16(0xFFFF), Be16(0xFFFF), Be16(0xFFFF)}));
  tk::RunFor(20);
  EXPECT_EQ(tk::LogCount(MMI_LOG_SELECTOR_INDEX), 3u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_LINK_SHORT), 1u);
  EXPECT_TRUE(HeardOf(TASK_PERS, MSG_ID_REMOTE_KEY).empty());
  EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_SELECTOR_EVENT).size(), 1u);  // only the one sent in
  uint8_t after[3];
  for (uint32_t s = 0; s < 2; s++) {
    mmi_SelectorRecordGet(s, after);
    EXPECT_EQ(Bytes(after, after + 3), Bytes(before[s], before[s] + 3));
  }
  EXPECT_EQ(mmi_KeyFlags(1), 0u);
}

}  // namespace

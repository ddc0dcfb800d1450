// Function lights of programmable buttons: the two maps, the slot rules, the
// queue for heads not ready, and the button lights.
#include <gtest/gtest.h>

#include "tests/doubles/mmi/event_record_tap.h"
#include "tests/mmi/button_fixture.h"

#include "core/node_id.h"
#include "mmi/heads/control_heads.h"
#include "mmi/low/backlight.h"
#include "mmi/texts/line_requests.h"
#include "tests/mmi/indication_fixture.h"

namespace {

using Calls = std::vector<std::string>;

class FunctionLightsTest : public IndicationTest {
 protected:
  void SetUp() override {
    IndicationTest::SetUp();
    static Calls* calls;
    calls = &raised_;
    mmi_EventRecordTap([](const MmiEventRecord& r) {
      if (r.kind == MMI_RECORD_INDICATION)
        calls->push_back(std::to_string(r.on) + " " + std::to_string(r.value));
    });
  }
  void TearDown() override {
    mmi_EventRecordTap(nullptr);
    IndicationTest::TearDown();
  }
  Calls Run(std::function<void()> fn) {
    raised_.clear();
    Engine(std::move(fn));
    return raised_;
  }
  Calls raised_;  // indications raised: "on id"
};

TEST_F(FunctionLightsTest, Maps) {
  const uint32_t byNumber[54] = {0,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 26, 27, 28,
                                 0,  29, 30, 31, 32, 33, 34, 36, 37, 39, 40, 35, 9,  50, 51, 52, 87, 57,
                                 24, 25, 43, 0,  0,  0,  0,  0,  0,  0,  0,  69, 0,  0,  0,  0,  97, 0};
  for (uint32_t n = 0; n < 54; n++) EXPECT_EQ(mmi_FunctionOfNumber(n), byNumber[n]) << n;
  const uint32_t byPosition[50] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  0,  38, 0,  0, 41, 42, 0,  48,
                                   49, 45, 44, 46, 47, 53, 54, 55, 0,  0,  56, 70, 0, 0,  0,  0,  58,
                                   59, 0,  0,  61, 0,  60, 0,  0,  0,  0,  0,  0,  0, 0,  68, 0};
  for (uint32_t p = 0; p < 50; p++) EXPECT_EQ(mmi_FunctionOfPosition(p), byPosition[p]) << p;
  EXPECT_FALSE(mmi_FunctionHasLight(0));
  EXPECT_TRUE(mmi_FunctionHasLight(21));
}

// Function 11 (indicator number 2) on slots of the current head.
TEST_F(FunctionLightsTest, SlotRules) {
  struct Case {
    const char* name;
    std::map<uint32_t, std::array<uint32_t, 4>> slots;
    Calls on;  // what indicator 2 on raises
  };
  const std::vector<Case> cases = {
      {"one function", {{1, {11, 0, 0, 0}}}, {"1 127"}},
      {"two functions, both lit", {{1, {11, 10, 0, 0}}}, {}},
      {"two functions, one lit", {{1, {11, 13, 0, 0}}}, {"1 127"}},
      {"two lit, in the fourth role", {{2, {10, 0, 0, 11}}}, {"1 128"}},
      {"56 in the fourth role not counted", {{2, {11, 10, 0, 56}}}, {}},
      {"slot 5 has no light", {{5, {11, 0, 0, 0}}}, {}},
      {"slots 0 and 3", {{0, {11, 0, 0, 0}}, {3, {0, 11, 0, 0}}}, {"1 126", "1 129"}},
      {"no such function", {{0, {12, 0, 0, 0}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetButtonSlots(c.slots);
    EXPECT_EQ(Run([] { mmi_IndicatorOn(2, sys_LocalNodeId()); }), c.on);
  }
  // Number 18 maps to function 0, which has no light; a head without its
  // button table lights nothing.
  SetButtonSlots({{0, {0, 0, 0, 0}}});
  EXPECT_TRUE(Run([] { mmi_IndicatorOn(18, sys_LocalNodeId()); }).empty());
  SetButtonSlots({{0, {11, 0, 0, 0}}});
  ControlHead* head = mmi_HeadRecord(0);
  ButtonRecord* buttons = head->buttons;
  head->buttons = nullptr;
  EXPECT_TRUE(Run([] { mmi_IndicatorOn(2, sys_LocalNodeId()); }).empty());
  head->buttons = buttons;
}

// Functions 4 and 16 light on only when the slot's setting matches: the
// backlight mode, or the current head's current value (its selected slot's).
TEST_F(FunctionLightsTest, SettingFunctions) {
  SetButtonSlots({{0, {4, 0, 0, 0}}, {1, {0, 16, 0, 0}}}, {{0, 2}, {1, 5}});
  struct Case {
    uint32_t function, on, backlight, headValue;
    Calls raised;
  };
  const std::vector<Case> cases = {
      {4, 1, 2, 0, {"1 126"}}, {4, 1, 1, 0, {"0 126"}}, {4, 0, 2, 0, {"0 126"}},
      {16, 1, 0, 5, {"1 127"}}, {16, 1, 0, 4, {"0 127"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << " " << c.on << " " << c.backlight << " " << c.headValue);
    Engine([&] { mmi_BacklightModeSet(c.backlight); });
    Engine([&] {
      // The head's slot table with slot 0 holding the value, then slot 0 selected.
      alignas(8) uint8_t b[24] = {};
      reinterpret_cast<TaskMessage*>(b)->size = sizeof b;
      b[8] = sys_LocalNodeId();
      sys_PutBe32(b + 12, 1);
      sys_PutBe32(b + 20, c.headValue);
      mmi_HeadSlotsLoad(reinterpret_cast<const TaskMessage*>(b));
      mmi_HeadSlotSelect(0, nullptr);
    });
    bool is4 = false;
    EXPECT_EQ(Run([&] { is4 = mmi_FunctionLightsSet(c.function, c.on); }), c.raised);
    EXPECT_EQ(is4, c.function == 4);
  }
}

TEST_F(FunctionLightsTest, QueueForHeadsNotReady) {
  SetButtonSlots({{0, {11, 0, 0, 0}}, {1, {10, 0, 0, 0}}});
  mmi_HeadRecord(mmi_CurrentHeadIndex())->active = 0;
  // A head not yet activated is not ready: queued, nothing lit; the last
  // request per function wins.
  EXPECT_TRUE(Run([] {
                mmi_IndicatorOn(2, sys_LocalNodeId());
                mmi_IndicatorOn(1, sys_LocalNodeId());
                mmi_IndicatorOff(2, sys_LocalNodeId());
                mmi_IndicatorOnAt(1);  // function 1 for the current head
              }).empty());
  EXPECT_EQ(mmi_IndicatorQueueCount(), 3u);
  // A head that is not current replays nothing.
  EXPECT_TRUE(Run([] { mmi_IndicatorQueueReplay(1); }).empty());
  mmi_HeadRecord(mmi_CurrentHeadIndex())->active = 1;
  EXPECT_EQ(Run([] { mmi_IndicatorQueueReplay(0); }), (Calls{"0 126", "1 127"}));
  // A node without a head: nothing, not queued. Function 57 (number 35) skips
  // the head.
  EXPECT_TRUE(Run([] { mmi_IndicatorOn(2, 99); }).empty());
  SetButtonSlots({{0, {57, 0, 0, 0}}});
  EXPECT_TRUE(Run([] { mmi_IndicatorOn(35, 99); }).empty()) << "57 has no light, but reaches the slots";
  EXPECT_EQ(mmi_IndicatorQueueCount(), 3u);
}

TEST_F(FunctionLightsTest, QueueHoldsThirtyTwoDistinctRequests) {
  Engine([] {
    for (uint32_t function = 100; function < 132; function++) mmi_IndicatorQueueAdd(function, 1, 0);
  });
  EXPECT_EQ(mmi_IndicatorQueueCount(), 32u);
  EXPECT_TRUE(tk::Logs().empty());
  Engine([] {
    mmi_IndicatorQueueAdd(132, 1, 0);   // the 33rd distinct: dropped
    mmi_IndicatorQueueAdd(100, 0, 0);   // an update of a queued one: taken
    mmi_IndicatorQueueAdd(100, 1, 1);   // another head: distinct
  });
  EXPECT_EQ(mmi_IndicatorQueueCount(), 32u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_LIGHT_QUEUE_FULL), 2u);
}

TEST_F(FunctionLightsTest, ButtonLights) {
  struct Case {
    const char* name;
    std::function<void()> fn;
    Calls raised;
  };
  const std::vector<Case> cases = {
      {"on", [] { mmi_ButtonLightOn(2, 0); }, {"1 128", "1 117"}},
      {"on quiet", [] { mmi_ButtonLightOn(3, 1); }, {"1 129"}},
      {"on slot 4", [] { mmi_ButtonLightOn(4, 0); }, {"1 117"}},
      {"off", [] { mmi_ButtonLightOff(0, 0); }, {"0 126", "1 118"}},
      {"off quiet", [] { mmi_ButtonLightOff(1, 1); }, {"0 127"}},
      {"highlight", [] { mmi_ButtonHighlight(1); }, {"1 105"}},
      {"highlight slot 4", [] { mmi_ButtonHighlight(4); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.fn), c.raised);
  }
}

}  // namespace

// The selector knob and toggle: records from the codeplug, event handling
// and the toggle's actions, knob apply with its request, the delayed
// re-check on the virtual clock.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "mmi/engine/accessory_selectors.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/key_link.h"
#include "mmi/engine/user_settings.h"
#include "mmi/engine/engine_helpers.h"
#include "drivers/position_selector.h"
#include "mmi/heads/selectors.h"
#include "tests/mmi/feedback_fixture.h"

namespace {

using Calls = std::vector<std::string>;

class SelectorsTest : public FeedbackTest {
 protected:
  void SetUp() override {
    FeedbackTest::SetUp();
    Engine([] { mmi_SelectorsReset(); });
  }
  // Instance 1 with these (field, value) pairs in record 0 (arrays: every
  // element the value), then the selectors built.
  void Init(const std::map<uint32_t, uint32_t>& fields, bool toggleOnBoard = true) {
    static std::vector<uint32_t> words[8];
    uint32_t n = 0;
    BuildChangedInstance(1, [&](FcValue& v) {
      const auto it = fields.find(v.id);
      if (it == fields.end() || v.record != 0) return;
      if (v.words != nullptr) {
        words[n].assign(v.length, it->second);
        v.words = words[n++].data();
      } else {
        v.number = it->second;
      }
    });
    // The key link's selector records first: the toggle is read only when
    // the board lists one (0x30303 of instance 3 is 1).
    BuildChangedInstance(3, [toggleOnBoard](FcValue& v) {
      if (v.id == IO_SELECTOR_SWITCH_FIELD) v.number = toggleOnBoard ? 1 : 0;
    });
    Do([] {
      mmi_SelectorInit();
      mmi_SelectorsInit(1);
    });
    // The start's requests: a knob with a function is reported at its
    // position as the link configures it, which may already select.
    initRequests = Requests();
    Clear();
  }
  std::vector<std::vector<uint8_t>> initRequests;
  Calls Event(uint32_t index, uint32_t event, uint32_t position) {
    return Record([=] { mmi_SelectorEvent(index, event, position); });
  }
  static std::vector<std::vector<uint8_t>> Requests() {
    std::vector<std::vector<uint8_t>> out;
    for (const Heard& h : HeardOf(TASK_PERS, 0x1C7E)) out.push_back(h.body);
    return out;
  }
};

TEST_F(SelectorsTest, KindsFromTheCodeplug) {
  struct Case {
    uint32_t knobCode, toggleCode;
    uint32_t knobKind, toggleKind, knobValue;
  };
  const std::vector<Case> cases = {
      {1, 1, 7, 9, 1}, {4, 4, 2, 3, 46}, {6, 8, 6, 2, 57}, {7, 5, 0, 11, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.knobCode << " " << c.toggleCode);
    Init({{MMI_FIELD_KNOB_KIND, c.knobCode}, {MMI_FIELD_TOGGLE_KIND, c.toggleCode}});
    EXPECT_EQ(mmi_SelectorRecord(0)->kind, c.knobKind);
    EXPECT_EQ(mmi_SelectorRecord(1)->kind, c.toggleKind);
    EXPECT_EQ(mmi_KnobKindCode(), c.knobValue);
  }
  EXPECT_EQ(mmi_SelectorRecord(2), nullptr);
  Clear();
  EXPECT_EQ(mmi_SelectorPosition(2), 1u);
  EXPECT_EQ(tk::Logs().size(), 1u);
}

TEST_F(SelectorsTest, ToggleKeypadLockKinds) {
  // Kind code 2: toggle kind 8 (lock on for 1 and 3, off for 2).
  Init({{MMI_FIELD_TOGGLE_KIND, 2}});
  ASSERT_TRUE(mmi_ToggleKindIs8Or10Or12());
  Event(1, 2, 2);
  EXPECT_EQ(mmi_KeypadLockState() & 1, 0u);
  Event(1, 2, 3);
  EXPECT_NE(mmi_KeypadLockState(), 0u);
  EXPECT_EQ(mmi_SelectorRecord(1)->applied, 3);
  // Position 4 on the toggle is position 1; position 0 re-applies the stored one.
  Event(1, 2, 2);
  Event(1, 2, 4);
  EXPECT_EQ(mmi_SelectorPosition(1), 1u);
  EXPECT_NE(mmi_KeypadLockState(), 0u);
  Event(1, 2, 2);
  Engine([] { mmi_KeypadLockSet(1, 0); });
  Event(1, 4, 0);
  EXPECT_EQ(mmi_SelectorPosition(1), 2u);
  EXPECT_EQ(mmi_KeypadLockState() & 1, 0u) << "the stored position 2 applied again";
  // A disabled toggle (its gate) holds every toggle event.
  Engine([] { mmi_SelectorDisable(1, 1); });
  Event(1, 2, 3);
  EXPECT_EQ(mmi_SelectorPosition(1), 2u);
  Engine([] { mmi_SelectorDisable(1, 0); });
  // A call on the channel (the engine's channel test) holds kind 8.
  mmi_CallDisplayStateForTest(1);
  Event(1, 2, 3);
  EXPECT_EQ(mmi_SelectorRecord(1)->applied, 2);
  mmi_CallDisplayStateForTest(0);
}

// Toggle kind 9 (code 1) sends request 15 and kind 12 (code 3) request 3 to
// the PERS task (0x1CC1: u32 request at 12, u32 value at 16).
TEST_F(SelectorsTest, ToggleRequestsToThePers) {
  using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
  // The requests one event sends (each event starts a fresh record).
  auto requests = [this](uint32_t position) {
    (void)Event(1, 2, position);
    Pairs out;
    for (const Heard& h : HeardOf(TASK_PERS, 0x1CC1)) out.emplace_back(sys_GetBe32(&h.body[4]), sys_GetBe32(&h.body[8]));
    return out;
  };
  Init({{MMI_FIELD_TOGGLE_KIND, 1}});
  ASSERT_EQ(mmi_SelectorRecord(1)->kind, 9u);
  EXPECT_EQ(requests(3), (Pairs{{15, 1}}));
  EXPECT_EQ(requests(1), (Pairs{{15, 0}}));
  Init({{MMI_FIELD_TOGGLE_KIND, 3}});
  ASSERT_EQ(mmi_SelectorRecord(1)->kind, 12u);
  ASSERT_EQ(mmi_KnobLink(), 2u);
  EXPECT_EQ(requests(2), (Pairs{{3, 1}}));
  EXPECT_EQ(requests(1), (Pairs{{3, 0}}));
}

// The toggle's codeplug is read only when the board lists a toggle (0x30303
// of instance 3): without one the toggle has no kind and its events act on
// nothing.
TEST_F(SelectorsTest, NoToggleOnTheBoard) {
  Init({{MMI_FIELD_TOGGLE_KIND, 2}}, false);
  EXPECT_EQ(mmi_SelectorRecord(1)->kind, 0u);
  Event(1, 2, 3);
  EXPECT_EQ(mmi_KeypadLockState(), 0u);
  BuildChangedInstance(3, [](FcValue&) {});  // the factory's again for later tests
}

TEST_F(SelectorsTest, ToggleDrivesTheKnobValue) {
  // Toggle kind code 4: kind 3, the knob gets the position's value (0x1DC04).
  Init({{MMI_FIELD_TOGGLE_KIND, 4}, {MMI_FIELD_TOGGLE_VALUES, 9}, {MMI_FIELD_KNOB_KIND, 4}});
  ASSERT_EQ(mmi_SelectorRecord(1)->kind, 3u);
  EXPECT_EQ(mmi_KnobLink(), 2u);
  // Its lock query holds it until the engine's notification marks the knob seen.
  Event(1, 2, 2);
  EXPECT_TRUE(Requests().empty());
  Do([] { mmi_SelectorsNotify(1); });
  Clear();
  Event(1, 2, 2);
  const auto sent = Requests();
  ASSERT_EQ(sent.size(), 1u);
  const uint8_t node = sys_LocalNodeId();
  // Knob apply: the local node's request of kind 2 for knob position 1 with
  // value 9.
  EXPECT_EQ(sent[0], (std::vector<uint8_t>{node, 0, node, 0, 0, 0, 0, 2, 0, 1, 0, 9}));
  EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MMI_EVENT_KNOB_APPLY).size(), 1u);
}

// The channel knob (kind code 1, kind 7). Its start: building the records
// configures the knob's link, which reports its position (1). In mode 1 the
// knob is active and that report selects its channel (the forced initial
// value); the factory's mode 2 selects only on a move, so the power-up
// selection's channel stays: the position found at start counts as applied,
// and the re-apply requests that follow every channel notification ask for
// nothing until the knob moves.
TEST_F(SelectorsTest, KnobSelectsOnAMoveNotAtStart) {
  // The positions (u16 at 8 of the body) of the knob's channel requests
  // (type 2, u32 at 4).
  auto knobRequests = [](const std::vector<std::vector<uint8_t>>& bodies) {
    std::vector<uint32_t> out;
    for (const auto& b : bodies) {
      if (b.size() >= 12 && sys_GetBe32(&b[4]) == 2) out.push_back(sys_GetBe16(&b[8]));
    }
    return out;
  };
  struct Step {
    uint32_t event, position;
    std::vector<uint32_t> asked;
  };
  struct Case {
    const char* name;
    uint32_t modeCode;
    std::vector<uint32_t> atStart;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"factory mode 2",
       2,
       {},
       {{3, 0, {}}, {5, 0, {}}, {1, 1, {}}, {2, 2, {2}}, {3, 0, {}}, {4, 0, {}}, {2, 16, {16}}, {2, 1, {1}}}},
      {"mode 1: the start applies", 1, {1}, {{3, 0, {}}, {2, 3, {3}}, {5, 0, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine([] { mmi_SelectorsReset(); });
    Clear();
    Init(c.modeCode == 2 ? std::map<uint32_t, uint32_t>{} : std::map<uint32_t, uint32_t>{{MMI_FIELD_KNOB_MODE, c.modeCode}});
    ASSERT_EQ(mmi_SelectorRecord(0)->kind, 7u) << "the factory knob selects channels";
    ASSERT_EQ(mmi_SelectorRecord(0)->mode, c.modeCode);
    EXPECT_EQ(mmi_SelectorRecord(0)->position, 1u) << "the start reported the knob";
    EXPECT_EQ(knobRequests(initRequests), c.atStart);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(testing::Message() << "event " << s.event << " position " << s.position);
      // The channel's answer ends the change before the next event.
      Engine([] { mmi_KnobAnswered(); });
      Clear();
      Event(0, s.event, s.position);
      EXPECT_EQ(knobRequests(Requests()), s.asked);
    }
  }
}

TEST_F(SelectorsTest, ZoneToggle) {
  Init({{MMI_FIELD_TOGGLE_KIND, 5}, {MMI_FIELD_TOGGLE_ZONES, 0}});
  ASSERT_TRUE(mmi_ToggleKindIs11());
  Engine([] { mmi_UserSettingsInit(); });
  (void)Event(1, 2, 1);
  uint32_t node = 0, value = 0;
  mmi_SettingKind11Last(&node, &value);
  EXPECT_EQ(node, 0u) << "zone 0 selects nothing";
  // Zone 3 at position 2: selected through setting kind 11. It lies beyond
  // the zone table: not available (reading its record stopped the radio).
  Init({{MMI_FIELD_TOGGLE_KIND, 5}, {MMI_FIELD_TOGGLE_ZONES, 3}});
  Event(1, 2, 2);
  mmi_SettingKind11Last(&node, &value);
  EXPECT_EQ(node, sys_LocalNodeId());
  EXPECT_EQ(value, 3u);
  EXPECT_FALSE(mmi_ToggleZoneAvailable(0xFFFF));
}

TEST_F(SelectorsTest, DelayPostsTheRecheck) {
  Init({{MMI_FIELD_TOGGLE_KIND, 2}});
  Event(1, 2, 3);
  ASSERT_EQ(mmi_SelectorRecord(1)->event, 2u);
  Engine([] { mmi_SelectorDelayStart(1); });
  tk::RunFor(990);
  EXPECT_EQ(mmi_SelectorRecord(1)->event, 2u);
  tk::RunFor(20);
  EXPECT_EQ(mmi_SelectorRecord(1)->event, 5u) << "event 5 after 1000 ms";
  // A restart drops the earlier expiry: one event 5 at the new time.
  Event(1, 2, 3);
  Engine([] { mmi_SelectorDelayStart(1); });
  tk::RunFor(500);
  Engine([] { mmi_SelectorDelayStart(1); });
  tk::RunFor(600);
  EXPECT_EQ(mmi_SelectorRecord(1)->event, 2u);
  tk::RunFor(420);
  EXPECT_EQ(mmi_SelectorRecord(1)->event, 5u);
}

}  // namespace

// Head switching and the head control machine: the switch with one and two
// heads, the control states with their NV writes and reports, the first
// option byte, and the shared control that normal operation starts with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/head_control.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/event_records.h"
#include "pers/pers_post.h"
#include "storage/nv_store.h"
#include "tests/mmi/engine_state_fixture.h"
#include "ui/framework/screens.h"
#include "ui/home/home_content.h"

namespace head_control_test {

using Bytes = std::vector<uint8_t>;

uint8_t OtherNode() { return sys_LocalNodeId() == 7 ? 8 : 7; }

class HeadControlTest : public EngineStateTest {
 protected:
  HeadControlTest() : EngineStateTest({MMI_NV_HEAD_VARIANT, MMI_NV_CONTROL_STATE, MMI_NV_CONTROL_SCOPE}) {}
  static uint32_t NvWord(uint16_t index) {
    uint8_t b[4] = {};
    RunOnTask(TASK_UIMMI_ENGINE, [&b, index] { (void)nv_Read(index, b, sizeof b); });
    return sys_GetBe32(b);
  }
  static std::vector<uint16_t> EngineEvents() {
    std::vector<uint16_t> out;
    for (const Heard& h : HeardList())
      if (h.task == TASK_UIMMI_ENGINE && h.id >= 0x802F && h.id <= 0x8033) out.push_back(h.id);
    return out;
  }
};

TEST_F(HeadControlTest, OneHeadSwitchesNothingAndRejectsTheKey) {
  HeardList().clear();
  OnEngine([] { mmi_HeadSwitch(); });
  EXPECT_EQ(mmi_CurrentHeadIndex(), 0u);
  EXPECT_TRUE(HeardOf(TASK_PERS, 0x1C7E).empty());
  OnEngine([] { mmi_HeadControlKey(); });
  EXPECT_EQ(mmi_HeadControlState(), 0u);
  EXPECT_EQ(Raised(), std::vector<uint32_t>{6});
}

// With two heads the switch alternates; with none active it takes slot 1.
TEST_F(HeadControlTest, SwitchWithTwoHeads) {
  RegisterHead(OtherNode(), 2);
  for (const uint8_t expected : {1, 0, 1}) {
    HeardList().clear();
    OnEngine([] { mmi_HeadSwitch(); });
    EXPECT_EQ(mmi_CurrentHeadIndex(), expected);
    // The head left behind is told it is inactive, the new one to go local.
    const auto told = HeardOf(TASK_PERS, 0x1C7E);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].body[0], mmi_HeadNodeId(expected ^ 1));
    EXPECT_EQ(told[1].body[0], mmi_HeadNodeId(expected));
    uint8_t variant = 0;
    RunOnTask(TASK_UIMMI_ENGINE, [&variant] { (void)nv_Read(MMI_NV_HEAD_VARIANT, &variant, 1); });
    EXPECT_EQ(variant, mmi_HeadRecord(expected)->variant);
  }
  OnEngine([] {
    mmi_HeadRecord(0)->active = 0;
    mmi_HeadRecord(1)->active = 0;
    mmi_HeadSwitch();
  });
  EXPECT_EQ(mmi_CurrentHeadIndex(), 1u);
}

// The control key steps 0 -> 1 -> 2 -> 1 -> 2; release goes to 0; a release
// in 0 is refused. Each change is in NV 93 and reported with 0x1CF9.
TEST_F(HeadControlTest, ControlStatesWithTheirWritesAndReports) {
  RegisterHead(OtherNode(), 2);
  struct Step {
    const char* name;
    void (*op)();
    uint32_t state;
    std::vector<uint16_t> events;
    int held;  // byte 12 of the one 0x1CF9 sent; -1: none sent
  };
  const std::vector<Step> steps = {
      {"key in 0", mmi_HeadControlKey, 1, {0x8032}, 0},
      {"key in 1", mmi_HeadControlKey, 2, {0x802F}, 1},
      {"key in 2", mmi_HeadControlKey, 1, {0x8030, 0x8032}, 0},
      {"key in 1 again", mmi_HeadControlKey, 2, {0x802F}, 1},
      {"release", mmi_HeadControlRelease, 0, {0x8030, 0x8033}, 0},
      {"release in 0", mmi_HeadControlRelease, 0, {}, -1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    HeardList().clear();
    Raised().clear();
    OnEngine(s.op);
    EXPECT_EQ(mmi_HeadControlState(), s.state);
    EXPECT_EQ(NvWord(MMI_NV_CONTROL_STATE), s.state);
    EXPECT_EQ(EngineEvents(), s.events);
    const auto reports = HeardOf(TASK_PERS, MSG_ID_HEAD_CONTROL);
    if (s.held < 0) {
      EXPECT_TRUE(reports.empty());
      EXPECT_EQ(Raised(), std::vector<uint32_t>{6});
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].body[4], s.held);
    }
  }
  OnEngine([] { mmi_HeadControlScopeSave(1); });
  EXPECT_EQ(NvWord(MMI_NV_CONTROL_SCOPE), 2u);
  OnEngine([] { mmi_HeadControlScopeSave(0); });
  EXPECT_EQ(NvWord(MMI_NV_CONTROL_SCOPE), 0u);
}

TEST_F(HeadControlTest, FirstOptionOfThePresentHeads) {
  RegisterHead(OtherNode(), 2);
  const uint8_t n = sys_LocalNodeId();
  const uint8_t o = OtherNode();
  static std::vector<uint8_t> a;
  static std::vector<uint8_t> b;
  a = {0, 0, 0, 0, 0, 0, 0, 0, n, 0, n, 0, 0, 1, 2};
  b = {0, 0, 0, 0, 0, 0, 0, 0, o, 0, o, 0, 7, 0, 0};
  reinterpret_cast<TaskMessage*>(a.data())->size = 15;
  reinterpret_cast<TaskMessage*>(b.data())->size = 15;
  HeardList().clear();
  OnEngine([] {
    mmi_HeadOptionsSet(reinterpret_cast<const TaskMessage*>(a.data()));
    mmi_HeadOptionsSet(reinterpret_cast<const TaskMessage*>(b.data()));
  });
  uint8_t first = 0;
  OnEngine([&first] { first = mmi_HeadFirstOption(); });
  EXPECT_EQ(first, 7u);
  const auto reports = HeardOf(TASK_PERS, MSG_ID_HEAD_CONTROL);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].body[5], 7u);
}

// Normal operation starts with the control shared: one 0x1CF9 and 0x8032,
// which gives the home screen its name lines: a channel text the PERS task
// sends next shows on line 1.
TEST_F(HeadControlTest, NormalOperationStartsShared) {
  OnEngine([] {
    ui_Stop(0);
    mmi_DisplayOnNow();
    ASSERT_TRUE(ui_Start(UI_START_NORMAL));
  });
  EXPECT_EQ(ui_HomeStatusFlags(), 0u);
  HeardList().clear();
  OnEngine([] { mmi_EngineModeSet(MMI_MODE_OPERATION, false); });
  tk::RunFor(50);
  EXPECT_EQ(mmi_HeadControlState(), 1u);
  const uint8_t n = sys_LocalNodeId();
  const auto reports = HeardOf(TASK_PERS, MSG_ID_HEAD_CONTROL);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].body, (Bytes{n, 0, n, sys_LocalPortId(), 0, 0, 0, 0}));
  EXPECT_EQ(EngineEvents(), std::vector<uint16_t>{0x8032});
  EXPECT_EQ(ui_HomeStatusFlags(), 2u);
  static uint8_t source[PERS_TEXT_SOURCE_BYTES];
  std::memset(source, 0, sizeof source);
  std::strcpy(reinterpret_cast<char*>(source + 1), "Fire 1");
  RunOnTask(TASK_PERS, [] { pers_PostText1C7F(sys_LocalNodeId(), 0, source, 0, 0, 0, 0, 0, 0, 0); });
  tk::RunFor(20);
  EXPECT_STREQ(ui_HomeViewOf(ui_HomeScreen()).line1, "Fire 1");
  OnEngine([] { ui_Stop(0); });
}

// The head show by kind: kinds 0..2 re-apply the head's state, 3, 4, 9 and
// 11 show nothing, another kind is logged; each posts the refresh event.
TEST_F(HeadControlTest, HeadShowByKind) {
  std::vector<std::string> calls;
  struct Case {
    uint32_t kind;
    bool reapplied;
    size_t logged;
  };
  for (const Case& c : {Case{0, true, 0}, Case{1, true, 0}, Case{2, true, 0}, Case{3, false, 0}, Case{9, false, 0},
                        Case{11, false, 0}, Case{7, false, 1}}) {
    SCOPED_TRACE(c.kind);
    SetHeadKind(0, c.kind);
    calls.clear();
    HeardList().clear();
    tk::ClearLogs();
    bool shown = false;
    OnEngine([&shown] { shown = mmi_HeadShow(0); });
    EXPECT_TRUE(shown);
    // The re-application asks the PERS side for 0x1CBF.
    EXPECT_EQ(!HeardOf(TASK_PERS, 0x1CBF).empty(), c.reapplied);
    EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_SHOW_KIND), c.logged);
    EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_REFRESH).size(), 1u);
  }
  SetHeadKind(0, 2);
}

// The switch request: rejected with one head, 0x8031 with two; the head
// event notice: indication 0xBC with popup 615, or the indication off.
TEST_F(HeadControlTest, SwitchRequestAndHeadEvent) {
  HeardList().clear();
  OnEngine([] { mmi_HeadSwitchRequest(); });
  EXPECT_EQ(Raised(), std::vector<uint32_t>{6});
  EXPECT_TRUE(HeardOf(TASK_UIMMI_ENGINE, MMI_EVENT_HEAD_SWITCH).empty());
  RegisterHead(OtherNode(), 2);
  Raised().clear();
  OnEngine([] { mmi_HeadSwitchRequest(); });
  EXPECT_TRUE(Raised().empty());
  EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MMI_EVENT_HEAD_SWITCH).size(), 1u);
  // A head event shown on the current head refuses the switch and the key.
  CurrentHeadRecord().eventActive = 1;
  HeardList().clear();
  OnEngine([] {
    mmi_HeadSwitchRequest();
    mmi_HeadControlKey();
  });
  EXPECT_EQ(Raised(), (std::vector<uint32_t>{6, 6}));
  EXPECT_TRUE(HeardOf(TASK_UIMMI_ENGINE, MMI_EVENT_HEAD_SWITCH).empty());
  EXPECT_EQ(mmi_HeadControlState(), 0u);
  CurrentHeadRecord().eventActive = 0;

  const uint8_t n = sys_LocalNodeId();
  static std::vector<uint8_t> note;
  const auto notify = [n](uint8_t word, uint16_t size) {
    note = {0, 0, 0, 0, 0, 0, 0, 0, n, 0, n, 0, 0, 0, 0, word};
    reinterpret_cast<TaskMessage*>(note.data())->size = size;
    IndicationEvents().clear();
    Posted().clear();
    OnEngine([] { mmi_HeadEventNotify(reinterpret_cast<const TaskMessage*>(note.data())); });
    tk::RunFor(20);
  };
  notify(1, 16);
  EXPECT_EQ(IndicationEvents(), std::vector<std::string>{"ind 1 188 0"});
  EXPECT_EQ(Posted(), std::vector<uint32_t>{MMI_HEAD_EVENT_TEXT});
  notify(2, 16);
  EXPECT_EQ(IndicationEvents(), std::vector<std::string>{"ind 0 188 0"});
  tk::ClearLogs();
  notify(1, 15);
  EXPECT_TRUE(IndicationEvents().empty());
  EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_EVENT_SHORT), 1u);
}

// The option queries over the two heads' option bytes and the current
// head's link quality; control held; the head lights' requests.
TEST_F(HeadControlTest, OptionQueriesAndLights) {
  RegisterHead(OtherNode(), 2);
  const uint8_t n = sys_LocalNodeId();
  const uint8_t o = OtherNode();
  static std::vector<uint8_t> a;
  static std::vector<uint8_t> b;
  const auto options = [n, o](std::vector<uint8_t> first, std::vector<uint8_t> second) {
    a = {0, 15, 0, 0, 0, 0, 0, 0, n, 0, n, 0, first[0], first[1], first[2]};
    b = {0, 15, 0, 0, 0, 0, 0, 0, o, 0, o, 0, second[0], second[1], second[2]};
    OnEngine([] {
      mmi_HeadOptionsSet(reinterpret_cast<const TaskMessage*>(a.data()));
      mmi_HeadOptionsSet(reinterpret_cast<const TaskMessage*>(b.data()));
    });
  };
  options({0, 1, 0}, {5, 0, 9});
  uint32_t third = 0;
  bool all = true;
  bool check = false;
  OnEngine([&] {
    third = mmi_HeadThirdOption();
    all = mmi_HeadsAllSecondOption();
    check = mmi_HeadOptionLinkCheck();
  });
  EXPECT_EQ(third, 9u);
  EXPECT_FALSE(all);
  EXPECT_TRUE(check);
  options({0, 1, 4}, {5, 2, 9});
  const uint8_t head = mmi_CurrentHeadIndex();
  struct Link {
    uint32_t quality;
    bool kind46;
    uint32_t slot14;  // with control not held
    bool check;
  };
  for (const Link& l : {Link{0, false, 0, true}, Link{2, true, 0, false}, Link{3, true, 5, false}}) {
    SCOPED_TRACE(l.quality);
    HeadRecordOf(head).linkQuality = l.quality;
    OnEngine([&] {
      third = mmi_HeadThirdOption();
      all = mmi_HeadsAllSecondOption();
      check = mmi_HeadOptionLinkCheck();
      EXPECT_EQ(mmi_SettingKind46Get(), l.kind46);
      EXPECT_EQ(mmi_Slot14Mode(), l.slot14);
    });
    EXPECT_EQ(third, 4u);
    EXPECT_TRUE(all);
    EXPECT_EQ(check, l.check);
  }
  HeadRecordOf(head).linkQuality = 0;
  OnEngine([] {
    mmi_HeadControlKey();
    mmi_HeadControlKey();
  });
  EXPECT_TRUE(mmi_HeadControlHeld());
  uint8_t slot14 = 0;
  OnEngine([&slot14] { slot14 = mmi_Slot14Mode(); });
  EXPECT_EQ(slot14, 1u);
  HeardList().clear();
  OnEngine([] {
    mmi_HeadLightOff();
    mmi_HeadLightOn();
  });
  tk::RunFor(20);
  std::vector<uint32_t> lights;
  for (const Heard& h : HeardOf(TASK_PERS, 0x1CC1)) lights.push_back(sys_GetBe32(h.body.data() + 4) * 10 + sys_GetBe32(h.body.data() + 8));
  EXPECT_EQ(lights, (std::vector<uint32_t>{20, 21}));
}

}  // namespace head_control_test

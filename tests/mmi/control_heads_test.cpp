// The MMI record: head registration, activation, the settle timer, the
// lookups and getters, the head-information popup.
#include <gtest/gtest.h>

#include "mmi/heads/buttons.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/node_id.h"
#include "core/power_down.h"
#include "core/reboot.h"
#include "core/power_down_test_hooks.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/heads/control_heads.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/ui/ui_taps.h"

namespace {

using Calls = std::vector<std::string>;

// A start-up report 0x1C6A from a sender node to the local node (kind code
// at 12), in a static buffer.
TaskMessage* Make1C6A(uint8_t sender, uint32_t kindCode) {
  static std::vector<uint8_t> buf;
  buf.assign(36, 0);
  auto* m = reinterpret_cast<TaskMessage*>(buf.data());
  m->size = 36;
  m->id = 0x1C6A;
  buf[8] = sender;
  buf[9] = 8;
  buf[10] = sys_LocalNodeId();
  sys_PutBe32(buf.data() + 12, kindCode);
  buf[32] = 1;
  return m;
}

// A message addressed to a receiver node.
const TaskMessage* Addressed(uint8_t node) {
  static std::vector<uint8_t> buf;
  buf.assign(12, 0);
  reinterpret_cast<TaskMessage*>(buf.data())->size = 12;
  buf[10] = node;
  return reinterpret_cast<TaskMessage*>(buf.data());
}

class ControlHeadsTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    ui_TestTapsReset();
    ui_TestTaps()->log = &calls_;
    TapBoth();
    Fresh();
  }
  void TearDown() override {
    UntapBoth();
    ui_TestTaps()->log = nullptr;
    BootedTest::TearDown();
  }
  // No head, no restart prepared, no power event sent yet.
  void Fresh() {
    Engine([] { mmi_MmiRecordInit(); });
    sys_RebootSetArgument(0);
    path_PowerDownTestReset();
    Clear();
  }
  void Clear() {
    calls_.clear();
    HeardList().clear();
    tk::ClearLogs();
    hal_PlaceholdersClear();
  }
  static void Engine(std::function<void()> fn) {
    RunOnTask(TASK_UIMMI_ENGINE, std::move(fn));
    tk::RunFor(20);
  }
  static void Register(uint8_t variant, uint32_t kindCode, uint8_t flag) {
    static uint8_t v, f;
    static uint32_t k;
    v = variant;
    k = kindCode;
    f = flag;
    Engine([] { mmi_HeadRegister(v, k, f); });
  }
  static size_t PowerEvents() { return HeardOf(TASK_PERS, PATH_MSG_POWER_EVENT).size(); }
  Calls calls_;
};

TEST_F(ControlHeadsTest, BeforeAnyRegistration) {
  uint8_t slot = 0;
  EXPECT_FALSE(mmi_HeadIndexForNode(sys_LocalNodeId(), &slot));
  EXPECT_EQ(slot, MMI_HEAD_NONE);
  uint8_t node = 0;
  EXPECT_FALSE(mmi_HeadActiveNode(&node));
  EXPECT_EQ(node, 8);
  EXPECT_EQ(mmi_HeadCount(), 0u);
  EXPECT_TRUE(mmi_NoHeadActive());
  EXPECT_FALSE(mmi_HeadPresent(0));
  EXPECT_EQ(mmi_RadioHeadKind(), MMI_HEAD_KIND_NONE);
  // The node of an empty slot: logged, then a fatal stop.
  EXPECT_FATAL(mmi_HeadNodeId(0), 0u, 0u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_UNREGISTERED), 1u);
}

// Variants 1..5 are the nodes 8, 7, 9, 10, 11; the head's getters.
TEST_F(ControlHeadsTest, RegistrationByVariant) {
  const uint8_t nodes[] = {0, 8, 7, 9, 10, 11};
  for (uint8_t v = 1; v <= 5; v++) {
    SCOPED_TRACE(int(v));
    Fresh();
    Register(v, 2, 1);
    EXPECT_EQ(mmi_HeadCount(), 1u);
    EXPECT_EQ(mmi_HeadNodeId(0), nodes[v]);
    EXPECT_EQ(mmi_CurrentHeadVariant(), v);
    uint8_t slot = 2;
    EXPECT_TRUE(mmi_HeadIndexForNode(nodes[v], &slot));
    EXPECT_EQ(slot, 0);
    uint8_t node = 0;
    EXPECT_TRUE(mmi_HeadActiveNode(&node));
    EXPECT_EQ(node, nodes[v]);
    EXPECT_TRUE(mmi_HeadMatches(Addressed(nodes[v])));
    EXPECT_FALSE(mmi_HeadMatches(Addressed(12)));
    EXPECT_TRUE(mmi_IsCurrentHead(0));
    EXPECT_FALSE(mmi_MultiHead());
    EXPECT_TRUE(mmi_HeadPresent(0));
    EXPECT_FALSE(mmi_HeadPresent(1));
    EXPECT_EQ(mmi_HeadKind(0), 0u);  // kind code 2 is kind 0
    EXPECT_TRUE(mmi_HeadHasButtons(0));
    EXPECT_EQ(mmi_RadioHeadKind(), 0u);
    EXPECT_EQ(mmi_HeadRecord(0)->buttons[15].buttonIndex, 15) << "the buttons loaded";
    // The platform information request for the head's label (kind 11).
    const auto asked = HeardOf(TASK_PERS, 0x1C7C);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(sys_GetBe32(asked[0].body.data() + 4), 11u);
  }
}

// Activation: request 0x1C8F (2, 0), the call alert and status icon slot 14.
TEST_F(ControlHeadsTest, ActivationRequests) {
  Register(1, 0, 1);
  const uint8_t n = sys_LocalNodeId();
  const std::vector<Heard> sent = HeardOf(TASK_PERS, 0x1C8F);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, (std::vector<uint8_t>{n, 0, n, 0, 0, 0, 0, 2, 0, 0, 0, 0}));
  EXPECT_EQ(calls_, Calls{"ui_StatusIconUpdateThrottled 14"});
  // A slot at or above the count is fatal.
  EXPECT_FATAL(RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_HeadActivate(1); }), 1u, 1u);
}

TEST_F(ControlHeadsTest, DuplicateVariantLeavesOneHead) {
  Register(2, 2, 1);
  Register(2, 0, 1);
  EXPECT_EQ(mmi_HeadCount(), 1u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_DUPLICATE), 1u);
  // An accessory session's report for a client node reaches the engine with
  // the local node as receiver: the local head again, not a third head.
  Fresh();
  RegisterHead(sys_LocalNodeId(), 2);
  static TaskMessage* client;
  client = Make1C6A(0x42, 2);
  Engine([] { mmi_ModeMessage(client); });
  EXPECT_EQ(mmi_HeadCount(), 1u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_DUPLICATE), 1u);
}

// A second head: the multi-head flags, the kind codes exempt from them and
// the kind mismatches that prepare the next start.
TEST_F(ControlHeadsTest, SecondHead) {
  struct Case {
    const char* name;
    uint8_t flag1, flag2;
    uint32_t kindCode2;
    uint32_t heads;     // registered after the second
    uint32_t argument;  // the restart argument (0: none)
    bool logged;        // a mismatch without a restart rule
  };
  const std::vector<Case> cases = {
      {"both flags", 1, 1, 2, 2, 0, false},
      {"first flag 0", 0, 1, 2, 1, 2, false},
      {"second flag 0", 1, 0, 0, 1, 2, false},
      {"kind code 3 exempt, kind 3", 0, 0, 3, 2, 2, false},
      {"kind code 5 exempt, kind 4", 0, 0, 5, 2, 3, false},
      {"kind 9", 1, 1, 4, 2, 4, false},
      {"kind 1 beside kind 0", 1, 1, 1, 2, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Register(1, 2, c.flag1);
    Register(2, c.kindCode2, c.flag2);
    EXPECT_EQ(mmi_HeadCount(), c.heads);
    EXPECT_EQ(sys_RebootArgument(), c.argument);
    EXPECT_EQ(PowerEvents(), c.argument != 0 ? 1u : 0u);
    EXPECT_EQ(mmi_CurrentHeadIndex(), c.heads == 2 && c.argument == 0 ? 1 : 0);
    if (c.heads == 2) {
      EXPECT_EQ(mmi_HeadRecord(1)->active, c.argument == 0 ? 1 : 0);  // a mismatched head stays inactive
      EXPECT_TRUE(mmi_MultiHead());
    }
    EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_MISMATCH), c.logged != 0 ? 1u : 0u);
    EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_DUPLICATE), 0u);
  }
  // A kind code above 5 is refused.
  Fresh();
  Register(1, 6, 1);
  EXPECT_EQ(mmi_HeadCount(), 0u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_KIND_CODE), 1u);
}

// 1500 ms after the first activation the heads have settled; the second
// head starts only with two heads.
TEST_F(ControlHeadsTest, SettleTimer) {
  for (const bool two : {false, true}) {
    SCOPED_TRACE(two);
    Fresh();
    Register(1, 2, 1);
    if (two) {
      Register(2, 2, 1);
      RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_HeadRecord(1)->active = 0; });
    }
    tk::RunFor(1'400);
    EXPECT_FALSE(mmi_HeadSettled());
    tk::RunFor(200);
    EXPECT_TRUE(mmi_HeadSettled());
    // The second head's start tells the inactive head (0x1C7E from its node).
    const auto told = HeardOf(TASK_PERS, 0x1C7E);
    EXPECT_EQ(told.size(), two ? 1u : 0u);
    if (two && !told.empty()) {
      EXPECT_EQ(told[0].body[0], mmi_HeadNodeId(1));
    }
  }
  // Once settled, a new head of the radio's kind is not activated.
  Fresh();
  Register(1, 2, 1);
  tk::RunFor(1'600);
  Register(2, 2, 1);
  EXPECT_EQ(mmi_CurrentHeadIndex(), 0);
  EXPECT_EQ(mmi_HeadRecord(1)->active, 0);
}

TEST_F(ControlHeadsTest, ClassesAndSlotBounds) {
  Register(1, 2, 1);
  const std::vector<std::pair<uint32_t, uint32_t>> classes = {{0, 2}, {1, 1}, {2, 2}, {3, 3},
                                                              {4, 5}, {5, 6}, {9, 4}, {7, 0}};
  for (const auto& [kind, cls] : classes) {
    SCOPED_TRACE(kind);
    tk::ClearLogs();
    SetHeadKind(0, kind);
    EXPECT_EQ(mmi_HeadKindClass(0), cls);
    EXPECT_EQ(tk::LogCount(MMI_LOG_HEAD_KIND), cls == 0 ? 1u : 0u);
  }
  // A head without a state record has no button table either.
  Register(2, 3, 1);
  EXPECT_FALSE(mmi_HeadHasButtons(1));
  EXPECT_EQ(mmi_HeadRecord(1)->state, nullptr);
  EXPECT_FATAL(mmi_HeadKind(2), 2u, MMI_HEAD_SLOTS);
}

TEST_F(ControlHeadsTest, InfoPopupAndLabel) {
  BuildUiTexts({{MMI_HEAD_INFO_TEXT, "text 738"}});
  Register(1, 2, 1);
  calls_.clear();
  Engine([] { mmi_HeadInfoPopup(); });
  EXPECT_EQ(calls_, Calls{"ui_ShowPopupText 261"});
  std::memcpy(mmi_HeadRecord(0)->label, "FRONT", 5);
  char label[16] = {};
  mmi_HeadLabelCopy(label, 0, sizeof label);
  EXPECT_STREQ(label, "FRONT");
  mmi_HeadLabelCopy(label, 1, sizeof label);  // an empty slot: empty text
  EXPECT_STREQ(label, "");
  calls_.clear();
  Engine([] { mmi_HeadInfoPopup(); });
  EXPECT_EQ(calls_, Calls{"ui_ShowPopupWithArgs 147 0 738 [FRONT|text 738|]"});
}

}  // namespace

// Status event indications: every row of the reaction table, the
// category-27 flag's follow-up request, and short messages.
#include <gtest/gtest.h>

#include "tests/mmi/button_fixture.h"

#include "core/node_id.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "pers/core/pers_routing.h"
#include "pers/status/status_event.h"
#include "tests/mmi/indication_fixture.h"

namespace {

class StatusIndicationsTest : public IndicationTest {
 protected:
  void SetUp() override {
    IndicationTest::SetUp();
    TapIndicationsIntoCalls();
  }
  static void Event(uint32_t category, uint32_t code, uint8_t qualifier, uint8_t announce, uint16_t size = 24) {
    static std::vector<uint8_t> buf;
    buf.assign(size, 0);
    auto* m = reinterpret_cast<TaskMessage*>(buf.data());
    m->size = size;
    m->id = PERS_MSG_STATUS_EVENT;
    if (size >= 11) buf[8] = buf[10] = sys_LocalNodeId();
    if (size >= 22) {
      sys_PutBe32(buf.data() + 12, category);
      sys_PutBe32(buf.data() + 16, code);
      buf[20] = qualifier;
      buf[21] = announce;
    }
    Do([] { mmi_OnStatusEvent(reinterpret_cast<TaskMessage*>(buf.data())); });
  }
};

// The indicator a row switches lights button slot 0 when the slot carries
// its function (indicator n -> function): it shows as indication 126.
TEST_F(StatusIndicationsTest, ReactionTable) {
  struct Case {
    uint32_t category, code;
    uint8_t qualifier, announce;
    uint32_t slotFunction;  // the function on slot 0 (the row's indicator), 0 none
    std::vector<std::string> calls;
    bool startNotice;  // event 0x800C to the engine
    bool fault;
    void (*setup)();
  };
  const std::string popup = "ui_ShowPopupText ";
  const std::string bar = "ui_StatusBarRequestRedraw";
  const std::vector<Case> cases = {
      {0, 0, 0, 1, 26, {bar, "ind 1 126 0", "ind 1 124 0", popup + "51"}, false, false, nullptr},
      {0, 0, 0, 0, 26, {bar, "ind 1 126 0", "ind 1 124 1", popup + "51"}, false, false, nullptr},
      {0, 1, 0, 1, 26, {bar, "ind 0 124 0", "ind 0 126 0", popup + "52"}, false, false, nullptr},
      {0, 2, 0, 0, 0, {}, false, true, nullptr},
      {1, 0, 0, 0, 14, {"ind 1 49 0", popup + "101", "ind 1 126 0", "ui_EventDeliver 0x800C"}, true, false, nullptr},
      {1, 1, 0, 0, 14, {"ind 0 49 0", popup + "102", "ind 0 126 0"}, false, false, nullptr},
      {1, 5, 0, 0, 0, {}, false, true, nullptr},
      {2, 0, 1, 0, 15, {"ind 1 126 0", "ind 1 51 0", popup + "250", "ui_StatusIconUpdate 14"}, false, false, nullptr},
      {2, 0, 0, 0, 15, {"ui_StatusIconUpdate 14"}, false, false, nullptr},
      {2, 1, 1, 0, 15, {"ind 0 126 0", "ind 0 51 0", popup + "251", "ui_StatusIconUpdate 14"}, false, false, nullptr},
      {2, 1, 0, 0, 15, {"ind 0 126 0", "ui_StatusIconUpdate 14"}, false, false, nullptr},
      {2, 6, 1, 0, 0, {popup + "252", "ind 1 53 0"}, false, false, nullptr},
      {2, 6, 0, 0, 0, {}, false, false, nullptr},
      {2, 7, 1, 0, 0, {popup + "336", "ind 1 53 0"}, false, false, nullptr},
      {2, 3, 1, 0, 0, {}, false, true, nullptr},
      {3, 0, 0, 0, 0, {}, false, true, nullptr},
      {3, 1, 0, 0, 0, {}, false, true, nullptr},
      {4, 0, 0, 1, 29, {"ind 1 119 0", popup + "148", "ind 1 126 0"}, false, false, nullptr},
      {4, 1, 0, 1, 29, {"ind 0 119 0", popup + "149", "ind 0 126 0"}, false, false, nullptr},
      {4, 4, 0, 1, 0, {"ind 1 6 0"}, false, false, nullptr},
      {4, 2, 0, 1, 0, {}, false, true, nullptr},
      {5, 9, 0, 0, 0, {}, false, false, nullptr},
      {6, 0, 0, 0, 0, {}, false, false, nullptr},
      {7, 1, 0, 0, 0, {}, false, false, nullptr},
      {17, 3, 0, 0, 0, {}, false, false, nullptr},
      {23, 0, 0, 0, 0, {}, false, false, nullptr},
      {25, 1, 0, 0, 0, {}, false, false, nullptr},
      {8, 3, 0, 0, 0, {"ui_StatusIconUpdateThrottled 14"}, false, false, nullptr},
      {10, 1, 0, 0, 0, {"ui_StatusSlot3Hide", "ind 0 83 0", "ui_ShowPopupText 472", "ind 0 86 1"}, false, false, nullptr},
      {12, 0, 0, 0, 0, {"ui_StatusBarRequestRedraw"}, false, false, nullptr},
      {9, 0, 0, 0, 20, {bar, "ind 1 86 0", popup + "121", "ind 1 126 0"}, false, false, nullptr},
      {9, 1, 0, 0, 20, {bar, "ind 0 86 0", popup + "122", "ind 0 126 0"}, false, false, nullptr},
      {9, 2, 0, 0, 0, {}, false, true, nullptr},
      {11, 0, 0, 0, 11, {"ui_StatusIconUpdate 2", "ind 1 126 0"}, false, false, nullptr},
      {11, 0, 0, 0, 11,
       {"ui_StatusIconUpdate 2", "ind 1 43 0", popup + "60", "ind 1 126 0"}, false, false,
       [] { mmi_EngineModeStore(6); }},
      {11, 1, 0, 0, 11, {"ui_StatusIconUpdate 2", "ind 0 43 0", popup + "61", "ind 0 126 0"}, false, false, nullptr},
      {11, 1, 0, 0, 11,
       {"ui_StatusIconUpdate 2", "ind 0 43 0", popup + "61", "ind 1 60 0", "ind 0 126 0"}, false, false,
       [] { CurrentHeadRecord().status11 = 1; }},
      {11, 2, 0, 0, 0, {}, false, true, nullptr},
      {13, 0, 0, 1, 87, {"ind 1 126 0", "ind 1 37 0", popup + "292"}, false, false, nullptr},
      {13, 0, 15, 1, 87, {"ind 1 126 0", popup + "292"}, false, false, nullptr},
      {13, 0, 0, 0, 87, {"ind 1 126 0"}, false, false, nullptr},
      {13, 1, 0, 1, 87, {"ind 0 126 0", "ind 0 37 0", popup + "293"}, false, false, nullptr},
      {13, 1, 15, 1, 87, {"ind 0 126 0", popup + "293"}, false, false, nullptr},
      {13, 2, 0, 1, 0, {}, false, true, nullptr},
      {14, 0, 0, 0, 0, {}, false, true, nullptr},
      {15, 1, 0, 0, 0, {}, false, true, nullptr},
      {18, 0, 0, 0, 0, {}, false, true, nullptr},
      {19, 0, 0, 0, 0, {}, false, true, nullptr},
      {20, 0, 0, 0, 0, {}, false, true, nullptr},
      {22, 0, 0, 0, 0, {}, false, true, nullptr},
      {24, 0, 0, 0, 0, {}, false, true, nullptr},
      {26, 0, 0, 0, 0, {}, false, true, nullptr},
      {28, 0, 0, 0, 0, {}, false, true, nullptr},
      {0xFFFFFFFF, 0, 0, 0, 0, {}, false, true, nullptr},
      {16, 4, 0, 0, 0, {"ui_StatusIconUpdate 7"}, false, false, nullptr},
      {21, 0, 0, 1, 69, {"ind 1 126 0", popup + "827", "ind 1 133 0"}, false, false, nullptr},
      {21, 0, 0, 0, 69, {"ind 1 126 0"}, false, false, nullptr},
      {21, 1, 0, 1, 69, {"ind 0 126 0", popup + "828", "ind 1 132 0"}, false, false, nullptr},
      {21, 1, 0, 0, 69, {"ind 0 126 0"}, false, false, nullptr},
      {21, 2, 0, 0, 0, {}, false, true, nullptr},
      {27, 0, 0, 0, 0, {bar}, false, false, nullptr},
      {27, 1, 0, 0, 0, {bar}, false, false, nullptr},
      {27, 5, 0, 0, 0, {}, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << "/" << c.code << " q" << int(c.qualifier) << " a"
                                    << int(c.announce));
    using Slots = std::map<uint32_t, std::array<uint32_t, 4>>;
    SetButtonSlots(c.slotFunction != 0 ? Slots{{0, {c.slotFunction, 0, 0, 0}}} : Slots{});
    if (c.setup != nullptr) c.setup();
    Clear();
    Event(c.category, c.code, c.qualifier, c.announce);
    EXPECT_EQ(calls_, c.calls);
    EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_ENGINE_START_NOTICE).size(), c.startNotice ? 1u : 0u);
    EXPECT_TRUE(HeardOf(TASK_PERS, PERS_MSG_SERVICE_CONTROL).empty());
    EXPECT_EQ(tk::LogCount(MMI_LOG_STATUS_FAULT), c.fault ? 1u : 0u);
    EXPECT_EQ(tk::Logs().size(), c.fault ? 1u : 0u);
  }
}

// Category 9 code 1 asks for category 27 to be switched on again only while
// the category-27 flag is set; category 11 keeps its own flag.
TEST_F(StatusIndicationsTest, FlagsAndTheirFollowUps) {
  Event(27, 0, 0, 0);
  Clear();
  Event(9, 1, 0, 0);
  const std::vector<Heard> sent = HeardOf(TASK_PERS, PERS_MSG_SERVICE_CONTROL);
  ASSERT_EQ(sent.size(), 1u);
  const uint8_t N = sys_LocalNodeId();
  EXPECT_EQ(sent[0].body, (std::vector<uint8_t>{N, 0, N, 0, 0, 0, 0, 27, 0, 0, 0, 1, 0, 0, 0, 0}));
  Event(27, 1, 0, 0);
  Clear();
  Event(9, 1, 0, 0);
  EXPECT_TRUE(HeardOf(TASK_PERS, PERS_MSG_SERVICE_CONTROL).empty());
  Event(11, 0, 0, 0);
  EXPECT_TRUE(mmi_Category11Flag());
  Event(11, 1, 0, 0);
  EXPECT_FALSE(mmi_Category11Flag());
}

TEST_F(StatusIndicationsTest, ShortEventIsLoggedAndDropped) {
  for (const uint16_t size : {uint16_t{8}, uint16_t{12}, uint16_t{21}}) {
    SCOPED_TRACE(size);
    Clear();
    Event(4, 0, 0, 1, size);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), 1u);
  }
}

}  // namespace

// User notices 0x1C65: each kind's action, the once entries per control
// head, and short notices.
#include <gtest/gtest.h>

#include <tuple>

#include "core/heap.h"
#include "core/node_id.h"
#include "mmi/engine/user_notices.h"
#include "pers/core/pers_routing.h"
#include "mmi/engine/start_notices.h"
#include "tests/mmi/dialog_probe.h"
#include "tests/mmi/indication_fixture.h"
#include "ui/framework/screens.h"

namespace {

class UserNoticesTest : public IndicationTest {
 protected:
  void SetUp() override {
    IndicationTest::SetUp();
    TapIndicationsIntoCalls();
    // The screens up, for the dialogs of the start notices.
    Do([] { ASSERT_TRUE(ui_Start(UI_START_NORMAL)); });
  }
  void TearDown() override {
    Do([] { ui_Stop(0); });
    IndicationTest::TearDown();
  }
  std::vector<std::string> Notice(uint32_t kind, uint32_t flag, uint16_t size = 20) {
    static std::vector<uint8_t> buf;
    buf.assign(size, 0);
    auto* m = reinterpret_cast<TaskMessage*>(buf.data());
    m->size = size;
    m->id = 0x1C65;
    if (size >= 20) {
      sys_PutBe32(buf.data() + 12, kind);
      sys_PutBe32(buf.data() + 16, flag);
    }
    calls_.clear();
    const QwWindow* before = ui_FocusWindow();
    Do([] { mmi_OnUserNotice(reinterpret_cast<TaskMessage*>(buf.data())); });
    // A dialog the notice opened, read from its record.
    if (ui_FocusWindow() != before && ui_ScreenKind(ui_FocusWindow()) == 7) calls_.push_back(DialogSummary(ui_FocusWindow()));
    return calls_;
  }
};

using Calls = std::vector<std::string>;

// The timed dialog a start/end notice opens, with its indication.
Calls NoticeDialog(uint32_t indication, uint32_t text) {
  const std::string t = std::to_string(text);
  return {"ind 1 " + std::to_string(indication) + " 0", "dialog 147 " + t + " 0 2100 " + t + " 0 handler"};
}

TEST_F(UserNoticesTest, KindsFirstTime) {
  struct Case {
    uint32_t kind, flag;
    Calls calls;
  };
  const std::vector<Case> cases = {
      {0, 0, {"ind 0 55 0", "ind 0 56 0", "ind 1 54 0", "ui_ShowPopupText 55"}},
      {1, 0, {"ind 0 54 0", "ind 0 56 0", "ind 1 55 0", "ui_ShowPopupText 139"}},
      {2, 0, {"ind 0 54 0", "ind 0 55 0", "ind 1 56 0", "ui_ShowPopupText 135"}},
      {3, 0, {"ind 0 55 0", "ind 0 54 0", "ind 0 56 0"}},
      {4, 0, {"ind 1 182 0", "ui_ShowPopupText 268", "ui_HomeNoticeFlagSet 1", "ui_EventDeliver 0x1C65"}},
      {5, 0, {"ui_HomeNoticeFlagSet 0", "ui_EventDeliver 0x1C65"}},
      {6, 0, {"ind 1 135 0", "ui_ShowPopupText 287"}},
      {7, 0, NoticeDialog(189, 676)},
      {8, 5, {}},
      {9, 1, {}},
      {10, 0, NoticeDialog(191, 839)},
      {11, 1, {}},
      {12, 1, {}},
      {13, 0, NoticeDialog(190, 840)},
      {14, 1, {}},
      {15, 1, {}},
      {0xFFFFFFFF, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(Notice(c.kind, c.flag), c.calls);
  }
  // With the flag the start codes mark their entries active; the end codes
  // (a non-zero flag word) end them. (Kind 7 shows once per head.)
  for (const auto& [start, end, entry] : {std::tuple{10u, 11u, 0u}, std::tuple{13u, 14u, 2u}}) {
    Notice(start, 1);
    EXPECT_EQ(mmi_StartNoticeGet(entry).active, 1) << start;
    Notice(end, 1);
    EXPECT_EQ(mmi_StartNoticeGet(entry).active, 0) << end;
  }
}

// Kinds 0, 1, 2, 4 and 7 show once per head; 5 always.
TEST_F(UserNoticesTest, OnceEntriesPerHead) {
  struct Case {
    uint32_t kind;
    Calls again;  // the second time on the same head
  };
  const std::vector<Case> cases = {
      {0, {}}, {1, {}}, {2, {}}, {4, {}}, {7, {}}, {5, {"ui_HomeNoticeFlagSet 0", "ui_EventDeliver 0x1C65"}},
  };
  RegisterHead(sys_LocalNodeId() == 7 ? 8 : 7, 2);  // head 1, current once registered
  Do([] { mmi_HeadActivate(0); });
  mmi_HintsTestSet(true);  // the once-only notices kept in each head's record
  ASSERT_EQ(mmi_HeadCount(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const Calls first = Notice(c.kind, 0);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(Notice(c.kind, 0), c.again);
    // Another head, whose once record is unmarked: shown again; back on the
    // first head: still marked.
    Do([] { mmi_HeadActivate(1); });
    EXPECT_EQ(Notice(c.kind, 0), first);
    Do([] { mmi_HeadActivate(0); });
    EXPECT_EQ(Notice(c.kind, 0), c.again);
  }
}

TEST_F(UserNoticesTest, ShortNoticeIsLoggedAndDropped) {
  for (const uint16_t size : {uint16_t{12}, uint16_t{19}}) {
    SCOPED_TRACE(size);
    tk::ClearLogs();
    EXPECT_TRUE(Notice(0, 0, size).empty());
    EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), 1u);
  }
}

// A receiver that keeps losing its fix (the GPS event with argument 0)
// opens the timed notice again and again: each dialog gives its memory back
// when its display time ends.
TEST_F(UserNoticesTest, TimedNoticeDialogsGiveTheHeapBack) {
  Notice(13, 0);
  tk::RunFor(3'000);
  const uint32_t level = sys_HeapLiveBytes();
  for (int i = 0; i < 5; i++) {
    Notice(13, 0);
    tk::RunFor(3'000);
    EXPECT_NE(ui_ScreenKind(ui_FocusWindow()), 7u) << "closed after its display time";
  }
  EXPECT_EQ(sys_HeapLiveBytes(), level);
}

}  // namespace

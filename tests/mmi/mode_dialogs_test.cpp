// Connection operation dialogs on a booted machine: what a sequence of
// 0x1D22 notifications opens (the dialogs asked for and the screens on the
// stack), the items the operation permits, the 0x1D23 answers byte for byte,
// the operation flag, the deferred dialog posts, and the two stored records.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mmi/engine/mode_dialogs.h"
#include "tests/mmi/engine_link_fixture.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/framework/screens.h"
#include "ui/lists/node_list.h"

namespace {

struct DialogNote {
  uint32_t flags, mode, kind, state;
  std::string text;  // the 16-byte field: up to 16 characters, no terminator at 16
  uint32_t selection = 0;
  uint8_t option = 0;
};

Bytes DialogPayload(const DialogNote& n) {
  Bytes text(16, 0);
  for (size_t i = 0; i < n.text.size() && i < 16; i++) text[i] = static_cast<uint8_t>(n.text[i]);
  return Cat({Be32(n.flags), Be32(n.mode), Be32(n.kind), Be32(n.state), Be32(7), text, Be32(n.selection),
              {n.option}});
}

// The dialogs asked for, the popups and the status notice.
bool DialogStep(const std::string& call) {
  for (const char* prefix : {"ui_ShowRequestStatus ", "ui_ShowPopupText", "ui_StatusIconUpdate"})
    if (call.rfind(prefix, 0) == 0) return true;
  return false;
}

// The items of the screens above the home screen, top first: "screens 315
// 310".
std::string Screens() {
  std::string out = "screens";
  RunOnTask(TASK_UIMMI_ENGINE, [&out] {
    ui_ScreenStackForEach(&out, [](void* data, QwWindow* w, bool) {
      if (ui_ScreenRecord(w) == nullptr) return 0;
      if (ui_ScreenItemOf(w) == UI_ITEM_HOME) return 1;
      *static_cast<std::string*>(data) += " " + std::to_string(ui_ScreenItemOf(w));
      return 0;
    });
  });
  return out;
}

size_t DialogCount(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

template <class Base>
class ModeDialogs : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ModeDialogsInit(); });
  }
  // 0x1D22 notifications through the engine's message handler, one at a
  // time; the dialog steps each ran and, when it changed, the screen stack.
  std::vector<std::string> Notify(const std::vector<DialogNote>& notes) {
    std::vector<std::string> out;
    std::string screens = Screens();
    for (const DialogNote& n : notes) {
      this->calls_.clear();
      Base::ToEngine(MSG_ID_MODE_DIALOG_TEXT, 56, DialogPayload(n));
      tk::RunFor(20);
      for (const std::string& c : this->calls_)
        if (DialogStep(c)) out.push_back(c);
      const std::string now = Screens();
      if (now != screens) out.push_back(now);
      screens = now;
    }
    return out;
  }
  // The 0x1D23 requests fn sent: kind, value, length, text.
  static std::vector<std::string> Requests(std::function<void()> fn) {
    std::vector<std::string> out;
    for (const Bytes& b : Base::Heard(TASK_PERS, MSG_ID_MODE_DIALOG_REQUEST, std::move(fn))) {
      EXPECT_EQ(b.size(), MMI_MODE_DIALOG_REQUEST_SIZE - 8);
      out.push_back(std::to_string(sys_GetBe32(b.data() + 4)) + " " + std::to_string(b[8]) + " " +
                    std::to_string(b[9]) + " [" + reinterpret_cast<const char*>(b.data() + 10) + "]");
    }
    return out;
  }
};

// The engine's side alone: the screens' dialog steps are heard, no screen
// is up.
using ModeDialogsTest = ModeDialogs<EngineLinkTest>;

// With the screens up and the Bluetooth manager started (the operation flag's
// rise starts it), so that the device search's list can bind.
class ModeDialogScreensTest : public ModeDialogs<ScreensUpTest> {
 protected:
  void SetUp() override {
    ModeDialogs<ScreensUpTest>::SetUp();
    ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
    ToEngine(MSG_ID_MODE_DIALOG_FLAG, 20, Cat({Be32(0), Be32(1)}));
    tk::RunFor(20);
  }
};

TEST_F(ModeDialogScreensTest, WhatNotificationsOpen) {
  struct Case {
    const char* name;
    std::vector<DialogNote> notes;
    std::vector<std::string> steps;
    uint32_t mode;
  };
  const std::vector<Case> cases = {
      {"mode 19 updates the text only",
       {{0, 1, 0, 0, "AB"}, {0, 19, 0, 0, "CD"}},
       {"ui_ShowRequestStatus 1 [AB]"},
       1},
      {"the same mode and text again opens nothing; another text does",
       {{0, 1, 0, 0, "AB"}, {0, 1, 0, 0, "AB"}, {0, 1, 0, 0, "XY"}},
       {"ui_ShowRequestStatus 1 [AB]", "ui_ShowRequestStatus 1 [XY]"},
       1},
      {"mode 7: the code entry and popup 607 once",
       {{0, 7, 0, 0, "p"}, {0, 7, 0, 0, "p"}},
       {"ui_ShowPopupText 607", "screens 147 315"},
       7},
      {"mode 6: the code entry without the popup", {{0, 6, 0, 0, "p"}}, {"screens 315"}, 6},
      {"kind 15 takes the mode only", {{0, 10, 15, 0, "zz"}}, {"ui_ShowRequestStatus 10 []"}, 10},
      {"a new state tells the status bar once",
       {{0, 1, 0, 2, "s"}, {0, 1, 0, 2, "s"}},
       {"ui_StatusIconUpdate 18", "ui_ShowRequestStatus 1 [s]"},
       1},
      {"a text of 16 characters ends at 15",
       {{0, 1, 0, 0, "ABCDEFGHIJKLMNOP"}},
       {"ui_ShowRequestStatus 1 [ABCDEFGHIJKLMNO]"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
    Run([] {
      ui_HomeReturnFlush();
      mmi_ModeDialogsInit();
    });
    EXPECT_EQ(Notify(c.notes), c.steps);
    EXPECT_EQ(mmi_ModeDialogMode(), c.mode);
  }
  // Mode 19's text is kept for the next dialog.
  EXPECT_EQ(Notify({{0, 19, 0, 0, "T"}}), std::vector<std::string>{});
  EXPECT_STREQ(mmi_ModeDialogText(), "T");
}

// Mode 3 opens the node list, whose list joins the device search; leaving
// mode 3 closes it, and the list's close stops the search, which the manager
// reports (mode 0, a new state).
TEST_F(ModeDialogScreensTest, SearchOpensTheNodeList) {
  EXPECT_EQ(Notify({{0, 3, 0, 0, "a"}}), std::vector<std::string>{"screens 310"});
  EXPECT_EQ(Notify({{0, 3, 0, 0, "b"}}), std::vector<std::string>{"ui_ShowRequestStatus 3 [b]"});
  EXPECT_EQ(Notify({{0, 2, 0, 0, "c"}}), (std::vector<std::string>{"ui_ShowRequestStatus 2 [c]", "ui_StatusIconUpdate 18",
                                                                    "ui_ShowRequestStatus 0 []", "screens"}));
}

// The operation screen closes only when the last bit of the operation mask
// is cleared.
TEST_F(ModeDialogScreensTest, OperationScreenClosesWithTheLastBit) {
  Notify({{0, 3, 0, 0, "a"}});
  ASSERT_EQ(Screens(), "screens 310");
  RunOnTask(TASK_UIMMI_ENGINE, [] { ui_OperationEnter(4); });
  Notify({{0, 2, 0, 0, "b"}});
  EXPECT_EQ(Screens(), "screens 310") << "bit 4 still set";
  RunOnTask(TASK_UIMMI_ENGINE, [] { ui_OperationLeave(4); });
  EXPECT_EQ(Screens(), "screens");
}

TEST_F(ModeDialogsTest, ItemsTheOperationPermits) {
  // Item 309 needs flags bit 4 and a last text.
  Notify({{1u << 4, 1, 0, 0, ""}});
  EXPECT_FALSE(mmi_ModeItemEnabled(309));
  Notify({{1u << 4, 1, 0, 0, "first"}});
  EXPECT_TRUE(mmi_ModeItemEnabled(309));
  // Only kind 4 replaces a last text.
  Notify({{1u << 4, 1, 0, 0, "second"}});
  EXPECT_STREQ(mmi_ModeDialogLastText(), "first");
  Notify({{1u << 4, 1, 4, 0, "third"}});
  EXPECT_STREQ(mmi_ModeDialogLastText(), "third");
  struct Case {
    uint32_t item, bit;
  };
  for (const Case& c : {Case{294, 5}, Case{306, 1}, Case{307, 2}, Case{308, 3}, Case{310, 6}, Case{312, 7}}) {
    SCOPED_TRACE(c.item);
    Notify({{~(1u << c.bit), 1, 0, 0, "third"}});
    EXPECT_FALSE(mmi_ModeItemEnabled(c.item));
    Notify({{1u << c.bit, 1, 0, 0, "third"}});
    EXPECT_TRUE(mmi_ModeItemEnabled(c.item));
  }
  EXPECT_TRUE(mmi_ModeItemEnabled(311));
  EXPECT_FALSE(tk::Logged(MMI_LOG_MODE_ITEM));
  EXPECT_FALSE(mmi_ModeItemEnabled(313));
  EXPECT_EQ(tk::LogCount(MMI_LOG_MODE_ITEM), 1u);
  // Selection and option items.
  Notify({{0, 1, 0, 0, "third", 1, 1}});
  EXPECT_EQ(mmi_ModeSelectionItem(), 22u);
  EXPECT_EQ(mmi_ModeOptionItem(), 34u);
  Notify({{0, 1, 0, 0, "third", 5, 0}});
  EXPECT_EQ(mmi_ModeSelectionItem(), 32u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_MODE_SELECTION), 1u);
  EXPECT_EQ(mmi_ModeOptionItem(), 35u);
}

// The answers as the PERS side receives them, byte for byte.
TEST_F(ModeDialogsTest, RequestBytes) {
  const uint8_t N = sys_LocalNodeId();
  const std::vector<Bytes> sent = Heard(TASK_PERS, MSG_ID_MODE_DIALOG_REQUEST, [] {
    mmi_ModeSelectionSend(33);
    mmi_ModeOptionSend(34);
    mmi_ModeDialogTextSend("ABCDEFGHIJKLMNOPQ");
    mmi_ModeDialogTextSend(nullptr);
  });
  const Bytes pad2 = {0, 0};
  const std::vector<Bytes> want = {
      Cat({{N, 0, N, 0}, Be32(2), {2, 0}, Bytes(16, 0), pad2}),
      Cat({{N, 0, N, 0}, Be32(3), {1, 0}, Bytes(16, 0), pad2}),
      Cat({{N, 0, N, 0}, Be32(18), {0, 15}, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 0},
           pad2}),
      Cat({{N, 0, N, 0}, Be32(18), {0, 0}, Bytes(16, 0), pad2}),
  };
  EXPECT_EQ(sent, want);
  // Kind 7 and 8 only in mode 14.
  EXPECT_TRUE(Requests([] {
                EXPECT_FALSE(mmi_ModeDialogAccept());
                EXPECT_FALSE(mmi_ModeDialogDecline());
              }).empty());
  Notify({{0, 14, 0, 0, "pin"}});
  EXPECT_EQ(Requests([] {
              EXPECT_TRUE(mmi_ModeDialogAccept());
              EXPECT_TRUE(mmi_ModeDialogDecline());
              mmi_ModeDialogDone();
            }),
            (std::vector<std::string>{"7 0 0 []", "8 0 0 []", "17 0 0 []"}));
  EXPECT_EQ(Heard(TASK_PERS, MSG_ID_MODE_QUERY_1D08, [] { mmi_PostPersRequest1D08(); }),
            (std::vector<Bytes>{{N, 0, N, 0}}));
}

TEST_F(ModeDialogsTest, AnswersOfOtherItemsAreLogged) {
  Notify({{0, 1, 0, 0, "x", 2, 1}});
  EXPECT_EQ(Requests([] {
              mmi_ModeSelectionSend(32);
              mmi_ModeSelectionSend(22);
              mmi_ModeSelectionSend(99);  // the current selection
              mmi_ModeOptionSend(35);
              mmi_ModeOptionSend(99);  // the current option
            }),
            (std::vector<std::string>{"2 0 0 []", "2 1 0 []", "2 2 0 []", "3 0 0 []", "3 1 0 []"}));
  EXPECT_EQ(tk::LogCount(MMI_LOG_MODE_SELECTION_ITEM), 1u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_MODE_OPTION_ITEM), 1u);
  // Item actions: the request and the accept feedback, or the reject
  // feedback and no request.
  struct Case {
    uint32_t item;
    std::vector<std::string> requests;
    const char* feedback;
  };
  const Case cases[] = {{306, {"4 0 0 []"}, "ind 1 5 0"},
                        {307, {"5 0 0 []"}, "ind 1 5 0"},
                        {309, {"5 0 0 []"}, "ind 1 5 0"},
                        {308, {"6 0 0 []"}, "ind 1 5 0"},
                        {305, {}, "ind 1 6 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    calls_.clear();
    static uint32_t item;
    item = c.item;
    EXPECT_EQ(Requests([] { EXPECT_EQ(mmi_ModeItemActionQuiet(item), 0u); }), c.requests);
    EXPECT_EQ(DialogCount(calls_, c.feedback), 1u);
  }
  EXPECT_EQ(tk::LogCount(MMI_LOG_MODE_ACTION_ITEM), 1u);
}

TEST_F(ModeDialogsTest, OperationFlagSendsKindOneOnItsRise) {
  // Kind 1 starts the Bluetooth manager, which reads codeplug instance 1.
  ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
  const auto flag = [](uint32_t word) { ToEngine(MSG_ID_MODE_DIALOG_FLAG, 20, Cat({Be32(0), Be32(word)})); };
  HeardList().clear();
  flag(1);
  flag(5);
  tk::RunFor(20);
  EXPECT_EQ(HeardOf(TASK_PERS, MSG_ID_MODE_DIALOG_REQUEST).size(), 1u);
  EXPECT_EQ(mmi_ModeDialogFlag(), 1u);
  HeardList().clear();
  flag(0);
  flag(1);
  tk::RunFor(20);
  EXPECT_EQ(HeardOf(TASK_PERS, MSG_ID_MODE_DIALOG_REQUEST).size(), 1u);
  // A short flag notification is logged and dropped.
  ToEngine(MSG_ID_MODE_DIALOG_FLAG, 16, Be32(0));
  tk::RunFor(20);
  EXPECT_EQ(tk::LogCount(MMI_LOG_MODE_SHORT), 1u);
}

// A result opens nothing and leaves the operation's state; a short one is
// logged.
TEST_F(ModeDialogsTest, ResultChangesNothingShown) {
  Notify({{0, 13, 0, 0, "m"}});
  const std::string screens = Screens();
  calls_.clear();
  ToEngine(MSG_ID_MODE_DIALOG_RESULT, 36, Cat({Be32(19), Be32(4), {'o', 'k', 0}}));
  ToEngine(MSG_ID_MODE_DIALOG_RESULT, 16, Be32(16));
  tk::RunFor(20);
  EXPECT_TRUE(std::none_of(calls_.begin(), calls_.end(), DialogStep));
  EXPECT_EQ(Screens(), screens);
  EXPECT_EQ(mmi_ModeDialogMode(), 13u);
  EXPECT_EQ(tk::LogCount(MMI_LOG_MODE_SHORT), 1u);
}

TEST_F(ModeDialogsTest, DeferredDialogPosts) {
  Notify({{0, 14, 0, 0, "pin"}});
  calls_.clear();
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    mmi_ModeDialogRefresh();
    mmi_ModeDialogConfirmPost();
  });
  tk::RunFor(20);
  EXPECT_EQ(DialogCount(calls_, "ui_ShowRequestStatus 14 [pin]"), 2u);
  // An open dialog is not shown again; the confirm dialog only in mode 14.
  RunOnTask(TASK_UIMMI_ENGINE, [] { (void)ui_TestTapsOpenScreen(313); });
  Notify({{0, 19, 0, 0, "x"}});
  calls_.clear();
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ModeDialogRefresh(); });
  tk::RunFor(20);
  EXPECT_EQ(DialogCount(calls_, "ui_ShowRequestStatus 14 [x]"), 0u);
  Notify({{0, 15, 0, 0, "x"}});
  calls_.clear();
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ModeDialogConfirmPost(); });
  tk::RunFor(20);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ModeDialogsTest, Record1D15BeforeTheFirstStops) {
  EXPECT_EQ(mmi_Record1D15Valid(), 0u);
  EXPECT_FATAL((void)mmi_Record1D15(), MSG_ID_RECORD_1D15, 0u);
}

TEST_F(ModeDialogsTest, StoredRecords) {
  // Both through the engine's message handler.
  ToEngine(MSG_ID_RECORD_1D13, 16, {0xA1, 2, 3, 4});
  Bytes payload(32);
  for (size_t i = 0; i < payload.size(); i++) payload[i] = static_cast<uint8_t>(i + 1);
  ToEngine(MSG_ID_RECORD_1D15, 44, payload);
  tk::RunFor(20);
  EXPECT_EQ(mmi_Record1D13()[12], 0xA1);
  EXPECT_EQ(reinterpret_cast<const TaskMessage*>(mmi_Record1D13())->id, MSG_ID_RECORD_1D13);
  ASSERT_EQ(mmi_Record1D15Valid(), 1u);
  EXPECT_EQ(Bytes(mmi_Record1D15() + 12, mmi_Record1D15() + 44), payload);
  // A short record is logged and keeps the stored one.
  ToEngine(MSG_ID_RECORD_1D15, 40, Bytes(28, 0xEE));
  tk::RunFor(20);
  EXPECT_EQ(tk::LogCount(MMI_LOG_MODE_SHORT), 1u);
  EXPECT_EQ(mmi_Record1D15()[12], 1);
}

}  // namespace

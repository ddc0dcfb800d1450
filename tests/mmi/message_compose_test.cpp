// Message composition on a booted machine with the factory codeplug and the
// screens up: the pending text kept across compositions, the typed unit
// address's checks, the request handed on and the sending dialog's time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_standins.h"
#include "mmi/engine/engine_test_hooks.h"
#include "core/bitfield.h"
#include "mmi/engine/app_services.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/dialogs/popups.h"
#include "ui/entry/message_compose.h"
#include "ui/entry/text_editor.h"
#include "ui/framework/screens.h"

namespace {

class MessageComposeTest : public ScreensUpTest {
 protected:
  static TextEditRecord* Editor() { return ui_TextEditRecord(ui_FocusWindow()); }
  std::vector<std::string> Keys(const std::vector<std::pair<uint32_t, uint32_t>>& keys) {
    std::vector<std::string> all;
    for (const auto& [code, after] : keys) {
      auto one = Press(code);
      tk::RunFor(after);
      all.insert(all.end(), one.begin(), one.end());
    }
    return all;
  }
  static size_t Count(const std::vector<std::string>& calls, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                              [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
};

// Closing the editor keeps its text as the pending text (and the stored
// user text); a composition of kind 2 takes it back once, in selection mode.
TEST_F(MessageComposeTest, ClosingKeepsPendingText) {
  Run([] { (void)ui_MessageComposeItem(357); });
  tk::RunFor(10);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_EQ(Editor()->value, 5u) << "item 357: option 5";
  (void)Keys({{3, 1100}, {3, 1100}});
  EXPECT_STREQ(Editor()->text, "Aa");
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  static char pending[UI_PENDING_TEXT_CHARS + 1];
  Run([] { ui_MessagePendingCopy(pending, sizeof pending); });
  EXPECT_STREQ(pending, "Aa");
  EXPECT_EQ(mmi_EngineFake()->head_names["user_text"], "Aa");
  Run([] { (void)ui_MessageCompose(2, 2, 160, 0); });
  tk::RunFor(10);
  ASSERT_NE(Editor(), nullptr);
  EXPECT_STREQ(Editor()->text, "Aa");
  EXPECT_EQ(Editor()->selectionMode, 1u);
  // Item 161 composes the stored user text.
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  mmi_EngineFake()->head_names["user_text"] = "Stored";
  Run([] { (void)ui_MessageComposeItem(161); });
  tk::RunFor(10);
  EXPECT_STREQ(Editor()->text, "Stored");
}

// The typed unit address: the own id and anything above 0xFFFCDF show
// popup 331 and send nothing; 0xFFFCDF (16776415, eight digits) is sent.
TEST_F(MessageComposeTest, UnitAddressTable) {
  static uint32_t own;
  Run([] { own = mmi_OwnUnitId(); });
  struct Row {
    std::string digits;
    bool sent;
  };
  const std::vector<Row> rows = {
      {std::to_string(own), false},
      {"16776415", true},  // 0xFFFCDF
      {"16776416", false},
      {"0", own != 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.digits);
    Run([] { (void)ui_AddressEntryOpen(); });
    tk::RunFor(10);
    ASSERT_NE(Editor(), nullptr);
    // Key n types digit n - 1, except the symbol key 2, whose digit set
    // "0123456789" gives "1" at its second tap.
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (const char c : r.digits) {
      if (c == '1') {
        keys.push_back({2, 50});
        keys.push_back({2, 1100});
      } else {
        keys.push_back({static_cast<uint32_t>(c - '0') + 1, 50});
      }
    }
    (void)Keys(keys);
    ASSERT_EQ(std::string(Editor()->text), r.digits);
    const size_t before = HeardOf(TASK_PERS, UI_MSG_MESSAGE_SEND).size();
    const auto calls = Keys({{14, 50}});
    const auto sent = HeardOf(TASK_PERS, UI_MSG_MESSAGE_SEND);
    ASSERT_EQ(sent.size(), before + (r.sent ? 1u : 0u));
    if (r.sent) {
      EXPECT_EQ(sys_GetBe32(sent.back().body.data() + UI_MSGREQ_CODE - 8), 3u);
      EXPECT_EQ(sys_GetBe32(sent.back().body.data() + UI_MSGREQ_VALUE - 8), std::stoul(r.digits));
    }
    EXPECT_EQ(Count(calls, "ui_ShowPopupText 331"), r.sent ? 0u : 1u) << ::testing::PrintToString(calls);
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
    Run([] { ui_HomeReturnFlush(); });
    tk::RunFor(20);
    Run([] { ui_MessageComposeBootReset(); });
  }
}

// The sending dialog shows text 90 for 1200 ms while a call is active,
// else for 10000 ms with label 2 "Hide".
TEST_F(MessageComposeTest, SendingDialogTimes) {
  for (const bool call : {true, false}) {
    SCOPED_TRACE(call);
    Run([call] { mmi_CallDisplayStateSet(call ? 1 : 0); });
    Run([] { ui_MessageSend(0, 3, 77, "77"); });
    tk::RunFor(20);
    const DialogRecord* d = ui_GetDialogRecord(ui_FocusWindow());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->textId, 90u);
    EXPECT_EQ(d->screen.item, UI_ITEM_MESSAGE_SENDING);
    const uint32_t ms = call ? UI_SENDING_CALL_MS : UI_SENDING_MS;
    static uint32_t shown;
    Run([] { shown = ui_DialogDisplayTime(ui_GetDialogRecord(ui_FocusWindow())); });
    EXPECT_EQ(shown, ms);
    if (!call) {
      EXPECT_STREQ(d->screen.label2.text, "Hide");
    }
    tk::RunFor(ms + 100);
    EXPECT_EQ(ui_ScreenKind(ui_FocusWindow()), 1u) << "closed home after its time";
  }
}

}  // namespace

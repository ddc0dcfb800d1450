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
  struct Row {
    // Keys in the digit mode: key n types digit n - 1, except key 2, the
    // symbol key, whose digit set "0123456789" gives "1" at its second tap.
    std::vector<uint32_t> keys;
    bool sent;
  };
  mmi_EngineFake()->answers["mmi_OwnUnitId"] = 290;
  const std::vector<Row> rows = {
      {{3, 10, 1}, false},                          // 290, the own id
      {{2, 2, 7, 8, 8, 7, 5, 2, 2, 6}, true},       // 16776415 (0xFFFCDF)
      {{2, 2, 7, 8, 8, 7, 5, 2, 2, 7}, false},      // 16776416
      {{1}, true},                                  // 0
  };
  for (const Row& r : rows) {
    Run([] { (void)ui_AddressEntryOpen(); });
    tk::RunFor(10);
    ASSERT_NE(Editor(), nullptr);
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (const uint32_t k : r.keys) keys.push_back({k, 50});
    (void)Keys(keys);
    const std::string typed = Editor()->text;
    const auto calls = Keys({{14, 50}});
    EXPECT_EQ(Count(calls, "mmi_PostMessageSend 3 " + typed + " "), r.sent ? 1u : 0u) << typed << ::testing::PrintToString(calls);
    EXPECT_EQ(Count(calls, "ui_ShowPopupText 331"), r.sent ? 0u : 1u) << typed << ::testing::PrintToString(calls);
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
    Run([] { ui_MessageSendPost(3, 77, "77"); });
    tk::RunFor(20);
    const DialogRecord* d = ui_GetDialogRecord(ui_FocusWindow());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->textId, 90u);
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

// The text view and the received-message display on a booted machine with
// the factory codeplug and the screens up: the scroll arrows, the 15-line
// cut, the close timer, the composed display text and its indication.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/heap.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/entry/text_view.h"
#include "ui/framework/screens.h"

namespace {

class TextViewTest : public ScreensUpTest {
 protected:
  static TextViewScreenRecord* View() {
    const ScreenRecord* r = ui_ScreenRecord(ui_FocusWindow());
    return r != nullptr && r->kind == UI_VIEW_KIND ? reinterpret_cast<TextViewScreenRecord*>(ui_ScreenRecord(ui_FocusWindow())) : nullptr;
  }
  static std::vector<uint32_t>& Events() {
    static std::vector<uint32_t> events;
    return events;
  }
  // A view of n lines ("L1".."Ln", one a line) and the given close time.
  static void Show(uint32_t lines, uint32_t closeMs = 0) {
    static std::string text;
    static uint32_t ms;
    text.clear();
    for (uint32_t i = 1; i <= lines; i++) text += "L" + std::to_string(i) + (i < lines ? "\n" : "");
    ms = closeMs;
    Events().clear();
    Run([] {
      QwWindow* s = ui_TextViewCreate(nullptr, 100, 0);
      ui_TextViewSetText(s, text.c_str(), ms, [](QwWindow*, uint32_t event, uint8_t*) -> uint32_t {
        if (event != UI_VIEW_EV_DRAW) Events().push_back(event);
        return 0;
      });
    });
    tk::RunFor(10);
    ASSERT_NE(View(), nullptr);
  }
  void Key(uint32_t code) {
    (void)CallsOf([code] { ui_KeyEventHandle(KeyEvent{code, 0, 0, 0, 0}); });
  }
  static bool Up() { return View()->firstLine > 0; }
  static bool Down() { return View()->firstLine + View()->visible < View()->lineCount; }
  static MessageDisplayRecord Message(uint8_t kind, uint8_t subKind, const char* sender, const char* alias,
                                      const char* target) {
    MessageDisplayRecord r{};
    std::snprintf(r.text, sizeof r.text, "HELLO");
    std::snprintf(r.sender.name, sizeof r.sender.name, "%s", sender);
    std::snprintf(r.sender.alias, sizeof r.sender.alias, "%s", alias);
    std::snprintf(r.target.name, sizeof r.target.name, "%s", target);
    r.kind = kind;
    r.subKind = subKind;
    return r;
  }
  static std::string Composed(const MessageDisplayRecord& r) {
    static MessageDisplayRecord held;
    static char out[UI_MESSAGE_TEXT_CHARS + 1];
    held = r;
    Run([] { ui_MessageCompose230(&held, out, sizeof out); });
    return out;
  }
};

// One line: no arrows; one more line than the view shows: the down arrow
// until scrolled once, then the up arrow; a longer text is cut at 15
// lines.
TEST_F(TextViewTest, ArrowsAndLineCut) {
  Show(1);
  EXPECT_FALSE(Up());
  EXPECT_FALSE(Down());
  Show(2);
  const uint32_t visible = View()->visible;
  ASSERT_GE(visible, 1u);
  ASSERT_LE(visible, UI_VIEW_SHOWN);
  Show(visible + 1);
  EXPECT_FALSE(Up());
  EXPECT_TRUE(Down());
  Key(16);
  EXPECT_TRUE(Up());
  EXPECT_FALSE(Down());
  const std::vector<uint32_t> asked = Events();
  EXPECT_EQ(asked, (std::vector<uint32_t>{UI_VIEW_EV_DOWN}));
  // More text than 15 lines hold: cut at 15 full lines.
  Run([] { ui_TextViewSetText(ui_FocusWindow(), std::string(600, 'W').c_str(), 0, nullptr); });
  EXPECT_EQ(View()->lineCount, UI_VIEW_LINES);
  EXPECT_NE(std::string(View()->lines + 14 * UI_VIEW_LINE_BYTES), "");
}

// The close time: 0x802A after it runs handler event 6; a new text before
// it restarts the time (the first expiry is stale).
TEST_F(TextViewTest, CloseTimerRunsEvent6) {
  Show(1, 500);
  tk::RunFor(480);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), UI_VIEW_EV_TIMER), 0);
  tk::RunFor(40);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), UI_VIEW_EV_TIMER), 1);
}

// The composed display text by kind, sub-kind and what names the sender
// or target; the time stamp only when it fits in 229 characters.
TEST_F(TextViewTest, MessageDisplayComposition) {
  struct Row {
    MessageDisplayRecord record;
    std::string want;
  };
  const std::vector<Row> rows = {
      {Message(0, 0, "Dispatch", "", ""), "HELLO\nFrom:\nDispatch"},
      {Message(1, 0, "", "Alias 7", ""), "HELLO\nFrom:\nAlias 7"},
      {Message(2, 0, "", "", ""), "HELLO\nFrom:\nUnknown"},
      {Message(2, 2, "Dispatch", "", ""), "HELLO\nFrom:\nDispatch\nTo: Group"},
      {Message(1, 2, "Dispatch", "", "Team A"), "HELLO\nFrom:\nDispatch\nTo: Team A"},
      {Message(3, 2, "Dispatch", "", ""), "HELLO\nTo: Group"},
      {Message(3, 3, "", "", ""), "HELLO\nTo: All"},
      {Message(3, 0, "", "", ""), "HELLO\nTo: Unknown"},
  };
  for (const Row& r : rows) EXPECT_EQ(Composed(r.record), r.want) << r.record.kind << "/" << r.record.subKind;
  MessageDisplayRecord stamped = Message(0, 0, "Dispatch", "", "");
  stamped.stamp = UiClockStamp{2026, 3, 14, 15, 9, 26, 1};
  EXPECT_EQ(Composed(stamped), "HELLO\nFrom:\nDispatch\nReceived Saturday 14 03 2026 3:09:26 PM");
  stamped.kind = 3;
  EXPECT_EQ(Composed(stamped), "HELLO\nTo: Unknown\nSent Saturday 14 03 2026 3:09:26 PM");
  // A text near the limit: the stamp is left out rather than cut.
  MessageDisplayRecord full = Message(0, 0, "", "", "");
  std::memset(full.text, 'x', 160);
  full.text[160] = '\0';
  std::snprintf(full.sender.name, sizeof full.sender.name, "%s", std::string(44, 'n').c_str());
  std::snprintf(full.target.name, sizeof full.target.name, "%s", std::string(44, 't').c_str());
  full.subKind = 2;
  full.stamp.present = 1;
  const std::string composed = Composed(full);
  EXPECT_EQ(composed.find("Received"), std::string::npos);
  EXPECT_LE(composed.size(), UI_MESSAGE_TEXT_CHARS);
}

// A received message: indication 79 while the home screen is on top, 78
// over another screen; the display opens as item 124; its left key closes
// it.
TEST_F(TextViewTest, MessageNotifyIndicationByTopScreen) {
  static MessageDisplayRecord m;
  m = Message(0, 0, "Dispatch", "", "");
  auto calls = CallsOf([] { ui_MessageNotify(&m); });
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ind 1 79 0"), 1) << ::testing::PrintToString(calls);
  ASSERT_NE(View(), nullptr);
  EXPECT_EQ(View()->screen.item, UI_ITEM_MESSAGE_VIEW);
  calls = CallsOf([] { ui_MessageNotify(&m); });
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ind 1 78 0"), 1) << ::testing::PrintToString(calls);
  Key(13);
  tk::RunFor(20);
  Key(13);
  tk::RunFor(20);
  EXPECT_EQ(ui_ScreenKind(ui_FocusWindow()), 1u);
}

}  // namespace

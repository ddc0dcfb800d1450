// The text editor on a booted machine with the factory codeplug (multi-tap
// period 1000 ms) and the screens up: multi-tap on the virtual clock, the
// case modes, the input types, the maximum, the caret's blinking and the
// owner handler's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/low/user_feedback.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/entry/text_editor.h"
#include "ui/framework/screens.h"

namespace {

class TextEditorTest : public ScreensUpTest {
 protected:
  static TextEditRecord* Editor() { return ui_TextEditRecord(ui_FocusWindow()); }
  // An editor of the given maximum, input type and case mode, with a
  // handler that accepts everything (and records its events).
  static void Open(uint32_t maximum, uint32_t inputType, uint32_t caseMode) {
    static uint32_t max, type, mode;
    max = maximum;
    type = inputType;
    mode = caseMode;
    Events().clear();
    Run([] {
      QwWindow* s = ui_TextEditCreate(nullptr, 0);
      ASSERT_NE(s, nullptr);
      ui_TextEditSetInputType(s, type);
      ui_TextEditOpen(s, 0, "Text", "", max, 1, 20,
                      [](QwWindow*, const char*, uint8_t, uint8_t, uint8_t, uint32_t event, uint8_t*) -> uint32_t {
                        Events().push_back(event);
                        return UI_EDIT_CODE_SILENT;
                      });
      if (type == 3) ui_TextEditSetCaseMode(s, mode);
    });
    tk::RunFor(10);
    ASSERT_NE(Editor(), nullptr);
  }
  static std::vector<uint32_t>& Events() {
    static std::vector<uint32_t> events;
    return events;
  }
  // A key pressed and released; then the clock runs on for `after` ms.
  std::vector<std::string> Tap(uint32_t code, uint32_t after = 100) {
    auto calls = Press(code);
    tk::RunFor(after);
    return calls;
  }
  static std::string Text() { return Editor() != nullptr ? Editor()->text : "?"; }
  static std::string Reject() { return "ind 1 " + std::to_string(MMI_IND_REJECT) + " 0"; }
};

// Multi-tap on the virtual clock (period 1000 ms): taps within the period
// step through the key's set, a pause makes the character final.
TEST_F(TextEditorTest, MultiTapTimingTable) {
  struct Row {
    const char* name;
    uint32_t caseMode;
    std::vector<std::pair<uint32_t, uint32_t>> taps;  // key, ms after it
    std::string want;
  };
  const std::vector<Row> rows = {
      {"3 x3 in lower case", 1, {{3, 100}, {3, 100}, {3, 100}}, "c"},
      {"3 x4 gives the digit", 1, {{3, 100}, {3, 100}, {3, 100}, {3, 100}}, "2"},
      {"3 x5 wraps to a", 1, {{3, 100}, {3, 100}, {3, 100}, {3, 100}, {3, 100}}, "a"},
      {"a period apart", 1, {{3, 1100}, {3, 1100}}, "aa"},
      {"another key ends the tap", 1, {{3, 100}, {4, 100}}, "ad"},
      {"mode 2: one capital then lower case", 2, {{3, 1100}, {3, 1100}, {4, 1100}}, "Aad"},
      {"upper case", 3, {{8, 100}, {8, 1100}, {9, 1100}}, "QT"},
      {"digits mode", 4, {{3, 100}, {3, 100}}, "22"},
      {"after a full stop a capital", 1, {{3, 1100}, {2, 1100}, {1, 1100}, {3, 1100}}, "a. A"},
      {"symbols: the second is a comma", 1, {{2, 100}, {2, 1100}}, ","},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Open(160, 3, r.caseMode);
    for (const auto& [key, after] : r.taps) (void)Tap(key, after);
    EXPECT_EQ(Text(), r.want);
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
    Run([] { ui_HomeReturnFlush(); });
  }
}

// Input types: 0 takes digits only ("*" gives nothing), 1 adds "*", 2 adds
// "#"; the case key of type 3 cycles 1 -> 2 -> 3 -> 4 -> 1.
TEST_F(TextEditorTest, InputTypesAndCaseKey) {
  Open(160, 0, 0);
  auto calls = Tap(11);
  EXPECT_EQ(Text(), "");
  EXPECT_NE(std::find(calls.begin(), calls.end(), Reject()), calls.end());
  (void)Tap(3);
  (void)Tap(12);
  EXPECT_EQ(Text(), "2");
  Open(160, 2, 0);
  (void)Tap(11);
  (void)Tap(12);
  (void)Tap(10);
  EXPECT_EQ(Text(), "*#9");
  Open(160, 3, 1);
  std::vector<uint32_t> modes;
  for (int i = 0; i < 4; i++) {
    (void)Tap(12);
    modes.push_back(Editor()->caseMode);
  }
  EXPECT_EQ(modes, (std::vector<uint32_t>{2, 3, 4, 1}));
}

// At the maximum a letter is rejected and the text stays; the left key
// deletes before the caret.
TEST_F(TextEditorTest, MaximumAndDelete) {
  Open(2, 3, 1);
  (void)Tap(3, 1100);
  (void)Tap(4, 1100);
  const auto calls = Tap(5, 1100);
  EXPECT_EQ(Text(), "ad");
  EXPECT_NE(std::find(calls.begin(), calls.end(), Reject()), calls.end());
  (void)Tap(13);
  EXPECT_EQ(Text(), "a");
  EXPECT_EQ(Editor()->caret, 1u);
}

// The caret blinks: its phase toggles every 1000 ms through 0x8008 while
// the editor is on top, and stops when it loses the focus.
TEST_F(TextEditorTest, CaretBlinksUntilFocusOut) {
  Open(160, 3, 1);
  std::vector<uint8_t> phases;
  for (int i = 0; i < 4; i++) {
    tk::RunFor(1000);
    phases.push_back(Editor()->caretPhase);
  }
  EXPECT_EQ(phases, (std::vector<uint8_t>{0, 1, 0, 1}));
  static TextEditRecord* editor;
  editor = Editor();
  Run([] { Qw_WindowSendFocusOut(ui_FocusWindow()); });
  const uint8_t stopped = editor->caretPhase;
  tk::RunFor(3000);
  EXPECT_EQ(editor->caretPhase, stopped);
}

// The symbol sets from the factory tables: the letter set ends with "1".
TEST_F(TextEditorTest, SymbolSetsFromCodeplug) {
  static std::string letters, digits;
  Run([] {
    ui_SymbolSetsLoad();
    letters = ui_MultiTapSet(2, 1);
    digits = ui_MultiTapSet(2, 2);
  });
  EXPECT_EQ(letters, ".,?!'-@:1");
  EXPECT_EQ(digits, "0123456789");
  uint32_t index = 30;
  EXPECT_EQ(ui_MultiTapNext(3, 1, &index, 0), '2') << "only the digit is allowed";
  EXPECT_FALSE(ui_MultiTapAmbiguous(3, 1, 0));
  EXPECT_TRUE(ui_MultiTapAmbiguous(3, 1, 3));
}

}  // namespace

namespace {

// A held key repeats as new presses (engine event 0x8004 while the key is
// down): the left soft key deletes one character per repeat, and a repeat
// after the release (last key 30) does nothing.
TEST_F(TextEditorTest, KeyRepeatDeletesPerTick) {
  Open(20, 0, 4);
  for (const uint32_t k : {2u, 3u, 4u, 5u}) (void)Tap(k, 50);
  ASSERT_EQ(Text(), "0234") << "digit mode: key 2's digit set starts at 0";
  Run([] { ui_KeyEventHandle(KeyEvent{13, 0, 0, 0, 0}); });
  tk::RunFor(10);
  EXPECT_EQ(Text(), "023");
  Run([] { ui_EventDeliverId(UI_EVENT_KEY_REPEAT); });
  Run([] { ui_EventDeliverId(UI_EVENT_KEY_REPEAT); });
  tk::RunFor(10);
  EXPECT_EQ(Text(), "0");
  Run([] { ui_KeyEventHandle(KeyEvent{13, 1, 0, 0, 0}); });
  Run([] { ui_EventDeliverId(UI_EVENT_KEY_REPEAT); });
  tk::RunFor(10);
  EXPECT_EQ(Text(), "0");
}

}  // namespace

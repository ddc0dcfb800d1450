// Number and code entry screens on a booted machine with the factory
// codeplug and the screens up: each variant's keys (text kept and shown,
// labels, the application's requests, feedback), the maxima, the dial
// pause, the secret entry, the drawing of a long text, the template view
// and the faults of operations on other screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "mmi/engine/access_code.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/entry_calls.h"
#include "mmi/heads/head_state.h"
#include "mmi/low/user_feedback.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/entry/entry_screens.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/screens.h"
#include "ui/framework/screens_test_hooks.h"
#include "ui/home/home_screen.h"

namespace {

using Strings = std::vector<std::string>;

class EntryScreensTest : public ScreensUpTest {
 protected:
  static QwWindow* Top() { return ui_FocusWindow(); }
  static const EntryRecord* Entry() {
    const ScreenRecord* r = ui_ScreenRecord(Top());
    return r != nullptr && r->kind == UI_ENTRY_KIND ? reinterpret_cast<const EntryRecord*>(r) : nullptr;
  }
  Strings PressAll(std::initializer_list<uint32_t> codes) {
    Strings all;
    for (const uint32_t c : codes) {
      const Strings one = Press(c);
      all.insert(all.end(), one.begin(), one.end());
    }
    return all;
  }
  // The calls of interest: feedback, popups and the application's requests.
  static Strings Only(const Strings& calls) {
    Strings out;
    for (const std::string& c : calls)
      if (c == Accept() || c == Reject() || c.rfind("ui_ShowPopup", 0) == 0 || c.rfind("mmi_", 0) == 0 ||
          c == "ui_HomeReturnSchedule")
        if (c.rfind("mmi_KeypadDigitsAllowed", 0) != 0)
          out.push_back(c);
    return out;
  }
  static std::string Accept() { return "ind 1 " + std::to_string(MMI_IND_ACCEPT) + " 0"; }
  static std::string Reject() { return "ind 1 " + std::to_string(MMI_IND_REJECT) + " 0"; }
  static bool Has(const Strings& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  static Strings Drawn() {
    static Strings texts;
    texts.clear();
    Run([] { ui_ScreensRedrawTexts([](const QwGc*, int32_t, int32_t, const char* t) { texts.push_back(t); }); });
    return texts;
  }
  static bool Logged(uint32_t line, uint32_t aux1) {
    for (const auto& l : tk::Logs())
      if (l.line == line && l.aux1 == aux1) return true;
    return false;
  }
  static std::string Label(bool second) {
    const EntryRecord* e = Entry();
    return e == nullptr ? "?" : second ? e->screen.label2.text : e->screen.label1.text;
  }
  void Open(std::function<void()> open) {
    Run(std::move(open));
    tk::RunFor(20);
    ASSERT_NE(Entry(), nullptr);
  }
};

// Each variant's keys: the text kept and shown, the labels and what the
// application was asked for.
TEST_F(EntryScreensTest, KeyTableByVariant) {
  struct Row {
    const char* name;
    std::function<void()> open;
    std::vector<uint32_t> keys;
    std::string text, shown, left, right;
    Strings want;  // the application's requests among the calls
  };
  const auto open = [](uint32_t item) { return [item] { (void)ui_ScreenOpen(nullptr, item, 0); }; };
  const std::vector<Row> rows = {
      {"181 digits", open(181), {2, 3}, "12", "12", "OK", "Call", {}},
      {"131 digits", open(131), {10, 1}, "90", "90", "OK", "Call", {}},
      {"159 star and hash are digits", open(159), {11, 12}, "*#", "*#", "OK", "Send", {}},
      {"181 right sends", open(181), {2, 14}, "1", "1", "OK", "Call", {"0x1C3C 1"}},
      {"181 left deletes", open(181), {2, 3, 13}, "1", "1", "OK", "Call", {}},
      {"209 dial", [] { (void)ui_CallEntryOpen(nullptr, 209, 0, 0); }, {2, 11, 4}, "1*3", "1*3", "OK", "Call", {}},
      {"209 right sends the number", [] { (void)ui_CallEntryOpen(nullptr, 209, 0, 0); }, {2, 3, 14}, "12", "12",
       "OK", "Call", {"0x1C3C 12"}},
      {"211 sends each digit", [] { (void)ui_CallEntryOpen(nullptr, 211, 0, 0); }, {5, 6}, "45", "45", "Back",
       "Exit", {"0x1C3C 4", "0x1C3C 5"}},
      {"85 hash sends", [] { (void)ui_CallEntryOpen(nullptr, 85, 0, 0); }, {8, 12}, "7", "7", "OK", "Go",
       {"0x1C3C 7"}},
      {"315 code", [] { (void)ui_CodeEntryOpen(0); }, {2, 11, 12, 3, 14}, "12", "12", "OK", "Enter",
       {"0x1D23 18 12"}},
      {"315 left on empty cancels", [] { (void)ui_CodeEntryOpen(0); }, {13}, "", "", "Exit", "", {"0x1D23 17 "}},
      {"short number", [] { (void)ui_ShortNumberOpen(nullptr, 133, 0); }, {2, 3, 12}, "12", "12", "OK", "Go",
       {"0x1C16 3 12 0"}},
      {"short number star rejected", [] { (void)ui_ShortNumberOpen(nullptr, 133, 0); }, {11}, "", "", "Cancel", "",
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Open(r.open);
    Strings calls;
    HeardList().clear();
    for (const uint32_t k : r.keys) {
      const Strings one = Press(k);
      calls.insert(calls.end(), one.begin(), one.end());
    }
    tk::RunFor(5);
    Strings only = Only(calls);
    // The digits sent to the PERS task (0x1C3C, text at 31).
    for (const ::Heard& h : HeardOf(TASK_PERS, 0x1C3C))
      only.push_back("0x1C3C " + std::string(reinterpret_cast<const char*>(h.body.data() + 23)));
    // The code to the mode dialog (0x1D23: kind at 12, text at 18) and the
    // programmed request by number (0x1C16: kind at 16, row 24, extra 25).
    for (const ::Heard& h : HeardOf(TASK_PERS, 0x1D23))
      only.push_back("0x1D23 " + std::to_string(sys_GetBe32(h.body.data() + 4)) + " " +
                     std::string(reinterpret_cast<const char*>(h.body.data() + 10)));
    for (const ::Heard& h : HeardOf(TASK_PERS, 0x1C16))
      only.push_back("0x1C16 " + std::to_string(sys_GetBe32(h.body.data() + 8)) + " " +
                     std::to_string(h.body[16]) + " " + std::to_string(h.body[17]));
    for (const std::string& w : r.want) EXPECT_TRUE(Has(only, w)) << w << " in " << ::testing::PrintToString(only);
    if (const EntryRecord* e = Entry()) {
      EXPECT_EQ(std::string(e->text), r.text);
      EXPECT_EQ(std::string(e->shown), r.shown);
      EXPECT_EQ(Label(false), r.left);
      EXPECT_EQ(Label(true), r.right);
    }
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
    Run([] { ui_HomeReturnFlush(); });
  }
}

// Maxima 4, 8, 15, 34 and 100: the digit after the maximum is rejected and
// the text stays.
TEST_F(EntryScreensTest, MaximaRejectTheNextDigit) {
  struct Row {
    std::function<void()> open;
    uint32_t maximum;
  };
  const std::vector<Row> rows = {
      {[] { (void)ui_CallEntryOpen(nullptr, 85, 0, 0); }, 4},
      {[] { (void)ui_ScreenOpen(nullptr, 181, 0); }, 8},
      {[] { (void)ui_CodeEntryOpen(0); }, 15},
      {[] { (void)ui_CallEntryOpen(nullptr, 209, 0, 0); }, 34},
      {[] { (void)ui_CallEntryOpen(nullptr, 211, 0, 0); }, 100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.maximum);
    Open(r.open);
    static uint32_t count;
    count = r.maximum;
    // In bursts of ten keys, as fast as hands go: item 211 sends each digit
    // to the PERS task, whose queue drains between bursts.
    for (uint32_t done = 0; done < count; done += 10) {
      static uint32_t burst;
      burst = std::min(10u, count - done);
      Run([] {
        for (uint32_t i = 0; i < burst; i++) ui_KeyEventHandle(KeyEvent{3, 0, 0, 0, 0});
      });
      tk::RunFor(20);
    }
    ASSERT_NE(Entry(), nullptr);
    EXPECT_EQ(std::string(Entry()->text), std::string(r.maximum, '2'));
    const Strings calls = Press(3);
    EXPECT_TRUE(Has(calls, Reject())) << ::testing::PrintToString(calls);
    EXPECT_EQ(std::strlen(Entry()->text), r.maximum);
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
    Run([] { ui_HomeReturnFlush(); });
  }
}

// The dial entry: "*" then "#" leaves one "P" in both texts; "#" alone is
// a digit.
TEST_F(EntryScreensTest, DialPauseReplacesStarHash) {
  Open([] { (void)ui_CallEntryOpen(nullptr, 209, 0, 0); });
  (void)PressAll({2, 11, 12, 12});
  EXPECT_EQ(std::string(Entry()->text), "1P#");
  EXPECT_EQ(std::string(Entry()->shown), "1P#");
}

// The secret entry shows only stars, hands each digit to the access code
// service and clears on a wrong code; a correct one closes the entry.
TEST_F(EntryScreensTest, SecretEntryShowsStarsAndClears) {
  static constexpr uint8_t kCode[] = {1, 2, 3, 4};  // keys 2, 3, 4, 5
  Run([] { mmi_AccessCodeTestLoad(kCode, 4, 4); });
  Open([] { (void)ui_SecretEntryOpen(0); });
  (void)PressAll({2, 3, 4});
  EXPECT_EQ(std::string(Entry()->shown), "***");
  EXPECT_EQ(std::string(Entry()->text).find_first_of("0123456789"), std::string::npos) << "digits not kept";
  const Strings drawn = Drawn();
  EXPECT_TRUE(Has(drawn, "***")) << ::testing::PrintToString(drawn);
  (void)Press(6);
  tk::RunFor(UI_POPUP_DEFAULT_MS + 100);  // the wrong-code popup over the entry ends
  ASSERT_NE(Entry(), nullptr);
  EXPECT_EQ(std::string(Entry()->shown), "") << "a wrong code clears the entry";
  (void)PressAll({2, 3, 4, 5});
  tk::RunFor(20);
  EXPECT_EQ(Entry(), nullptr) << "a correct code closes the entry";
}

// Deleting the last character of the short number entry returns home; the
// number entry closes when its last character is deleted.
TEST_F(EntryScreensTest, DeletingLastCharacterLeaves) {
  Open([] { (void)ui_ShortNumberOpen(nullptr, 133, 0); });
  (void)Press(2);
  const Strings calls = Press(13);
  EXPECT_TRUE(Has(calls, "ui_HomeReturnSchedule")) << ::testing::PrintToString(calls);
  Run([] { ui_HomeReturnFlush(); });
  tk::RunFor(20);
  Open([] { (void)ui_ScreenOpen(nullptr, 181, 0); });
  (void)PressAll({2, 3, 13});
  ASSERT_NE(Entry(), nullptr);
  (void)Press(13);
  tk::RunFor(20);
  EXPECT_EQ(Entry(), nullptr);
}

// A text too long for two lines (60 digits: two lines of this display hold
// 40) shows its end with "..." in front; a short one is drawn whole.
TEST_F(EntryScreensTest, LongTextShowsEndWithDots) {
  Open([] { (void)ui_CallEntryOpen(nullptr, 211, 0, 0); });
  Run([] {
    for (uint32_t i = 0; i < 60; i++) ui_KeyEventHandle(KeyEvent{2 + i % 9, 0, 0, 0, 0});
  });
  tk::RunFor(20);
  const std::string text = Entry()->text;
  ASSERT_EQ(text.size(), 60u);
  const Strings drawn = Drawn();
  const auto top = std::find_if(drawn.begin(), drawn.end(), [](const std::string& s) { return s.rfind("...", 0) == 0; });
  ASSERT_TRUE(top != drawn.end()) << ::testing::PrintToString(drawn);
  const std::string bottom = *(top - 1);
  EXPECT_EQ(text.substr(text.size() - bottom.size()), bottom);
  EXPECT_EQ(text.substr(text.size() - bottom.size() - (top->size() - 3), top->size() - 3), top->substr(3));
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  Run([] { ui_HomeReturnFlush(); });
  Open([] { (void)ui_ScreenOpen(nullptr, 181, 0); });
  (void)PressAll({2, 3});
  EXPECT_TRUE(Has(Drawn(), "12"));
}

// The key map, the A..D keys of event kind 3 in entry mode 1, the item
// classes.
TEST_F(EntryScreensTest, KeyMapAndItemClasses) {
  const std::string map = "0123456789*#";
  for (uint32_t code = 0; code <= 14; code++) {
    const char want = code >= 1 && code <= 12 ? map[code - 1] : '\0';
    EXPECT_EQ(ui_EntryKeyChar(code), want) << code;
  }
  EXPECT_EQ(std::string({ui_EntryKeyCharAD(1, 3, 1), ui_EntryKeyCharAD(3, 3, 1), ui_EntryKeyCharAD(6, 3, 1),
                         ui_EntryKeyCharAD(9, 3, 1), ui_EntryKeyCharAD(2, 3, 1), ui_EntryKeyCharAD(3, 2, 1),
                         ui_EntryKeyCharAD(3, 3, 0)}),
            "DABC122");
  const std::vector<std::pair<uint32_t, uint32_t>> classes = {{128, 0}, {129, 1}, {133, 1}, {181, 1}, {134, 2},
                                                              {211, 2}, {209, 3}, {135, 0}, {85, 0}};
  for (const auto& [item, cls] : classes) EXPECT_EQ(ui_EntryItemClass(item), cls) << item;
}

// The template view: digits in "X" and "Q" places, the suffix of the "Q"
// digits, the compact form's separators and the G/R markers.
TEST_F(EntryScreensTest, TemplateView) {
  struct Row {
    const char* tmpl;
    const char* digits;
    bool compact, mark;
    const char* want;
    uint32_t filled, suffix;
  };
  const std::vector<Row> rows = {
      {"XX-XQQ", "12345", false, false, "12-345", 5, 45},
      {"XX-XQQ", "12", false, false, "12-XSS", 2, 0},
      {"XX-XQQ", "12", true, false, "12", 2, 0},
      {"XX--XX", "1234", true, false, "12-34", 4, 0},
      {"X-X-", "12", true, false, "1-2", 2, 0},
      {"U:XX", "78", false, true, "U:GR", 2, 0},
      {"U:XX", "78", true, false, "78", 2, 0},
  };
  for (const Row& r : rows) {
    char out[64];
    uint32_t suffix = 99;
    EXPECT_EQ(ui_TemplateBuild(r.tmpl, r.digits, r.compact, r.mark, '7', '8', out, sizeof out, &suffix), r.filled)
        << r.tmpl << " " << r.digits;
    EXPECT_STREQ(out, r.want) << r.tmpl << " " << r.digits;
    EXPECT_EQ(suffix, r.suffix) << r.tmpl << " " << r.digits;
  }
  EXPECT_TRUE(ui_TemplateComplete("XX-Q", "123"));
  EXPECT_FALSE(ui_TemplateComplete("XX-Q", "12"));
}

// Faults: an unknown item of the call entry (line 676 and popup 179), a
// handler set on another kind of screen (line 216), a free call set-up
// missing for the dial entry (popup 179), the identity entry during a call
// (popup 383); the top screen is an entry while one is open.
TEST_F(EntryScreensTest, FaultsAndRefusals) {
  Strings calls = CallsOf([] { EXPECT_EQ(ui_CallEntryOpen(nullptr, 100, 0, 0), nullptr); });
  EXPECT_TRUE(Logged(UI_LOG_ENTRY_ITEM, 100));
  EXPECT_TRUE(Has(calls, "ui_ShowPopupText 179")) << ::testing::PrintToString(calls);
  Run([] { ui_EntrySetHandler(ui_HomeWindow(), nullptr); });
  EXPECT_TRUE(Logged(UI_LOG_ENTRY_NOT_ENTRY, ui_ScreenItemOf(ui_HomeWindow())));
  // A call being set up (call display state 1) holds the set-up.
  Run([] { mmi_CallDisplayStateForTest(1); });
  calls = CallsOf([] { EXPECT_EQ(ui_CallEntryOpen(nullptr, 209, 0, 0), nullptr); });
  EXPECT_TRUE(Has(calls, "ui_ShowPopupText 179"));
  Run([] { mmi_CallDisplayStateForTest(0); });
  static bool active;
  Run([] { active = ui_EntryScreenActive(); });
  EXPECT_FALSE(active);
  Open([] { (void)ui_ScreenOpen(nullptr, 181, 0); });
  Run([] { active = ui_EntryScreenActive(); });
  EXPECT_TRUE(active);
}

// A masked entry of the stored blocked number runs the blocked action
// (reject feedback, popup 209) and sends nothing, from the in-call digit
// entry's send and the short number's submit alike; unmasked, or another number,
// goes out as before. A factory radio stores no blocked number.
TEST_F(EntryScreensTest, BlockedMaskedNumberIsNeverSent) {
  constexpr uint32_t kMasked = 0x80000000u;
  struct Case {
    const char* name;
    bool shortNumber;
    uint32_t param;
    const char* blocked;
    bool sent;
  };
  const std::vector<Case> cases = {
      {"digit masked, blocked", false, kMasked, "7", false},
      {"digit unmasked, blocked", false, 0, "7", true},
      {"digit masked, another number", false, kMasked, "8", true},
      {"digit masked, none stored", false, kMasked, "", true},
      {"short number masked, blocked", true, kMasked, "7", false},
      {"short number unmasked, blocked", true, 0, "7", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static const Case* cur;
    cur = &c;
    Run([] { mmi_BlockedNumberSet(cur->blocked); });
    if (c.shortNumber) {
      Open([] { (void)ui_ShortNumberOpen(nullptr, 133, cur->param); });
    } else {
      Open([] { (void)ui_CallEntryOpen(nullptr, 211, cur->param, 0); });
    }
    HeardList().clear();
    // Item 211 sends each digit as it is keyed; the short number submits on "#".
    const Strings calls = c.shortNumber ? PressAll({8, 12}) : PressAll({8});
    tk::RunFor(5);
    const size_t sent = HeardOf(TASK_PERS, c.shortNumber ? 0x1C16 : 0x1C3C).size();
    EXPECT_EQ(sent, c.sent ? 1u : 0u);
    EXPECT_EQ(Has(calls, "ui_ShowPopupText 209"), !c.sent) << ::testing::PrintToString(calls);
    if (!c.sent) {
      EXPECT_TRUE(Has(calls, Reject()));
    }
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
    Run([] { ui_HomeReturnFlush(); });
  }
  Run([] { mmi_BlockedNumberSet(""); });
}

// The entry call class: an entry of another class prepares its own (209
// dials, class 3) and its closing ends it. A request by a typed number
// names a row of 8 bits: "999" is logged and nothing is sent.
TEST_F(EntryScreensTest, CallClassAndRequestNumberBound) {
  static uint32_t cls;
  Open([] { (void)ui_CallEntryOpen(nullptr, 209, 0, 0); });
  Run([] { cls = mmi_CallStateClass(); });
  EXPECT_EQ(cls, 3u);
  (void)PressAll({13});
  tk::RunFor(20);
  ASSERT_EQ(Entry(), nullptr) << "the empty dial entry closed";
  Run([] { cls = mmi_CallStateClass(); });
  EXPECT_NE(cls, 3u);
  Open([] { (void)ui_ShortNumberOpen(nullptr, 133, 0); });
  HeardList().clear();
  (void)PressAll({10, 10, 10, 12});
  tk::RunFor(5);
  EXPECT_TRUE(Logged(MMI_LOG_REQUEST_NUMBER, 999));
  EXPECT_TRUE(HeardOf(TASK_PERS, 0x1C16).empty());
}

}  // namespace

namespace {

// A keypad key on the home screen opens the factory's number entry (item
// 181) with the key as its first digit.
TEST_F(EntryScreensTest, HomeKeypadKeyOpensNumberEntry) {
  (void)PressAll({2, 3});
  ASSERT_NE(Entry(), nullptr);
  EXPECT_EQ(Entry()->screen.item, 181u);
  EXPECT_EQ(std::string(Entry()->text), "12");
  (void)PressAll({13, 13});
  tk::RunFor(20);
  EXPECT_EQ(Entry(), nullptr);
  EXPECT_EQ(ui_ScreenKind(Top()), 1u) << "the home screen";
}

}  // namespace

namespace {

class IdEntryTest : public EntryScreensTest {
 protected:
  // The call state notice 0x1C11: channel, prepared flag, "can continue",
  // the call's fill character.
  static void CallState(uint8_t prepared, char fill = '\0') {
    static std::vector<uint8_t> m;
    m.assign(20, 0);
    auto* head = reinterpret_cast<TaskMessage*>(m.data());
    head->size = static_cast<uint16_t>(m.size());
    head->id = 0x1C11;
    m[13] = 4;  // channel 4
    m[14] = prepared;
    m[15] = 1;
    m[16] = static_cast<uint8_t>(fill);
    Run([] { ui_EventDeliver(reinterpret_cast<const TaskMessage*>(m.data())); });
    tk::RunFor(20);
  }
  static void Home() {
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
    Run([] { ui_HomeReturnFlush(); });
    tk::RunFor(20);
  }
};

// The identity entries wait for the call state and then take the shape of
// the call record: the radio keeps no identity template, so a plain
// identity (item 130) of up to 8 digits (the highest unit id, 16776415,
// fits and a ninth digit is refused) led by the fill character of the call
// state notice; without a prepared record, popup 950; once the entry's
// prepared call is no longer of the number class, the record is not valid:
// popup 951.
TEST_F(IdEntryTest, BuiltFromCallRecord) {
  struct Row {
    const char* name;
    uint32_t fill, prepared;
    bool classEnded;
    std::vector<uint32_t> keys;
    std::string text, popup;
  };
  const std::vector<Row> rows = {
      {"highest unit id", 0, 1, false, {2, 7, 8, 8, 7, 5, 2, 6, 6}, "16776415", ""},
      {"plain with fill", '5', 1, false, {2, 3, 4}, "5123", ""},
      {"plain left keeps the fill", '5', 1, false, {2, 3, 13, 13}, "5", ""},
      {"not prepared", 0, 0, false, {}, "", "ui_ShowPopupText 950"},
      {"call class ended", 0, 1, true, {}, "", "ui_ShowPopupText 951"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Open([] { (void)ui_ScreenOpen(nullptr, 132, 0); });
    EXPECT_EQ(Entry()->screen.item, 132u);
    if (r.classEnded) Run([] { mmi_EntryPrepareEnd(); });
    calls_.clear();
    CallState(static_cast<uint8_t>(r.prepared), static_cast<char>(r.fill));
    if (!r.popup.empty()) {
      EXPECT_TRUE(Has(calls_, r.popup)) << ::testing::PrintToString(calls_);
      Home();
      continue;
    }
    for (const uint32_t k : r.keys) (void)Press(k);
    ASSERT_NE(Entry(), nullptr);
    EXPECT_EQ(Entry()->screen.item, 130u);
    EXPECT_EQ(std::string(Entry()->text), r.text);
    EXPECT_EQ(std::string(Entry()->shown), r.text);
    Home();
  }
}

// The call state notice hands the entry the call's fill character when the
// call can continue; when it cannot (and no owner claims the notice) the
// entry refuses with popup 176 and keeps its fill.
TEST_F(IdEntryTest, CallStateTakesFillCharacter) {
  Open([] { (void)ui_NumberEntryOpen(nullptr, 181, 0, 0); });
  ASSERT_NE(Entry(), nullptr);
  static std::vector<uint8_t> m;
  const auto send = [](uint8_t canContinue, char fill) {
    m.assign(20, 0);
    auto* head = reinterpret_cast<TaskMessage*>(m.data());
    head->size = 20;
    head->id = 0x1C11;
    m[13] = 4;
    m[14] = 1;
    m[15] = canContinue;
    m[16] = static_cast<uint8_t>(fill);
    Run([] { ui_EventDeliver(reinterpret_cast<const TaskMessage*>(m.data())); });
    tk::RunFor(20);
  };
  const EntryRecord* entry = Entry();  // stays beneath the popup
  send(1, '0');
  EXPECT_EQ(entry->fill, '0');
  EXPECT_EQ(entry->channel, 4u);
  calls_.clear();
  send(0, '9');
  EXPECT_TRUE(Has(calls_, "ui_ShowPopupText 176")) << ::testing::PrintToString(calls_);
  EXPECT_EQ(entry->fill, '0');
  Home();
}

// The plain identity is sent with the right key as a dial request; the
// second form (item 133) applies its opening key once built.
TEST_F(IdEntryTest, PlainSendAndOpeningKey) {
  Open([] { (void)ui_ScreenOpen(nullptr, 132, 0); });
  CallState(1);
  HeardList().clear();
  (void)PressAll({2, 3, 14});
  tk::RunFor(5);
  const auto dialled = HeardOf(TASK_PERS, 0x1C3C);
  ASSERT_EQ(dialled.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(dialled[0].body.data() + 23), "12") << "the dial request's text";
  Home();
  Open([] { (void)ui_ScreenOpen(nullptr, 133, 5); });
  CallState(1);
  EXPECT_EQ(std::string(Entry()->text), "4") << "the opening key 5 applied";
  Home();
  Open([] { (void)ui_ScreenOpen(nullptr, 135, 3); });
  EXPECT_EQ(std::string(Entry()->text), "2") << "item 135: the short number entry with its opening key";
}

// A plain identity sending its digits at once (entry mode 2) sends each
// key's digit on press and releases it with the key; while it does, the
// entry holds the keys.
TEST_F(IdEntryTest, PlainDigitsSentAtOnce) {
  Open([] { (void)ui_ScreenOpen(nullptr, 132, 0); });
  CallState(1);
  static bool held;
  Run([] { held = ui_EntryKeyHeld(ui_FocusWindow(), 3); });
  EXPECT_FALSE(held);
  Run([] { ui_EntrySetModes(ui_FocusWindow(), 2, 1); });
  Run([] { held = ui_EntryKeyHeld(ui_FocusWindow(), 3); });
  EXPECT_TRUE(held);
  HeardList().clear();
  Run([] {
    ui_KeyEventHandle(KeyEvent{3, 2, 0, 0, 0});
    ui_KeyEventHandle(KeyEvent{3, 1, 0, 0, 0});
  });
  tk::RunFor(5);
  // The press dials the digit on the call's channel (4); the release sends
  // nothing more.
  const auto sent = HeardOf(TASK_PERS, 0x1C3C);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sys_GetBe16(sent[0].body.data() + 4), 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(sent[0].body.data() + 23), "2");
  EXPECT_EQ(std::string(Entry()->text), "") << "sent, not kept";
}

// The template entry of item 134: refused with popup 952 when the head
// does not allow it; otherwise, with no identity template stored, the
// refusal indication and no screen.
TEST_F(IdEntryTest, TemplateEntryOpen) {
  static bool allowed;
  Run([] { allowed = mmi_HeadFeatureCurrent(); });
  static QwWindow* s;
  const Strings calls = CallsOf([] { s = ui_TemplateEntryOpen(nullptr, 134, 0, 0); });
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(Entry(), nullptr);
  if (!allowed) {
    EXPECT_TRUE(Has(calls, "ui_ShowPopupText 952")) << ::testing::PrintToString(calls);
  } else {
    EXPECT_FALSE(Has(calls, "ui_ShowPopupText 952")) << ::testing::PrintToString(calls);
  }
}

}  // namespace

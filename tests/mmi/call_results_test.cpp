// Call result dialogs (item 150) by result type and the request status
// dialogs (items 313, 314, 316) on a booted machine with the screens up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/mmi/screens_up_fixture.h"
#include "ui/dialogs/call_result_dialogs.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/texts/ui_texts.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/format_text.h"

namespace {

class CallResultTest : public ScreensUpTest {
 protected:
  static DialogRecord* Open(uint32_t item) {
    DialogRecord* d = nullptr;
    RunOnTask(TASK_UIMMI_ENGINE, [&d, item] {
      QwWindow* w = ui_ScreenFindDepth(item, nullptr);
      if (w != nullptr) d = ui_GetDialogRecord(w);
    });
    return d;
  }
  static uint32_t Count(uint32_t item) {
    uint32_t n = 0;
    RunOnTask(TASK_UIMMI_ENGINE, [&n, item] {
      for (QwWindow* w = ui_TopScreen(); w != nullptr; w = w->parent)
        if (ui_ScreenRecord(w) != nullptr && ui_ScreenItemOf(w) == item) n++;
    });
    return n;
  }
  static std::string Lines(const DialogRecord* d) {
    std::string s;
    for (const auto& line : d->lines) s += line;
    return s;
  }
  std::vector<std::string> Indications() {
    std::vector<std::string> out;
    for (const std::string& c : calls_)
      if (c.rfind("ind ", 0) == 0) out.push_back(c);
    return out;
  }
  // A plain screen of `item` over the top screen (list screens' stand-in).
  static void Plain(uint32_t item) {
    QwWindow* w = ui_ScreenPlainCreate(ui_TopScreen(), item, 0, 0);
    ui_ScreenMapRaise(w);
  }
  void Home() {
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
  }
  // The kinds of the connection operation's answers (0x1D23) that fn sends.
  static std::vector<uint32_t> AnswerKinds(std::function<void()> fn) {
    std::vector<uint32_t> kinds;
    for (const Bytes& b : Heard(TASK_PERS, MSG_ID_MODE_DIALOG_REQUEST, std::move(fn)))
      kinds.push_back(sys_GetBe32(b.data() + 4));
    return kinds;
  }
};

TEST_F(CallResultTest, ResultTypeTable) {
  struct Case {
    uint32_t type;
    const char* name;
    uint32_t number, subKind;
    uint32_t opened, text, icon;
    std::vector<std::string> ind;
    UiDialogHandler handler;
  } cases[] = {
      {2, "Bob", 0, 0, 1, 581, 4, {"ind 1 195 0"}, ui_CallResultCloseHandler},
      {4, "Bob", 0, 4, 1, 502, 2, {}, ui_CallResultLevelHandler},
      {4, "Bob", 0, 0, 1, 502, 2, {}, ui_CallResultCloseHandler},
      {8, "Bob", 0, 0, 1, 595, 4, {"ind 1 132 0"}, ui_CallResultCancelHandler},
      {10, "", 0, 0, 1, 505, 2, {}, ui_CallResultCloseHandler},
      {11, "", 0, 0, 1, 608, 4, {"ind 1 195 0"}, ui_CallResultCloseHandler},
      {14, "", 0, 0, 1, 611, 4, {"ind 1 195 0"}, ui_CallResultCloseHandler},
      {11, "Bob", 1, 0, 1, 502, 2, {}, ui_CallResultLevelHandler},
      {14, "", 5, 0, 1, 957, 2, {}, ui_CallResultLevelHandler},
      {12, "", 0, 0, 1, 503, 2, {"ind 1 132 0"}, ui_CallResultCloseHandler},
      {17, "", 1, 0, 1, 503, 2, {"ind 1 132 0"}, ui_CallResultCloseHandler},
      {17, "", 5, 0, 1, 939, 2, {"ind 1 132 0"}, ui_CallResultCloseHandler},
      {16, "", 0, 0, 1, 618, 5, {"ind 1 56 0"}, ui_CallResultCloseHandler},
      {20, "", 0, 0, 1, 944, 12, {"ind 1 195 0"}, ui_CallResultCloseHandler},
      {21, "Bob", 3, 0, 1, 964, 1, {}, ui_CallResultCloseHandler},
      {19, "Bob", 0, 0, 0, 0, 0, {"ind 1 195 0"}, nullptr},
      {3, "Bob", 0, 0, 0, 0, 0, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.name + " " + std::to_string(c.number));
    Home();
    calls_.clear();
    uint32_t opened = 9;
    Run([&] { opened = ui_ShowCallResult(c.type, c.name, c.number, c.subKind); });
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(Indications(), c.ind);
    const DialogRecord* d = Open(UI_ITEM_CALL_RESULT);
    ASSERT_EQ(d != nullptr, c.opened != 0);
    if (d == nullptr) continue;
    EXPECT_EQ(d->textId, c.text);
    EXPECT_EQ(d->iconKind, c.icon);
    EXPECT_EQ(d->handler, c.handler);
    EXPECT_EQ(d->closeMode, 1u);
  }
}

TEST_F(CallResultTest, FormatsAndAlert) {
  Run([] { (void)ui_ShowCallResult(8, "A very long party name", 0, 0); });
  const DialogRecord* d = Open(UI_ITEM_CALL_RESULT);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Lines(d), "Calling A very long pa");  // text 595 with the name cut at 14
  Home();
  calls_.clear();
  Run([] { (void)ui_ShowCallResult(4, "Bob", 0, 0); });
  tk::RunFor(900);
  EXPECT_TRUE(Indications().empty());
  tk::RunFor(200);
  EXPECT_EQ(Indications(), (std::vector<std::string>{"ind 1 133 0"}));
}

// A result of type 11 or 14 while one is shown updates the open one.
TEST_F(CallResultTest, SecondResultUpdatesTheOpenDialog) {
  Run([] { (void)ui_ShowCallResult(2, "Bob", 0, 0); });
  uint32_t opened = 9;
  Run([&opened] { opened = ui_ShowCallResult(11, "", 1, 0); });
  EXPECT_EQ(opened, 0u);
  EXPECT_EQ(Count(UI_ITEM_CALL_RESULT), 1u);
  EXPECT_EQ(Open(UI_ITEM_CALL_RESULT)->handler, ui_CallResultLevelHandler);
  // Any other number: retried with an empty name when its time runs out.
  Run([&opened] { opened = ui_ShowCallResult(14, "", 5, 0); });
  EXPECT_EQ(opened, 0u);
  EXPECT_EQ(Open(UI_ITEM_CALL_RESULT)->handler, ui_CallResultRetry);
  tk::RunFor(2300);
  const DialogRecord* d = Open(UI_ITEM_CALL_RESULT);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->textId, 957u);
  EXPECT_EQ(Count(UI_ITEM_CALL_RESULT), 1u);
}

// The left key closes the screens down to the node screen (item 294).
TEST_F(CallResultTest, LeftKeyClosesDownToTheNodeScreen) {
  Run([] {
    Plain(UI_ITEM_NODE_SCREEN);
    Plain(163);
    Plain(165);
    (void)ui_ShowCallResult(2, "Bob", 0, 0);
  });
  tk::RunFor(20);
  Run([] { EXPECT_EQ(ui_CallResultLevels(ui_ScreenFindDepth(UI_ITEM_CALL_RESULT, nullptr)), 3u); });
  (void)Press(13);
  tk::RunFor(20);
  Run([] { EXPECT_EQ(ui_TopScreenItem(), UI_ITEM_NODE_SCREEN); });
  // Without item 294 below: one level.
  Home();
  Run([] {
    Plain(163);
    (void)ui_ShowCallResult(2, "Bob", 0, 0);
  });
  tk::RunFor(20);
  Run([] { EXPECT_EQ(ui_CallResultLevels(ui_ScreenFindDepth(UI_ITEM_CALL_RESULT, nullptr)), 1u); });
}

// No request runs (the engine's operation flag is clear): items 313 and 316
// close again once they have the focus.
TEST_F(CallResultTest, RequestStatus) {
  struct Case {
    uint32_t kind;
    bool overNodeScreen;
    uint32_t item, text;
  } cases[] = {
      {1, true, 313, 596},  {4, true, 313, 597},  {9, true, 316, 599}, {13, true, 316, 600}, {14, true, 314, 601},
      {18, true, 313, 943}, {1, false, 0, 0},     {14, false, 314, 601}, {2, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.overNodeScreen ? " over 294" : " over home"));
    Home();
    Run([&c] {
      if (c.overNodeScreen) Plain(UI_ITEM_NODE_SCREEN);
      ui_ShowRequestStatus(c.kind, "net");
      EXPECT_FALSE(ui_CallResultFlag());
      EXPECT_EQ(ui_OperationDialogOpen(), c.item != 0);
      if (c.item == 0) return;
      QwWindow* w = ui_ScreenFindDepth(c.item, nullptr);
      ASSERT_NE(w, nullptr);
      const DialogRecord* d = ui_GetDialogRecord(w);
      EXPECT_EQ(d->textId, c.text);
      EXPECT_EQ(d->closeMode, c.item == 314 ? 1u : 3u);
    });
    tk::RunFor(20);
    EXPECT_EQ(Count(c.item), c.item == 314 ? 1u : 0u);
  }
  // A second status closes the first.
  Home();
  Run([] {
    Plain(UI_ITEM_NODE_SCREEN);
    ui_ShowRequestStatus(1, "a");
    ui_ShowRequestStatus(9, "b");
    EXPECT_EQ(ui_TopScreenItem(), 316u);
    EXPECT_EQ(ui_ScreenFindDepth(313, nullptr), nullptr);
  });
}

std::string TextOf(uint32_t id) {
  char b[64] = {};
  (void)ui_TextGet(id, b, sizeof b);
  return b;
}

// The status summary: no module keeps its values, so it shows the
// not-set reading (status 0, no count), nothing of the special state or
// the number; its timer is 10 s with icon kind 14.
TEST_F(CallResultTest, StatusSummary) {
  Run([] { (void)ui_ScreenOpen(ui_TopScreen(), 207, 0); });
  const DialogRecord* d = Open(207);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->iconKind, 14u);
  EXPECT_EQ(Lines(d), TextOf(342) + TextOf(366));  // one line each
  Home();
}

// The summary's lines for each status value, the special state, the
// counter and the number (its formats are the factory's codeplug texts).
TEST_F(CallResultTest, StatusSummaryLines) {
  const auto fmt = [](uint32_t id, uint32_t value) {
    char out[64] = {};
    (void)ui_FormatText(out, sizeof out, TextOf(id).c_str(), {value});
    return std::string(out);
  };
  struct Case {
    UiStatusSummary summary;
    std::string want;
  };
  const std::string noCount = "\n" + TextOf(366);
  const std::vector<Case> cases = {
      {{false, 0, false, 0, 0, 0}, TextOf(342) + noCount},
      {{false, 1, false, 0, 0, 0}, TextOf(343) + noCount},
      {{false, 2, false, 0, 0, 0}, TextOf(342) + noCount},
      {{false, 3, false, 0, 0, 0}, TextOf(343) + noCount},
      {{false, 4, false, 0, 0, 0}, TextOf(344) + noCount},
      {{false, 5, false, 0, 0, 0}, TextOf(344) + noCount},
      {{false, 6, false, 0, 0, 0}, TextOf(345) + noCount},
      {{false, 0xFFFFFFFF, false, 0, 0, 0}, TextOf(345) + noCount},
      {{false, 1, true, 7, 0, 0}, TextOf(343) + "\n" + fmt(346, 7)},
      {{false, 0, false, 0, 1, 4321}, TextOf(342) + noCount + "\n" + fmt(347, 4321)},
      {{false, 0, false, 0, 2, 4321}, TextOf(342) + noCount},
      {{true, 4, true, 7, 1, 4321}, TextOf(282)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    char text[UI_CALL_RESULT_TEXT_CHARS + 1] = {};
    Run([&c, &text] { ui_Status207Text(c.summary, text, sizeof text); });
    EXPECT_EQ(text, c.want);
  }
  char tiny[4] = {'x', 'x', 'x', 'x'};
  Run([&tiny] { ui_Status207Text(UiStatusSummary{false, 4, true, 12345, 1, 7}, tiny, sizeof tiny); });
  EXPECT_EQ(std::strlen(tiny), 3u) << "cut within the buffer";
}

// The pending request is the connection operation: while its flag is set
// only the left key; else the right key sends item 309's answer (kind 5).
TEST_F(CallResultTest, PendingRequest) {
  Run([] { mmi_ModeDialogFlagSet(0); });
  Run([] { (void)ui_ScreenOpen(ui_TopScreen(), 309, 0); });
  const DialogRecord* d = Open(309);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(Lines(d).find(TextOf(606).substr(0, 6)), std::string::npos) << Lines(d);
  EXPECT_EQ(AnswerKinds([] { ui_KeyEventHandle(KeyEvent{14, 0, 0, 0, 0}); }), std::vector<uint32_t>{5});
  Home();
  // The flag's rise starts the Bluetooth manager, which reads instance 1.
  ASSERT_EQ(BuildCodeplugInstance(1, fc_FactoryInstance(1)), 0u);
  Run([] { mmi_ModeDialogFlagSet(1); });
  Run([] { (void)ui_ScreenOpen(ui_TopScreen(), 309, 0); });
  d = Open(309);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(Lines(d).find(TextOf(605).substr(0, 6)), std::string::npos) << Lines(d);
  EXPECT_TRUE(AnswerKinds([] { ui_KeyEventHandle(KeyEvent{14, 0, 0, 0, 0}); }).empty()) << "running: refused";
  Run([] { mmi_ModeDialogFlagSet(0); });
}

// The call notice: shown only for reports of kind 8; a call answer opens
// the accepted notice at once when the notice is on top, the refused one
// on a refusal.
TEST_F(CallResultTest, CallNoticeAndFollowUps) {
  Run([] { ui_ShowCallNotice(CallNoticeReport{7, 3, 0, {}}); });
  EXPECT_EQ(Count(200), 0u);
  Run([] { ui_ShowCallNotice(CallNoticeReport{8, 3, 0, {}}); });
  const DialogRecord* d = Open(200);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Lines(d).rfind(TextOf(353).substr(0, 6), 0), 0u) << Lines(d);
  // The call answer as the notice's filter gets it (byte 12: answered).
  alignas(8) static uint8_t answer[16];
  auto toNotice = [](uint8_t answered) {
    std::fill(std::begin(answer), std::end(answer), 0);
    answer[1] = 16;
    answer[2] = 0x1C;
    answer[3] = 0x1D;
    answer[12] = answered;
    auto* m = reinterpret_cast<TaskMessage*>(answer);
    m->size = 16;
    m->id = 0x1C1D;
    Run([m] { (void)ui_CallNoticeFilter(ui_TopScreen(), QW_EVENT_ENGINE, reinterpret_cast<uintptr_t>(m), 0); });
    tk::RunFor(20);
  };
  toNotice(1);
  ASSERT_NE(Open(201), nullptr);
  EXPECT_EQ(Open(201)->textId, 977u);
  Home();
  Run([] { ui_ShowCallNotice(CallNoticeReport{8, 2, 0x20, {}}); });
  d = Open(200);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(Lines(d).find(TextOf(358).substr(0, 4)), std::string::npos) << Lines(d);
  calls_.clear();
  toNotice(0);
  ASSERT_NE(Open(202), nullptr);
  EXPECT_EQ(Open(202)->textId, 334u);
  EXPECT_NE(std::find(calls_.begin(), calls_.end(), "ind 1 81 0"), calls_.end()) << "the refused indication";
  EXPECT_NE(std::find(calls_.begin(), calls_.end(), "ind 1 81 0"), calls_.end());
}

// The notice closes on a call frame of kind 8, read at the frame's kind
// word (+28) as the home screen reads it: a frame whose first word (+12)
// is 8 but whose kind is another stays, and so does a short frame.
TEST_F(CallResultTest, CallNoticeClosesOnFrameKindEight) {
  struct Case {
    uint32_t word12, kind28;
    uint16_t size;
    bool closes;
  } cases[] = {{0, 8, 632, true}, {8, 1, 632, false}, {0, 8, 30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word12 * 100 + c.kind28);
    Run([] { ui_ShowCallNotice(CallNoticeReport{8, 3, 0, {}}); });
    ASSERT_NE(Open(200), nullptr);
    std::vector<uint8_t> frame(632, 0);
    auto* m = reinterpret_cast<TaskMessage*>(frame.data());
    m->size = c.size;
    m->id = 0x1C13;
    frame[15] = static_cast<uint8_t>(c.word12);
    frame[31] = static_cast<uint8_t>(c.kind28);
    Run([m] { (void)ui_CallNoticeFilter(ui_TopScreen(), QW_EVENT_ENGINE, reinterpret_cast<uintptr_t>(m), 0); });
    tk::RunFor(20);
    EXPECT_EQ(Count(200) == 0, c.closes);
    Home();
  }
}

// The request dialogs 306..308 answer the connection operation with their
// item's kind (4..6) on the right key; the left key sends nothing.
TEST_F(CallResultTest, RequestDialog) {
  const struct {
    uint32_t item, kind;
  } cases[] = {{306, 4}, {307, 5}, {308, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Run([item = c.item] { (void)ui_ScreenOpen(ui_TopScreen(), item, 0); });
    ASSERT_NE(Open(c.item), nullptr);
    EXPECT_EQ(Open(c.item)->closeMode, 3u);
    EXPECT_TRUE(AnswerKinds([] { ui_KeyEventHandle(KeyEvent{13, 0, 0, 0, 0}); }).empty());
    Home();
    Run([item = c.item] { (void)ui_ScreenOpen(ui_TopScreen(), item, 0); });
    EXPECT_EQ(AnswerKinds([] { ui_KeyEventHandle(KeyEvent{14, 0, 0, 0, 0}); }), std::vector<uint32_t>{c.kind});
    Home();
  }
}

}  // namespace

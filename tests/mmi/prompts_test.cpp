// The remote prompt (item 397) against requests 0x1D57 and updates 0x1D59
// sent to the engine, the answers 0x1D58 and statuses 0x1D5A it sends to the
// PERS task, and the programming-mode text of item 141.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/mode_dialogs.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/prompts.h"

namespace {

struct Prompt {
  uint8_t node = 5;
  uint8_t port = 1;
  uint32_t id = 0x01020304;
  uint32_t kind = 1;
  std::string title;
  std::string text = "Proceed?";
  std::string left = "No";
  std::string right = "Yes";
  uint8_t insist = 0;
  uint8_t needsAnswer = 1;
  uint8_t alert = 0;
};

// The request's bytes from byte 12 on (the fixture sends the address).
Bytes Payload(const Prompt& p) {
  Bytes b(UI_PROMPT_REQUEST_SIZE - 12, 0);
  auto at = [&b](uint32_t offset) { return b.data() + offset - 12; };
  sys_PutBe32(at(UI_PROMPT_AT_ID), p.id);
  sys_PutBe32(at(UI_PROMPT_AT_KIND), p.kind);
  std::memcpy(at(UI_PROMPT_AT_TITLE), p.title.data(), std::min<size_t>(p.title.size(), 16));
  std::memcpy(at(UI_PROMPT_AT_TEXT), p.text.data(), std::min<size_t>(p.text.size(), 46));
  std::memcpy(at(UI_PROMPT_AT_LEFT), p.left.data(), std::min<size_t>(p.left.size(), 16));
  std::memcpy(at(UI_PROMPT_AT_RIGHT), p.right.data(), std::min<size_t>(p.right.size(), 16));
  *at(UI_PROMPT_AT_INSIST) = p.insist;
  *at(UI_PROMPT_AT_NEEDS_ANSWER) = p.needsAnswer;
  *at(UI_PROMPT_AT_ALERT) = p.alert;
  return b;
}

class PromptTest : public ScreensUpTest {
 protected:
  void TearDown() override {
    mmi_CallDisplayTestReset();
    ScreensUpTest::TearDown();
  }
  // Sends the request; returns the answers (word at 16 of 0x1D58).
  std::vector<uint32_t> Request(const Prompt& p, uint32_t size = UI_PROMPT_REQUEST_SIZE) {
    HeardList().clear();
    ToEngine(UI_MSG_PROMPT_REQUEST, size, Payload(p), p.node, p.port);
    tk::RunFor(50);
    return Answers();
  }
  std::vector<uint32_t> Answers() {
    std::vector<uint32_t> out;
    for (const ::Heard& h : HeardOf(TASK_PERS, UI_MSG_PROMPT_ANSWER)) out.push_back(sys_GetBe32(h.body.data() + 8));
    return out;
  }
  // Sends an update; returns the statuses (word at 20 of 0x1D5A).
  std::vector<uint32_t> Update(const Prompt& p, uint32_t query) {
    HeardList().clear();
    Bytes b(8, 0);
    sys_PutBe32(b.data(), p.id);
    sys_PutBe32(b.data() + 4, query);
    ToEngine(UI_MSG_PROMPT_UPDATE, UI_PROMPT_UPDATE_SIZE, b, p.node, p.port);
    tk::RunFor(50);
    std::vector<uint32_t> out;
    for (const ::Heard& h : HeardOf(TASK_PERS, UI_MSG_PROMPT_STATUS)) {
      EXPECT_EQ(sys_GetBe32(h.body.data() + 8), query);
      out.push_back(sys_GetBe32(h.body.data() + 12));
    }
    return out;
  }
  static uint32_t PromptsOpen() {
    uint32_t n = 0;
    RunOnTask(TASK_UIMMI_ENGINE, [&n] {
      for (QwWindow* w = ui_TopScreen(); w != nullptr; w = w->parent)
        if (ui_ScreenRecord(w) != nullptr && ui_ScreenItemOf(w) == UI_ITEM_PROMPT) n++;
    });
    return n;
  }
  static DialogRecord* PromptDialog() {
    DialogRecord* d = nullptr;
    RunOnTask(TASK_UIMMI_ENGINE, [&d] {
      QwWindow* w = ui_ScreenFindDepth(UI_ITEM_PROMPT, nullptr);
      if (w != nullptr) d = ui_GetDialogRecord(w);
    });
    return d;
  }
  static std::string Lines(const DialogRecord* d) {
    std::string s;
    for (const auto& line : d->lines) s += line;
    return s;
  }
  std::vector<uint32_t> Key(uint32_t code) {
    HeardList().clear();
    (void)Press(code);
    tk::RunFor(50);
    return Answers();
  }
};

TEST_F(PromptTest, AnswerLayout) {
  Prompt p;
  Request(p);
  const std::vector<::Heard> heard = HeardOf(TASK_PERS, UI_MSG_PROMPT_ANSWER);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].body, (Bytes{5, 1, sys_LocalNodeId(), 0, 1, 2, 3, 4, 0, 0, 0, 1}));
}

// Which requests are shown and what is answered, by the screen in focus,
// a call, insist and a second request.
TEST_F(PromptTest, RequestTable) {
  enum Focus { kHome, kOtherScreen, kSamePrompt, kOtherRequester, kOtherId };
  struct Case {
    const char* name;
    Focus focus;
    bool call;
    uint8_t insist;
    uint8_t needsAnswer;
    std::vector<uint32_t> want;
    uint32_t open;
    uint32_t closeMode;
  } cases[] = {
      {"home, idle, needs an answer", kHome, false, 0, 1, {1}, 1, 3},
      {"home, idle, timed", kHome, false, 0, 0, {1}, 1, 1},
      {"home, call", kHome, true, 0, 1, {0}, 0, 0},
      {"home, call, insist", kHome, true, 1, 1, {1}, 1, 3},
      {"a menu in focus", kOtherScreen, false, 1, 1, {}, 0, 0},
      {"the same prompt again", kSamePrompt, false, 1, 1, {}, 1, 3},
      {"another requester", kOtherRequester, false, 1, 1, {}, 1, 3},
      {"another prompt id", kOtherId, false, 1, 1, {}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
    Prompt first;
    if (c.focus == kOtherScreen) Run([] { (void)ui_TestTapsOpenScreen(163); });
    if (c.focus >= kSamePrompt) {
      ASSERT_EQ(Request(first), (std::vector<uint32_t>{1}));
    }
    Prompt p;
    p.insist = c.insist;
    p.needsAnswer = c.needsAnswer;
    if (c.focus == kOtherRequester) p.node = 6;
    if (c.focus == kOtherId) p.id = 9;
    mmi_CallDisplayStateForTest(c.call ? 1 : 0);
    EXPECT_EQ(Request(p), c.want);
    mmi_CallDisplayStateForTest(0);
    EXPECT_EQ(PromptsOpen(), c.open);
    if (c.open != 0) {
      const DialogRecord* d = PromptDialog();
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->closeMode, c.closeMode);
      EXPECT_EQ(d->screen.owner, c.focus >= kSamePrompt ? first.node : p.node);
    }
  }
}

// A peer's malformed requests never stop the radio.
TEST_F(PromptTest, BadKindIsAnsweredZeroAndShortIsDropped) {
  Prompt p;
  p.kind = 6;
  EXPECT_EQ(Request(p), (std::vector<uint32_t>{0}));
  EXPECT_TRUE(tk::Logged(UI_LOG_PROMPT_KIND));
  EXPECT_EQ(PromptsOpen(), 0u);
  p.kind = 1;
  EXPECT_TRUE(Request(p, UI_PROMPT_REQUEST_SIZE - 1).empty());
  EXPECT_TRUE(tk::Logged(UI_LOG_PROMPT_SHORT));
  EXPECT_EQ(PromptsOpen(), 0u);
}

TEST_F(PromptTest, DialogContentByKind) {
  const uint32_t icons[] = {5, 4, 0, 2, 6, 14};
  for (uint32_t kind = 0; kind < 6; kind++) {
    SCOPED_TRACE(kind);
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(20);
    Prompt p;
    p.kind = kind;
    p.id = 100 + kind;
    p.title = "TITLE";
    p.text = "QUESTION";
    p.left = "ABCDEFGHIJKL";
    p.right = "OK";
    ASSERT_EQ(Request(p), (std::vector<uint32_t>{1}));
    const DialogRecord* d = PromptDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->iconKind, icons[kind]);
    EXPECT_EQ(Lines(d), kind == 5 ? "TITLEQUESTION" : "QUESTION");
    EXPECT_STREQ(d->screen.label1.text, "ABCDEFGH");
    EXPECT_STREQ(d->screen.label2.text, "OK");
  }
  // Fields filled to their end without a terminator are cut at the field.
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(20);
  Prompt full;
  full.id = 77;
  full.text = std::string(46, 'A');
  full.left = std::string(16, 'L');
  ASSERT_EQ(Request(full), (std::vector<uint32_t>{1}));
  const DialogRecord* d = PromptDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Lines(d), std::string(45, 'A'));
  EXPECT_STREQ(d->screen.label1.text, "LLLLLLLL");
}

TEST_F(PromptTest, KeysAnswerOnce) {
  Prompt p;
  Request(p);
  EXPECT_EQ(Key(14), (std::vector<uint32_t>{4}));  // right, then closed: nothing more
  EXPECT_EQ(PromptsOpen(), 0u);

  p.id = 2;
  Request(p);
  EXPECT_EQ(Key(13), (std::vector<uint32_t>{3}));
  EXPECT_EQ(PromptsOpen(), 0u);

  p.id = 3;
  Request(p);
  EXPECT_EQ(Key(23), (std::vector<uint32_t>{2}));  // home: closed without an answer
  EXPECT_EQ(PromptsOpen(), 0u);

  p.id = 4;
  p.left = "";
  Request(p);
  EXPECT_TRUE(Key(13).empty());  // no left label: the key does nothing
  EXPECT_EQ(PromptsOpen(), 1u);
}

TEST_F(PromptTest, Updates) {
  Prompt p;
  EXPECT_EQ(Update(p, 0), (std::vector<uint32_t>{UI_PROMPT_STATUS_NONE}));
  Request(p);
  EXPECT_EQ(Update(p, 1), (std::vector<uint32_t>{UI_PROMPT_STATUS_SHOWN}));
  EXPECT_EQ(PromptsOpen(), 1u);
  Prompt other = p;
  other.id = 99;
  EXPECT_TRUE(Update(other, 0).empty());
  EXPECT_EQ(PromptsOpen(), 1u);
  EXPECT_EQ(Update(p, 0), (std::vector<uint32_t>{UI_PROMPT_STATUS_CANCELLED}));
  EXPECT_EQ(PromptsOpen(), 0u);
}

// The programming-mode text by kind and unit id kind, from texts 94
// and 424 ("Prog Mode").
TEST_F(PromptTest, ProgrammingText) {
  struct Case {
    uint32_t kind, idKind;
    uint8_t number;
    const char* want;
  } cases[] = {
      {0, 0, 7, "Prog Mode"},
      {1, 0, 7, "Prog Mode\nCLONE\nTORSO ID 07"},
      {2, 1, 7, "Prog Mode\nCAL\nCH ID 07"},
      {3, 2, 7, "Prog Mode\nDB\n07"},
      {6, 0, 12, "Prog Mode\nDSP\nTORSO ID 12"},
      {9, 1, 0, "Prog Mode\nFPGA\nCH ID 00"},
      {10, 0, 99, "Prog Mode\nPROTOTYPE\nTORSO ID 99"},
      {12, 1, 5, "Prog Mode\nTPM\nCH ID 05"},
      {99, 2, 1, "Prog Mode\nUNKNOWN\n01"},
  };
  Run([&cases] {
    for (const Case& c : cases) {
      char text[64] = {};
      ui_ProgModeTextFor(c.kind, c.idKind, c.number, text, sizeof text);
      EXPECT_STREQ(text, c.want) << c.kind << " " << c.idKind;
    }
  });
  // Item 141 from the engine's fault information; kinds 8 and 11 show the
  // notice record's text and text 138.
  // The notice record is the last 0x1D15 (text from byte 29): the cases
  // without one run before it arrives.
  struct Shown {
    uint32_t kind;
    bool noticeValid;
    const char* lines;
    uint32_t textId;
  } shown[] = {
      {2, false, "Prog ModeCALCH ID 07", 94},
      {8, false, "", 138},
      {11, false, "Upgrade mode", 138},
      {8, true, "Loading", 138},
  };
  Run([] { mmi_ModeDialogsInit(); });
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.kind);
    if (s.noticeValid) {
      Run([] {
        alignas(8) uint8_t notice[MMI_RECORD_1D15_SIZE] = {};
        auto* m = reinterpret_cast<TaskMessage*>(notice);
        m->size = MMI_RECORD_1D15_SIZE;
        m->id = 0x1D15;
        std::memcpy(notice + 29, "Loading", 7);
        mmi_OnNotify1D15(m);
      });
    }
    std::string lines;
    uint32_t textId = 0;
    Run([&] {
      mmi_FaultInfoStore(7, s.kind, 1);
      QwWindow* w = ui_OpenDialogTop(nullptr, UI_ITEM_PROG_MODE, 0, 0);
      ASSERT_NE(w, nullptr);
      const DialogRecord* d = ui_GetDialogRecord(w);
      lines = Lines(d);
      textId = d->textId;
      EXPECT_EQ(d->keysLocked, 1u);
      ui_ScreenClose(w);
    });
    EXPECT_EQ(lines, s.lines);
    EXPECT_EQ(textId, s.textId);
  }
}

}  // namespace

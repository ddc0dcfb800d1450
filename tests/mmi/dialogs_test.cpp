// Dialogs and popups on a booted machine with its screens up: a popup from
// another task end to end, the engine-mode filter, display times, the
// arbitration of a popup arriving over a dialog, the handler protocol, the
// dismiss rules, the item initialisations and the text layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_test_hooks.h"
#include "mmi/texts/ui_texts.h"
#include "tests/mmi/engine_link_fixture.h"
#include "ui/dialogs/dialog_events.h"
#include "ui/dialogs/dialog_items.h"
#include "ui/dialogs/dialog_layout.h"
#include "ui/dialogs/popups.h"
#include "ui/dialogs/popups_test_hooks.h"
#include "ui/framework/screens.h"
#include "ui/framework/screens_test_hooks.h"

namespace {

using Strings = std::vector<std::string>;

class DialogsTest : public EngineLinkTest {
 protected:
  void SetUp() override {
    EngineLinkTest::SetUp();
    E([] {
      ui_Stop(0);
      ui_DialogEventsReset();
      mmi_DisplayOnNow();
      ASSERT_TRUE(ui_Start(UI_START_NORMAL));
      // Normal operation: every popup passes the engine-mode filter.
      mmi_EngineModeStore(MMI_MODE_OPERATION);
    });
    // Past the start-up key guard: no text is gated.
    tk::RunFor(UI_KEY_GUARD_MS + 50);
    tk::ClearLogs();
  }
  void TearDown() override {
    E([] { ui_Stop(0); });
    EngineLinkTest::TearDown();
  }
  static void E(std::function<void()> fn) { RunOnTask(TASK_UIMMI_ENGINE, std::move(fn)); }

  static QwWindow* Top() { return ui_FocusWindow(); }
  static DialogRecord* TopDialog() {
    const ScreenRecord* r = ui_ScreenRecord(Top());
    return r != nullptr && r->kind == 7 ? reinterpret_cast<DialogRecord*>(ui_ScreenRecord(Top())) : nullptr;
  }
  // The texts every mapped screen draws, in the window system's order.
  static Strings Drawn() {
    static Strings texts;
    texts.clear();
    E([] { ui_ScreensRedrawTapped([](const QwGc*, int32_t, int32_t, const char* t) { texts.push_back(t); }); });
    return texts;
  }
  static std::string Text(uint32_t id) {
    char t[80];
    return ui_TextGet(id, t, sizeof t);
  }
  // A popup message as the senders build it, delivered to the screens now.
  static PopupMessage Popup(uint32_t item, uint32_t textId, uint32_t ms = 0, uint8_t homeOnClose = 0,
                            UiDialogHandler handler = nullptr) {
    PopupMessage m;
    std::memset(&m, 0, sizeof m);
    m.head.size = sizeof m;
    m.head.id = UI_MSG_POPUP;
    m.itemId = static_cast<int32_t>(item);
    m.request.useTextId = 1;
    m.request.textId = textId;
    m.request.displayTimeMs = ms;
    m.request.homeOnClose = homeOnClose;
    m.request.handler = handler;
    return m;
  }
  static void Deliver(const PopupMessage& m) {
    static PopupMessage cur;
    cur = m;
    E([] { ui_EventDeliver(&cur.head); });
  }
  static uint32_t StackDepth() {
    uint32_t n = 0;
    for (QwWindow* w = Top(); w != nullptr && w != ui_BaseScreen(); w = w->parent) n++;
    return n;
  }
};

// ui_ShowPopupText from the PERS task: a standard popup on the home base,
// its text drawn, closed by the shared timer at 2100 ms (not at 2090), the
// focus back on the base and every block of the dialog freed.
TEST_F(DialogsTest, PopupFromAnotherTaskEndToEnd) {
  // A first popup lets the machine settle (its timers made on first use).
  RunOnTask(TASK_PERS, [] { (void)ui_ShowPopupText(425); });
  tk::RunFor(2200);
  ASSERT_EQ(TopDialog(), nullptr);
  const HeapCounters before = *sys_HeapCounters();
  RunOnTask(TASK_PERS, [] { (void)ui_ShowPopupText(425); });
  const uint64_t posted = kern_Now() / KERN_COUNTS_PER_MS;
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->screen.item, UI_ITEM_POPUP);
  EXPECT_EQ(TopDialog()->textId, 425u);
  EXPECT_EQ(Top()->parent, ui_BaseScreen());
  const Strings drawn = Drawn();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), Text(425)), drawn.end()) << ::testing::PrintToString(drawn);
  const auto now = [] { return kern_Now() / KERN_COUNTS_PER_MS; };
  tk::RunFor(static_cast<uint32_t>(posted + 2090 - now()));
  EXPECT_NE(TopDialog(), nullptr) << "closed before 2100 ms";
  tk::RunFor(static_cast<uint32_t>(posted + 2110 - now()));
  EXPECT_EQ(TopDialog(), nullptr);
  EXPECT_EQ(Top(), ui_BaseScreen());
  tk::RunFor(50);
  EXPECT_EQ(sys_HeapCounters()->live_blocks, before.live_blocks);
  EXPECT_EQ(sys_HeapCounters()->live_bytes, before.live_bytes);
}

// Engine modes 4 and 5 let only their popups through to the engine.
TEST_F(DialogsTest, EngineModeFilter) {
  struct Case {
    uint32_t mode, item, text;
    bool passes;
  };
  const Case cases[] = {
      {MMI_MODE_START_OPERATION, 72, 1, true},   {MMI_MODE_START_OPERATION, 73, 1, true},
      {MMI_MODE_START_OPERATION, 376, 1, true},  {MMI_MODE_START_OPERATION, 126, 1, false},
      {MMI_MODE_START_OPERATION, 147, 57, false}, {MMI_MODE_ACCESS_CODE, 126, 1, true},
      {MMI_MODE_ACCESS_CODE, 147, 57, true},     {MMI_MODE_ACCESS_CODE, 147, 58, false},
      {MMI_MODE_ACCESS_CODE, 72, 1, false},      {MMI_MODE_OPERATION, 147, 58, true},
  };
  const uint32_t saved = mmi_EngineMode();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " " << c.item << " " << c.text);
    static const Case* cur;
    cur = &c;
    E([] { mmi_EngineModeStore(cur->mode); });
    HeardList().clear();
    RunOnTask(TASK_PERS, [] { (void)ui_ShowPopupEx(cur->item, 1, 0, cur->text, nullptr, 0, 0, nullptr); });
    tk::RunFor(20);
    const auto heard = HeardOf(TASK_UIMMI_ENGINE, UI_MSG_POPUP);
    EXPECT_EQ(heard.size(), c.passes ? 1u : 0u);
  }
  E([saved] { mmi_EngineModeStore(saved); });
}

// Arguments are copied bounded: 25 characters and a terminator; a null
// argument is empty. The message is cleared before it is filled.
TEST_F(DialogsTest, PopupArgumentsAreCutAndCleared) {
  static PopupMessage seen;
  ui_PopupTapSet([](const PopupMessage& m, const char*) { seen = m; });
  RunOnTask(TASK_PERS, [] {
    const char* const args[UI_POPUP_ARGS] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", nullptr, "x"};
    (void)ui_ShowPopupWithArgs(147, 0, 5, args);
  });
  ui_EngineStandinsTestReset();
  EXPECT_EQ(seen.head.size, sizeof(PopupMessage));
  EXPECT_EQ(seen.head.id, UI_MSG_POPUP);
  EXPECT_STREQ(seen.request.args[0], "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_STREQ(seen.request.args[1], "");
  EXPECT_STREQ(seen.request.args[2], "x");
  for (uint32_t i = 2; i < UI_POPUP_ARG_BYTES; i++) EXPECT_EQ(seen.request.args[2][i], 0) << i;
  EXPECT_EQ(seen.request.displayTimeMs, UI_POPUP_DEFAULT_MS);
}

}  // namespace

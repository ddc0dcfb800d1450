// Dialogs and popups on a booted machine with its screens up: a popup from
// another task end to end, the engine-mode filter, display times, the
// arbitration of a popup arriving over a dialog, the handler protocol, the
// dismiss rules, the item initialisations and the text layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "messages/uimmi_engine.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/msg.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "mmi/heads/location_requests.h"
#include "mmi/low/display_layout.h"
#include "mmi/texts/ui_texts.h"
#include "tests/doubles/ui/popups_tap.h"
#include "tests/mmi/engine_link_fixture.h"
#include "ui/dialogs/dialog_events.h"
#include "ui/dialogs/dialog_items.h"
#include "ui/dialogs/dialog_layout.h"
#include "ui/dialogs/popups.h"
#include "ui/display/frame_buffer_test_hooks.h"
#include "ui/framework/screens.h"
#include "ui/framework/screens_test_hooks.h"
#include "ui/position/position_display.h"

namespace {

using Strings = std::vector<std::string>;

class DialogsTest : public EngineLinkTest {
 protected:
  void SetUp() override {
    EngineLinkTest::SetUp();
    RunUntilStartUpFlashIdle();
    // The factory's instance 2: its texts and labels.
    BuildChangedInstance(2, [](FcValue&) {});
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
    E([] { ui_ScreensRedrawTexts([](const QwGc*, int32_t, int32_t, const char* t) { texts.push_back(t); }); });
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
  ui_TestTapsReset();
  EXPECT_EQ(seen.head.size, sizeof(PopupMessage));
  EXPECT_EQ(seen.head.id, UI_MSG_POPUP);
  EXPECT_STREQ(seen.request.args[0], "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_STREQ(seen.request.args[1], "");
  EXPECT_STREQ(seen.request.args[2], "x");
  for (uint32_t i = 2; i < UI_POPUP_ARG_BYTES; i++) EXPECT_EQ(seen.request.args[2][i], 0) << i;
  EXPECT_EQ(seen.request.displayTimeMs, UI_POPUP_DEFAULT_MS);
}

// The display time by item, with the inactivity period (7 s) from a
// fixture codeplug.
TEST_F(DialogsTest, DisplayTimeByItem) {
  BuildWith(2, {{UI_FIELD_INACTIVITY, 7}});
  E([] {
    ui_Stop(0);
    ASSERT_TRUE(ui_Start(UI_START_NORMAL));
  });
  struct Case {
    uint32_t item, parameter, recordMs;
    bool lineSet;
    uint32_t want;
  };
  const Case cases[] = {
      {71, 0, 0, false, 7000},   {287, 0, 0, false, 7000}, {301, 0, 0, false, 7000},  {377, 0, 0, false, 7000},
      {378, 0, 0, false, 7000},  {379, 0, 0, false, 7000}, {72, 0, 0, false, 10},     {72, 0, 0, true, 1200},
      {78, 0, 0, false, 1200},   {219, 0, 0, false, 1200}, {396, 0, 0, false, 1200},  {81, 0, 0, false, 10000},
      {82, 0, 0, false, 10000},  {84, 0, 0, false, 10000}, {205, 0, 0, false, 10000}, {208, 0, 0, false, 10000},
      {275, 0, 0, false, 10000}, {297, 0, 0, false, 10000}, {376, 0, 0, false, 10000}, {395, 0, 0, false, 10000},
      {145, 0, 0, false, 5000},  {212, 0, 0, false, 5000}, {199, 2, 0, false, 10000}, {199, 8, 0, false, 10000},
      {199, 20, 0, false, 10000}, {199, 21, 0, false, 10000}, {199, 5, 0, false, 10000}, {147, 0, 0, false, 2100},
      {147, 0, 5000, false, 5000}, {151, 0, 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.item << " " << c.parameter << " " << c.recordMs << " " << c.lineSet);
    static const Case* cur;
    static uint32_t got;
    cur = &c;
    E([] {
      QwWindow* d = ui_CreateDialogContext(ui_BaseScreen(), cur->item, cur->parameter, 0);
      DialogRecord* r = ui_GetDialogRecord(d);
      r->displayTimeMs = cur->recordMs;
      if (cur->lineSet) std::strcpy(r->lines[1], "x");
      got = ui_DialogDisplayTime(r);
      Qw_WindowDestroy(d);
    });
    EXPECT_EQ(got, c.want);
  }
  // Item 154 reads its time from its request (the dialog's own copy).
  static PopupRequest request{};
  request.displayTimeMs = 3000;
  static uint32_t got154;
  E([] {
    QwWindow* d = ui_CreateDialogContext(ui_BaseScreen(), 154, 0, 0, &request);
    got154 = ui_DialogDisplayTime(ui_GetDialogRecord(d));
    Qw_WindowDestroy(d);
  });
  EXPECT_EQ(got154, 3000u);
}

namespace {
// What became of a newcomer popup over a focused dialog.
enum class Fate { Replaced, Stacked, Deferred, Cut100, Dropped };
}  // namespace

// A popup arriving over a focused dialog: replaced, stacked, deferred (text
// 625 over a standard popup, shown when that one closes), cut to 100 ms
// (gated, with homeOnClose or a handler) or dropped unshown (gated).
TEST_F(DialogsTest, ArrivalArbitration) {
  static const UiDialogHandler kHandler = [](QwWindow*, uint32_t, uint8_t*) -> uint32_t { return 6; };
  struct Case {
    const char* name;
    uint32_t item, text;  // the focused dialog, opened from a popup
    uint32_t newText;     // the newcomer: a standard popup
    bool gated;           // the newcomer arrives during the start-up key guard
    uint8_t homeOnClose;
    bool handler;
    Fate fate;
  };
  const Case cases[] = {
      {"timed popup is replaced", 147, 5, 6, false, 0, false, Fate::Replaced},
      {"untimed 151 stays below", 151, 5, 6, false, 0, false, Fate::Stacked},
      {"267 always replaced", 267, 0, 6, false, 0, false, Fate::Replaced},
      {"84 never replaced", 84, 0, 6, false, 0, false, Fate::Stacked},
      {"text 287 never replaced", 147, 287, 6, false, 0, false, Fate::Stacked},
      {"625 waits over a standard popup", 147, 5, 625, false, 0, false, Fate::Deferred},
      {"625 over another item opens", 151, 5, 625, false, 0, false, Fate::Stacked},
      {"gated newcomer dropped", 147, 5, 545, true, 0, false, Fate::Dropped},
      {"gated with homeOnClose", 147, 5, 545, true, 1, false, Fate::Cut100},
      {"gated with a handler", 147, 5, 545, true, 0, true, Fate::Cut100},
      {"not gated after the guard", 147, 5, 545, false, 0, false, Fate::Replaced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E([] {
      ui_Stop(0);
      ui_DialogEventsReset();
      ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    });
    if (!c.gated) tk::RunFor(UI_KEY_GUARD_MS + 10);
    Deliver(Popup(c.item, c.text, 60000));
    tk::RunFor(5);
    ASSERT_NE(TopDialog(), nullptr);
    QwWindow* first = Top();
    Deliver(Popup(147, c.newText, 0, c.homeOnClose, c.handler ? kHandler : nullptr));
    tk::RunFor(5);
    const DialogRecord* top = TopDialog();
    ASSERT_NE(top, nullptr);
    switch (c.fate) {
      case Fate::Replaced:
        EXPECT_EQ(top->textId, c.newText);
        EXPECT_EQ(StackDepth(), 1u);
        break;
      case Fate::Stacked:
        EXPECT_EQ(top->textId, c.newText);
        EXPECT_EQ(Top()->parent, first);
        break;
      case Fate::Deferred:
        EXPECT_EQ(Top(), first);
        EXPECT_EQ(ui_DeferredPopupCount(), 1u);
        // It shows once the popup it waited for closes.
        E([] { ui_ScreenClose(ui_FocusWindow()); });
        tk::RunFor(20);
        ASSERT_NE(TopDialog(), nullptr);
        EXPECT_EQ(TopDialog()->textId, UI_DEFERRED_TEXT);
        EXPECT_EQ(ui_DeferredPopupCount(), 0u);
        break;
      case Fate::Cut100:
        EXPECT_EQ(top->textId, c.newText);
        EXPECT_EQ(top->displayTimeMs, UI_POPUP_GATED_MS);
        break;
      case Fate::Dropped:
        EXPECT_EQ(Top(), first);
        EXPECT_EQ(StackDepth(), 1u);
        break;
    }
  }
}

// A newer timed popup restarts the one dialog timer with its own time.
TEST_F(DialogsTest, NewerTimedPopupRestartsTheTimer) {
  Deliver(Popup(151, 5, 0));  // untimed, stays below
  Deliver(Popup(147, 6, 5000));
  tk::RunFor(1000);
  Deliver(Popup(147, 7, 3000));  // replaces 6: 3000 ms from now
  tk::RunFor(2900);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->textId, 7u);
  tk::RunFor(200);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->screen.item, 151u);
}

namespace {
struct HandlerScript {
  uint32_t code;
  uint8_t out;
  uint32_t events;  // bit per event seen
};
HandlerScript gScript;
uint32_t ScriptedHandler(QwWindow*, uint32_t event, uint8_t* out) {
  gScript.events |= 1u << event;
  if (event == UI_DLG_EVENT_INIT || event == UI_DLG_EVENT_DRAW || event == UI_DLG_EVENT_FOCUS) return 3;
  *out = gScript.out;
  return gScript.code;
}
}  // namespace

// The handler protocol on a dialog over another dialog: codes, out bytes
// and events (home, n levels, never for event 8), and the left key with out
// byte 2 closing the dialog and its parent.
TEST_F(DialogsTest, HandlerProtocol) {
  struct Case {
    uint32_t event, code;
    uint8_t out;
    uint32_t handled, finalCode;
    uint32_t depth;  // dialogs left above the base
    Strings calls;
  };
  const Case cases[] = {
      {0, 6, 0, 0, 6, 2, {}},
      {0, 1, 0, 1, 1, 2, {"ind 1 5 0"}},
      {0, 2, 0, 1, 2, 2, {"ind 1 6 0"}},
      {0, 3, 255, 1, 5, 0, {"ui_HomeReturnSchedule"}},  // the return home closes both
      {4, 3, 1, 1, 5, 1, {}},
      {0, 3, 2, 1, 5, 0, {}},
      {8, 3, 2, 1, 3, 2, {}},
      {8, 3, 255, 1, 5, 0, {"ui_HomeReturnSchedule"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.event << " " << c.code << " " << int{c.out});
    E([] {
      ui_Stop(0);
      ASSERT_TRUE(ui_Start(UI_START_NORMAL));
      ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 152, 0, 0), nullptr);
      QwWindow* d = ui_CreateDialogContext(ui_FocusWindow(), 152, 0, 0);
      ui_SetDialogHandler(d, ScriptedHandler);
    });
    gScript = {c.code, c.out, 0};
    static const Case* cur;
    static uint32_t handled, code;
    cur = &c;
    calls_.clear();
    E([] { handled = ui_DialogHandlerCall(ui_FocusWindow(), cur->event, &code, 0); });
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(code, c.finalCode);
    EXPECT_EQ(StackDepth(), c.depth);
    // The feedback and the return home asked for (the home screen's own
    // steps on getting the focus back are not the handler's).
    Strings seen;
    for (const std::string& call : calls_)
      if ((call.rfind("ind ", 0) == 0 || call == "ui_HomeReturnSchedule") &&
          std::find(seen.begin(), seen.end(), call) == seen.end())
        seen.push_back(call);
    EXPECT_EQ(seen, c.calls) << ::testing::PrintToString(calls_);
  }
  E([] {
    ui_Stop(0);
    ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 152, 0, 0), nullptr);
    QwWindow* d = ui_CreateDialogContext(ui_FocusWindow(), 152, 0, 0);
    ui_SetDialogHandler(d, ScriptedHandler);
  });
  // The left soft key reaches the handler as event 0; out byte 2 closes the
  // dialog and its parent.
  gScript = {3, 2, 0};
  E([] {
    KeyEvent k{};
    k.code = 13;
    ui_KeyEventHandle(k);
  });
  tk::RunFor(5);
  EXPECT_NE(gScript.events & 1u, 0u);
  EXPECT_EQ(Top(), ui_BaseScreen());
}

// Dismissing a standard popup: the close hook, homeOnClose, the (text,
// parent item) pairs going home, the texts going home, 287 staying, the
// rest closing.
TEST_F(DialogsTest, DismissRules) {
  static bool hookCalled;
  static const UiPopupCloseHook kHook = [](QwWindow*) -> QwWindow* {
    hookCalled = true;
    return nullptr;
  };
  enum class Out { Home, Closed, Stays };
  struct Case {
    uint32_t text, parentItem;
    uint8_t homeOnClose;
    bool hook;
    Out out;
  };
  const Case cases[] = {
      {292, 184, 0, false, Out::Home},   {293, 184, 0, false, Out::Home},  {792, 184, 0, false, Out::Home},
      {793, 184, 0, false, Out::Home},   {471, 22, 0, false, Out::Home},   {472, 22, 0, false, Out::Home},
      {295, 189, 0, false, Out::Home},   {294, 186, 0, false, Out::Home},  {384, 195, 0, false, Out::Home},
      {376, 195, 0, false, Out::Home},   {423, 195, 0, false, Out::Home},  {476, 200, 0, false, Out::Home},
      {476, 221, 0, false, Out::Home},   {292, 22, 0, false, Out::Closed}, {476, 184, 0, false, Out::Closed},
      {1, 22, 0, false, Out::Home},      {286, 22, 0, false, Out::Home},   {691, 22, 0, false, Out::Home},
      {287, 22, 0, false, Out::Stays},   {5, 22, 0, false, Out::Closed},   {5, 22, 1, false, Out::Home},
      {5, 22, 0, true, Out::Closed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " over " << c.parentItem);
    static const Case* cur;
    cur = &c;
    hookCalled = false;
    E([] {
      QwWindow* parent = ui_ScreenPlainCreate(ui_BaseScreen(), cur->parentItem, 0, 0);
      ui_ScreenMapRaise(parent);
    });
    PopupMessage m = Popup(147, c.text, 60000, c.homeOnClose);
    if (c.hook) m.request.closeHook = kHook;
    Deliver(m);
    tk::RunFor(5);
    ASSERT_NE(TopDialog(), nullptr);
    ASSERT_EQ(TopDialog()->textId, c.text);
    calls_.clear();
    E([] { ui_DialogDismiss(TopDialog(), ui_FocusWindow()); });
    const bool home = std::find(calls_.begin(), calls_.end(), "ui_HomeReturnSchedule") != calls_.end();
    EXPECT_EQ(home, c.out == Out::Home);
    // Going home closes every screen above the home screen.
    EXPECT_EQ(TopDialog() != nullptr, c.out == Out::Stays);
    EXPECT_EQ(hookCalled, c.hook);
    E([] {
      while (ui_FocusWindow() != ui_BaseScreen()) ui_ScreenClose(ui_FocusWindow());
      ui_HomeReturnFlush();
    });
  }
  // Text 287 also stays when its timer runs out.
  Deliver(Popup(147, 287, 100));
  tk::RunFor(300);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->textId, 287u);
}

// The item table opened one item at a time.
TEST_F(DialogsTest, ItemInitialisations) {
  struct Case {
    uint32_t item, parameter;
    uint32_t wantItem, text, kind, closeMode;
    bool locked;
  };
  const Case cases[] = {
      {125, 0, 125, 209, 5, 0, false}, {126, 0, 126, 955, 4, 3, false}, {142, 0, 142, 181, 0, 0, true},
      {144, 0, 144, 54, 4, 0, false},  {152, 0, 152, 267, 4, 3, false}, {189, 0, 189, 329, 12, 0, false},
      {191, 0, 191, 737, 12, 0, false}, {192, 0, 192, 330, 12, 0, false}, {195, 0, 195, 373, 0, 0, false},
      {204, 0, 204, 332, 5, 1, false}, {206, 0, 206, 331, 5, 1, false}, {228, 0, 228, 308, 4, 0, false},
      {267, 0, 267, 615, 4, 3, false}, {268, 0, 268, 291, 0, 0, true},  {280, 0, 280, 473, 12, 3, false},
      {282, 0, 282, 518, 0, 3, false}, {283, 0, 283, 519, 0, 3, false}, {287, 0, 287, 627, 4, 0, false},
      {395, 0, 395, 843, 4, 1, false}, {396, 0, 396, 844, 2, 1, false},
      // The head's number (208), the head's mode rows (212), the channel name (274).
      {208, 0, 208, 335, 14, 1, false}, {212, 0, 212, 406, 14, 1, false}, {274, 0, 274, 443, 0, 1, false},
      // The call alert by its kind and the call notice.
      {199, 5, 199, 360, 0, 1, false}, {199, 6, 199, 882, 0, 1, false}, {199, 11, 199, 310, 0, 1, false},
      {199, 3, 199, 311, 0, 1, false}, {205, 0, 205, 341, 0, 1, false},
      // While the MMI's mode flag is set (as at start): text 31 while the
      // start-up is not done, as in this fixture.
      {71, 0, 71, 31, 4, 1, false},
      // An item with no entry is rebuilt as item 125 (no soft keys).
      {100, 0, 125, 209, 5, 0, false},
      // Item 143 by error code.
      {143, 0x03060009, 143, 253, 4, 0, true}, {143, 0x0306000E, 143, 277, 4, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.item << " " << c.parameter);
    static const Case* cur;
    cur = &c;
    E([] { ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), cur->item, cur->parameter, 0), nullptr); });
    const DialogRecord* d = TopDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->screen.item, c.wantItem);
    EXPECT_EQ(d->textId, c.text);
    EXPECT_EQ(d->iconKind, c.kind);
    EXPECT_EQ(d->closeMode, c.closeMode);
    EXPECT_EQ(d->keysLocked != 0, c.locked);
    // The first line of the text as wrapped.
    EXPECT_NE(d->lines[0][0], '\0');
    EXPECT_EQ(Text(c.text).rfind(d->lines[0], 0), 0u) << d->lines[0];
    if (c.item != c.wantItem) {
      EXPECT_EQ(d->screen.label1.text[0], '\0');
      EXPECT_EQ(d->screen.label2.text[0], '\0');
    }
    E([] { ui_ScreenClose(ui_FocusWindow()); });
  }
  // Item 143 with another code: text 125, then the error number and the
  // code in hexadecimal.
  E([] { ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 143, 0x01020304, 0), nullptr); });
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(std::string(TopDialog()->lines[0]), Text(125));
  EXPECT_STREQ(TopDialog()->lines[2], "0:1020304");
  EXPECT_NE(TopDialog()->keysLocked, 0);
}

// Popup items: text 546 switches to text-list mode with icon kind 14; item
// 154 with time 0 waits with label 27, with 3000 ms it is timed.
TEST_F(DialogsTest, PopupItems) {
  Deliver(Popup(147, 546, 60000));
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->iconKind, 14u);
  EXPECT_NE(TopDialog()->textListMode, 0);
  E([] { ui_ScreenClose(ui_FocusWindow()); });

  Deliver(Popup(154, 425, 0));
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->screen.item, 154u);
  EXPECT_EQ(TopDialog()->closeMode, 3u);
  EXPECT_TRUE(ui_LabelTextEquals(27, &TopDialog()->screen.label2));
  tk::RunFor(5000);
  EXPECT_NE(TopDialog(), nullptr) << "an untimed text message closed by itself";
  E([] { ui_ScreenClose(ui_FocusWindow()); });

  Deliver(Popup(154, 425, 3000));
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->closeMode, 1u);
  EXPECT_EQ(std::string(TopDialog()->lines[0]), Text(425));
}

// Regression: the request of a popup lived in the received message, which
// is released after delivery; item 154 reads its time from it at every
// timer start. The dialog keeps its own copy (ASan would catch the read).
TEST_F(DialogsTest, TextMessageTimeReadAfterTheMessageWasReleased) {
  RunOnTask(TASK_PERS, [] { (void)ui_ShowPopupEx(154, 1, 0, 425, nullptr, 3000, 0, nullptr); });
  tk::RunFor(1000);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->screen.item, 154u);
  // Restart the timer long after the message went: 3000 ms from now.
  E([] { ui_DialogTimerStart(TopDialog()); });
  tk::RunFor(2900);
  EXPECT_NE(TopDialog(), nullptr);
  tk::RunFor(200);
  EXPECT_EQ(TopDialog(), nullptr);
}

// Codeplug texts used as formats go through the safe formatter: %n and
// surplus conversions show as written and write nothing.
TEST_F(DialogsTest, CodeplugFormatsAreSafe) {
  BuildUiTexts({{738, "%s%s%s%s%n"}});
  const char* const args[UI_POPUP_ARGS] = {"a", "b", "c"};
  static const char* const* cur;
  cur = args;
  E([] {
    QwWindow* d = ui_CreateDialogContext(ui_BaseScreen(), 147, 0, 0);
    ui_SetDialogTextFormat(d, 738, cur[0], cur[1], cur[2]);
    EXPECT_STREQ(ui_GetDialogRecord(d)->lines[0], "abc%s%n");
    Qw_WindowDestroy(d);
  });
  // The popup's formatArgs form takes the same path.
  RunOnTask(TASK_PERS, [] { (void)ui_ShowPopupEx(147, 1, 1, 738, cur, 0, 0, nullptr); });
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_STREQ(TopDialog()->lines[0], "abc%s%n");
}

// Item 72 shows the start screen's codeplug texts, one line each, and with
// all three empty closes after 10 ms.
TEST_F(DialogsTest, StartScreenTexts) {
  E([] { ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 72, 0, 0), nullptr); });
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->iconKind, 16u);
  tk::RunFor(20);
  EXPECT_EQ(TopDialog(), nullptr);
  BuildChangedInstance(2, [](FcValue& v) {
    if (v.id == 0x2260D) v.text = "Welcome";
    if (v.id == 0x2262B) v.text = "ABCDEFGHIJKLMN";
  });
  E([] { ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 72, 0, 0), nullptr); });
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_STREQ(TopDialog()->lines[0], "Welcome");
  EXPECT_STREQ(TopDialog()->lines[1], "ABCDEFGHIJKLMN");
  EXPECT_STREQ(TopDialog()->lines[2], "");
  EXPECT_EQ(ui_DialogDisplayTime(TopDialog()), 1200u);
}

namespace {
struct DrawnText {
  int32_t x;
  const QwFont* font;
  std::string text;
  const QwWindow* window;
};
std::vector<DrawnText> DrawnWithPlaces() {
  static std::vector<DrawnText> texts;
  texts.clear();
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    ui_ScreensRedrawTexts([](const QwGc* gc, int32_t x, int32_t, const char* t) {
      texts.push_back({x, gc->font, t, gc->window});
    });
  });
  return texts;
}
std::vector<std::string> FrameRows() {
  const FrameBufferView v = ui_FrameBufferTestView();
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < v.height && v.buffer != nullptr; y++) {
    std::string row;
    for (uint32_t x = 0; x < v.width; x++) row += ui_FrameBufferTestPixel(x, y) != 0 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}
}  // namespace

// A line "A", 0x12, 0x13, "B": A at the text's left, B right-aligned at the
// margin in font 1; the popup's pixels against a golden picture.
TEST_F(DialogsTest, RightAlignedTailInFont1) {
  PopupMessage m = Popup(147, 0, 60000);
  m.request.useTextId = 0;
  std::strcpy(m.request.args[0], "A\x12\x13"
                                 "B");
  Deliver(m);
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr);
  const QwWindow* view = TopDialog()->textView;
  ASSERT_NE(view, nullptr);
  const auto texts = DrawnWithPlaces();
  const DrawnText* a = nullptr;
  const DrawnText* b = nullptr;
  for (const DrawnText& t : texts) {
    if (t.window != view) continue;
    if (t.text == "A") a = &t;
    if (t.text == "B") b = &t;
  }
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const LayoutBody* body = Qw_WindowBody(view);
  const int32_t margin = ui_LayoutMarginX(view);
  EXPECT_EQ(b->font, ui_LayoutFont(body, 1));
  const int32_t bWidth = static_cast<int32_t>(ui_TextWidth(view, 1, "B"));
  EXPECT_EQ(b->x + bWidth, view->rect.x + view->rect.w - margin);
  EXPECT_EQ(a->x, view->rect.x + ui_DialogIconWidth(TopDialog()->textView->parent));
  EXPECT_LT(a->x, view->rect.x + view->rect.w / 2);

  const std::string here = __FILE__;
  const std::string path = here.substr(0, here.rfind('/')) + "/dialog_layout_golden.txt";
  const std::vector<std::string> rows = FrameRows();
  std::ifstream in(path);
  std::vector<std::string> golden;
  for (std::string line; std::getline(in, line);) golden.push_back(line);
  if (rows != golden) {
    // The run's frame beside the test's temporary files, to be looked at.
    const std::string out = testing::TempDir() + "dialog_layout.got.txt";
    std::ofstream o(out);
    for (const std::string& row : rows) o << row << '\n';
    ADD_FAILURE() << "the frame differs from " << path << "; the run's frame is in " << out;
  }
}

// Icon kind 6 animates four pages every 500 ms; another kind stops the
// page timer.
TEST_F(DialogsTest, IconKind6Animates) {
  Deliver(Popup(147, 540, 60000));
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr);
  ASSERT_EQ(TopDialog()->iconKind, 6u);
  E([] { ui_DisplayRefresh(true); });
  tk::RunFor(5);
  EXPECT_TRUE(ui_DialogIconPageTimerRunning());
  std::vector<uint32_t> pages;
  for (int i = 0; i < 5; i++) {
    pages.push_back(TopDialog()->iconPage);
    tk::RunFor(500);
  }
  EXPECT_EQ(pages, (std::vector<uint32_t>{0, 1, 2, 3, 0}));
  E([] {
    ui_SetDialogIconKind(ui_FocusWindow(), 2);
    ui_DialogTextViewFill(ui_FocusWindow());
  });
  EXPECT_FALSE(ui_DialogIconPageTimerRunning());
  const uint32_t page = TopDialog()->iconPage;
  tk::RunFor(1200);
  EXPECT_EQ(TopDialog()->iconPage, page);
}

// Item 219: five lines with three visible scroll down twice at most and
// back up; before the status record comes, texts 860 and 703.
TEST_F(DialogsTest, StatusListScrollLimits) {
  E([] {
    ui_Dialog219StatusClear();
    ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 219, 0, 0), nullptr);
  });
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(std::string(TopDialog()->lines[0]), Text(860));
  EXPECT_EQ(std::string(TopDialog()->lines[1]), Text(703));
  // The status record: count 4, packed word, state 2.
  static uint8_t record[UI_STATUS219_BYTES] = {0, 0, 0, 4, 0, 0, 0x30, 0x05, 0, 0, 0, 2};
  static std::vector<uint32_t> firsts;
  static std::vector<bool> moved;
  firsts.clear();
  moved.clear();
  E([] {
    QwWindow* d = ui_FocusWindow();
    ui_Dialog219StatusSet(record, sizeof record);
    (void)ui_DialogScroll(d, 0, true);
    ASSERT_EQ(ui_LayoutDialogRows(d), 3u);
    for (int32_t step : {1, 1, 1, -1, -1, -1}) {
      moved.push_back(ui_DialogScroll(d, step, false));
      firsts.push_back(ui_GetDialogRecord(d)->firstLine);
    }
  });
  EXPECT_EQ(firsts, (std::vector<uint32_t>{1, 2, 2, 1, 0, 0}));
  EXPECT_EQ(moved, (std::vector<bool>{true, true, false, true, true, false}));
  EXPECT_EQ(TopDialog()->listLines, 5u);
  E([] { ui_Dialog219StatusClear(); });
}

// The request dialog (item 146) answers once: 1 on the right soft key,
// else 2 when it closes unanswered (0x1C4D: u16 selection, pad, u32 answer,
// u32 request handle).
TEST_F(DialogsTest, RequestDialogAnswersOnce) {
  const auto answers = [] {
    std::vector<uint32_t> out;
    for (const ::Heard& h : HeardOf(TASK_PERS, 0x1C4D)) {
      const Bytes& b = h.body;
      EXPECT_EQ(b.size(), 16u);
      if (b.size() == 16) out.push_back(sys_GetBe32(b.data() + 8) * 1000 + sys_GetBe32(b.data() + 12));
    }
    return out;
  };
  HeardList().clear();
  E([] {
    ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 146, 77, 0), nullptr);
    KeyEvent k{};
    k.code = 14;
    ui_KeyEventHandle(k);
    ui_ScreenClose(ui_FocusWindow());
  });
  tk::RunFor(20);
  EXPECT_EQ(answers(), (std::vector<uint32_t>{1077}));
  HeardList().clear();
  E([] {
    ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 146, 78, 0), nullptr);
    ui_ScreenClose(ui_FocusWindow());
  });
  tk::RunFor(20);
  EXPECT_EQ(answers(), (std::vector<uint32_t>{2078}));
}

// An expiry posted before the timer was restarted is dropped and counted;
// the current one closes the popup.
TEST_F(DialogsTest, StaleTimerExpiryIsDropped) {
  Deliver(Popup(151, 5, 0));
  Deliver(Popup(147, 6, 60000));
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr);
  const uint32_t stale = ui_DialogTimerStaleCount();
  const uint8_t now = ui_DialogTimerExpiryByte();
  RunOnTask(TASK_PERS, [now] { sys_SendEvent(TASK_UIMMI_ENGINE, UI_EVENT_DIALOG_TIMER, static_cast<uint8_t>(now - 1)); });
  tk::RunFor(5);
  EXPECT_EQ(TopDialog()->textId, 6u);
  EXPECT_EQ(ui_DialogTimerStaleCount(), stale + 1);
  RunOnTask(TASK_PERS, [now] { sys_SendEvent(TASK_UIMMI_ENGINE, UI_EVENT_DIALOG_TIMER, now); });
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->screen.item, 151u);
}

// Regression: a dialog that closed on a message passing on left the window
// system to offer it on through the freed window; the closed dialog now
// hands it to its parent. 0x1C13 with a call dialog on top asks for the
// home screen and delivers the message again once, not forever.
TEST_F(DialogsTest, ClosingOnAMessageThatPassesOn) {
  for (const uint16_t id : {uint16_t{0x1C42}, uint16_t{0x805A}}) {
    SCOPED_TRACE(id);
    Deliver(Popup(147, 545, 60000));
    tk::RunFor(5);
    ASSERT_NE(TopDialog(), nullptr);
    static uint16_t cur;
    cur = id;
    E([] { ui_EventDeliverId(cur); });
    EXPECT_EQ(Top(), ui_BaseScreen());
  }
  E([] { ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 204, 0, 0), nullptr); });
  calls_.clear();
  E([] { ui_EventDeliverId(0x1C13); });
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "ui_HomeReturnSchedule"), 1);
}

// The accessory network's attach report 0x1D29 as its supervision sends it
// (the local address, then the value): item 267 stays while the value is 1
// (confirming) and closes on 0 (attached), whatever the address bytes hold.
TEST_F(DialogsTest, AttachReportClosesItem267OnItsValue) {
  E([] { ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 267, 0, 0), nullptr); });
  ASSERT_NE(TopDialog(), nullptr);
  ToEngine(MSG_ID_ACC_ATTACH, ACC_ATTACH_BYTES, {0, 0, 0, 1});
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr) << "confirming: the dialog stays";
  ToEngine(MSG_ID_ACC_ATTACH, ACC_ATTACH_BYTES - 1, {0, 0, 0});
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr) << "a report without its value closes nothing";
  ToEngine(MSG_ID_ACC_ATTACH, ACC_ATTACH_BYTES, {0, 0, 0, 0});
  tk::RunFor(5);
  EXPECT_EQ(Top(), ui_BaseScreen()) << "attached: item 267 closes";
}

// 0x8022 {item, result} from the engine closes the dialog of that item: at
// once when it has the focus; a dialog below marks itself and closes when
// the focus comes back to it. Another item's dialog stays.
TEST_F(DialogsTest, EngineEventClosesTheNamedDialog) {
  Deliver(Popup(151, 5, 0));
  Deliver(Popup(147, 6, 60000));
  tk::RunFor(5);
  ASSERT_EQ(StackDepth(), 2u);
  E([] { mmi_PostEngineEvent(155, 1); });
  tk::RunFor(5);
  EXPECT_EQ(StackDepth(), 2u);
  E([] { mmi_PostEngineEvent(151, 1); });  // below the top: marked
  tk::RunFor(5);
  ASSERT_EQ(StackDepth(), 2u);
  E([] { mmi_PostEngineEvent(147, 1); });  // the top closes, then 151 on its focus
  tk::RunFor(5);
  EXPECT_EQ(Top(), ui_BaseScreen());
}

// Reports to the step and status dialogs: 0x1CE6 is read by its kind word
// at 12 (the address bytes at 8 are no sub-code): kind 13 stores the head's
// step value and marks it shown on item 215; kind 28 fills item 219's list
// from the three words at 16.
TEST_F(DialogsTest, StepAndStatusReportsReadTheKindWord) {
  E([] { ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 215, 0, 0), nullptr); });
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->iconKind, 14u);
  EXPECT_FALSE(ui_StepValueShown());
  ToEngine(0x1CE6, 28, {0, 0, 0, 13, 0, 0, 0x01, 0x2C});
  tk::RunFor(5);
  static uint16_t slot;
  E([] { slot = mmi_HeadSlotShort(mmi_CurrentHeadIndex()); });
  EXPECT_EQ(slot, 300);
  EXPECT_TRUE(ui_StepValueShown());
  EXPECT_EQ(ui_StepValueLast(), 300);
  E([] { ui_ScreenClose(ui_FocusWindow()); });

  E([] {
    ui_Dialog219StatusClear();
    ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 219, 0, 0), nullptr);
  });
  // Count 4, the packed word, state 2 (kind 9 is consumed and fills nothing).
  ToEngine(0x1CE6, 28, {0, 0, 0, 9, 0, 0, 0, 4});
  tk::RunFor(5);
  EXPECT_EQ(std::string(TopDialog()->lines[1]), Text(703));
  ToEngine(0x1CE6, 28, {0, 0, 0, 28, 0, 0, 0, 4, 0, 0, 0x30, 0x05, 0, 0, 0, 2});
  tk::RunFor(5);
  EXPECT_EQ(TopDialog()->listLines, 5u);
  E([] { ui_Dialog219StatusClear(); });
}

// The position reply turns the waiting dialog (item 74) into the position
// screen (item 75) on the same parent; event 0x801B opens the secret entry.
TEST_F(DialogsTest, PositionReplyAndSecretEntry) {
  E([] { ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 74, 0, 0), nullptr); });
  ASSERT_NE(TopDialog(), nullptr);
  ToEngine(0x1C75, 120, {});
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->screen.item, 75u);
  EXPECT_EQ(Top()->parent, ui_BaseScreen());
  E([] { ui_EventDeliverId(0x801B); });
  tk::RunFor(5);
  EXPECT_EQ(ui_ScreenItemOf(Top()), 137u);
}

// Closing a stored-location screen (271, 276, 279) asks for the location
// again (request kind 7 for this unit); closing the position screen (75)
// starts it over (source 0, no grid result pending). The received-position
// screen (273) does neither.
TEST_F(DialogsTest, ClosingPositionScreensReRequestOrReset) {
  struct Case {
    uint32_t item;
    size_t requests;  // kind-7 location requests sent by the close
    bool reset;
  };
  const Case cases[] = {{271, 1, false}, {276, 1, false}, {279, 1, false}, {75, 0, true}, {273, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    static uint32_t item;
    item = c.item;
    E([] {
      ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), item, 0, 0), nullptr);
      // What the screen showed last: a received position.
      ui_PositionShowReceived();
    });
    tk::RunFor(5);
    ASSERT_NE(TopDialog(), nullptr);
    ASSERT_EQ(TopDialog()->screen.item, c.item);
    HeardList().clear();
    E([] { ui_ScreenClose(ui_FocusWindow()); });
    tk::RunFor(20);
    size_t kind7 = 0;
    for (const ::Heard& h : HeardOf(TASK_PERS, MSG_ID_LOCATION_REQUEST)) {
      ASSERT_GE(h.body.size(), 8u);
      EXPECT_EQ(h.body[0], sys_LocalNodeId());
      if (sys_GetBe32(h.body.data() + 4) == 7) kind7++;
    }
    EXPECT_EQ(kind7, c.requests);
    EXPECT_EQ(ui_PositionDisplayState().source, c.reset ? 0u : 2u);
    E([] { ui_HomeReturnFlush(); });
  }
}

// The call alert joins its text with the head's stored party and second
// line (kind 7 shows the party); the call notice only with the line.
TEST_F(DialogsTest, CallAlertShowsTheStoredNotice) {
  E([] {
    HeadState* s = mmi_HeadStateOf(mmi_CurrentHeadIndex());
    ASSERT_NE(s, nullptr);
    std::strcpy(s->scratchText, "Alpha");
    std::strcpy(s->scratchText2, "Hello");
    ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 199, 7, 0), nullptr);
  });
  ASSERT_NE(TopDialog(), nullptr);
  Strings lines;
  for (const auto& l : TopDialog()->lines)
    if (l[0] != '\0') lines.push_back(l);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], "Alpha");
  EXPECT_EQ(lines.back(), "Hello");
  E([] { ui_ScreenClose(ui_FocusWindow()); });
  // Closing the notice leaves no pending call texts; the call alert's
  // notice stores its own.
  E([] {
    HeadState* s = mmi_HeadStateOf(mmi_CurrentHeadIndex());
    EXPECT_STREQ(s->scratchText2, "");
    std::strcpy(s->scratchText, "Alpha");
    std::strcpy(s->scratchText2, "Hello");
    ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 205, 0, 0), nullptr);
  });
  ASSERT_NE(TopDialog(), nullptr);
  lines.clear();
  for (const auto& l : TopDialog()->lines)
    if (l[0] != '\0') lines.push_back(l);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Hello");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Alpha"), 0);
}

// The items read from state the radio keeps: 82 the head's channel name
// under the item's title, 272 the channel text while the head shows its
// special channel display, 290 the radio's identity, 145 the two argument
// lines of its popup request (its formatArgs byte asks for font 21).
TEST_F(DialogsTest, ItemsFromHeadAndRadioState) {
  E([] {
    HeadState* s = mmi_HeadStateOf(mmi_CurrentHeadIndex());
    ASSERT_NE(s, nullptr);
    std::strcpy(s->channelText, "North 7");
    ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 82, 0, 0), nullptr);
  });
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_STREQ(TopDialog()->lines[0], "North 7");
  EXPECT_EQ(TopDialog()->iconKind, 14u);
  EXPECT_EQ(TopDialog()->closeMode, 1u);
  EXPECT_EQ(TopDialog()->wrapWidth, 3u);
  E([] { ui_ScreenClose(ui_FocusWindow()); });

  for (const uint32_t special : {0u, 1u}) {
    SCOPED_TRACE(special);
    static uint8_t flag;
    flag = static_cast<uint8_t>(special);
    E([] {
      mmi_HeadStateOf(mmi_CurrentHeadIndex())->channelFlag2 = flag;
      ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 272, 0, 0), nullptr);
    });
    ASSERT_NE(TopDialog(), nullptr);
    if (special != 0) {
      EXPECT_EQ(std::string(TopDialog()->lines[1]), Text(439));
      EXPECT_STREQ(TopDialog()->lines[2], "North 7");
      EXPECT_EQ(TopDialog()->closeMode, 3u);
      EXPECT_EQ(TopDialog()->iconKind, 2u);
    } else {
      EXPECT_EQ(TopDialog()->lines[2][0], '\0');
    }
    E([] { ui_ScreenClose(ui_FocusWindow()); });
  }

  E([] { ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 290, 0, 0), nullptr); });
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(std::string(TopDialog()->lines[0]), std::string(sys_PlatformName()).substr(0, 35));
  EXPECT_EQ(std::string(TopDialog()->lines[1]), std::string(sys_FirmwareVersion()).substr(0, 35));
  EXPECT_EQ(TopDialog()->closeMode, 3u);
  E([] { ui_ScreenClose(ui_FocusWindow()); });

  for (const uint8_t large : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(static_cast<int>(large));
    PopupMessage m = Popup(145, 0, 0);
    m.request.useTextId = 0;
    m.request.formatArgs = large;
    std::strcpy(m.request.args[0], "Unit 12");
    std::strcpy(m.request.args[1], "Status 3");
    Deliver(m);
    tk::RunFor(5);
    ASSERT_NE(TopDialog(), nullptr);
    EXPECT_EQ(TopDialog()->screen.item, 145u);
    EXPECT_STREQ(TopDialog()->lines[0], "Unit 12");
    EXPECT_STREQ(TopDialog()->lines[1], "Status 3");
    EXPECT_EQ(TopDialog()->iconKind, 13u);
    EXPECT_NE(TopDialog()->statusBarOffset, 0);
    EXPECT_EQ(ui_DialogDisplayTime(TopDialog()), 5000u);
    EXPECT_EQ(TopDialog()->screen.font0.id == ui_FontGet(21).id, large != 0);
    E([] { ui_ScreenClose(ui_FocusWindow()); });
  }
}

// Items 216 and 222 by the head's operating state (2 opens them, any other
// goes home with the reject indication) and, for 222, by the head's event:
// an event other than kind 1 shows the 216 form; without one the progress
// form, whose bar shows the last accepted progress report. The left key of
// 222 clears the MMI's alert flag.
TEST_F(DialogsTest, HeadAlertItemsByState) {
  struct Case {
    uint32_t item, state;
    uint8_t eventActive, eventCode;
    bool opens;
    uint32_t closeMode, firstText;
  } cases[] = {
      {216, 2, 0, 0, true, 1, 401}, {216, 1, 0, 0, false, 0, 0},   {222, 0, 0, 0, false, 0, 0},
      {222, 2, 1, 3, true, 1, 401}, {222, 2, 1, 1, true, 2, 432},  {222, 2, 0, 0, true, 2, 432},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.item << " state " << c.state << " event " << int(c.eventCode));
    static const Case* cur;
    cur = &c;
    E([] {
      mmi_AlertFlagClear();
      HeadState* s = mmi_HeadStateOf(mmi_CurrentHeadIndex());
      ASSERT_NE(s, nullptr);
      s->operatingState = cur->state;
      s->eventActive = cur->eventActive;
      s->eventCode = cur->eventCode;
      (void)ui_OpenDialogTop(ui_BaseScreen(), cur->item, 0, 0);
    });
    tk::RunFor(20);
    if (!c.opens) {
      EXPECT_EQ(ui_ScreenItemOf(Top()), ui_ScreenItemOf(ui_BaseScreen()));
      continue;
    }
    ASSERT_NE(TopDialog(), nullptr);
    EXPECT_EQ(TopDialog()->closeMode, c.closeMode);
    EXPECT_EQ(std::string(TopDialog()->lines[0]), Text(c.firstText));
    EXPECT_EQ(mmi_AlertFlag(), c.firstText == 401);
    if (c.firstText == 401) {
      EXPECT_EQ(ui_StepValueLast(), UI_STEP_VALUE_NONE);
    }
    E([] { ui_ScreenClose(ui_FocusWindow()); });
  }
}

// A progress report (0x1CE6 kind 14, value at +16) is accepted only whole
// and with a value of 0..100; the accepted value is the bar item 222 draws.
TEST_F(DialogsTest, ProgressReportsAndTheProgressBar) {
  struct Case {
    uint16_t size;
    uint32_t value;
    bool accepted;
  } cases[] = {{20, 0, true}, {20, 100, true}, {20, 101, false}, {19, 50, false}, {20, 64, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " " << c.value);
    alignas(8) uint8_t m[20] = {};
    auto* head = reinterpret_cast<TaskMessage*>(m);
    head->size = c.size;
    head->id = 0x1CE6;
    m[15] = 14;
    m[18] = static_cast<uint8_t>(c.value >> 8);
    m[19] = static_cast<uint8_t>(c.value);
    static TaskMessage* curHead;
    static bool accepted;
    curHead = head;
    const uint32_t before = ui_StepProgress();
    E([] { accepted = ui_PendingAccepts(curHead); });
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(ui_StepProgress(), c.accepted ? c.value : before);
  }
  E([] {
    HeadState* s = mmi_HeadStateOf(mmi_CurrentHeadIndex());
    ASSERT_NE(s, nullptr);
    s->operatingState = 2;
    s->eventActive = 0;
    ASSERT_NE(ui_OpenDialogTop(ui_BaseScreen(), 222, 0, 0), nullptr);
  });
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->closeMode, 2u);
  // The text view draws the bar: its frame's top edge is one run of lit
  // pixels between the bar's margins (a sixteenth of the width each side).
  (void)Drawn();
  const std::vector<std::string> rows = FrameRows();
  ASSERT_FALSE(rows.empty());
  const size_t width = rows[0].size();
  const std::string edge = std::string(width / 16, '.') + std::string(width - 2 * (width / 16), '#') +
                           std::string(width / 16, '.');
  EXPECT_NE(std::find(rows.begin(), rows.end(), edge), rows.end()) << ::testing::PrintToString(rows);
  E([] {
    mmi_AlertFlagSet();
    ui_KeyEventHandle(KeyEvent{13, 0, 0, 0, 0});
  });
  tk::RunFor(20);
  EXPECT_FALSE(mmi_AlertFlag());
}

// The busy text is the current head's channel name, cut to the room given.
TEST_F(DialogsTest, BusyTextIsTheHeadsChannel) {
  static char text[6];
  E([] {
    HeadState* s = mmi_HeadStateOf(mmi_CurrentHeadIndex());
    ASSERT_NE(s, nullptr);
    std::strcpy(s->channelText, "North 7");
    ui_BusyText(text, sizeof text);
  });
  EXPECT_STREQ(text, "North");
}

// Icon kinds 16 and 17 carry the key mark ("k") while the current head's
// key lock state is set.
TEST_F(DialogsTest, KeyMarkFollowsTheHeadsLockState) {
  for (const uint8_t lock : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(static_cast<int>(lock));
    static uint8_t curLock;
    curLock = lock;
    E([] {
      HeadState* s = mmi_HeadStateOf(mmi_CurrentHeadIndex());
      ASSERT_NE(s, nullptr);
      s->lockState = curLock;
      QwWindow* w = ui_CreateDialogContext(ui_BaseScreen(), 147, 0, 0);
      ASSERT_NE(w, nullptr);
      ui_SetDialogText(w, "Hello");
      ui_SetDialogIconKind(w, 17);
      ui_SetDialogCloseMode(w, 3);
      ui_SetDialogIconKind(w, 17);
      ASSERT_TRUE(ui_DialogShow(w));
      ui_ScreenMapRaise(w);
    });
    const Strings drawn = Drawn();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "k"), lock != 0 ? 1 : 0) << ::testing::PrintToString(drawn);
    E([] { ui_ScreenClose(ui_FocusWindow()); });
  }
}

// The standard handler gives a dialog without a second label the left
// label 4 (its one answer); its text is the request's.
TEST_F(DialogsTest, StandardHandlerLabelsALoneAnswer) {
  Deliver(Popup(148, 57, 0, 0, ui_StdDialogTimed));
  tk::RunFor(5);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->screen.item, 148u);
  UiLabel four{};
  (void)ui_LabelTextGet(4, &four);
  EXPECT_STREQ(TopDialog()->screen.label1.text, four.text);
  EXPECT_EQ(TopDialog()->screen.label2.text[0], '\0');
  EXPECT_EQ(TopDialog()->textId, 57u);
}

// Text rows of a 40-row window in the monochrome layout's font 2 (ascent 7,
// descent 1; row spacing S 1, block margin E 1): the row height is the
// ascent, the block of n rows (E + S (n - 1) + 7 n = 8 n rows) is centred
// and the rows are a line height apart, so no row's glyphs touch the next
// row's and every row lies inside the window.
TEST_F(DialogsTest, ScreenLayoutRowsCentreTheBlockAFontLineApart) {
  struct Case {
    uint32_t count;
    std::vector<int16_t> baselines;
  };
  const Case cases[] = {{1, {23}}, {2, {19, 27}}, {3, {15, 23, 31}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    static std::vector<int16_t> got;
    static uint32_t count;
    count = c.count;
    got.assign(count, -1);
    E([] {
      QwWindow w = *ui_BaseScreen();
      w.rect.h = 40;
      QwGc gc{};
      gc.window = &w;
      gc.font = ui_LayoutFont(Qw_WindowBody(ui_BaseScreen()), 2);
      ASSERT_TRUE(ui_ScreenLayoutRows(&gc, false, 0, 0, count, got.data()));
    });
    EXPECT_EQ(got, c.baselines);
    for (const int16_t y : got) {
      EXPECT_GE(y - 7, 0);
      EXPECT_LE(y + 1, 40);
    }
  }
}

}  // namespace

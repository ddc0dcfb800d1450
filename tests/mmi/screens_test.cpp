// Screen framework: the UI's start and stop by variant, opening and closing
// screens on the stack, user data ownership, delivery while the UI is down,
// the update-area folding of the refresh cycle and the inactivity periods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/low/event_records.h"
#include "mmi/texts/ui_texts.h"
#include "platform/testkit/testkit.h"
#include "mmi/engine/engine_helpers.h"
#include "mmi/engine/mode_dialogs.h"
#include "tests/doubles/ui/screens_text_tap.h"
#include "tests/mmi/engine_link_fixture.h"
#include "ui/framework/bars.h"
#include "ui/status_bar/status_bar.h"
#include "ui/framework/screen_items.h"
#include "ui/framework/screens.h"
#include "ui/home/home_content.h"
#include "ui/framework/screens_test_hooks.h"

namespace {

// A booted machine whose UI is stopped; each step runs on the engine task.
class ScreensTest : public EngineLinkTest {
 protected:
  void SetUp() override {
    EngineLinkTest::SetUp();
    RunUntilStartUpFlashIdle();
    ui_ScreensTextTapSet({});
    E([] { ui_Stop(0); });
    tk::ClearLogs();
  }
  void TearDown() override {
    E([] { ui_Stop(0); });
    EngineLinkTest::TearDown();
  }
  static void E(std::function<void()> fn) { RunOnTask(TASK_UIMMI_ENGINE, std::move(fn)); }
  static std::vector<uint32_t> HomeItems() {
    std::vector<uint32_t> items;
    const QwWindow* home = ui_HomeWindow();
    for (const QwWindow* c = home != nullptr ? home->firstChild : nullptr; c != nullptr; c = c->nextSibling)
      items.push_back(ui_ScreenItemOf(c));
    return items;
  }
  // The home screen drawn as a plain clear: its own draw shows the status
  // bar over the title bar and gives the soft keys its labels, which the bar
  // tests set themselves.
  static void PlainHome() {
    ui_ScreenSetDrawHandler(ui_BaseScreen(), [](QwGc* gc) { ui_GcClearWindow(gc); });
  }
  static bool Logged(uint32_t code, uint32_t aux1) {
    for (const auto& l : tk::Logs())
      if (l.line == code && l.aux1 == aux1) return true;
    return false;
  }
};

TEST_F(ScreensTest, StartVariantsOpenTheirBaseAndStopFreesEverything) {
  struct Case {
    uint32_t variant;
    std::vector<uint32_t> homeItems;  // front to back
  };
  static const Case cases[] = {
      {UI_START_NORMAL, {1, 139, 138, 140}},
      {UI_START_SERVICE_A, {142, 139, 138, 140}},
      {UI_START_SERVICE_B, {141, 139, 138, 140}},
      {UI_START_SERVICE_C, {268, 139, 138, 140}},
      {UI_START_ROOT_ONLY, {}},
  };
  // A first start and stop lets the booted machine settle (its own blocks
  // freed on the way are not the screens').
  E([] {
    ui_Start(UI_START_NORMAL);
    ui_Stop(UI_START_NORMAL);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    // The stop switches the display off: off before too. Deleted timers are
    // released by the driver loop: let it run first.
    E([] { mmi_DisplayOffNow(); });
    tk::RunFor(50);
    const HeapCounters before = *sys_HeapCounters();
    static const Case* cur;
    cur = &c;
    E([] {
      ASSERT_TRUE(ui_Start(cur->variant));
      EXPECT_TRUE(ui_IsUp());
      // The same windows (the home screen's focus raises the status bar,
      // so the order is not the opening order).
      std::vector<uint32_t> items = HomeItems();
      std::vector<uint32_t> want = cur->homeItems;
      std::sort(items.begin(), items.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(items, want);
      if (!cur->homeItems.empty()) {
        EXPECT_EQ(ui_TopScreenItem(), cur->homeItems[0]);
        EXPECT_EQ(ui_ScreenItemOf(ui_BaseScreen()), cur->homeItems[0]);
      }
      EXPECT_EQ(ui_KeyGuardActive(), cur->variant == UI_START_NORMAL);
    });
    // A start while up (an engine mode entered again) builds the screens
    // afresh, the earlier ones freed.
    E([] {
      ASSERT_TRUE(ui_Start(cur->variant));
      EXPECT_TRUE(ui_IsUp());
      if (!cur->homeItems.empty()) {
        EXPECT_EQ(ui_TopScreenItem(), cur->homeItems[0]);
      }
    });
    E([] {
      ui_Stop(cur->variant);
      EXPECT_FALSE(ui_IsUp());
      EXPECT_EQ(ui_HomeWindow(), nullptr);
    });
    tk::RunFor(50);
    EXPECT_EQ(sys_HeapCounters()->live_blocks, before.live_blocks);
    EXPECT_EQ(sys_HeapCounters()->live_bytes, before.live_bytes);
  }
  // Variant 13 only chooses.
  E([] {
    EXPECT_TRUE(ui_Start(UI_START_CHOOSE_ONLY));
    EXPECT_FALSE(ui_IsUp());
  });
}

// A base screen that can never be built: three attempts, then the radio goes
// on without screens, every screen and timer of the attempts freed.
TEST_F(ScreensTest, StartThatAlwaysFailsGivesUp) {
  static const ItemHookPair fails[] = {{UI_ITEM_HOME, [](QwWindow*, uint32_t, uint32_t, uint32_t) -> QwWindow* {
                                          return nullptr;
                                        }}};
  (void)ui_ItemHooksStepTestSet([] {
    ui_ItemHooksStepOwn()();
    ui_ItemHooksInstall(fails, 1);
  });
  E([] { ui_Stop(0); });
  tk::RunFor(50);
  tk::ClearLogs();
  const HeapCounters before = *sys_HeapCounters();
  E([] {
    EXPECT_FALSE(ui_Start(UI_START_NORMAL));
    EXPECT_FALSE(ui_IsUp());
    EXPECT_EQ(ui_HomeWindow(), nullptr);
    EXPECT_EQ(Qw_RegionFreeCount(), QW_REGION_NODES);
  });
  (void)ui_ItemHooksStepTestSet(nullptr);
  uint32_t failed = 0, givenUp = 0;
  for (const auto& l : tk::Logs()) {
    failed += l.line == UI_LOG_START_FAILED ? 1 : 0;
    givenUp += l.line == UI_LOG_START_GIVEN_UP ? 1 : 0;
  }
  EXPECT_EQ(failed, 2 * UI_START_ATTEMPTS);
  EXPECT_EQ(givenUp, 1u);
  tk::RunFor(50);
  EXPECT_EQ(sys_HeapCounters()->live_blocks, before.live_blocks);
  EXPECT_EQ(sys_HeapCounters()->live_bytes, before.live_bytes);
  // Messages are then dropped as while down.
  E([] { ui_EventDeliverId(0x1C13); });
  EXPECT_TRUE(Logged(UI_LOG_UI_DOWN, 0x1C13));
}

TEST_F(ScreensTest, StartUpKeyGuardEndsAfter1500ms) {
  E([] { ASSERT_TRUE(ui_Start(UI_START_NORMAL)); });
  tk::RunFor(UI_KEY_GUARD_MS - 20);
  EXPECT_TRUE(ui_KeyGuardActive());
  tk::RunFor(40);
  EXPECT_FALSE(ui_KeyGuardActive());
}

TEST_F(ScreensTest, OpenAndCloseOnTheStack) {
  BuildChangedInstance(2, [](FcValue&) {});  // start of operation reads the clock setting
  E([] {
    ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    QwWindow* base = ui_BaseScreen();
    // 217 opens as 222; kind-0 and kind-5 items open nothing and log.
    QwWindow* a = ui_ScreenOpen(nullptr, 217, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ui_ScreenItemOf(a), 222u);
    EXPECT_EQ(ui_TopScreen(), a);
    EXPECT_EQ(ui_CurrentScreenKind(), 7u);
    EXPECT_EQ(ui_ScreenOpen(nullptr, 5, 0), nullptr);
    EXPECT_TRUE(Logged(UI_LOG_NO_CONSTRUCTOR, 5));
    EXPECT_EQ(ui_ScreenOpen(nullptr, 304, 0), nullptr);  // kind 2
    EXPECT_EQ(ui_ScreenOpen(nullptr, 436, 0), nullptr);
    // Item 2 is a list (kind 4) with an open hook: the hook wins and builds
    // the list screen.
    tk::ClearLogs();
    QwWindow* list = ui_ScreenOpen(nullptr, 2, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ui_ScreenKind(list), 4u);
    EXPECT_FALSE(Logged(UI_LOG_NO_CONSTRUCTOR, 2));
    EXPECT_EQ(ui_TopScreen(), list);
    (void)ui_ScreenClose(list);
    EXPECT_EQ(ui_TopScreen(), a);

    QwWindow* b = ui_ScreenOpen(nullptr, 49, 0);
    QwWindow* c = ui_ScreenOpen(nullptr, 71, 0);
    ASSERT_NE(c, nullptr);
    uint32_t depth = 0;
    EXPECT_EQ(ui_ScreenFindDepth(222, &depth), a);
    EXPECT_EQ(depth, 2u);
    EXPECT_TRUE(ui_ScreenFindById(49));
    EXPECT_TRUE(ui_ScreenStackHasItem(999, 71));
    EXPECT_EQ(ui_ScreenBelowItem(c, 222, 0), b);

    // (S, 1) closes S only; the parent takes the focus back.
    EXPECT_TRUE(ui_ScreenCloseLevels(c, 1));
    EXPECT_EQ(ui_TopScreen(), b);
    // (S, 3) reaches the home base screen first: closes up to just above it.
    EXPECT_TRUE(ui_ScreenCloseLevels(b, 3));
    EXPECT_EQ(ui_TopScreen(), base);
    EXPECT_FALSE(ui_ScreenFindById(222));
    // The home base screen is never closed.
    EXPECT_FALSE(ui_ScreenCloseLevels(base, 1));
    EXPECT_EQ(ui_TopScreen(), base);

    // (S, 2) without the home base below: S and its parent.
    QwWindow* x = ui_ScreenOpen(nullptr, 49, 0);
    QwWindow* y = ui_ScreenOpen(nullptr, 71, 0);
    QwWindow* z = ui_ScreenOpen(nullptr, 72, 0);
    ASSERT_NE(z, nullptr);
    EXPECT_TRUE(ui_ScreenCloseLevels(z, 2));
    EXPECT_EQ(ui_TopScreen(), x);
    (void)y;
    EXPECT_EQ(ui_ScreenClose(x), 0u);
    EXPECT_EQ(ui_TopScreen(), base);
  });
}

TEST_F(ScreensTest, UserDataIsOwnedByTheRecord) {
  BuildChangedInstance(2, [](FcValue&) {});  // the clock screens read the date order
  E([] {
    ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    QwWindow* s = ui_ScreenOpen(nullptr, 285, 0);  // a screen of its own record (the time entry)
    ASSERT_NE(s, nullptr);
    const uint32_t blocks = sys_HeapCounters()->live_blocks;
    ui_ScreenSetUserData(s, sys_Malloc(32));
    void* second = sys_Malloc(16);
    ui_ScreenSetUserData(s, second);  // the first block is freed
    ui_ScreenSetUserData(s, second);  // the same block stays
    EXPECT_EQ(sys_HeapCounters()->live_blocks, blocks + 1);
    EXPECT_EQ(ui_ScreenUserData(s), second);
    ui_ScreenClose(s);  // frees record, window and user data
    EXPECT_EQ(sys_HeapCounters()->live_blocks, blocks - 2);
  });
}

TEST_F(ScreensTest, MessagesWhileDownAreDroppedAndLogged) {
  E([] {
    struct Case {
      uint16_t id;
      uint32_t mode;
      bool logged;
    };
    const Case cases[] = {{0x1C13, MMI_MODE_OPERATION, true}, {0x8000, MMI_MODE_OPERATION, false},
                          {0x1C13, MMI_MODE_HALT, false}};
    for (const Case& c : cases) {
      tk::ClearLogs();
      mmi_EngineModeStore(c.mode);
      ui_EventDeliverId(c.id);
      EXPECT_EQ(Logged(UI_LOG_UI_DOWN, c.id), c.logged) << std::hex << c.id;
    }
    mmi_EngineModeStore(0);
  });
}

TEST_F(ScreensTest, UpdateRequestsFoldIntoOneCycle) {
  E([] {
    ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    ui_DisplayRefresh(false);  // the start's own requests
    ui_DisplayRefresh(false);
    EXPECT_FALSE(ui_DisplayUpdateRequested());
    for (int i = 0; i < 5; i++) ui_WindowInvalidate(ui_BaseScreen());
    EXPECT_TRUE(ui_DisplayUpdateRequested());
    EXPECT_EQ(ui_ScreensUpdateCount(), 5u);
    ui_DisplayRefresh(false);  // draws, sends, clears the count
    EXPECT_EQ(ui_ScreensUpdateCount(), 0u);
    EXPECT_TRUE(ui_DisplayUpdateRequested());
    ui_DisplayRefresh(false);  // a quiet period: the flag clears
    EXPECT_FALSE(ui_DisplayUpdateRequested());
  });
}

TEST_F(ScreensTest, FullRefreshOutcomes) {
  const auto outcome = [](std::function<void()> fn) {
    const std::vector<Bytes> heard = Heard(TASK_UIMMI_ENGINE, UI_EVENT_REFRESH_DONE, std::move(fn));
    return heard.size() == 1 && !heard[0].empty() ? static_cast<int>(heard[0][0]) : -1;
  };
  // No base screen: the root only.
  EXPECT_EQ(outcome([] {
              ui_Start(UI_START_ROOT_ONLY);
              ui_DisplayRefresh(true);
            }),
            UI_REFRESH_NO_BASE);
  E([] { ui_Stop(0); });
  EXPECT_EQ(outcome([] {
              ui_Start(UI_START_NORMAL);
              ui_DisplayRefresh(true);
            }),
            UI_REFRESH_DONE);
  // A focus window without a screen record.
  static QwWindow bare;
  EXPECT_EQ(outcome([] {
              bare = QwWindow{};
              Qw_WindowCreate(ui_HomeWindow(), 0, 0, 4, 4, &bare);
              bare.focusable = 1;
              Qw_WindowMap(&bare);
              Qw_WindowSetFocus(&bare);
              ui_DisplayRefresh(true);
              Qw_WindowDestroy(&bare);
            }),
            UI_REFRESH_NO_RECORD);
  // Not active: the partial cycle keeps quiet, the full one answers 1.
  EXPECT_EQ(outcome([] {
              ui_DisplayDeactivate();
              ui_DisplayRefresh(false);
              ui_DisplayRefresh(true);
            }),
            UI_REFRESH_INACTIVE);
  E([] { ui_DisplayActivateFull(false); });
  EXPECT_TRUE(ui_DisplayActive());
}

TEST_F(ScreensTest, CodeplugRowsOfTheItemTable) {
  struct Case {
    uint32_t home;        // 0x25300
    uint32_t softKey;     // 0x25500
    uint32_t form;
    uint32_t firstKey;    // the home screen's first soft key item
    uint32_t menuValue;   // row value of a menu row (item 16)
  };
  static const Case cases[] = {
      {5, 0, 2, 1, 0},     {13, 4, 2, 428, 181}, {0, 4, 1, 2, 0},   {14, 1, 0, 182, 133},
      {8, 5, 2, 1, 209},   {4, 5, 3, 12, 0},     {99, 3, 2, 1, 135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home);
    BuildWith(2, {{UI_FIELD_HOME_ROW, c.home}, {UI_FIELD_DEFAULT_SOFTKEY, c.softKey}});
    static const Case* cur;
    cur = &c;
    E([] {
      ui_ScreenTableBuild(cur->form);
      const ScreenItem* home = ui_ScreenItemRow(UI_ITEM_HOME);
      EXPECT_EQ(home->kind, 1u);
      EXPECT_EQ(home->tmpl.words[3], cur->home);
      EXPECT_EQ(home->tmpl.words[1], cur->firstKey);
      EXPECT_EQ(ui_ScreenItemRow(16)->rowValue, cur->menuValue);
      EXPECT_EQ(ui_ScreenItemRow(2)->rowValue, cur->menuValue);  // a list row
      EXPECT_EQ(ui_ScreenItemRow(49)->rowValue, 0u);             // a dialog row
    });
  }
}

// Every row against the table's own listing (tests/mmi/screen_items_golden.txt)
// in forms 0, 2 and 3 on the factory codeplug.
TEST_F(ScreensTest, ItemTableGolden) {
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind('/')) + "/screen_items_golden.txt");
  ASSERT_TRUE(in.good());
  std::vector<std::string> want;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') want.push_back(line);
  ASSERT_EQ(want.size(), UI_ITEMS);
  for (uint32_t form : {0u, 2u, 3u}) {
    static uint32_t f;
    static std::vector<std::string> got;
    f = form;
    got.clear();
    E([] {
      ui_ScreenTableBuild(f);
      const auto id = [](uint32_t v) { return v == UI_ITEM_NO_LABEL ? std::string("-") : std::to_string(v); };
      // A hook is named by the first item of the group sharing it.
      const auto hook = [](UiScreenCtor h) {
        if (h == nullptr) return std::string("-");
        uint32_t first = 0;
        while (ui_ScreenItemRow(first)->hook != h) first++;
        return std::to_string(first);
      };
      for (uint32_t i = 0; i < UI_ITEMS; i++) {
        const ScreenItem* row = ui_ScreenItemRow(i);
        uint32_t title = 0;
        const uint32_t source = ui_ItemTitleSource(i, &title);
        std::ostringstream line;
        line << i << " " << row->kind << " " << hook(row->hook) << " " << int(row->rowFlag) << " " << id(ui_ItemLabelId(1, i)) << " "
             << id(ui_ItemLabelId(2, i)) << " "
             << (source == UI_TITLE_FROM_ID ? "id:" + std::to_string(title)
                 : source == UI_TITLE_FROM_ITEM ? std::string("own")
                                                : std::string("-"));
        got.push_back(line.str());
        EXPECT_EQ(row->rowValue, 0u) << i;  // the factory's default soft-key item is none
      }
    });
    for (uint32_t i = 0; i < UI_ITEMS; i++) EXPECT_EQ(got[i], want[i]) << "form " << form;
  }
}

TEST_F(ScreensTest, RowsOfTheItemTable) {
  E([] {
    ui_ScreenTableBuild(2);
    // Menu templates: item 35 has three entries, item 30 one code of two.
    const MenuTemplate& m35 = ui_ScreenItemRow(35)->tmpl.menu;
    EXPECT_EQ(m35.settingKind, 6u);
    EXPECT_EQ(m35.count, 3u);
    EXPECT_EQ(m35.entries[2].value, 6u);
    const MenuTemplate& m30 = ui_ScreenItemRow(30)->tmpl.menu;
    EXPECT_EQ(m30.count, 2u);
    EXPECT_EQ(m30.entries[1].value, 0u);
    EXPECT_EQ(ui_ScreenItemRow(269)->tmpl.words[2], 1u);
    // Row flags and kinds.
    EXPECT_EQ(ui_ItemRowFlagNot(74), 0u);
    EXPECT_EQ(ui_ItemRowFlagNot(73), 1u);
    EXPECT_EQ(ui_ItemRowFlagNot(999), 1u);
    EXPECT_EQ(ui_ScreenItemRow(140)->kind, 11u);
    EXPECT_EQ(ui_ScreenItemRow(288)->kind, 12u);
    EXPECT_EQ(ui_ScreenItemRow(5)->kind, 0u);
  });
  // Menu 5's entries 3 .. 6.
  static uint32_t count, first, last;
  E([] {
    ui_ScreenTableBuild(2);
    count = ui_ScreenItemRow(38)->tmpl.menu.count;
    first = ui_ScreenItemRow(38)->tmpl.menu.entries[0].value;
    last = ui_ScreenItemRow(38)->tmpl.menu.entries[3].value;
  });
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(first, 3u);
  EXPECT_EQ(last, 6u);
}

// Keys reach the focus window as key values (code, class 3, action).
TEST_F(ScreensTest, KeyEventsByCodeAndAction) {
  static std::vector<std::string> seen;
  const auto recorder = [](QwEvent* e) -> int {
    if (e->type == QW_EVENT_KEY_DOWN || e->type == QW_EVENT_KEY_UP) {
      const auto v = static_cast<uint32_t>(e->arg1);
      seen.push_back(std::string(e->type == QW_EVENT_KEY_DOWN ? "down " : "up ") +
                     std::to_string(ui_ScreenParamValue(v)) + " " + std::to_string(ui_EventValueKind(v)) + " " +
                     std::to_string((v >> 25) & 7));
      return 1;
    }
    return ui_ScreenEventDefault(e);
  };
  static QwEventHandler handler;
  handler = recorder;
  E([] {
    ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    ui_ScreenOpen(nullptr, 49, 0)->eventHandler = handler;
  });
  struct Case {
    const char* name;
    KeyEvent key;
    std::vector<std::string> events;
    std::vector<std::string> calls;  // feedback and stand-in calls, in order
    uint32_t lastKey;
    uint32_t topItem;
    uint32_t lock = 0;    // the keypad lock state: any lock restricts the keypad
    uint32_t digits = 1;  // digits allowed while restricted
  };
  const Case cases[] = {
      {"digit press", {5, 0, 0, 0, 0}, {"down 5 0 3"}, {"ind 1 5 0"}, 5, 49},
      {"digit release", {5, 1, 0, 0, 0}, {"up 5 1 3"}, {}, UI_KEY_LAST_NONE, 49},
      {"soft key press", {13, 0, 0, 0, 0}, {"down 13 0 3"}, {"ind 1 5 0"}, 13, 49},
      {"repeat not held", {5, 2, 0, 0, 0}, {}, {}, 5, 49},
      {"long press not held", {13, 3, 0, 0, 0}, {}, {}, 13, 49},
      {"position switch down", {23, 0, 7, 0, 0}, {"down 23 0 3"}, {}, 23, 49},
      {"position switch up", {23, 1, 7, 0, 0}, {"up 23 1 3"}, {}, UI_KEY_LAST_NONE, 49},
      {"restricted: a digit passes when digits may", {5, 0, 0, 0, 0}, {"down 5 0 3"}, {"ind 1 5 0"}, 5, 49, 1, 1},
      {"restricted: a digit held back", {5, 0, 0, 0, 0}, {}, {}, 5, 49, 1, 0},
      {"restricted: its release too", {5, 1, 0, 0, 0}, {}, {}, 5, 49, 1, 0},
      {"restricted: soft keys still go", {13, 0, 0, 0, 0}, {"down 13 0 3"}, {"ind 1 5 0"}, 13, 49, 2, 1},
      {"restricted: a programmable key dropped", {17, 0, 0, 0, 0}, {}, {}, 17, 49, 2, 1},
      {"restricted: a repeat ignored", {5, 2, 0, 0, 0}, {}, {}, 5, 49, 1, 1},
      {"brightness up opens popup 78", {28, 0, 0, 0, 0}, {}, {"ind 1 5 0"}, 28, 78},
      {"brightness down while restricted opens popup 78", {29, 0, 0, 0, 0}, {}, {"ind 1 5 0"}, 29, 78, 2, 0},
  };
  uint32_t built = 1;  // the factory's digit rule lets digits pass
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    static KeyEvent key;
    key = c.key;
    // State 1: the user's lock (bit 2); 2: another reason.
    RunOnTask(TASK_UIMMI_ENGINE, [lock = c.lock] {
      mmi_LockBitsClear(~0u);
      if (lock != 0) mmi_LockBitsSet(lock == 1 ? 4u : 1u);
    });
    // Digits pass the user's lock unless its digit rule (0x2E107) is set.
    if (c.digits != built) {
      BuildChangedInstance(2, [digits = c.digits](FcValue& v) {
        if (v.id == 0x2E107) v.number = digits != 0 ? 0 : 1;
      });
      built = c.digits;
    }
    // A stale mode the home screen's rebuild replaces.
    static constexpr uint32_t kStaleMode = 99;
    E([] { ui_HomeModeSet(kStaleMode); });
    const std::vector<std::string> calls = CallsOf([] { ui_KeyEventHandle(key); });
    EXPECT_EQ(seen, c.events);
    std::vector<std::string> got;
    for (const std::string& s : calls)
      if (s.rfind("ind 1 5", 0) == 0) got.push_back(s);
    EXPECT_EQ(got, c.calls);
    // The position switch going down rebuilds the home screen at once.
    if (c.key.code == 23 && c.key.action == 0) E([] { EXPECT_NE(ui_HomeMode(), kStaleMode); });
    EXPECT_EQ(mmi_LastKeyCode(), c.lastKey);
    EXPECT_EQ(ui_TopScreenItem(), c.topItem);
  }
  // Without a focus window a key is dropped and logged.
  E([] {
    ui_Stop(0);
    tk::ClearLogs();
    ui_KeyEventHandle({5, 0, 0, 0, 0});
  });
  EXPECT_TRUE(Logged(UI_LOG_NO_FOCUS, 5));
}

// The engine's modes hand keys to the focused screen: mode 4 only key 14
// while the upgrade text view (376) is on top; mode 6 the keys it routes to
// the screens, never a held one.
TEST_F(ScreensTest, EngineModesHandKeysToTheScreens) {
  static std::vector<uint32_t> downs;
  static QwEventHandler handler;
  handler = [](QwEvent* e) -> int {
    if (e->type == QW_EVENT_KEY_DOWN) {
      downs.push_back(ui_ScreenParamValue(static_cast<uint32_t>(e->arg1)));
      return 1;
    }
    return ui_ScreenEventDefault(e);
  };
  struct Case {
    uint32_t mode, top;
    KeyEvent key;
    bool delivered;
  };
  const Case cases[] = {
      {MMI_MODE_START_OPERATION, 376, {14, 0, 0, 0, 0}, true},
      {MMI_MODE_START_OPERATION, 376, {13, 0, 0, 0, 0}, false},
      {MMI_MODE_START_OPERATION, 49, {14, 0, 0, 0, 0}, false},
      {MMI_MODE_OPERATION, 49, {5, 0, 0, 0, 0}, true},
      {MMI_MODE_OPERATION, 49, {5, 0, 0, 1, 0}, false},
      {MMI_MODE_OPERATION, 49, {25, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " top " << c.top << " key " << c.key.code);
    static const Case* cur;
    cur = &c;
    downs.clear();
    E([] {
      ASSERT_TRUE(ui_Start(UI_START_NORMAL));
      QwWindow* s = ui_ScreenOpen(nullptr, cur->top, 0);
      ASSERT_NE(s, nullptr);
      s->eventHandler = handler;
      mmi_EngineModeStore(cur->mode);
      mmi_ModeEvent(cur->key);
      ui_Stop(0);
    });
    EXPECT_EQ(downs, c.delivered ? std::vector<uint32_t>{c.key.code} : std::vector<uint32_t>{});
  }
}

// Which items a menu offers, by the engine's and the head's answers.
TEST_F(ScreensTest, ItemAvailability) {
  struct Case {
    uint32_t item, b, c;
    std::vector<std::pair<const char*, uint32_t>> answers;
    bool offered;
  };
  const Case cases[] = {
      {5, 0, 0, {}, true},
      {1, 0, 0, {}, false},
      {265, 0, 0, {}, false},
      {2, 0, 0, {}, true},
      {3, 0, 0, {}, true},
      {4, 0, 0, {{"mmi_HeadEventActive", 1}}, false},
      {17, 0, 0, {{"mmi_HeadRadioMode", 3}}, true},
      {17, 0, 0, {{"mmi_HeadRadioMode", 4}}, false},
      {30, 0, 0, {{"mmi_HeadRadioMode", 1}}, false},
      {67, 0, 0, {}, false},  // list flag 6 is clear until a list notice sets it
      {117, 0, 1, {}, false},  // no stored user text
      {117, 0, 0, {{"mmi_MessageAllowed", 0}}, false},
      {132, 0, 0, {}, false},  // the head has feature 0x100
      {183, 0, 0, {{"mmi_HeadRadioMode", 6}}, false},
      {217, 0, 0, {{"mmi_HeadRadioMode", 2}}, true},
      {217, 0, 0, {{"mmi_HeadRadioMode", 1}}, false},
      {221, 0, 0, {{"mmi_HeadFeature", 0}}, false},
      {245, 0, 0, {{"mmi_HeadCurrentSlotIs5", 1}}, false},
      {289, 0, 0, {{"mmi_HeadTimeOffsetKind", 0}}, false},
      {377, 0, 0, {{"notice byte", 12}}, true},
      {378, 0, 0, {{"notice byte", 12}}, false},
      {378, 0, 0, {{"notice byte", 14}}, true},
      {428, 0, 0, {}, false},  // no codeplug menu node opens for it
      {160, 0, 0, {}, true},
      {160, 0, 0, {{"call display state", 1}}, false},
  };
  // The start-up is done (head class 1): the guard of the message items holds.
  E([] { mmi_HeadClassSet(1); });
  for (const Case& c : cases) {
    // The current head: radio mode 2, every feature, no event, slot kind 0;
    // the answers named after its getters set its state instead.
    HeadState& h = CurrentHeadRecord();
    h.radioMode = 2;
    h.featureMask = 0xFFFFFFFF;
    h.flagBit1 = 1;
    h.eventActive = 0;
    h.currentSlot = 0;
    h.levelSlots[0].slotKind = 0;
    h.headByte0 = 1;
    h.timeOffsetKind = 1;
    h.persLimit = 160;  // the message length limit: messages allowed
    for (const auto& [name, value] : c.answers) {
      const std::string n = name;
      if (n == "mmi_HeadRadioMode") {
        h.radioMode = value;
      } else if (n == "mmi_HeadFeature") {
        h.featureMask = value;
      } else if (n == "mmi_HeadEventActive") {
        h.eventActive = static_cast<uint8_t>(value);
      } else if (n == "mmi_HeadTimeOffsetKind") {
        h.timeOffsetKind = static_cast<uint8_t>(value);
      } else if (n == "mmi_HeadCurrentSlotIs5") {
        h.levelSlots[0].slotKind = value != 0 ? 5 : 0;
      } else if (n == "mmi_MessageAllowed") {
        h.persLimit = value != 0 ? 160 : 0;
      } else if (n == "notice byte") {
        const uint32_t at = value;
        E([at] { Notice1D13(at); });
      } else if (n == "call display state") {
        const uint32_t state = value;
        E([state] { mmi_CallDisplayStateSet(state); });
      }
    }
    static const Case* cur;
    static bool offered;
    cur = &c;
    E([] {
      offered = ui_ItemAvailable(cur->item, cur->b, cur->c);
      mmi_CallDisplayStateSet(0);
      Notice1D13(0);
    });
    EXPECT_EQ(offered, c.offered) << c.item;
  }
}

// Item 153 during the start-up (head class 2) is offered only once the
// indication module's notices are on; after it (class 1) the notices do not
// matter. It used to be offered during the start-up whatever the notices.
TEST_F(ScreensTest, Item153WaitsForTheNoticesDuringStartUp) {
  struct Case {
    uint32_t headClass;
    bool notices, offered;
  };
  const Case cases[] = {{2, false, false}, {2, true, true}, {1, false, true}, {1, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << c.headClass << " notices " << c.notices);
    HeadState& h = CurrentHeadRecord();
    h.currentSlot = 0;
    h.levelSlots[0].slotKind = 0;
    static const Case* cur;
    static bool offered;
    cur = &c;
    E([] {
      mmi_HeadClassSet(cur->headClass);
      if (cur->notices) {
        mmi_NoticesEnable();
      } else {
        mmi_NoticesDisable();
      }
      offered = ui_ItemAvailable(153, 0, 0);
      mmi_NoticesDisable();
      mmi_HeadClassSet(1);
    });
    EXPECT_EQ(offered, c.offered);
  }
}

// Items 294 and 306..312 follow the operation dialog's permission bits
// (0x1D22 word 0): none before a notice but 311; bits 5 and 1 offer 294 and
// 306; 309 also needs a text. They used to be offered whatever the bits.
TEST_F(ScreensTest, OperationItemsFollowTheirPermissionBits) {
  const auto notice = [](uint32_t flags, const char* text) {
    static std::vector<uint8_t> b;
    b.assign(MMI_MODE_DIALOG_TEXT_SIZE, 0);
    auto* m = reinterpret_cast<TaskMessage*>(b.data());
    m->size = MMI_MODE_DIALOG_TEXT_SIZE;
    m->id = 0x1D22;
    sys_PutBe32(b.data() + 12, flags);
    sys_PutBe32(b.data() + 16, 1);  // an operation mode with a text
    std::memcpy(b.data() + 32, text, std::strlen(text));
    E([] { mmi_OnModeDialogText(reinterpret_cast<const TaskMessage*>(b.data())); });
  };
  const auto offered = [] {
    static std::vector<uint32_t> items;
    items.clear();
    E([] {
      for (uint32_t item : {294u, 306u, 307u, 308u, 309u, 310u, 311u, 312u})
        if (ui_ItemAvailable(item, 0, 0)) items.push_back(item);
    });
    return items;
  };
  E([] { mmi_HeadClassSet(1); });
  notice(0, "");
  EXPECT_EQ(offered(), (std::vector<uint32_t>{311}));
  notice(0x22, "");
  EXPECT_EQ(offered(), (std::vector<uint32_t>{294, 306, 311}));
  notice(0x10, "");
  EXPECT_EQ(offered(), (std::vector<uint32_t>{311})) << "309 without a text";
  notice(0x10, "Wait");
  EXPECT_EQ(offered(), (std::vector<uint32_t>{309, 311}));
  notice(0, "");
}

// The two bars: one window each however often created, labels cut at 15
// characters, the spinner running while any user's activity bit is set.
TEST_F(ScreensTest, SoftKeyAndTitleBars) {
  static std::vector<std::string> texts;
  static const auto tap = [](const QwGc*, int32_t, int32_t, const char* t) { texts.emplace_back(t); };
  E([] {
    ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    PlainHome();
    QwWindow* home = ui_HomeWindow();
    QwWindow* overlay = ui_OverlayWindow();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(ui_OverlayCreate(home, UI_ITEM_SOFTKEY_BAR, 0, 0), overlay);
    EXPECT_EQ(ui_TitleBarCreate(home, UI_ITEM_TITLE_BAR, 0, 0), ui_TitleBarWindow());
    // Along the bottom and the top of the home window.
    EXPECT_EQ(overlay->rect.y + overlay->rect.h, home->rect.h);
    EXPECT_EQ(ui_TitleBarWindow()->rect.y, 0);
    EXPECT_EQ(ui_OverlayHeight(), static_cast<uint32_t>(overlay->rect.h));
    // The home screen gives the overlay its own labels when it first draws.
    ui_ScreensRedrawTexts(tap);
    ui_SoftKeyBarDraw("ABCDEFGHIJKLMNOPQR", "Back", 0, 0, 0);
    ui_TitleBarSet(UI_TITLE_SPLIT, 0, 1, "Title", 0);
    ui_TitleBarSecondText("Two");
    ui_StatusBarHide();  // the title bar uncovered
    ui_TitleBarMap();    // (the home screen's focus had switched it off)
    texts.clear();
    ui_ScreensRedrawTexts(tap);
    // In the window system's order: the soft-key bar lies in front.
    EXPECT_EQ(texts, (std::vector<std::string>{"ABCDEFGHIJKLMNO", "Back", "Title", "Two"}));
    // A centre text replaces the labels; arrows are glyphs 0x6F and 0x70.
    ui_OverlayTexts("L", "R", "Mid", 0);
    texts.clear();
    ui_ScreensRedrawTexts(tap);
    EXPECT_EQ(texts.front(), "Mid");
    ui_SoftKeyBarDraw("", "", 1, 1, 0);
    texts.clear();
    ui_ScreensRedrawTexts(tap);
    EXPECT_EQ(texts.front(), "op");
    // Two users' activity bits: the spinner replaces the second text.
    ui_TitleBarActivityOn(1);
    ui_TitleBarActivityOn(2);
    ui_TitleBarActivityOff(1);
  });
  const uint8_t frame = ui_TitleBarSpinnerFrame();
  tk::RunFor(UI_SPINNER_MS + 30);
  EXPECT_EQ(ui_TitleBarSpinnerFrame(), (frame + 1) % 4);
  E([] {
    texts.clear();
    ui_ScreensRedrawTexts(tap);
    const char want[2] = {"xyz{"[ui_TitleBarSpinnerFrame()], '\0'};
    EXPECT_EQ(texts.back(), want);
    ui_TitleBarActivityOff(2);
  });
  const uint8_t stopped = ui_TitleBarSpinnerFrame();
  tk::RunFor(3 * UI_SPINNER_MS);
  EXPECT_EQ(ui_TitleBarSpinnerFrame(), stopped);
  E([] {
    // The top strip: the title bar hidden for the status bar and back.
    ui_TopBarStatus(0, 0);
    EXPECT_FALSE(ui_TitleBarMapped());
    ui_TopBarTime(0, 0);
    EXPECT_TRUE(ui_TitleBarMapped());
    // No codeplug menu opens from the menu key: home with no label.
    MenuKeyBinding b{};
    b.item = 99;
    ui_MenuKeyLabel(&b);
    EXPECT_EQ(b.item, UI_ITEM_HOME);
    EXPECT_STREQ(b.label.text, "");
    // The stop destroys both bars: new ones on the next start.
    ui_Stop(0);
    EXPECT_EQ(ui_OverlayWindow(), nullptr);
    EXPECT_EQ(ui_TitleBarWindow(), nullptr);
  });
}

// The inactivity time-out (0x8005) by start mode: 5 s, 10 s, 60 s, or the
// codeplug's period (seconds), none when that is 0.
// A screen opens with its item's soft-key labels and draws them on the
// bar: label 1 from the codeplug's label table, or the "Err4" marker from a
// codeplug built without one.
TEST_F(ScreensTest, MissingLabelTableShowsTheMarker) {
  static const ItemHookPair kLabelScreen[] = {{49, [](QwWindow* p, uint32_t item, uint32_t param, uint32_t owner) {
                                                 QwWindow* w = ui_ScreenPlainCreate(p, item, param, owner);
                                                 ui_ScreenSetDrawHandler(w, [](QwGc* gc) {
                                                   const ScreenRecord* r = ui_ScreenRecord(gc->window);
                                                   ui_SoftKeyBarDraw(r->label1.text, r->label2.text, 0, 0, 0);
                                                 });
                                                 return w;
                                               }}};
  static std::vector<std::string> texts;
  static const auto tap = [](const QwGc*, int32_t, int32_t, const char* t) { texts.emplace_back(t); };
  const auto labelsShown = [](bool withTable) {
    static std::vector<FcValue> values;
    static std::vector<FcTable> tables;
    FcInstance inst = fc_FactoryInstance(2);
    values.assign(inst.values, inst.values + inst.valueCount);
    tables.assign(inst.tables, inst.tables + inst.tableCount);
    if (withTable) {
      values.push_back({UI_FIELD_LABELS, 1, 0, "Back", nullptr, 0});
    } else {
      std::erase_if(values, [](const FcValue& v) { return ((v.id >> 8) & 0xFF) == 0x52; });
      std::erase_if(tables, [](const FcTable& t) { return t.table == 0x52; });
    }
    inst.values = values.data();
    inst.valueCount = static_cast<uint32_t>(values.size());
    inst.tables = tables.data();
    inst.tableCount = static_cast<uint32_t>(tables.size());
    EXPECT_EQ(BuildCodeplugInstance(2, inst), 0u);
    texts.clear();
    E([] {
      (void)ui_ItemHooksStepTestSet([] {
        ui_ItemHooksStepOwn()();
        ui_ItemHooksInstall(kLabelScreen, 1);
      });
      ASSERT_TRUE(ui_Start(UI_START_NORMAL));
      ASSERT_NE(ui_ScreenOpen(nullptr, 49, 0), nullptr);
      // The overlay lies in front: a first pass lets the screen give it
      // its labels, the second draws them.
      ui_ScreensRedrawTexts(nullptr);
      ui_ScreensRedrawTexts(tap);
      ui_Stop(0);
      (void)ui_ItemHooksStepTestSet(nullptr);
    });
    return texts;
  };
  const std::vector<std::string> with = labelsShown(true);
  EXPECT_NE(std::find(with.begin(), with.end(), "Back"), with.end()) << testing::PrintToString(with);
  EXPECT_EQ(std::find(with.begin(), with.end(), "Err4"), with.end());
  const std::vector<std::string> without = labelsShown(false);
  EXPECT_NE(std::find(without.begin(), without.end(), "Err4"), without.end()) << testing::PrintToString(without);
}

TEST_F(ScreensTest, InactivityPeriods) {
  struct Case {
    uint32_t field;  // 0x2260A
    uint32_t mode;
    uint32_t ms;     // 0: never
  };
  static const Case cases[] = {{60, 1, 5000}, {60, 2, 10000}, {60, 3, 60000}, {7, 0, 7000}, {0, 0, 0}, {0, 1, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + " mode " + std::to_string(c.mode));
    BuildWith(2, {{UI_FIELD_INACTIVITY, c.field}});
    static const Case* cur;
    cur = &c;
    E([] {
      ui_InactivityTimerInit();
      EXPECT_EQ(ui_InactivityTimerPeriod(), cur->field * 1000);
      ui_InactivityTimerStart(cur->mode);
    });
    HeardList().clear();
    const uint32_t quiet = c.ms != 0 ? c.ms - 30 : 120'000;
    tk::RunFor(quiet);
    EXPECT_TRUE(HeardOf(TASK_UIMMI_ENGINE, UI_EVENT_INACTIVITY).empty());
    if (c.ms != 0) {
      tk::RunFor(60);
      EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, UI_EVENT_INACTIVITY).size(), 1u);
    }
    E([] { ui_InactivityTimerDelete(); });
  }
}

TEST_F(ScreensTest, LayoutRowsAndHelpers) {
  EXPECT_TRUE(ui_TextHasNoLetters("12:30 -"));
  EXPECT_FALSE(ui_TextHasNoLetters("12a"));
  EXPECT_FALSE(ui_TextHasNoLetters("\x01"));
  EXPECT_EQ(ui_EventValueMake(0x1FFFFFF, 2, 3), 0x27FFFFFFu);
  EXPECT_EQ(ui_ScreenParamValue(0x27FFFFFFu), 0x1FFFFFFu);
  EXPECT_EQ(ui_EventValueKind(0x27FFFFFFu), 2u);
}

}  // namespace

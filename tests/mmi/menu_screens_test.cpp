// Menu and list screens: the ring cursor against a plain model of its
// window, the codeplug menu tree (child lists with their collapse limits,
// visibility, the index maps, entry points per menu set, containment and
// the walks that a broken tree must not run away with), opening the
// selected row, the rows after a rebuild, and the factory menu end to end.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/heap.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/startup_modes.h"
#include "tests/mmi/screens_up_fixture.h"
#include "mmi/engine/call_display.h"
#include "mmi/heads/control_heads.h"
#include "ui/display/frame_buffer.h"
#include "ui/framework/screens_test_hooks.h"
#include "ui/home/home_content.h"
#include "ui/lists/key_repeat.h"
#include "ui/menus/menu_screens.h"

namespace {

// ---- Cursor ----------------------------------------------------------------------------

// A plain model of the list window: a run of `size` rows starting at
// `start` on the ring of rows, and the selected row. A step moves the
// selection by one; the window follows when the selection leaves it at the
// bottom (down) or the top (up), and turns with the selection when a wrap
// passes the ends (down from the last row, up from row 0).
struct Model {
  uint32_t count, size, start, selected;
  bool Down(bool wrap) {
    if (count == 0 || (selected + 1 == count && !wrap)) return false;
    const uint32_t bottom = (start + size - 1) % count;
    if (selected == bottom || selected + 1 == count) start = (start + 1) % count;
    selected = (selected + 1) % count;
    return true;
  }
  bool Up(bool wrap) {
    if (count == 0 || (selected == 0 && !wrap)) return false;
    if (selected == start || selected == 0) start = (start + count - 1) % count;
    selected = (selected + count - 1) % count;
    return true;
  }
};

void Expect(const ListScreenState& s, const Model& m, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(s.cursor.selected, m.selected);
  if (m.count == 0) return;
  EXPECT_EQ(s.cursor.top, m.start);
  EXPECT_EQ(s.cursor.bottom, (m.start + m.size - 1) % m.count);
}

TEST(ListCursor, MovesAsThePlainModelOverEveryWindow) {
  static ListScreenState s;
  for (uint32_t visible = 1; visible <= 6; visible++) {
    for (uint32_t count = 0; count <= UI_LIST_ROWS; count++) {
      for (const bool wrap : {false, true}) {
        for (uint32_t start = 0; start < (count == 0 ? 1 : count); start++) {
          SCOPED_TRACE(std::to_string(visible) + " rows shown, " + std::to_string(count) + " rows, start " +
                       std::to_string(start) + (wrap ? ", wrap" : ""));
          s = ListScreenState{};
          ui_ListWindowReset(&s, count, visible);
          Model m{count, count < visible ? count : visible, 0, 0};
          Expect(s, m, "created");
          for (uint32_t i = 0; i < start; i++) {
            ASSERT_TRUE(ui_ListCursorDown(&s, false));
            ASSERT_TRUE(m.Down(false));
          }
          Expect(s, m, "at the start row");
          const Model before = m;
          EXPECT_EQ(ui_ListCursorDown(&s, wrap), m.Down(wrap));
          Expect(s, m, "next");
          EXPECT_EQ(ui_ListCursorUp(&s, wrap), m.Up(wrap));
          Expect(s, m, "previous");
          // A full turn each way ends where it began.
          if (wrap && count != 0) {
            m = before;
            s.cursor.top = static_cast<uint8_t>(m.start);
            s.cursor.bottom = static_cast<uint8_t>((m.start + m.size - 1) % count);
            s.cursor.selected = static_cast<uint8_t>(m.selected);
            for (uint32_t i = 0; i < count; i++) (void)ui_ListCursorUp(&s, true), (void)m.Up(true);
            Expect(s, m, "a turn up");
            EXPECT_EQ(s.cursor.selected, before.selected);
          }
        }
      }
    }
  }
}

TEST(ListCursor, RingWindowAtTheEnds) {
  static ListScreenState s;
  s = ListScreenState{};
  s.cursor = ListScreenCursor{2, 4, 4, 5, 1, 0, 0};
  ASSERT_TRUE(ui_ListCursorDown(&s, true));
  EXPECT_EQ(s.cursor.top, 3);
  EXPECT_EQ(s.cursor.bottom, 0);
  EXPECT_EQ(s.cursor.selected, 0);
  ASSERT_TRUE(ui_ListCursorUp(&s, true));
  EXPECT_EQ(s.cursor.top, 2);
  EXPECT_EQ(s.cursor.bottom, 4);
  EXPECT_EQ(s.cursor.selected, 4);
  EXPECT_FALSE(ui_ListCursorDown(&s, false)) << "the last row without wrap";
  EXPECT_EQ(s.cursor.selected, 4);
}

// ---- Menu tree fixtures -------------------------------------------------------------------

struct Node {
  uint16_t record;
  uint16_t function, parent, next, child, count;
  const char* name;
};
struct Entry {
  uint16_t record;
  uint16_t set, function, node;
};

class MenuScreensTest : public ScreensUpTest {
 protected:
  // Rebuilds instance 2 with this menu tree in place of the factory's and
  // lets the index maps be built afresh.
  static void Tree(const std::vector<Node>& nodes, const std::vector<Entry>& entries) {
    static std::vector<FcValue> values;
    static FcInstance built;
    built = fc_FactoryInstance(2);
    values.clear();
    for (uint32_t i = 0; i < built.valueCount; i++) {
      const uint32_t id = built.values[i].id;
      if ((id >= 0x20400 && id <= 0x20402) || (id >= 0x20500 && id <= 0x20507)) continue;
      values.push_back(built.values[i]);
    }
    for (const Node& n : nodes) {
      values.push_back({0x20500, n.record, n.function, nullptr, nullptr, 0});
      values.push_back({0x20501, n.record, n.parent, nullptr, nullptr, 0});
      values.push_back({0x20502, n.record, n.next, nullptr, nullptr, 0});
      values.push_back({0x20504, n.record, n.child, nullptr, nullptr, 0});
      values.push_back({0x20506, n.record, n.count, nullptr, nullptr, 0});
      values.push_back({0x20505, n.record, 0, n.name, nullptr, 0});
    }
    for (const Entry& e : entries) {
      values.push_back({0x20400, e.record, e.set, nullptr, nullptr, 0});
      values.push_back({0x20401, e.record, e.function, nullptr, nullptr, 0});
      values.push_back({0x20402, e.record, e.node, nullptr, nullptr, 0});
    }
    built.values = values.data();
    built.valueCount = static_cast<uint32_t>(values.size());
    ASSERT_EQ(BuildCodeplugInstance(2, built), 0u);
    Run([] { ui_MenuScreensBootReset(); });
  }
  // The child list of a folder as the menu screens build it.
  static std::vector<uint16_t> Children(uint16_t folder) {
    static std::vector<uint16_t> out;
    static uint16_t node;
    node = folder;
    Run([] {
      static ListScreenState s;
      s = ListScreenState{};
      ui_MenuChildListBuild(&s, node);
      out.assign(s.children, s.children + s.childCount);
      sys_Free(s.children);
    });
    return out;
  }
  static void StartupDone(bool done) {
    Run([done] { mmi_HeadClassSet(done ? 1 : 2); });
  }
  // The texts the screens draw now, in drawing order.
  static std::vector<std::string> Texts() {
    static std::vector<std::string> texts;
    texts.clear();
    Run([] {
      ASSERT_TRUE(ui_ScreensRedrawTexts([](const QwGc*, int32_t, int32_t, const char* t) { texts.push_back(t); }));
    });
    return texts;
  }
  static bool Shows(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts)
      if (t == text) return true;
    return false;
  }
  static bool Has(const std::vector<std::string>& calls, const std::string& call) {
    for (const std::string& c : calls)
      if (c == call) return true;
    return false;
  }
  static ListScreenState* Top() { return ui_ListScreenStateOf(ui_TopScreen()); }
  static uint32_t FaultsAt(uint32_t line) { return tk::LogCount(line); }
};

// Functions of MENU_FUNCTION_TABLE used below: 107 the menu (428), 160..170
// folders (418), 35 item 242 (never collapsed), 26 item 212 (collapsed from
// depth 2; offered in radio mode 2), 7 item 404 (always collapsed), 178 a
// folder always shown.
constexpr uint16_t kRoot = 107, kNever = 35, kFromTwo = 26, kAlways = 7;

// Root (depth 1) holds D2 and the single-entry folder S1; D2 (depth 2)
// holds the single-entry chain D3 -> S3 -> L3 and the single-entry folder
// S2; D3 (depth 3) holds S3. Every leaf has function `leaf`; the nodes are
// numbered from base + 1.
void Chains(std::vector<Node>* out, uint16_t leaf, uint16_t base) {
  const auto n = [base](uint16_t i) { return static_cast<uint16_t>(i == 0 ? 0 : base + i); };
  const std::vector<Node> chain = {
      {n(1), kRoot, 0, 0, n(2), 2, "Root"}, {n(2), 160, n(1), n(10), n(3), 2, "D2"},
      {n(3), 162, n(2), n(6), n(4), 1, "D3"}, {n(4), 163, n(3), 0, n(5), 1, "S3"},
      {n(5), leaf, n(4), 0, 0, 0, "L3"},     {n(6), 164, n(2), 0, n(7), 1, "S2"},
      {n(7), leaf, n(6), 0, 0, 0, "L2"},     {n(10), 165, n(1), 0, n(11), 1, "S1"},
      {n(11), leaf, n(10), 0, 0, 0, "L1"},
  };
  out->insert(out->end(), chain.begin(), chain.end());
}

TEST_F(MenuScreensTest, ChildListsCollapseByDepthWhileStartupNotDone) {
  struct Case {
    const char* name;
    uint16_t base;  // the chains of one leaf function, from node base + 1
    bool done;
    std::vector<uint16_t> root, d2, d3;
  };
  const std::vector<Case> cases = {
      {"never collapsed", 0, false, {2, 10}, {3, 6}, {4}},
      {"from depth 2", 20, false, {22, 30}, {25, 27}, {25}},
      {"always", 40, false, {42, 51}, {45, 47}, {45}},
      {"start-up done: folders stay", 40, true, {42, 50}, {43, 46}, {44}},
  };
  std::vector<Node> nodes;
  Chains(&nodes, kNever, 0);
  Chains(&nodes, kFromTwo, 20);
  Chains(&nodes, kAlways, 40);
  Tree(nodes, {});
  CurrentHeadRecord().radioMode = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartupDone(c.done);
    EXPECT_EQ(Children(static_cast<uint16_t>(c.base + 1)), c.root);
    EXPECT_EQ(Children(static_cast<uint16_t>(c.base + 2)), c.d2);
    EXPECT_EQ(Children(static_cast<uint16_t>(c.base + 3)), c.d3);
  }
  StartupDone(false);
}

TEST_F(MenuScreensTest, VisibilityIndexMapsEntriesAndContainment) {
  // Root: a folder of two leaves (404 shown, 1 never shown), an empty
  // folder, a folder of function 178 with nothing in it, and a chain three
  // levels down to item 33.
  Tree({{1, kRoot, 0, 0, 2, 4, "Root"},
        {2, 160, 1, 5, 3, 2, "Two"},
        {3, kAlways, 2, 4, 0, 0, "Mode"},
        {4, 165, 2, 0, 0, 0, "Empty"},
        {5, 178, 1, 6, 0, 0, "Notice"},
        {6, 166, 1, 7, 8, 1, "A"},
        {7, 167, 1, 0, 0, 0, "Hollow"},
        {8, 168, 6, 0, 9, 1, "B"},
        {9, 169, 8, 0, 10, 1, "C"},
        {10, 3, 9, 0, 0, 0, "Tone"},
        {11, 400, 0, 0, 0, 0, "Bad"}},
       {{0, 1, kRoot, 1}, {1, 2, kRoot, 6}});
  tk::ClearLogs();
  static int32_t vis[5];
  Run([] {
    vis[0] = ui_MenuNodeVisible(3, 418);   // a shown leaf
    vis[1] = ui_MenuNodeVisible(2, 428);   // two entries, one of them an empty folder
    vis[2] = ui_MenuNodeVisible(4, 418);   // an empty folder
    vis[3] = ui_MenuNodeVisible(5, 428);   // function 178: always shown
    vis[4] = ui_MenuNodeVisible(1, 0);
  });
  EXPECT_EQ(vis[0], -1);
  EXPECT_EQ(vis[1], 1);
  EXPECT_EQ(vis[2], 0);
  EXPECT_EQ(vis[3], -1);
  EXPECT_EQ(vis[4], 3) << "Two, Notice and A; Hollow shows nothing";

  // Index maps: the node of each function, a record above 327 skipped.
  EXPECT_EQ(ui_MenuRecordForItem(404), 3u);
  EXPECT_EQ(ui_MenuRecordForItem(33), 10u);
  EXPECT_EQ(ui_MenuRecordForIndex(178), 5u);
  EXPECT_EQ(ui_MenuRecordForItem(1), 0u) << "an item without function index";
  EXPECT_EQ(FaultsAt(UI_LOG_MENU_INDEX_MAP), 1u);
  EXPECT_EQ(ui_MenuNodeItem(11), 0u);

  // Entry points by menu set: set 1 while the start-up is not done.
  StartupDone(false);
  EXPECT_EQ(ui_MenuEntryForItem(428), 1u);
  StartupDone(true);
  EXPECT_EQ(ui_MenuEntryForItem(428), 6u);
  EXPECT_EQ(ui_MenuEntryForItem(404), 0u) << "no entry point for its function";
  StartupDone(false);

  // Containment through three levels.
  EXPECT_TRUE(ui_MenuNodeContainsItem(33, 1));
  EXPECT_TRUE(ui_MenuNodeContainsItem(33, 9));
  EXPECT_FALSE(ui_MenuNodeContainsItem(33, 2));
  EXPECT_TRUE(ui_MenuNodeContainsItem(428, 1)) << "the node itself";
  EXPECT_FALSE(ui_MenuNodeContainsItem(0, 1));
  EXPECT_FALSE(ui_MenuNodeContainsItem(407, 1));
  EXPECT_FALSE(ui_MenuNodeContainsItem(33, 0));
}

// Broken trees: a cycle, a sibling link of 0 before the count, and a
// folder with more shown entries than a list holds.
TEST_F(MenuScreensTest, BrokenTreesEndTheirWalks) {
  std::vector<Node> nodes = {{1, kRoot, 0, 0, 2, 1, "Root"},
                             {2, 160, 1, 0, 3, 1, "Loop"},
                             {3, 161 + 1, 2, 0, 2, 1, "Back"},  // its child is its own parent
                             {4, 163, 0, 0, 5, 4, "Short"},
                             {5, kAlways, 4, 0, 0, 0, "Only"},
                             {6, 164, 0, 0, 100, 25, "Wide"}};
  for (uint16_t i = 0; i < 25; i++)
    nodes.push_back({static_cast<uint16_t>(100 + i), kAlways, 6, static_cast<uint16_t>(i + 1 < 25 ? 101 + i : 0), 0, 0,
                     "Row"});
  Tree(nodes, {});
  tk::ClearLogs();
  static int32_t loop;
  static bool contains;
  Run([] {
    loop = ui_MenuNodeVisible(2, 428);
    contains = ui_MenuNodeContainsItem(33, 1);
  });
  EXPECT_EQ(loop, 0) << "a cycle shows nothing";
  EXPECT_FALSE(contains);
  EXPECT_GE(FaultsAt(UI_LOG_MENU_WALK), 2u);
  EXPECT_EQ(Children(4), (std::vector<uint16_t>{5}));
  EXPECT_EQ(FaultsAt(UI_LOG_MENU_SIBLING), 1u);
  const std::vector<uint16_t> wide = Children(6);
  ASSERT_EQ(wide.size(), UI_LIST_ROWS);
  EXPECT_EQ(wide.front(), 100u);
  EXPECT_EQ(wide.back(), 119u);
  EXPECT_EQ(FaultsAt(UI_LOG_MENU_ROWS), 1u) << "the rest logged once";
}

// ---- Selection ------------------------------------------------------------------------------

TEST_F(MenuScreensTest, OpeningTheSelectedRow) {
  // One root holding a row of each function; each case selects its row.
  struct Case {
    const char* name;
    uint16_t function;
    std::vector<std::pair<std::string, uint32_t>> answers;
    uint32_t topItem;  // the item on top afterwards
    std::vector<std::string> calls;
    bool whenOpen = false;  // the answers hold from the menu's opening on
  };
  const std::vector<Case> cases = {
      {"item 11 opens 125", 11, {}, 125, {"ind 1 5 0"}},
      {"item 272 with the special channel", 15, {{"special channel", 1}}, 272, {"ind 1 5 0"}},
      {"item 272 without it", 15, {}, 147, {"ind 1 5 0"}},
      {"function 178 without notices", 178, {}, 147, {"ind 1 6 0"}},
      {"function 178 with notice 12", 178, {{"notice byte", 12}}, 428, {"ind 1 5 0"}},
      {"function 178 with notice 14", 178, {{"notice byte", 14}}, 428, {"ind 1 5 0"}},
      {"item 74 ends after opening", 16, {}, 74, {}},
      {"item 75 ends after opening", 17, {}, 75, {}},
      {"item 132 without feedback", 19, {{"head features", 0}}, 132, {}, true},
  };
  const uint16_t functions[] = {11, 15, 178, 16, 17, 19, 12};
  std::vector<Node> nodes = {{1, kRoot, 0, 0, 2, 7, "Root"}};
  for (uint16_t i = 0; i < 7; i++)
    nodes.push_back({static_cast<uint16_t>(2 + i), functions[i], 1, static_cast<uint16_t>(i < 6 ? 3 + i : 0), 0, 0,
                     "Row"});
  Tree(nodes, {{0, 1, kRoot, 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The head's features (every one unless the case names them).
    CurrentHeadRecord().featureMask = 0xFFFFFFFF;
    CurrentHeadRecord().flagBit1 = 1;
    CurrentHeadRecord().channelFlag2 = 0;
    if (c.whenOpen)
      for (const auto& [name, value] : c.answers) {
        if (name == "head features") CurrentHeadRecord().featureMask = value;
      }
    Run([] { ASSERT_NE(ui_ScreenOpen(nullptr, 428, 0), nullptr); });
    tk::RunFor(50);
    ASSERT_NE(Top(), nullptr);
    static uint16_t function;
    function = c.function;
    Run([] {
      ListScreenState* s = Top();
      for (uint32_t i = 0; i < s->cursor.count && ui_MenuNodeFunction(static_cast<uint16_t>(s->rows[s->cursor.selected].value)) != function; i++)
        (void)ui_ListCursorDown(s, false);
    });
    ASSERT_EQ(ui_MenuNodeFunction(static_cast<uint16_t>(Top()->rows[Top()->cursor.selected].value)), c.function);
    // The engine's answers as the row is selected ("special channel": the
    // head's channel record asks for the special display).
    for (const auto& [name, value] : c.answers) {
      if (name == "special channel") {
        CurrentHeadRecord().channelFlag2 = static_cast<uint8_t>(value);
      } else if (name == "notice byte") {
        const uint32_t at = value;
        Run([at] { Notice1D13(at); });
      }
    }
    const std::vector<std::string> calls = CallsOf([] { ui_MenuOpenSelected(ui_TopScreen()); });
    tk::RunFor(1200);
    std::vector<std::string> seen;
    for (const std::string& call : calls)
      if (call.rfind("ind 1 5", 0) == 0 || call.rfind("ind 1 6", 0) == 0 || call.rfind("mmi_FunctionStart", 0) == 0)
        seen.push_back(call);
    EXPECT_EQ(seen, c.calls);
    EXPECT_EQ(ui_TopScreenItem(), c.topItem);
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(1200);
    Run([] { Notice1D13(0); });
  }
}

// The head switch item (offered with a second head): home, and the
// engine's function start with (0, 0, 209).
TEST_F(MenuScreensTest, HeadSwitchItemSwitchesTheHead) {
  Tree({{1, kRoot, 0, 0, 2, 1, "Root"}, {2, 18, 1, 0, 0, 0, "Heads"}}, {{0, 1, kRoot, 1}});
  RegisterHead(9, 2);
  tk::RunFor(50);
  ASSERT_TRUE(mmi_MultiHead());
  Run([] { ASSERT_NE(ui_ScreenOpen(nullptr, 428, 0), nullptr); });
  tk::RunFor(50);
  ASSERT_NE(Top(), nullptr);
  ASSERT_EQ(Top()->cursor.count, 1u);
  static uint8_t before;
  Run([] { before = mmi_CurrentHeadIndex(); });
  const std::vector<std::string> calls = CallsOf([] { ui_MenuOpenSelected(ui_TopScreen()); });
  tk::RunFor(1200);
  EXPECT_TRUE(Has(calls, "ind 1 5 0"));
  EXPECT_FALSE(Has(calls, "ind 1 6 0")) << "the switch was not refused";
  static uint8_t after;
  Run([] { after = mmi_CurrentHeadIndex(); });
  EXPECT_NE(after, before) << "the other head is current";
}

TEST_F(MenuScreensTest, EmptyFolderAndStartupDone) {
  Tree({{1, kRoot, 0, 0, 2, 1, "Root"}, {2, 165, 1, 0, 0, 0, "Empty"}}, {{0, 1, kRoot, 1}, {1, 2, kRoot, 1}});
  Run([] { ASSERT_NE(ui_ScreenOpen(nullptr, 428, 0), nullptr); });
  tk::RunFor(50);
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->cursor.count, 0u);
  EXPECT_FALSE(ui_ScreenLabel2Set(ui_TopScreen())) << "no select label";
  EXPECT_TRUE(Has(Press(14), "ind 1 6 0"));
  // Once the start-up is done a menu opens nothing.
  Tree({{1, kRoot, 0, 0, 2, 1, "Root"}, {2, kAlways, 1, 0, 0, 0, "Mode"}}, {{0, 1, kRoot, 1}, {1, 2, kRoot, 1}});
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(1200);
  StartupDone(true);
  Run([] { ASSERT_NE(ui_ScreenOpen(nullptr, 428, 0), nullptr); });
  tk::RunFor(50);
  Run([] { ui_MenuOpenSelected(ui_TopScreen()); });
  tk::RunFor(50);
  EXPECT_EQ(ui_TopScreenItem(), 428u);
  StartupDone(false);
}

TEST_F(MenuScreensTest, StepWithoutWrapFailsQuietly) {
  Tree({{1, kRoot, 0, 0, 2, 2, "Root"}, {2, kAlways, 1, 3, 0, 0, "One"}, {3, 3, 1, 0, 0, 0, "Two"}},
       {{0, 1, kRoot, 1}});
  Run([] { ASSERT_NE(ui_ScreenOpen(nullptr, 428, 0), nullptr); });
  tk::RunFor(50);
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->cursor.wrap, 0u);
  Press(16);
  EXPECT_EQ(Top()->cursor.selected, 1u);
  Top()->screen.dirty = 0;
  // Held down: the press and its first repeat both fail at the last row.
  const std::vector<std::string> calls = CallsOf([] { ui_KeyEventHandle(KeyEvent{16, 0, 0, 0, 0}); });
  EXPECT_TRUE(Has(calls, "ind 1 18 0"));
  tk::RunFor(UI_REPEAT_FIRST_MS + 100);
  EXPECT_EQ(Top()->cursor.selected, 1u);
  EXPECT_EQ(Top()->screen.dirty, 0u) << "no redraw";
  Run([] { EXPECT_FALSE(ui_KeyRepeatRunning()) << "the repeat stopped"; });
  Run([] { ui_KeyEventHandle(KeyEvent{16, 1, 0, 0, 0}); });
}

// ---- Rows after a rebuild -------------------------------------------------------------------

TEST_F(MenuScreensTest, RowsRefreshKeepsTheSelectionsDistanceFromTheTop) {
  static ListScreenState s;
  static uint16_t kids[UI_LIST_ROWS];
  // Rows 1..n (nodes 10+i of items given by function kAlways, or the
  // folder 418 with distinct nodes).
  auto fill = [](uint32_t n, uint16_t first) {
    for (uint32_t i = 0; i < n; i++) kids[i] = static_cast<uint16_t>(first + i);
    s.children = kids;
    s.childCount = static_cast<uint16_t>(n);
  };
  std::vector<Node> nodes;
  for (uint16_t i = 0; i < 12; i++) nodes.push_back({static_cast<uint16_t>(10 + i), static_cast<uint16_t>(160 + i), 0, 0, 0, 0, "F"});
  Tree(nodes, {});
  struct Case {
    const char* name;
    uint32_t before, top, selected, after, visible;
    uint16_t shift;  // the new list starts this many nodes later
    uint32_t wantTop, wantSelected;
  };
  const std::vector<Case> cases = {
      {"same rows", 10, 3, 5, 10, 4, 0, 3, 5},
      {"one row gone before the selection", 10, 3, 5, 9, 4, 1, 2, 4},
      {"near the end: a full window", 10, 5, 8, 8, 4, 1, 4, 7},
      {"within the first rows", 10, 3, 5, 10, 4, 5, 0, 0},
      {"a list that fits", 10, 3, 5, 3, 4, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static const Case* cc;
    cc = &c;
    Run([fill] {
      s = ListScreenState{};
      fill(cc->before, 10);
      ui_MenuRowsRefresh(&s, cc->visible);
      s.cursor.top = static_cast<uint8_t>(cc->top);
      s.cursor.selected = static_cast<uint8_t>(cc->selected);
      fill(cc->after, static_cast<uint16_t>(10 + cc->shift));
      ui_MenuRowsRefresh(&s, cc->visible);
      s.children = nullptr;
    });
    EXPECT_EQ(s.cursor.top, c.wantTop);
    EXPECT_EQ(s.cursor.selected, c.wantSelected);
    EXPECT_EQ(s.cursor.bottom, c.after > c.visible ? c.wantTop + c.visible - 1 : c.after - 1);
  }
}

// ---- End to end ------------------------------------------------------------------------------

// The factory radio: in a home mode with the menu key binding (call
// display state 4) the select key opens the menu, item 428, whose entry
// the factory tree gives; select opens Settings, then the display mode
// list opens with the current value's row marked and select hands the row
// to the apply of the setting choice lists.
TEST_F(MenuScreensTest, FactoryMenuFromTheHomeScreen) {
  ASSERT_EQ(ui_TopScreenItem(), UI_ITEM_HOME);
  Run([] {
    mmi_CallDisplayStateForTest(4);
    ui_HomeUpdate(nullptr);
  });
  ASSERT_EQ(ui_HomeViewOf(ui_HomeScreen()).selectItem, UI_ITEM_MENU);
  Press(14);
  tk::RunFor(50);
  ASSERT_EQ(ui_TopScreenItem(), UI_ITEM_MENU);
  std::vector<std::string> texts = Texts();
  EXPECT_TRUE(Shows(texts, "Menu"));
  EXPECT_TRUE(Shows(texts, "Settings"));
  Press(16);
  EXPECT_TRUE(Shows(Texts(), "Zones")) << "the root's next row";
  Press(15);
  Press(14);
  tk::RunFor(50);
  // The display shows one row at a time: Settings' first row, then the
  // second one after next, and the first again after previous.
  texts = Texts();
  EXPECT_TRUE(Shows(texts, "Settings"));
  EXPECT_TRUE(Shows(texts, "Display mode"));
  Press(16);
  EXPECT_TRUE(Shows(Texts(), "Keypad tone"));
  Press(15);
  EXPECT_TRUE(Shows(Texts(), "Display mode"));
  const std::vector<std::string> opened = Press(14);
  tk::RunFor(50);
  ASSERT_EQ(ui_TopScreenItem(), 404u);
  ASSERT_NE(Top(), nullptr);
  // The monochrome display takes modes 1 and 2 only: the colour modes'
  // rows (3, 4 and 5) are not offered.
  EXPECT_EQ(Top()->cursor.count, 2u);
  EXPECT_EQ(Top()->rows[0].value, 79u);
  EXPECT_EQ(Top()->rows[1].value, 80u);
  EXPECT_EQ(Top()->choice.settingKind, 56u);
  // The current display mode's row is the selected one; the next row,
  // selected, changes the display mode and closes the list.
  static uint32_t before, after;
  Run([] { before = ui_DisplayModeGet(); });
  Press(16);
  Press(14);
  tk::RunFor(50);
  Run([] { after = ui_DisplayModeGet(); });
  EXPECT_NE(after, before);
  EXPECT_NE(ui_TopScreenItem(), 404u);
  // Back twice: the home screen again.
  Press(13);
  Press(13);
  tk::RunFor(50);
  EXPECT_EQ(ui_TopScreenItem(), UI_ITEM_HOME);
  Run([] { mmi_CallDisplayStateForTest(0); });
}

// The idle factory home screen: its first soft key (13) is bound to the
// menu by codeplug 0x25300 = 13; the menu's back key returns home, where
// the soft key opens the menu again.
TEST_F(MenuScreensTest, IdleHomeSoftKeyOpensTheMenu) {
  ASSERT_EQ(ui_TopScreenItem(), UI_ITEM_HOME);
  ASSERT_EQ(ui_HomeViewOf(ui_HomeScreen()).backItem, UI_ITEM_MENU);
  Press(13);
  tk::RunFor(50);
  ASSERT_EQ(ui_TopScreenItem(), UI_ITEM_MENU);
  const std::vector<std::string> texts = Texts();
  EXPECT_TRUE(Shows(texts, "Menu"));
  EXPECT_TRUE(Shows(texts, "Settings"));
  Press(13);
  tk::RunFor(50);
  EXPECT_EQ(ui_TopScreenItem(), UI_ITEM_HOME);
  Press(13);
  tk::RunFor(50);
  EXPECT_EQ(ui_TopScreenItem(), UI_ITEM_MENU);
}

}  // namespace

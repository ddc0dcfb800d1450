// The list slots against a brute-force model: random array providers (random
// acceptable items, random wrap) rescanned, moved from every origin by -5..+5
// with and without stopAtStart (synchronously and asynchronously) and paged
// in both modes; the 50-item budget of an asynchronous step, a slot closed
// between two steps, the search filter, the change notice and the slot
// bookkeeping (allocation of a 21st slot, references of another client).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/task.h"
#include "pers/pers_post.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/ui/array_provider.h"
#include "ui/lists/list_slots.h"

namespace {

constexpr uint8_t kNode = 5, kPort = 3;
constexpr uint32_t kKind = 77;

// The expected slot: acceptable indices, bounds and the current index.
struct Model {
  std::vector<uint32_t> a;  // acceptable indices, ascending
  bool wrap = false;
  bool no_match = true;
  uint32_t first = 0, last = 0, pos = 0;

  void Rescan(const std::vector<bool>& ok, uint32_t size, bool keep) {
    const uint32_t saved = pos;
    a.clear();
    for (uint32_t i = 0; i < size; i++)
      if (ok[i]) a.push_back(i);
    if (a.empty()) {
      no_match = true;
      first = last = saved;
      return;
    }
    no_match = false;
    first = a.front();
    last = a.back();
    if (std::find(a.begin(), a.end(), saved) != a.end()) return;
    if (keep) {
      pos = first;
      return;
    }
    auto it = std::upper_bound(a.begin(), a.end(), saved);
    pos = it != a.end() ? *it : *(it - 1);
  }
  size_t Index() const { return std::find(a.begin(), a.end(), pos) - a.begin(); }
  // One step of dir over the acceptable items; false when none follows.
  bool StepIndex(size_t& i, int dir) const {
    if (dir > 0) {
      if (i + 1 < a.size()) return ++i, true;
      if (wrap) return i = 0, true;
      return false;
    }
    if (i > 0) return --i, true;
    if (wrap) return i = a.size() - 1, true;
    return false;
  }
  int16_t Move(uint8_t origin, int16_t count, bool stop) {
    if (no_match) return 0;
    size_t i = origin == 0 ? Index() : origin == 1 ? 0 : a.size() - 1;
    const size_t start = i;
    const int dir = count < 0 ? -1 : 1;
    int16_t steps = 0;
    for (int n = 0; n < std::abs(count); n++) {
      if (!StepIndex(i, dir)) break;
      steps = static_cast<int16_t>(steps + dir);
      if (stop && i == start) {
        steps = static_cast<int16_t>(steps - dir);
        StepIndex(i, -dir);
        break;
      }
    }
    pos = a[i];
    return steps;
  }
  std::vector<uint32_t> Page(int16_t size, uint8_t mode) {
    std::vector<uint32_t> out;
    if (no_match) return out;
    const uint32_t saved = pos;
    if (mode == 1) {
      if (size <= 0) return out;
      size = static_cast<int16_t>(1 - Move(0, static_cast<int16_t>(-(size - 1)), true));
    }
    size_t i = Index();
    const size_t s = std::find(a.begin(), a.end(), saved) - a.begin();
    while (size > 0) {
      out.push_back(a[i]);
      if (static_cast<int16_t>(out.size()) == size || !StepIndex(i, 1)) break;
      if (mode == 0 && i == s) break;
    }
    pos = saved;
    return out;
  }
};

int16_t g_steps;
uint16_t g_filled;
uint32_t g_done;

class ListSlotsTest : public BootedTest {
 protected:
  ArrayList list_;
  ListRef ref_{};

  void SetUp() override {
    BootedTest::SetUp();
    OnPers([] { ui_ListSlotsTestReset(); });
  }
  void TearDown() override {
    OnPers([] { ui_ListSlotsTestReset(); });
    BootedTest::TearDown();
  }
  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(20);
  }
  // A slot of (5, 3) bound to list_ with its filter.
  void Open(bool wrap, const ListProviderOps* ops = &ArrayList::kOps) {
    OnPers([&] {
      uint8_t slot = 0;
      ASSERT_EQ(ui_ListSlotAllocate(0, kKind, kNode, kPort, &slot), 1u);
      ui_ListSlotBind(slot, kNode, kPort, wrap ? 1 : 0, &list_, ops);
      ref_ = {slot, kKind, kNode, kPort};
      ui_ListSlotAddFilter(&ref_, &ArrayList::kFilter, &list_);
    });
  }
  ListSlot& S() { return *ui_ListSlotAt(ref_.slot); }
  void Rescan(bool keep, bool narrow) {
    g_done = 0;
    OnPers([&] { ui_ListSlotRescan(&ref_, keep, narrow, [](void*) { g_done++; }, nullptr); });
    EXPECT_EQ(g_done, 1u);
  }
  int16_t MoveSync(uint8_t origin, int16_t count, bool stop) {
    int16_t steps = 0;
    OnPers([&] { steps = ui_ListSlotMove(ref_.slot, kNode, kPort, origin, count, stop); });
    return steps;
  }
  int16_t MoveAsync(uint8_t origin, int16_t count, bool stop) {
    g_steps = -999;
    OnPers([&] {
      ui_ListSlotMoveAsync(&ref_, origin, count, stop, [](void*, int16_t steps) { g_steps = steps; }, nullptr);
    });
    return g_steps;
  }
  std::vector<ListPageItem> Page(int16_t size, uint8_t mode) {
    static ListPageItem items[8];
    static ListPageRequest r;
    g_filled = 0xFFFF;
    r = {ref_, size, mode, items, [](ListPageRequest*, uint16_t n) { g_filled = n; }, nullptr};
    OnPers([] { ui_ListSlotFillPage(&r); });
    EXPECT_NE(g_filled, 0xFFFF);
    return {items, items + (g_filled == 0xFFFF ? 0 : g_filled)};
  }
  void Expect(const Model& m, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(S().no_match, m.no_match);
    if (!m.no_match) {
      EXPECT_EQ(S().first, m.first);
      EXPECT_EQ(S().last, m.last);
    }
    EXPECT_EQ(list_.pos, m.pos);
  }
};

TEST_F(ListSlotsTest, AgainstTheModel) {
  std::mt19937 rng(119);
  for (int round = 0; round < 60; round++) {
    const bool big = round % 10 == 9;  // long hidden stretches: the budget of 50 is crossed
    const uint32_t size = big ? 120 + rng() % 60 : rng() % 9;
    list_ = {};
    std::vector<bool> ok(size);
    for (uint32_t i = 0; i < size; i++) {
      ok[i] = big ? rng() % 40 == 0 : rng() % 3 != 0;
      list_.items.push_back({ok[i], static_cast<uint8_t>(i), ""});
    }
    list_.current = size == 0 ? 0 : rng() % size;
    Model m;
    m.wrap = rng() % 2 == 1;
    m.pos = list_.pos = size == 0 ? 0 : rng() % size;
    const std::string name = "round " + std::to_string(round) + " size " + std::to_string(size) +
                             (m.wrap ? " wrap" : "");
    SCOPED_TRACE(name);
    Open(m.wrap);
    Rescan(false, false);
    m.Rescan(ok, size, false);
    Expect(m, "rescan");

    for (uint8_t origin = 0; origin < 3; origin++) {
      for (int16_t count = -5; count <= 5; count++) {
        for (bool stop : {false, true}) {
          SCOPED_TRACE(testing::Message() << "move " << int(origin) << " " << count << " " << stop);
          const uint32_t start = m.pos;
          Model want = m;
          const int16_t steps = want.Move(origin, count, stop);
          list_.pos = start;
          EXPECT_EQ(MoveSync(origin, count, stop), steps) << "sync";
          EXPECT_EQ(list_.pos, want.pos) << "sync";
          list_.pos = start;
          EXPECT_EQ(MoveAsync(origin, count, stop), steps) << "async";
          EXPECT_EQ(list_.pos, want.pos) << "async";
          list_.pos = start;
        }
      }
    }
    for (uint8_t mode = 0; mode < 2; mode++) {
      for (int16_t n = 1; n <= 6; n++) {
        SCOPED_TRACE(testing::Message() << "page " << n << " mode " << int(mode));
        Model want = m;
        const std::vector<uint32_t> indices = want.Page(n, mode);
        const std::vector<ListPageItem> items = Page(n, mode);
        ASSERT_EQ(items.size(), indices.size());
        for (size_t k = 0; k < items.size(); k++) {
          const uint32_t i = indices[k];
          EXPECT_EQ(items[k].value, i);
          EXPECT_EQ(items[k].second, 100 + i);
          EXPECT_EQ(items[k].icon, static_cast<uint8_t>(i));
          EXPECT_EQ(std::string(items[k].text), "item " + std::to_string(i));
          EXPECT_EQ(items[k].length, std::string(items[k].text).size());
          const uint8_t flags = (i == m.first ? LIST_ITEM_FIRST : 0) | (i == m.last ? LIST_ITEM_LAST : 0) |
                                (i == list_.current ? LIST_ITEM_CURRENT : 0);
          EXPECT_EQ(items[k].flags, flags);
        }
        EXPECT_EQ(list_.pos, m.pos) << "the page keeps the current item";
      }
    }
    // Narrowing (a subset of the acceptable items, the old bounds kept) and
    // a full rescan keeping the current item agree with the model's full
    // rescan.
    for (bool narrow : {true, false}) {
      for (uint32_t i = 0; i < size; i++) {
        ok[i] = narrow ? ok[i] && rng() % 3 != 0 : rng() % 2 == 0;
        list_.items[i].ok = ok[i];
      }
      Rescan(true, narrow);
      m.Rescan(ok, size, true);
      Expect(m, narrow ? "narrowed" : "rescanned keeping the current item");
    }
    OnPers([&] { ui_ListSlotDestroy(ref_.slot, kNode, kPort); });
    EXPECT_TRUE(list_.destroyed);
    EXPECT_EQ(list_.filter_releases, 1u);
  }
}

// The named edge cases, on items 0..n-1 all acceptable.
TEST_F(ListSlotsTest, EdgeCases) {
  struct Case {
    const char* name;
    uint32_t size;
    bool wrap;
    uint8_t origin;
    int16_t count;
    int16_t steps;
    uint32_t pos;
  };
  const Case cases[] = {
      {"+3 over 2 items from the first", 2, false, 1, 3, 1, 1},
      {"-1 from the first", 3, false, 1, -1, 0, 0},
      {"-1 from the first with wrap", 3, true, 1, -1, -1, 2},
      {"an unknown origin", 3, false, 3, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { ui_ListSlotsTestReset(); });
    list_ = {};
    list_.items.resize(c.size);
    Open(c.wrap);
    Rescan(false, false);
    tk::ClearLogs();
    EXPECT_EQ(MoveSync(c.origin, c.count, false), c.steps);
    EXPECT_EQ(list_.pos, c.pos);
    EXPECT_EQ(tk::Logged(UI_LOG_LIST_ORIGIN), c.origin > 2);
  }
  // A page of 5 from the current item over 3 items: 3 with and without wrap.
  for (bool wrap : {false, true}) {
    OnPers([] { ui_ListSlotsTestReset(); });
    list_ = {};
    list_.items.resize(3);
    Open(wrap);
    Rescan(false, false);
    EXPECT_EQ(Page(5, 0).size(), 3u) << wrap;
  }
  // A mode-1 page of negative size: logged, no item.
  tk::ClearLogs();
  EXPECT_TRUE(Page(-2, 1).empty());
  EXPECT_TRUE(tk::Logged(UI_LOG_LIST_PAGE_SIZE));
  // An empty provider: no match, no item, no step.
  OnPers([] { ui_ListSlotsTestReset(); });
  list_ = {};
  Open(true);
  Rescan(false, false);
  EXPECT_EQ(S().no_match, 1);
  EXPECT_TRUE(Page(3, 0).empty());
  EXPECT_EQ(MoveSync(0, 2, false), 0);
  EXPECT_EQ(MoveAsync(0, -2, false), 0);
}

// An asynchronous step gives way after 50 rejected items: a call queued
// behind it runs in between; the slot closed there reports not moved and
// the provider is not called again.
TEST_F(ListSlotsTest, BudgetAndSlotGoneBetweenSteps) {
  list_.items.resize(200);
  for (auto& item : list_.items) item.ok = false;
  list_.items[0].ok = list_.items[199].ok = true;
  Open(false);
  Rescan(false, false);
  ASSERT_EQ(S().last, 199u);
  static ArrayList* l;
  static uint32_t nexts_seen;
  static ListRef ref;
  l = &list_;
  ref = ref_;
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed between the steps" : "left open");
    list_.pos = 0;
    list_.nexts = 0;
    g_steps = -999;
    nexts_seen = 0;
    static bool closing;
    closing = close;
    RunOnTask(TASK_PERS, [] {
      ui_ListSlotMoveAsync(&ref, 0, 1, 0, [](void*, int16_t steps) { g_steps = steps; }, nullptr);
      sys_PostCallNoArgs(TASK_PERS, [](void*) {
        nexts_seen = l->nexts;
        if (closing) ui_ListSlotDestroy(ref.slot, kNode, kPort);
      });
    });
    tk::RunFor(50);
    EXPECT_EQ(nexts_seen, LIST_STEP_BUDGET) << "the queued call ran after the first 50 items";
    if (close) {
      EXPECT_EQ(g_steps, 0);
      EXPECT_EQ(list_.nexts, LIST_STEP_BUDGET) << "the provider is left alone";
    } else {
      EXPECT_EQ(g_steps, 1);
      EXPECT_EQ(list_.pos, 199u);
    }
  }
}

// A ring that never reaches its last item: the step gives up after 2000
// items with a fault-log entry and leaves the position.
TEST_F(ListSlotsTest, EndlessWalkIsBounded) {
  list_.items.resize(3000);
  for (auto& item : list_.items) item.ok = false;
  list_.items[0].ok = true;
  list_.items[2999].ok = true;
  Open(false);
  Rescan(false, false);
  tk::ClearLogs();
  EXPECT_EQ(MoveSync(1, 1, false), 0);
  EXPECT_EQ(list_.pos, 0u);
  EXPECT_TRUE(tk::Logged(UI_LOG_LIST_WALK));
}

// Type to find: mode 1 folds case, mode 0 compares keypad keys; one more
// key narrows between the old bounds; no match collapses on the current
// item; clearing keeps the current item when it is acceptable.
TEST_F(ListSlotsTest, Search) {
  for (const char* t : {"alpha", "Bravo", "beta", "bx", "CHARLIE", "bra"}) list_.items.push_back({true, 0, t});
  Open(false);
  OnPers([&] { ui_ListSlotAddSearch(&ref_); });
  Rescan(false, false);
  static ListSearchRequest q;
  const auto search = [&](const char* text, uint8_t mode) {
    q = {ref_, static_cast<uint8_t>(strlen(text)), {}, mode, [](void*) { g_done++; }, nullptr};
    memcpy(q.text, text, strlen(text));
    g_done = 0;
    OnPers([] { ui_ListSlotSetSearch(&q); });
    EXPECT_EQ(g_done, 1u) << text;
  };
  search("b", 1);
  EXPECT_EQ(S().first, 1u);
  EXPECT_EQ(S().last, 5u);
  EXPECT_EQ(list_.pos, 1u);
  search("BR", 1);
  EXPECT_EQ(S().first, 1u);
  EXPECT_EQ(S().last, 5u);
  EXPECT_EQ(MoveSync(0, 1, false), 1);
  EXPECT_EQ(list_.pos, 5u) << "bra follows Bravo";
  search("brz", 1);
  EXPECT_EQ(S().no_match, 1);
  EXPECT_EQ(list_.pos, 5u) << "collapsed on the current item";
  search("", 1);
  EXPECT_EQ(S().no_match, 0);
  EXPECT_EQ(S().first, 0u);
  EXPECT_EQ(S().last, 5u);
  EXPECT_EQ(list_.pos, 5u) << "kept: acceptable again";
  search("24", 0);  // keys 2 4: "CHARLIE"
  EXPECT_EQ(S().first, 4u);
  EXPECT_EQ(S().last, 4u);
  EXPECT_EQ(list_.pos, 4u);
  search("2", 0);  // key 2: a, b, c
  EXPECT_EQ(S().first, 0u);
  EXPECT_EQ(S().last, 5u);
  EXPECT_EQ(list_.pos, 4u);
}

// Change notice: a provider whose HandleEvent reports a change has its
// filters released, is rescanned and then announced with 0x1C55; one that
// reports none, or has no HandleEvent, stays in sync.
TEST_F(ListSlotsTest, ChangeNotice) {
  static std::vector<std::vector<uint8_t>> heard;
  heard.clear();
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
    if (id == LIST_MSG_CHANGED) heard.emplace_back(b, b + n);
  });
  list_.items.resize(3);
  list_.event_answer = 0;
  Open(false, &ArrayList::kEventOps);
  Rescan(false, false);
  ArrayList quiet;
  quiet.items.resize(2);
  uint8_t quiet_slot = 0;
  OnPers([&] {
    ui_ListSlotAllocate(0, kKind, 9, 1, &quiet_slot);
    ui_ListSlotBind(quiet_slot, 9, 1, 0, &quiet, &ArrayList::kOps);
  });
  // The attach step of the list service is not ours here: a plain rescan.
  OnPers([] { ui_ListSlotsSetAttach(nullptr); });
  alignas(8) static TaskMessage event[2] = {{12, 0x284C, 0}, {}};
  OnPers([] { ui_ListSlotsOnEvent(event); });
  pers_MessageTap(nullptr);
  EXPECT_EQ(list_.filter_releases, 1u) << "the filters released";
  EXPECT_EQ(S().filters, nullptr);
  EXPECT_EQ(S().in_sync, 0);
  EXPECT_EQ(ui_ListSlotAt(quiet_slot)->in_sync, 1);
  ASSERT_EQ(heard.size(), 1u);
  const std::vector<uint8_t> want = {kNode, kPort, sys_LocalNodeId(), sys_LocalPortId(), ref_.slot, 0, 0, 0};
  EXPECT_EQ(heard[0], want);
  OnPers([&] { ui_ListSlotDestroy(quiet_slot, 9, 1); });
}

// Slot bookkeeping: 20 slots, the 21st open refused (logged, the radio
// runs on); references of another client, or of a closed slot, are gone.
TEST_F(ListSlotsTest, SlotsAndReferences) {
  std::vector<ArrayList> lists(20);
  OnPers([&] {
    for (uint8_t i = 0; i < 20; i++) {
      uint8_t slot = 99;
      EXPECT_EQ(ui_ListSlotAllocate(i, kKind, kNode, kPort, &slot), 1u);
      EXPECT_EQ(slot, i);
      ui_ListSlotBind(slot, kNode, kPort, 0, &lists[i], &ArrayList::kOps);
    }
    uint8_t slot = 0;
    EXPECT_EQ(ui_ListSlotAllocate(0, kKind, kNode, kPort, &slot), 0u);
    EXPECT_EQ(slot, LIST_SLOT_GONE);
  });
  EXPECT_TRUE(tk::Logged(UI_LOG_LIST_FULL));
  const ListRef mine{4, kKind, kNode, kPort}, other_port{4, kKind, kNode, 9}, other_node{4, kKind, 6, kPort},
      range{20, kKind, kNode, kPort};
  EXPECT_TRUE(ui_ListSlotExists(&mine));
  for (const ListRef& r : {other_port, other_node, range}) EXPECT_FALSE(ui_ListSlotExists(&r));
  EXPECT_EQ(ui_ListSlotKind(4), kKind);
  EXPECT_EQ(ui_ListSlotParameter(4), 4u);
  EXPECT_EQ(ui_ListSlotKind(20), 255u);
  OnPers([] { ui_ListSlotDestroy(4, kNode, kPort); });
  EXPECT_FALSE(ui_ListSlotExists(&mine));
  EXPECT_EQ(ui_ListSlotKind(4), 255u);
  EXPECT_EQ(ui_ListSlotParameter(4), 0xFFFF);
  EXPECT_EQ(ui_ListSlotIndex(&mine), 1u) << "gone";
  // The wire forms: a reference and a page item.
  uint8_t wire[LIST_REF_BYTES];
  ui_ListRefEncode({7, 0x01020304, 5, 3}, wire);
  EXPECT_EQ(std::vector<uint8_t>(wire, wire + 12), (std::vector<uint8_t>{7, 0, 0, 0, 1, 2, 3, 4, 5, 3, 0, 0}));
  const ListRef back = ui_ListRefDecode(wire);
  EXPECT_EQ(back.slot, 7);
  EXPECT_EQ(back.kind, 0x01020304u);
  EXPECT_EQ(back.node, 5);
  EXPECT_EQ(back.port, 3);
  ListPageItem item{};
  item.icon = 2;
  item.flags = 5;
  item.length = 2;
  memcpy(item.text, "AB", 2);
  item.value = 0x11223344;
  item.second = 0x55667788;
  uint8_t page[48];
  ui_ListPageItemEncode(item, page);
  EXPECT_EQ(std::vector<uint8_t>(page, page + 5), (std::vector<uint8_t>{2, 5, 2, 'A', 'B'}));
  EXPECT_EQ(sys_GetBe32(page + 40), 0x11223344u);
  EXPECT_EQ(sys_GetBe32(page + 44), 0x55667788u);
  OnPers([] { ui_ListSlotsTestReset(); });  // before the providers go
}

}  // namespace

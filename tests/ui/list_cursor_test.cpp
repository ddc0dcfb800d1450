// The codeplug-ring cursor over crafted rings of table 0x149: an empty
// ring, one entry, the extra item alone and before entries, the start
// clamped, the index (and a ring that never closes), items and numbered
// items.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/cp/network_fixture.h"
#include "ui/lists/list_cursor.h"
#include "ui/lists/zone_lists.h"

namespace {

constexpr uint8_t kNodeTable = 0x49;

struct RingNode {
  uint16_t record;
  const char* text;
  uint8_t icon;
  uint16_t next, prev, value;
};

class ListCursorTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    // Ring 3 -> 4 -> 5 -> 3; node 7 a ring of one; nodes 8 and 9 point at
    // each other and never lead back to node 6; node 2 a zone-channel entry
    // for entry 1 whose number is 40000 ("%hd": -25536).
    const RingNode nodes[] = {{2, "E1", 2, 2, 2, 1},   {3, "THREE", 3, 4, 5, 30}, {4, "FOUR", 4, 5, 3, 40},
                          {5, "FIVE", 5, 3, 4, 50}, {6, "SIX", 6, 8, 9, 60},  {7, "SEVEN", 7, 7, 7, 70},
                          {8, "EIGHT", 8, 9, 9, 80}, {9, "NINE", 9, 8, 8, 90}};
    Rows rows = {{{0x10704, 1}, 40000}};
    Arrays texts;
    for (const RingNode& n : nodes) {
      rows[{0x14901, n.record}] = n.icon;
      rows[{0x14902, n.record}] = n.next;
      rows[{0x14903, n.record}] = n.prev;
      rows[{0x14904, n.record}] = n.value;
      texts[{0x14900, n.record}] = std::vector<uint32_t>(n.text, n.text + strlen(n.text));
    }
    Build(rows, {{kNodeTable, 10}}, texts);
  }
  template <class F>
  static void OnPers(F f) {
    static std::function<void()> fn;
    fn = f;
    RunOnTask(TASK_PERS, [] { fn(); });
  }
  struct Item {
    uint32_t ok;
    std::string text;
    uint8_t len, icon, is_first, is_last;
    uint32_t value;
  };
  static Item ItemOf(ListCursor* c, bool numbered = false) {
    Item i{};
    char text[16] = "x";
    OnPers([&] {
      i.ok = (numbered ? ui_ListCursorItemNumbered : ui_ListCursorItem)(c, text, sizeof text, &i.len, &i.icon,
                                                                         &i.is_first, &i.is_last, &i.value);
    });
    i.text = text;
    return i;
  }
};

TEST_F(ListCursorTest, Rings) {
  ListCursor* c = nullptr;
  OnPers([&] { c = ui_ListCursorNew(); });
  const auto init = [&](uint16_t first, uint16_t start) { OnPers([&] { ui_ListCursorInit(c, first, start); }); };
  const auto op = [&](uint32_t (*f)(void*)) {
    uint32_t r = 0;
    OnPers([&] { r = f(c); });
    return r;
  };

  // Empty: nothing moves, no item.
  init(0, 5);
  EXPECT_TRUE(ui_ListCursorIsEmpty(c));
  EXPECT_EQ(op(ui_ListCursorNext), 0u);
  EXPECT_EQ(op(ui_ListCursorPrev), 0u);
  EXPECT_EQ(ItemOf(c).ok, 0u);
  EXPECT_EQ(ItemOf(c).text, "");

  // One entry: first = last, no move either way.
  init(7, 7);
  EXPECT_EQ(c->last, 7);
  EXPECT_EQ(op(ui_ListCursorNext), 0u);
  EXPECT_EQ(op(ui_ListCursorPrev), 0u);
  Item i = ItemOf(c);
  EXPECT_EQ(i.text, "SEVEN");
  EXPECT_EQ(i.len, 5);
  EXPECT_EQ(i.icon, 7);
  EXPECT_EQ(i.is_first, 1);
  EXPECT_EQ(i.is_last, 1);
  EXPECT_EQ(ui_ListCursorIndex(c), 0);

  // The extra item alone: First and Last both on 0x8000; Next leaves for 0.
  init(0, 0);
  OnPers([&] { ui_ListCursorSetExtra(c, 99); });
  EXPECT_FALSE(ui_ListCursorIsEmpty(c));
  OnPers([&] { ui_ListCursorFirst(c); });
  EXPECT_EQ(ui_ListCursorGet(c), 0x8000u);
  OnPers([&] { ui_ListCursorLast(c); });
  EXPECT_EQ(ui_ListCursorGet(c), 0x8000u);
  i = ItemOf(c);
  EXPECT_EQ(i.ok, 1u);
  EXPECT_EQ(i.text, "");
  EXPECT_EQ(i.is_first, 1);
  EXPECT_EQ(i.is_last, 1);
  EXPECT_EQ(i.value, 99u);
  EXPECT_EQ(ui_ListCursorValue(c), 0xFFFF);
  EXPECT_EQ(ui_ListCursorIcon(c), 0);
  EXPECT_EQ(op(ui_ListCursorNext), 1u);
  EXPECT_EQ(ui_ListCursorGet(c), 0u);

  // The extra item before a ring: the cursor on the first entry moves onto
  // it; the entries after it are not first.
  init(3, 3);
  OnPers([&] { ui_ListCursorSetExtra(c, 5); });
  EXPECT_EQ(ui_ListCursorGet(c), 0x8003u);
  EXPECT_TRUE(ui_ListCursorIsExtra(c));
  i = ItemOf(c);
  EXPECT_EQ(i.is_first, 1);
  EXPECT_EQ(i.is_last, 0);
  EXPECT_EQ(i.value, 5u);
  EXPECT_EQ(op(ui_ListCursorPrev), 0u);
  EXPECT_EQ(op(ui_ListCursorNext), 1u);
  EXPECT_EQ(ui_ListCursorGet(c), 3u);
  EXPECT_EQ(ItemOf(c).is_first, 0) << "the extra item is first";
  EXPECT_EQ(op(ui_ListCursorPrev), 1u);
  EXPECT_EQ(ui_ListCursorGet(c), 0x8003u);
  OnPers([&] { ui_ListCursorLast(c); });
  EXPECT_EQ(ui_ListCursorGet(c), 5u);
  EXPECT_EQ(ItemOf(c).is_last, 1);
  EXPECT_EQ(ui_ListCursorIndex(c), 2);
  EXPECT_EQ(ui_ListCursorValue(c), 50);
  EXPECT_EQ(ui_ListCursorIcon(c), 5);
  EXPECT_EQ(op(ui_ListCursorNext), 0u);

  // The start clamped into [first, last] by record index.
  const std::pair<uint16_t, uint16_t> starts[] = {{1, 3}, {4, 4}, {9, 5}};
  for (const auto& [start, pos] : starts) {
    init(3, start);
    EXPECT_EQ(ui_ListCursorGet(c), pos) << start;
    EXPECT_EQ(ui_ListCursorIndex(c), pos - 3) << start;
  }

  // Numbered: the number of the zone-channel entry, printed with "%hd".
  init(2, 2);
  i = ItemOf(c, true);
  EXPECT_EQ(i.ok, 1u);
  EXPECT_EQ(i.text, "-25536");
  EXPECT_EQ(i.len, 6);
  init(0, 0);
  EXPECT_EQ(ItemOf(c, true).ok, 0u);

  // A ring that never leads back to its first entry: logged, index 0.
  init(6, 8);
  tk::ClearLogs();
  EXPECT_EQ(ui_ListCursorIndex(c), 0);
  EXPECT_TRUE(tk::Logged(UI_LOG_LIST_WALK));
  OnPers([&] { ui_ListCursorDestroy(c); });
}

// An entry the codeplug lacks (0xFFFF: no current channel) reads as no
// entry instead of stopping the radio.
TEST_F(ListCursorTest, MissingEntryReadsAsNone) {
  static uint16_t prev, next;
  OnPers([] {
    prev = ui_ListEntryPrev(0xFFFF);
    next = ui_ListEntryNext(500);
  });
  EXPECT_EQ(prev, 0u);
  EXPECT_EQ(next, 0u);
}

}  // namespace

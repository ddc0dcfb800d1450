// The list screens' requests against the list service of a booted radio:
// bind, rows and release byte for byte, the answers decoded, the slot's one
// outstanding request, typing, and a rows answer whose count is larger
// than what it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "messages/pers.h"
#include "messages/uimmi_engine.h"
#include "location/units/tracked_units.h"
#include "tests/mmi/engine_link_fixture.h"
#include "tests/mmi/screens_up_fixture.h"
#include "mmi/engine/call_display.h"
#include "mmi/engine/mode_dialogs.h"
#include "mmi/engine/preview.h"
#include "ui/menus/setting_choices.h"
#include "mmi/engine/ui_requests.h"
#include "ui/framework/screens.h"
#include "ui/framework/screens_test_hooks.h"
#include "ui/lists/list_instances.h"
#include "ui/lists/list_screens.h"
#include "ui/lists/node_list.h"
#include "pers/pers_post.h"
#include "ui/entry/message_compose.h"

namespace {

class ListScreensTest : public EngineLinkTest {
 protected:
  static TaskMessage* AsMessage(Bytes& b) { return reinterpret_cast<TaskMessage*>(b.data()); }
  // The last message of `id` the engine heard, whole (head included).
  static Bytes LastTo(uint32_t task, uint16_t id) {
    const std::vector<::Heard> h = HeardOf(task, id);
    if (h.empty()) return {};
    Bytes b(8, 0);
    sys_PutBe16(b.data(), 0);
    b.insert(b.end(), h.back().body.begin(), h.back().body.end());
    auto* m = AsMessage(b);
    m->size = static_cast<uint16_t>(b.size());
    m->id = id;
    return b;
  }
};

// Bind list 0 (the zones), fetch rows from the first, move, release: the requests as the
// service reads them and its answers as the screens read them.
TEST_F(ListScreensTest, ConversationWithTheListService) {
  ListSlotRequest slot{};
  const uint8_t local = sys_LocalNodeId();
  Bytes bind = [&] {
    (void)Heard(TASK_PERS, UI_MSG_LIST_BIND, [&slot] { ui_ListBind(&slot, 0, 0, 0); });
    return LastTo(TASK_PERS, UI_MSG_LIST_BIND);
  }();
  ASSERT_EQ(bind.size(), UI_LIST_BIND_SIZE);
  EXPECT_EQ(Bytes(bind.begin() + 8, bind.end()),
            (Bytes{local, 0, local, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(slot.state, UI_LIST_BIND_SENT);
  Bytes answer = LastTo(TASK_UIMMI_ENGINE, UI_MSG_LIST_BIND_ANSWER);
  ASSERT_FALSE(answer.empty());
  ListBindAnswer a{};
  ASSERT_TRUE(ui_ListBindDecode(AsMessage(answer), &a));
  EXPECT_TRUE(a.ok);
  EXPECT_LT(a.slot, 20u);
  EXPECT_EQ(a.listId, 0u);
  RunOnTask(TASK_UIMMI_ENGINE, [&] { EXPECT_TRUE(ui_ListBindAnswerApply(&slot, a)); });
  EXPECT_EQ(slot.state, UI_LIST_BOUND);

  // Rows: one request at a time; a second is marked pending.
  bool second = true;
  (void)Heard(TASK_PERS, UI_MSG_LIST_ROWS, [&] {
    EXPECT_TRUE(ui_ListMove(5, 0, 0, 7, 1, &slot));
    second = ui_ListMove(5, 2, 1, 7, 0, &slot);
  });
  EXPECT_FALSE(second);
  EXPECT_EQ(slot.refreshPending, 1u);
  Bytes rows = LastTo(TASK_PERS, UI_MSG_LIST_ROWS);
  ASSERT_EQ(rows.size(), UI_LIST_ROWS_SIZE);
  Bytes want(UI_LIST_ROWS_SIZE - 8, 0);
  want[0] = local;
  want[2] = local;
  want[4] = a.slot;
  want[11] = 1;   // from the first item
  want[19] = 7;   // the argument
  want[21] = 5;   // visible rows
  want[22] = 1;
  want[23] = 1;   // reset
  EXPECT_EQ(Bytes(rows.begin() + 8, rows.end()), want);
  Bytes reply = LastTo(TASK_UIMMI_ENGINE, UI_MSG_LIST_ROWS_ANSWER);
  ListRowsAnswer r{};
  ASSERT_TRUE(ui_ListRowsDecode(AsMessage(reply), &r));
  EXPECT_EQ(r.slot, a.slot);
  EXPECT_EQ(r.reset, 1u);
  EXPECT_LE(r.count, UI_LIST_ROWS_MAX);
  EXPECT_TRUE(ui_ListRowsArrived(&slot));   // the pending refresh is due
  EXPECT_EQ(slot.state, UI_LIST_BOUND);

  // A move of one down.
  (void)Heard(TASK_PERS, UI_MSG_LIST_ROWS, [&] { EXPECT_TRUE(ui_ListMove(5, 2, 1, 0, 0, &slot)); });
  rows = LastTo(TASK_PERS, UI_MSG_LIST_ROWS);
  EXPECT_EQ(sys_GetBe16(rows.data() + 20), 1u);
  (void)ui_ListRowsArrived(&slot);
  (void)Heard(TASK_PERS, UI_MSG_LIST_ROWS, [&] { EXPECT_TRUE(ui_ListMove(5, 1, 5, 0, 0, &slot)); });
  rows = LastTo(TASK_PERS, UI_MSG_LIST_ROWS);
  EXPECT_EQ(static_cast<int16_t>(sys_GetBe16(rows.data() + 20)), -5);
  (void)ui_ListRowsArrived(&slot);

  // Release: the slot and the two service bytes.
  const uint8_t held = slot.slot;
  (void)Heard(TASK_PERS, UI_MSG_LIST_RELEASE, [&] { ui_ListRelease(&slot); });
  Bytes release = LastTo(TASK_PERS, UI_MSG_LIST_RELEASE);
  ASSERT_EQ(release.size(), UI_LIST_RELEASE_SIZE);
  EXPECT_EQ(Bytes(release.begin() + 8, release.end()), (Bytes{local, 0, local, 0, held, a.service[0], a.service[1], 0}));
  EXPECT_EQ(slot.slot, UI_LIST_SLOT_NONE);
  // A released slot sends nothing more.
  EXPECT_TRUE(Heard(TASK_PERS, UI_MSG_LIST_RELEASE, [&] { ui_ListRelease(&slot); }).empty());
}

TEST_F(ListScreensTest, FailedBindAndAnswersForOthers) {
  ListSlotRequest slot{};
  RunOnTask(TASK_UIMMI_ENGINE, [&slot] { ui_ListBind(&slot, 43, 0, 0); });
  tk::RunFor(20);
  Bytes answer = LastTo(TASK_UIMMI_ENGINE, UI_MSG_LIST_BIND_ANSWER);
  ListBindAnswer a{};
  ASSERT_TRUE(ui_ListBindDecode(AsMessage(answer), &a));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.slot, UI_LIST_SLOT_NONE);
  ListBindAnswer other = a;
  other.listId = 5;
  EXPECT_FALSE(ui_ListBindAnswerApply(&slot, other));  // another list's answer
  EXPECT_TRUE(ui_ListBindAnswerApply(&slot, a));
  EXPECT_EQ(slot.state, UI_LIST_IDLE);
  EXPECT_FALSE(ui_ListBindAnswerApply(&slot, a));  // no bind outstanding
  EXPECT_FALSE(ui_ListMove(5, 0, 0, 0, 0, &slot));  // not bound
}

// A rows answer of 272 bytes claiming 0, 3, 5 or 300 rows; and one shorter
// than the rows it claims.
TEST(ListRowsDecode, CountClampedToTheMessage) {
  struct Case {
    uint32_t size, said, want;
    bool logged;
  } cases[] = {{272, 0, 0, false}, {272, 3, 3, false}, {272, 5, 5, false},
               {272, 300, 5, true}, {32 + 2 * 48, 4, 2, true}};
  for (const Case& c : cases) {
    Bytes b(c.size, 0);
    auto* m = reinterpret_cast<TaskMessage*>(b.data());
    m->size = static_cast<uint16_t>(c.size);
    m->id = UI_MSG_LIST_ROWS_ANSWER;
    sys_PutBe16(b.data() + 30, static_cast<uint16_t>(c.said));
    for (uint32_t i = 0; i < 5 && 32 + (i + 1) * 48 <= c.size; i++) {
      uint8_t* item = b.data() + 32 + i * 48;
      item[0] = 0x1C;  // list marks
      item[1] = 4;
      item[2] = 37;
      std::memset(item + 3, 'A' + i, 37);
      sys_PutBe32(item + 40, 10 + i);
      sys_PutBe32(item + 44, 20 + i);
    }
    ListRowsAnswer r{};
    ASSERT_TRUE(ui_ListRowsDecode(m, &r));
    EXPECT_EQ(r.count, c.want) << c.said;
    if (c.want > 1) {
      EXPECT_EQ(std::string(r.rows[1].text), std::string(35, 'B'));
      EXPECT_EQ(r.rows[1].length, 35u);
      EXPECT_EQ(r.rows[1].flags, 0x1Cu);
      EXPECT_EQ(r.rows[1].pageFlags, 4u);
      EXPECT_EQ(r.rows[1].softKeyFlags, 0u);
      EXPECT_EQ(r.rows[1].kind, 11u);
      EXPECT_EQ(r.rows[1].id, 21u);
    }
  }
  Bytes shortMessage(20, 0);
  auto* m = reinterpret_cast<TaskMessage*>(shortMessage.data());
  m->size = 20;
  m->id = UI_MSG_LIST_ROWS_ANSWER;
  ListRowsAnswer r{};
  EXPECT_FALSE(ui_ListRowsDecode(m, &r));
}

TEST(ListSearch, FourteenCharactersThenRefused) {
  ListSlotRequest slot{};
  ui_ListSlotReset(&slot);
  EXPECT_FALSE(ui_ListSearchKey(&slot, 13));  // nothing to delete
  for (uint32_t i = 0; i < 14; i++) EXPECT_TRUE(ui_ListSearchKey(&slot, 1 + i % 12)) << i;
  EXPECT_FALSE(ui_ListSearchKey(&slot, 2));
  EXPECT_EQ(slot.searchLength, 14u);
  EXPECT_STREQ(slot.search, "0123456789*#01");
  EXPECT_TRUE(ui_ListSearchKey(&slot, 13));
  EXPECT_STREQ(slot.search, "0123456789*#0");
  EXPECT_FALSE(ui_ListSearchKey(&slot, 14));
}

// ---- The list screens on a booted radio ----

class ListScreenTest : public ScreensUpTest {
 protected:
  void SetUp() override {
    ScreensUpTest::SetUp();
    BuildChangedInstance(1, [](FcValue&) {});  // the zones and their channels
    tk::RunFor(50);
  }
  static void E(std::function<void()> fn) {
    RunOnTask(TASK_UIMMI_ENGINE, std::move(fn));
    tk::RunFor(20);
  }
  static void OpenItem(uint32_t item) {
    E([item] { (void)ui_ScreenOpen(ui_TopScreen(), item, 0); });
    tk::RunFor(200);
  }
  // A copy of the focused list screen's record (empty item when the focus
  // is on another kind).
  static ListScreenRecord Top() {
    ListScreenRecord out{};
    E([&out] {
      if (const ListScreenRecord* r = ui_ListRecord(ui_TopScreen())) out = *r;
    });
    return out;
  }
  static uint32_t TopItem() {
    uint32_t item = 0;
    E([&item] { item = ui_TopScreenItem(); });
    return item;
  }
  // A rows answer for the focused screen's slot: `count` rows named
  // "ROW n", the page flags of each given.
  static void Rows(uint8_t slot, uint16_t count, int16_t moved, uint8_t reset, std::vector<uint8_t> pageFlags = {}) {
    Bytes b(272 - 8, 0);
    b[0] = b[2] = sys_LocalNodeId();
    b[4] = slot;
    b[5] = reset;
    sys_PutBe16(b.data() + 14, static_cast<uint16_t>(moved));
    sys_PutBe16(b.data() + 22, count);
    for (uint32_t i = 0; i < count && i < 5; i++) {
      uint8_t* item = b.data() + 24 + i * 48;
      item[1] = i < pageFlags.size() ? pageFlags[i] : 0;
      const std::string text = "ROW " + std::to_string(i);
      item[2] = static_cast<uint8_t>(text.size());
      std::memcpy(item + 3, text.data(), text.size());
      sys_PutBe32(item + 44, 100 + i);
    }
    SendBytes(TASK_UIMMI_ENGINE, UI_MSG_LIST_ROWS_ANSWER, b);
    tk::RunFor(20);
  }
  static bool Called(const std::vector<std::string>& calls, const std::string& what) {
    for (const std::string& c : calls)
      if (c == what) return true;
    return false;
  }
};

// The zones from the home screen: bound, the factory ring's first zone
// shown; the right key ends the list on the cursor's row (0x1C56, offset 0)
// and returns home; closing released the slot.
TEST_F(ListScreenTest, ZonesOpenSelectAndRelease) {
  OpenItem(3);
  ListScreenRecord r = Top();
  ASSERT_EQ(r.screen.item, 3u);
  EXPECT_EQ(r.listId, 0u);
  EXPECT_EQ(r.slot.state, UI_LIST_BOUND);
  ASSERT_EQ(r.hasEntries, 1u);
  EXPECT_STREQ(r.rows[0].text, "ZONE 1");
  EXPECT_EQ(r.cursor, 0u);
  const uint8_t slot = r.slot.slot;
  HeardList().clear();
  (void)Press(14);
  tk::RunFor(100);
  const std::vector<::Heard> end = HeardOf(TASK_PERS, UI_MSG_LIST_ACTION);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(Bytes(end[0].body.begin() + 4, end[0].body.end()),
            (Bytes{slot, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(TopItem(), UI_ITEM_HOME);
  const std::vector<::Heard> release = HeardOf(TASK_PERS, UI_MSG_LIST_RELEASE);
  ASSERT_EQ(release.size(), 1u);
  EXPECT_EQ(release[0].body[4], slot);
}

// The channels of the zone: three rows, the cursor moves down and back,
// the left key closes the list.
TEST_F(ListScreenTest, ChannelsMoveAndClose) {
  OpenItem(2);
  ListScreenRecord r = Top();
  ASSERT_EQ(r.screen.item, 2u);
  EXPECT_EQ(r.listId, 1u);
  ASSERT_GE(r.rowCount, 2u);
  EXPECT_STREQ(r.rows[0].text, "CHANNEL 1");
  (void)Press(16);
  tk::RunFor(100);
  r = Top();
  EXPECT_EQ(r.cursor, 1u);
  EXPECT_STREQ(r.rows[1].text, "CHANNEL 2");
  (void)Press(15);
  tk::RunFor(100);
  EXPECT_EQ(Top().cursor, 0u);
  (void)Press(13);
  tk::RunFor(50);
  EXPECT_EQ(TopItem(), UI_ITEM_HOME);
}

// Selecting the second channel names it: the end request carries the
// cursor's item index (1), not the list's first item.
TEST_F(ListScreenTest, SelectNamesTheCursorItem) {
  OpenItem(2);
  (void)Press(16);
  tk::RunFor(100);
  ASSERT_EQ(Top().cursor, 1u);
  HeardList().clear();
  (void)Press(14);
  tk::RunFor(20);
  const std::vector<::Heard> heard = HeardOf(TASK_PERS, UI_MSG_LIST_ACTION);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(sys_GetBe16(heard[0].body.data() + 6), 1u) << "the item index (message byte 14)";
  tk::RunFor(100);
  EXPECT_EQ(TopItem(), UI_ITEM_HOME);
}

// The row view holds the rows as last drawn (the zone's channel names), and
// what it is handed is bounded: 20 rows at most, each cut at 36 characters.
TEST_F(ListScreenTest, RowViewHoldsTheShownRows) {
  OpenItem(2);
  static std::vector<std::string> drawn;
  E([] {
    drawn.clear();
    const QwWindow* view = ui_ListRecord(ui_TopScreen())->textView;
    for (uint32_t i = 0; i < ui_ListViewRowCount(view); i++) drawn.emplace_back(ui_ListViewRow(view, i));
  });
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], "CHANNEL 1");
  EXPECT_EQ(drawn[1], "CHANNEL 2");
  struct Case {
    uint32_t handed;
    uint32_t held;
  } cases[] = {{0, 0}, {1, 1}, {19, 19}, {20, 20}, {21, 20}};
  for (const Case& c : cases) {
    static const Case* now;
    static uint32_t held;
    static std::string last;
    now = &c;
    E([] {
      const std::string longRow(40, 'x');
      std::vector<const char*> rows(now->handed, longRow.c_str());
      QwWindow* view = ui_ListRecord(ui_TopScreen())->textView;
      ui_ListViewSetRows(view, rows.data(), now->handed, 0, 0);
      held = ui_ListViewRowCount(view);
      last = held > 0 ? ui_ListViewRow(view, held - 1) : "";
      EXPECT_EQ(ui_ListViewRow(view, held), nullptr);
    });
    EXPECT_EQ(held, c.held) << c.handed;
    if (c.held > 0) {
      EXPECT_EQ(last, std::string(UI_LIST_VIEW_CHARS, 'x'));
    }
  }
}

// Edit mode on the channel list: the cursor row's character at the edit
// position is drawn for 150 ms, hidden for 2000 ms, shown again; a refresh
// that comes mid-phase changes nothing; a key starts the shown phase again
// (on the row the key moved to); off draws the row whole.
TEST_F(ListScreenTest, EditPositionBlinks) {
  OpenItem(2);
  static std::vector<std::string> texts;
  const auto cursorRow = [] {
    E([] {
      texts.clear();
      (void)ui_ScreensRedrawTexts([](const QwGc*, int32_t, int32_t, const char* t) { texts.emplace_back(t); });
    });
    for (const std::string& t : texts)
      if (t.rfind("CHANNEL", 0) == 0 && t != "CHANNEL 1" && t != "CHANNEL 2" && t != "CHANNEL 3") return t;
    for (const std::string& t : texts)
      if (t.rfind("CHANNEL", 0) == 0) return std::string("whole");
    return std::string("none");
  };
  E([] { ui_ListViewSetEdit(ui_ListRecord(ui_TopScreen())->textView, true, 8); });
  EXPECT_EQ(cursorRow(), "whole");
  tk::RunFor(200);  // past 150 ms: hidden
  EXPECT_EQ(cursorRow(), "CHANNEL  ");
  E([] { mmi_RefreshTimerStart(); });  // another's refresh mid-phase
  tk::RunFor(200);
  EXPECT_EQ(cursorRow(), "CHANNEL  ");
  tk::RunFor(1800);  // past 2000 ms: shown again, then hidden after 150 ms
  EXPECT_EQ(cursorRow(), "whole");
  tk::RunFor(200);
  EXPECT_EQ(cursorRow(), "CHANNEL  ");
  (void)Press(16);  // the key shows the new cursor row's character
  tk::RunFor(50);
  ASSERT_EQ(Top().cursor, 1u);
  EXPECT_EQ(cursorRow(), "whole");
  tk::RunFor(200);
  EXPECT_EQ(cursorRow(), "CHANNEL  ");
  E([] {
    QwWindow* view = ui_ListRecord(ui_TopScreen())->textView;
    ui_ListViewSetEdit(view, false, 0);
    EXPECT_FALSE(ui_ListViewEditMode(view));
  });
  EXPECT_EQ(cursorRow(), "whole");
  tk::RunFor(2500);
  EXPECT_EQ(cursorRow(), "whole");
}

// An answered call refreshes the lists on the stack: each bound list screen
// asks its rows again from where it stands (a move of 0), nothing else does.
TEST_F(ListScreenTest, RefreshAllAsksEveryListAgain) {
  OpenItem(2);
  const uint8_t slot = Top().slot.slot;
  HeardList().clear();
  E([] { ui_ListRefreshAll(); });
  const std::vector<::Heard> rows = HeardOf(TASK_PERS, UI_MSG_LIST_ROWS);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].body[4], slot);
  EXPECT_EQ(sys_GetBe16(rows[0].body.data() + 12), 0u) << "no move (message byte 20)";
  E([] { ui_HomeReturnSchedule(); });
  tk::RunFor(200);
  HeardList().clear();
  E([] { ui_ListRefreshAll(); });
  EXPECT_TRUE(HeardOf(TASK_PERS, UI_MSG_LIST_ROWS).empty()) << "no list on the stack";
}

// Scripted answers on an open list: moves at the cache's ends, a list that
// wraps to its first item, a notice for the slot and for another slot.
TEST_F(ListScreenTest, RowsAppliedAroundTheCursor) {
  OpenItem(2);
  const uint8_t slot = Top().slot.slot;
  Rows(slot, 5, 0, 1, {1, 0, 0, 0, 0});
  ListScreenRecord r = Top();
  EXPECT_EQ(r.rowCount, 5u);
  EXPECT_EQ(r.atTop, 1u);
  EXPECT_EQ(r.moreBelow, 1u);
  // Five moves of one down: the cursor walks to the sixth row, then the rows shift.
  for (int i = 0; i < 6; i++) {
    E([] {
      ListScreenRecord* t = ui_ListRecord(ui_TopScreen());
      t->moving = 2;
    });
    Rows(slot, 1, 1, 0);
  }
  r = Top();
  EXPECT_EQ(r.cursor, 5u);
  EXPECT_STREQ(r.rows[5].text, "ROW 0");
  EXPECT_EQ(r.rowCount, 6u);
  // A move down that lands on the first item: a wrap, the cache starts afresh.
  E([] { ui_ListRecord(ui_TopScreen())->moving = 2; });
  Rows(slot, 2, 1, 0, {1, 2});
  r = Top();
  EXPECT_EQ(r.cursor, 0u);
  EXPECT_EQ(r.rowCount, 2u);
  EXPECT_EQ(r.moreBelow, 0u);
  // At the top, a move up that did not move keeps the cursor.
  Rows(slot, 2, 0, 0, {1, 2});
  EXPECT_EQ(Top().cursor, 0u);
  // A notice for the slot asks again; one for another slot does not.
  Bytes notice(16 - 8, 0);
  notice[0] = notice[2] = sys_LocalNodeId();
  notice[4] = static_cast<uint8_t>(slot + 1);
  EXPECT_TRUE(Heard(TASK_PERS, UI_MSG_LIST_ROWS, [&] { SendBytes(TASK_UIMMI_ENGINE, UI_MSG_LIST_NOTICE, notice); })
                  .empty());
  notice[4] = slot;
  EXPECT_EQ(Heard(TASK_PERS, UI_MSG_LIST_ROWS, [&] { SendBytes(TASK_UIMMI_ENGINE, UI_MSG_LIST_NOTICE, notice); })
                .size(),
            1u);
}

// Lists that turn out empty close with their popup; a failed bind closes
// with popup 179.
TEST_F(ListScreenTest, EmptyListsAndFailedBind) {
  struct Case {
    uint32_t list;
    uint32_t text;
  } cases[] = {{65, 430}, {66, 431}, {182, 77}, {64, 180}, {1, 953}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    OpenItem(2);
    const uint8_t slot = Top().slot.slot;
    E([&c] {
      ListScreenRecord* t = ui_ListRecord(ui_TopScreen());
      t->listId = c.list;
      t->hasEntries = 0;
    });
    calls_.clear();
    Rows(slot, 0, 0, 1);
    tk::RunFor(50);
    EXPECT_TRUE(Called(calls_, "ui_ShowPopupText " + std::to_string(c.text))) << ::testing::PrintToString(calls_);
    EXPECT_NE(TopItem(), 2u);
    E([] { ui_HomeReturnSchedule(); });
    tk::RunFor(50);
  }
  calls_.clear();
  E([] {
    QwWindow* s = ui_ListScreenCreate(ui_TopScreen(), 179, 0, 0);
    ui_ListScreenSetup(s, 1, 0, 43, nullptr);  // a list the service refuses
  });
  tk::RunFor(100);
  EXPECT_TRUE(Called(calls_, "ui_ShowPopupText 179")) << ::testing::PrintToString(calls_);
  EXPECT_NE(TopItem(), 179u);
}

// A digit on a list with a jump target while rows are asked for waits and
// is replayed when they arrive: the channel entry opens for the key.
TEST_F(ListScreenTest, DigitDuringRequestReplayed) {
  OpenItem(2);
  const uint8_t slot = Top().slot.slot;
  E([] { ui_ListRecord(ui_TopScreen())->slot.state = UI_LIST_ROWS_ASKED; });
  (void)Press(5);
  ListScreenRecord r = Top();
  EXPECT_EQ(r.jumpPending, 1u);
  EXPECT_EQ(r.jumpKey, 5);
  Rows(slot, 3, 0, 1, {1, 0, 2});
  tk::RunFor(50);
  EXPECT_EQ(TopItem(), 135u);
}

// A digit jump waiting for rows is settled by the channel change's result
// 0x1CAA as the channel selection sends it (the channel a u16 at +12, the
// kind at +16, the status at +20): kind 1 with status 0 replays it, status 1
// cancels it.
TEST_F(ListScreenTest, ChangeResultSettlesAPendingJump) {
  const struct {
    const char* name;
    uint8_t kind, status;
    uint32_t pending, item;
  } cases[] = {{"started: replayed", 1, 0, 0, 135}, {"refused: cancelled", 1, 1, 0, 2}};
  const uint8_t node = sys_LocalNodeId();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenItem(2);
    E([] { ui_ListRecord(ui_TopScreen())->slot.state = UI_LIST_ROWS_ASKED; });
    (void)Press(5);
    ASSERT_EQ(Top().jumpPending, 1u);
    // The rows are in (a replay would else wait for them again).
    E([] { ui_ListRecord(ui_TopScreen())->slot.state = UI_LIST_BOUND; });
    SendBytes(TASK_UIMMI_ENGINE, MSG_ID_CHANGE_RESULT,
              {node, 0, node, 0, 0x01, 0x02, 0, 0, 0, 0, 0, c.kind, 0, 0, 0, c.status, 0, 0, 0, 8, 1, 0, 0, 0});
    tk::RunFor(100);
    EXPECT_EQ(Top().jumpPending, c.pending);
    EXPECT_EQ(TopItem(), c.item);
    E([] { ui_HomeReturnSchedule(); });
    tk::RunFor(100);
  }
}

// Typing on a searchable list sends the prefix with the row request.
TEST_F(ListScreenTest, TypingSendsThePrefix) {
  OpenItem(2);
  E([] { ui_ListRecord(ui_TopScreen())->searchable = 1; });
  const std::vector<Bytes> h = Heard(TASK_PERS, UI_MSG_LIST_ROWS, [] { ui_KeyEventHandle(KeyEvent{3, 0, 0, 0, 0}); });
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0][32 - 8], 1u);
  EXPECT_EQ(h[0][33 - 8], '2');
}

// Steps of a home list within 500 ms go as one move; 600 ms apart, one by one.
TEST_F(ListScreenTest, HomeStepsBatched) {
  E([] { ui_HomeListReset(); });
  HeardList().clear();
  E([] {
    for (int i = 0; i < 5; i++) ui_HomeListStep(1, false);
  });
  tk::RunFor(700);
  std::vector<::Heard> moves = HeardOf(TASK_PERS, UI_MSG_LIST_ROWS);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(static_cast<int16_t>(sys_GetBe16(moves[0].body.data() + 20 - 8)), -5);
  HeardList().clear();
  for (int i = 0; i < 5; i++) {
    E([] { ui_HomeListStep(1, true); });
    tk::RunFor(600);
  }
  moves = HeardOf(TASK_PERS, UI_MSG_LIST_ROWS);
  ASSERT_EQ(moves.size(), 5u);
  for (const ::Heard& h : moves) EXPECT_EQ(static_cast<int16_t>(sys_GetBe16(h.body.data() + 20 - 8)), 1);
  int32_t last = 0;
  E([&last] { last = ui_HomeListLastSent(); });
  EXPECT_EQ(last, 1);
}

// The instances: what each open function builds.
TEST_F(ListScreenTest, InstanceTable) {
  struct Case {
    uint32_t item;
    uint32_t list;
    const char* label2;
  } cases[] = {{294, 42, nullptr}, {180, 31, nullptr}, {163, 31, nullptr}, {173, 31, nullptr},
               {158, 31, nullptr}, {359, 31, nullptr}, {179, 30, nullptr}, {410, 59, nullptr},
               {162, 16, nullptr}, {175, 32, nullptr}, {210, 39, nullptr},
               {3, 0, nullptr},    {2, 1, nullptr},    {310, 41, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ListScreenRecord r{};
    E([&c, &r] {
      QwWindow* w = ui_ScreenOpen(ui_TopScreen(), c.item, 0);
      if (const ListScreenRecord* t = ui_ListRecord(w)) r = *t;
    });
    EXPECT_EQ(r.screen.item, c.item);
    EXPECT_EQ(r.listId, c.list);
    EXPECT_NE(r.handler, nullptr);
    E([] { ui_HomeReturnSchedule(); });
    tk::RunFor(100);
  }
  uint32_t ids[6] = {};
  E([&ids] {
    const uint32_t items[] = {182, 186, 191, 193, 266, 100};
    for (int i = 0; i < 6; i++) ids[i] = ui_ItemListId(items[i]);
  });
  EXPECT_EQ(std::vector<uint32_t>(ids, ids + 6), (std::vector<uint32_t>{34, 35, 37, 38, 48, 255}));
}

// Handler events 0, 1, 2, 10 and 11 on a screen with one row bound to slot
// 3: the requests each instance sends, byte for byte, the engine calls it
// makes, its answer code and whether it closed the list or went home.
TEST_F(ListScreenTest, InstanceHandlerRequests) {
  const Bytes end = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    UiScreenCtor open;
    uint32_t item;
    uint32_t event;
    uint16_t id;       // the request heard (0: none)
    Bytes body;        // from byte 12 on
    const char* call;  // an engine call expected (null: none)
    uint32_t code;     // the handler's answer
    bool acted;        // closed or went home
    int32_t key = 0;   // the digit of event 11
    uint32_t kind = 0;  // the row's kind
  } cases[] = {
      {ui_OpenList294, 294, UI_LIST_EV_LEFT, 0, {}, nullptr, 1, true},
      {ui_OpenList294, 294, UI_LIST_EV_RIGHT, UI_MSG_LIST_SELECT, {3, 0, 0, 0, 0, 0, 0, 0}, nullptr, 1, false},
      {ui_OpenList180, 180, UI_LIST_EV_RIGHT, UI_MSG_LIST_ACTION, end, "0x1C49 100 0 16 1 0 0", 1, false},
      {ui_OpenList180, 180, UI_LIST_EV_HOME, UI_MSG_LIST_ACTION, end, "0x1C49 100 0 16 1 0 1", 3, false},
      {ui_OpenList180, 180, UI_LIST_EV_CLOSING, 0, {}, nullptr, 3, false},
      {ui_OpenList180, 180, UI_LIST_EV_DIGIT, 0, {}, nullptr, 2, false, 11},
      {ui_OpenList180, 180, UI_LIST_EV_DIGIT, 0, {}, nullptr, 0, false, 5},
      {ui_OpenListByKind, 169, UI_LIST_EV_RIGHT, UI_MSG_LIST_ACTION, end, "0x1C49 100 0 9 1 0 0", 1, false},
      // Home: the channel request toggle 0 is unit service 14 (end them all).
      {ui_OpenListByKind, 163, UI_LIST_EV_HOME, 0, {}, "0x1C49 CH 0 14 0 0 0", 3, true},
      // A row with a kind: the channel request (0, 1) and (1, 1).
      {ui_OpenList173, 173, UI_LIST_EV_RIGHT, 0, {}, "0x1C49 CH 0 0 1 0 0", 1, false, 0, 1},
      {ui_OpenList158, 158, UI_LIST_EV_RIGHT, 0, {}, "0x1C49 CH 0 1 1 0 0", 1, false, 0, 1},
      {ui_OpenListByKind, 163, UI_LIST_EV_DIGIT, 0, {}, nullptr, 2, false, 12},
      {ui_OpenList179, 179, UI_LIST_EV_HOME, UI_MSG_LIST_ACTION, end, nullptr, 3, true},
      {ui_OpenList162, 162, UI_LIST_EV_RIGHT, UI_MSG_LIST_SELECT, {3, 0, 0, 0, 0, 0, 0, 2}, nullptr, 1, false},
      // The entry request: unit service 22 with (1 or 3, the row's id).
      {ui_OpenList410, 410, UI_LIST_EV_RIGHT, 0, {}, "0x1C49 CH 0 22 1 100 0", 3, true},
      {ui_OpenList410, 410, UI_LIST_EV_HOME, 0, {}, "0x1C49 CH 0 22 3 100 0", 3, true},
      {ui_OpenList410, 410, UI_LIST_EV_CLOSING, 0, {}, nullptr, 3, false},
      {ui_OpenList3, 3, UI_LIST_EV_LEFT, 0, {}, nullptr, 1, true},
      {ui_OpenList3, 3, UI_LIST_EV_HOME, 0, {}, nullptr, 3, true},  // keepOpen: no end, home
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + " event " + std::to_string(c.event));
    calls_.clear();
    HeardList().clear();
    static const Case* now;
    static uint32_t code;
    static bool acted;
    now = &c;
    const std::vector<Bytes> heard = Heard(TASK_PERS, c.id != 0 ? c.id : UI_MSG_LIST_ACTION, [] {
      QwWindow* s = now->open(ui_TopScreen(), now->item, 0, 0);
      ListScreenRecord* r = ui_ListRecord(s);
      ASSERT_NE(r, nullptr);
      r->slot = ListSlotRequest{};
      r->slot.slot = 3;
      r->slot.state = UI_LIST_BOUND;
      r->hasEntries = 1;
      r->rowCount = 1;
      r->cursor = 0;
      r->jumpKey = now->key;
      r->rows[0] = ListRow{};
      std::strcpy(r->rows[0].text, "ROW");
      r->rows[0].id = 100;
      r->rows[0].kind = now->kind;
      acted = ui_ListHandlerCall(s, now->event, &code);
    });
    if (c.id != 0) {
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(Bytes(heard[0].begin() + 4, heard[0].end()), c.body);
    } else {
      EXPECT_TRUE(heard.empty());
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(acted, c.acted);
    // The PERS requests 0x1C49 as (a channel +28, b target +24, c service
    // type +16, d +12, f +20, g +30), the fields the PERS side reads.
    for (const ::Heard& h : HeardOf(TASK_PERS, 0x1C49)) {
      const uint8_t* b = h.body.data();
      calls_.push_back("0x1C49 " + std::to_string(sys_GetBe16(b + 20)) + " " + std::to_string(sys_GetBe32(b + 16)) +
                       " " + std::to_string(sys_GetBe32(b + 8)) + " " + std::to_string(sys_GetBe32(b + 4)) + " " +
                       std::to_string(sys_GetBe32(b + 12)) + " " + std::to_string(sys_GetBe16(b + 22)));
    }
    if (c.call != nullptr) {
      // "CH" stands for the current channel the requests carry.
      std::string want = c.call;
      if (const size_t at = want.find("CH"); at != std::string::npos) {
        uint16_t channel = 0;
        E([&channel] { channel = mmi_CurrentChannel(); });
        want.replace(at, 2, std::to_string(channel));
      }
      EXPECT_TRUE(Called(calls_, want)) << ::testing::PrintToString(calls_);
    }
    E([] { ui_HomeReturnSchedule(); });
    tk::RunFor(50);
  }
}

// The tracked units' lists on their right key, through the list service:
// units 1010 and 1011 heard from (table entries 0 and 1, neither watched)
// and 1010 forgotten, so each list's row is 1011 in table entry 1: item 383
// (list 53, the whole table) asks to watch the unit of the row's table entry
// (location request kind 10 with 1), item 382 (list 54, the units not
// watched) locates the unit by its id (kind 12 with 1011). (Locating
// first: the watch request's answer leaves no unit not watched.)
TEST_F(ListScreenTest, TrackedUnitListsAskForTheRowsEntryOrId) {
  RunOnTask(TASK_PERS, [] {
    for (uint32_t id : {1010u, 1011u}) {
      alignas(8) uint8_t heard[60] = {};
      *reinterpret_cast<TaskMessage*>(heard) = {60, 0x2C41, 0};
      sys_PutBe32(heard + 8, id);
      sys_PutBe32(heard + 44, LOC_UNIT_OTHER);
      std::memcpy(heard + 50, "$PP25", 5);
      loc_UnitTextNotice(reinterpret_cast<TaskMessage*>(heard));
    }
    alignas(8) uint8_t forget[32] = {};
    *reinterpret_cast<TaskMessage*>(forget) = {32, 0x1CFD, 0};
    sys_PutBe32(forget + 12, 2);
    loc_UnitsRequest(reinterpret_cast<TaskMessage*>(forget));
  });
  struct Case {
    uint32_t item, kind, argument;
  };
  for (const Case& c : {Case{382, 12, 1011}, Case{383, 10, 1}}) {
    SCOPED_TRACE(c.item);
    OpenItem(c.item);
    const ListScreenRecord r = Top();
    ASSERT_EQ(r.screen.item, c.item) << TopItem();
    ASSERT_EQ(r.rowCount, 1u);
    EXPECT_STREQ(r.rows[0].text, "1011");
    HeardList().clear();
    (void)Press(14);
    tk::RunFor(20);
    const std::vector<::Heard> heard = HeardOf(TASK_PERS, 0x1CFD);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(sys_GetBe32(heard[0].body.data() + 4), c.kind);
    EXPECT_EQ(sys_GetBe32(heard[0].body.data() + 8), c.argument);
    E([] { ui_HomeReturnSchedule(); });
    tk::RunFor(100);
  }
}

// A device record 0x1D10 (36 bytes: entry 12, flags 16, name 20, length 35)
// on the node list offers its choices under the device's name; the first
// (86, bit 1) sends the connection manager's command 9 for the entry.
TEST_F(ListScreenTest, DeviceRecordChoiceSendsItsCommand) {
  static std::vector<uint8_t> m;
  m.assign(UI_LIST_RECORD_BYTES, 0);
  auto* head = reinterpret_cast<TaskMessage*>(m.data());
  head->size = UI_LIST_RECORD_BYTES;
  head->id = UI_MSG_LIST_RECORD;
  m[12] = 2;                                // entry
  sys_PutBe32(m.data() + 16, 0x02 | 0x08);  // choices 86 and 89
  std::memcpy(m.data() + 20, "Headset", 7);
  m[35] = 7;
  std::string title;
  HeardList().clear();
  E([&title] {
    QwWindow* list = ui_OpenList294(ui_TopScreen(), 294, 0, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ui_List294Filter(list, QW_EVENT_ENGINE, reinterpret_cast<uintptr_t>(m.data()), 0), 1u);
    title = ui_ScreenRecord(ui_TopScreen())->title;
    ui_ChoiceApply(ui_TopScreen());  // the first choice (86)
  });
  EXPECT_EQ(title, "Headset");
  tk::RunFor(20);
  const auto sent = HeardOf(TASK_PERS, MSG_ID_MODE_DIALOG_REQUEST);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sys_GetBe32(sent[0].body.data() + 4), 9u);
  EXPECT_EQ(sent[0].body[8], 2u);
  E([] { ui_HomeReturnSchedule(); });
  tk::RunFor(50);
}

// Item 180 during a call shows popup 383 and rejects; nothing opens.
TEST_F(ListScreenTest, Item180DuringACall) {
  calls_.clear();
  E([] {
    mmi_CallDisplayStateSet(1);
    (void)ui_OpenList180(ui_TopScreen(), 180, 0, 0);
    mmi_CallDisplayStateSet(0);
  });
  EXPECT_TRUE(Called(calls_, "ui_ShowPopupText 383")) << ::testing::PrintToString(calls_);
  EXPECT_TRUE(Called(calls_, "ind 1 6 0")) << ::testing::PrintToString(calls_);
  EXPECT_NE(TopItem(), 180u);
}

// A pairing's status 0x1CEC in the 20 bytes the pairing list sends
// (StoreListsTest's golden bytes: status at 12, the entry's value at 16, the
// chosen value at 18): a selection answers 0x1CED relaying both values with
// word 12 = 0, where the relay to the CP task reads them, and returns home;
// a pending status binds list 17 again on the entry (the u16 at 16); a
// settled one opens item 76, which binds list 17. The screens once wanted 24
// bytes and dropped every status as short.
TEST_F(ListScreenTest, PairingStatusAsThePairingListSendsIt) {
  const uint8_t node = sys_LocalNodeId();
  OpenItem(2);
  ASSERT_EQ(Top().screen.item, 2u);
  HeardList().clear();
  SendBytes(TASK_UIMMI_ENGINE, MSG_ID_PAIRING_STATUS, {node, 0, node, 0, 0, 0, 0, 2, 0, 5, 0, 9});
  tk::RunFor(100);
  const std::vector<::Heard> relay = HeardOf(TASK_PERS, MSG_ID_PAIRING_REQUEST);
  ASSERT_EQ(relay.size(), 1u);
  EXPECT_EQ(Bytes(relay[0].body.begin() + 4, relay[0].body.end()), (Bytes{0, 0, 0, 0, 0, 5, 0, 9}));
  EXPECT_EQ(TopItem(), UI_ITEM_HOME);
  EXPECT_TRUE(tk::Logs().empty());
  for (const uint8_t status : {1, 3}) {
    SCOPED_TRACE(status);
    OpenItem(2);
    HeardList().clear();
    SendBytes(TASK_UIMMI_ENGINE, MSG_ID_PAIRING_STATUS, {node, 0, node, 0, 0, 0, 0, status, 0, 5, 0, 9});
    tk::RunFor(200);
    const std::vector<::Heard> binds = HeardOf(TASK_PERS, UI_MSG_LIST_BIND);
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(sys_GetBe32(binds[0].body.data() + 4), 17u) << "list 17";
    if (status == 1) {
      EXPECT_EQ(sys_GetBe32(binds[0].body.data() + 12), 5u) << "bound on the entry";
    }
    E([] { ui_HomeReturnSchedule(); });
    tk::RunFor(100);
  }
}

// The list reply 0x1C47 as pers_PostListReply1C47 builds it (words at 12 and
// 16, byte 20, the text's length at 21, the text from 22): list 162 keeps
// that text as the pending message, not the words before it; a length byte
// past what a short copy holds reads no further than the copy.
TEST_F(ListScreenTest, List162KeepsTheListReplysText) {
  static std::vector<uint8_t> sent;
  static const PersPosts capture = {
      [](const TaskMessage* t) {
        const auto* b = reinterpret_cast<const uint8_t*>(t);
        sent.assign(b, b + t->size);
      },
      [](TaskMessage* t) { sys_Free(t); }};
  const PersPosts* before = pers_PostsTestSet(&capture);
  pers_PostListReply1C47(2, 3, "STATUS 7", 4, 5, 3, nullptr, 0xFFFE, 0);
  pers_PostsTestSet(before);
  ASSERT_EQ(sent.size(), PERS_LIST_REPLY_BYTES);
  std::vector<uint8_t> cut(sent.begin(), sent.begin() + 28);  // 6 text bytes held
  reinterpret_cast<TaskMessage*>(cut.data())->size = 28;
  cut[PERS_LIST_REPLY_AT_TEXT1] = 200;
  const struct {
    const std::vector<uint8_t>* m;
    const char* text;
  } cases[] = {{&sent, "STATUS 7"}, {&cut, "STATUS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m->size());
    static const std::vector<uint8_t>* now;
    static std::string pending;
    now = c.m;
    pending.clear();
    E([] {
      QwWindow* s = ui_OpenList162(ui_TopScreen(), 162, 0, 0);
      ASSERT_NE(s, nullptr);
      QwEvent e{QW_EVENT_ENGINE, s, reinterpret_cast<uintptr_t>(now->data()), 0};
      (void)s->eventHandler(&e);
      char out[64] = {};
      ui_MessagePendingCopy(out, sizeof out);
      pending = out;
      ui_HomeReturnSchedule();
    });
    tk::RunFor(50);
    EXPECT_EQ(pending, c.text);
  }
}

// The item flag notice 0x1C1F for the screen's slot (3): the picker opened
// for a key feature record answers that record with 0x1C27 (flags, id,
// value, number, 2, the picked flag); item 7 only returns home; item 9 and
// a notice for another slot take nothing.
TEST_F(ListScreenTest, ItemFlagNoticeOnThePickers) {
  struct Case {
    const char* name;
    uint32_t item;       // 8: the picker of a record
    uint8_t slot;       // of the notice
    Bytes answer;       // 0x1C27 from byte 12 (empty: none)
    uint32_t topAfter;  // the item on top afterwards
  } cases[] = {
      {"the record's picker", 8, 3, {0x80, 0, 0, 1, 0x11, 0x22, 0x33, 0x44, 0, 0x55, 0x01, 0x02, 0, 0, 0, 2, 7, 0, 0, 0}, 8},
      {"a notice for another slot", 8, 4, {}, 8},
      {"item 7: home", 7, 3, {}, 1},
      {"item 9: no record", 9, 3, {}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static const Case* now;
    now = &c;
    const std::vector<Bytes> heard = Heard(TASK_PERS, 0x1C27, [] {
      QwWindow* s = nullptr;
      if (now->item == 8) {
        ui_OpenUnitPicker(0x0102, 0x11223344, 0x55, 0x80000001);
        s = ui_TopScreen();
      } else if (now->item == 7) {
        s = ui_OpenList7(ui_TopScreen(), 7, 0, 0);
      } else {
        s = ui_OpenUnitPicker9(ui_TopScreen(), 9, 0, 0);
      }
      ListScreenRecord* r = ui_ListRecord(s);
      ASSERT_NE(r, nullptr);
      r->slot.slot = 3;
      r->slot.state = UI_LIST_BOUND;
      alignas(8) uint8_t m[16] = {};
      *reinterpret_cast<TaskMessage*>(m) = {16, 0x1C1F, 0};
      m[12] = now->slot;
      m[13] = 7;
      ui_EventDeliver(reinterpret_cast<const TaskMessage*>(m));
    });
    if (c.answer.empty()) {
      EXPECT_TRUE(heard.empty());
    } else {
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(Bytes(heard[0].begin() + 4, heard[0].end()), c.answer);
    }
    EXPECT_EQ(TopItem(), c.topAfter);
    E([] { ui_HomeReturnSchedule(); });
    tk::RunFor(50);
  }
}

// The 0x1D10 record's choices by its flag byte, and their entry commands.
TEST(ListRecordChoices, ByFlagByte) {
  uint32_t c[8] = {};
  uint32_t n = ui_RecordChoices(0x02 | 0x08, c);
  EXPECT_EQ(std::vector<uint32_t>(c, c + n), (std::vector<uint32_t>{86, 89, 92, 93}));
  n = ui_RecordChoices(0x04 | 0x10 | 0x20 | 0x40, c);
  EXPECT_EQ(std::vector<uint32_t>(c, c + n), (std::vector<uint32_t>{87, 88, 90, 91, 92, 93, 94}));
  const uint32_t want[] = {9, 10, 12, 11, 13, 14, 15, 16, 19};
  for (uint32_t i = 0; i < 9; i++) EXPECT_EQ(ui_RecordChoiceCommand(86 + i), want[i]);
  EXPECT_EQ(ui_RecordChoiceCommand(95), 0u);
}

// Row texts split at 0x12 and 0x13 into at most five segments.
TEST(ListRowSegments, FiveThenLogged) {
  ListSegment seg[5];
  uint32_t n = 0;
  EXPECT_TRUE(ui_ListRowSegments("NAME\x12" "12\x13" "x", seg, &n, 0));
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(std::string(seg[0].text, seg[0].length), "NAME");
  EXPECT_EQ(seg[1].font, 2u);
  EXPECT_EQ(seg[2].font, 10u);
  EXPECT_FALSE(ui_ListRowSegments("a\x12" "b\x12" "c\x12" "d\x12" "e\x12" "f", seg, &n, 0));
  EXPECT_EQ(n, 5u);
}

}  // namespace

// The list screens' requests against the list service of a booted radio:
// bind, rows and release byte for byte, the answers decoded, the slot's one
// outstanding request, typing, and a rows answer whose count is larger
// than what it holds.
#include <gtest/gtest.h>

#include <vector>

#include "core/bitfield.h"
#include "core/node_id.h"
#include "tests/mmi/engine_link_fixture.h"
#include "ui/lists/list_screens.h"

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

}  // namespace

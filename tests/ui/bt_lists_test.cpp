// Bluetooth device lists on a booted radio without paired or found devices:
// the found-device list's extra item and its change message, the paired
// list emptied by 0x2C46, an index the manager no longer holds, and the
// device information 0x1D10.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/heap.h"
#include "core/node_id.h"
#include "pers/pers_post.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/pers/pers_post_tap.h"
#include "ui/lists/bt_lists.h"

namespace {

class BtListsTest : public BootedTest {
 protected:
  static void Pers(std::function<void()> fn) { RunOnTask(TASK_PERS, std::move(fn)); }
  static std::vector<uint8_t> Event(uint16_t id, std::vector<uint8_t> body) {
    std::vector<uint8_t> m(8, 0);
    m.insert(m.end(), body.begin(), body.end());
    m.resize(16, 0);
    auto* t = reinterpret_cast<TaskMessage*>(m.data());
    t->size = static_cast<uint16_t>(m.size());
    t->id = id;
    return m;
  }
  struct Item {
    uint32_t ok;
    std::string text;
    uint32_t value;
    uint8_t first, last;
  };
  static Item GetItem(const ListProviderOps& ops, void* p) {
    char text[32];
    uint8_t len = 0, icon = 0, first = 0, last = 0;
    uint32_t value = 0;
    const uint32_t ok = ops.GetItem(p, text, sizeof text, &len, &icon, &first, &last, &value);
    return {ok, std::string(text, len), value, first, last};
  }
};

TEST_F(BtListsTest, FoundListShowsTheExtraItemLast) {
  Pers([] {
    void* p = ui_BtFoundListNew(3);
    const ListProviderOps& ops = kBtFoundOps;
    EXPECT_FALSE(ops.IsEmpty(p)) << "the extra item before any search result";
    std::vector<uint8_t> other = Event(0x2C46, {3, 1});
    EXPECT_NE(ops.HandleEvent(reinterpret_cast<TaskMessage*>(other.data()), &p), 0u) << "not its message";
    std::vector<uint8_t> e = Event(UI_MSG_BT_FOUND, {3, 1});
    EXPECT_EQ(ops.HandleEvent(reinterpret_cast<TaskMessage*>(e.data()), &p), 0u) << "changed";
    std::vector<Item> items;
    ops.First(p);
    do items.push_back(GetItem(ops, p));
    while (ops.Next(p) != 0);
    ASSERT_EQ(items.size(), 4u) << "3 devices and the extra item";
    EXPECT_EQ(items[3].text, "s");
    EXPECT_EQ(items[3].value, 1u);
    EXPECT_EQ(items[3].last, 1u);
    EXPECT_EQ(items[0].value, 0u);
    EXPECT_EQ(items[0].first, 1u);

    // Without the extra item the list ends at the last device; the
    // position follows it down.
    e = Event(UI_MSG_BT_FOUND, {2, 0});
    (void)ops.HandleEvent(reinterpret_cast<TaskMessage*>(e.data()), &p);
    EXPECT_EQ(ops.GetPos(p), 1u);
    e = Event(UI_MSG_BT_FOUND, {0, 0});
    (void)ops.HandleEvent(reinterpret_cast<TaskMessage*>(e.data()), &p);
    EXPECT_TRUE(ops.IsEmpty(p));
    EXPECT_EQ(GetItem(ops, p).ok, 0u);
    ops.Destroy(p);
  });
}

TEST_F(BtListsTest, FoundListDoesNotOpenWithoutASearch) {
  Pers([] { EXPECT_FALSE(ui_BtFoundListBind(2, 5, 3, 1)) << "the manager refuses a search while off"; });
}

TEST_F(BtListsTest, PairedListEmptiedAndStaleIndex) {
  Pers([] {
    uint8_t slot = 255;
    ASSERT_EQ(ui_ListSlotAllocate(0, 42, 5, 3, &slot), 1u);
    ASSERT_TRUE(ui_BtPairedListBind(slot, 5, 3, 1));
    ListSlot* s = ui_ListSlotAt(slot);
    ASSERT_NE(s, nullptr);
    void* p = s->provider;
    const ListProviderOps& ops = *s->ops;
    std::vector<uint8_t> e = Event(UI_MSG_BT_PAIRED, {2, 1, 4});
    (void)ops.HandleEvent(reinterpret_cast<TaskMessage*>(e.data()), &p);
    EXPECT_EQ(ops.GetPos(p), 2u);
    // The manager holds no device: index 2 is stale, the item fails empty.
    const uint32_t before = tk::LogCount(UI_LOG_BT_STALE_INDEX);
    const Item item = GetItem(ops, p);
    EXPECT_EQ(item.ok, 0u);
    EXPECT_EQ(item.text, "");
    EXPECT_EQ(tk::LogCount(UI_LOG_BT_STALE_INDEX), before) << "an empty manager: simply empty";
    e = Event(UI_MSG_BT_PAIRED, {0, 0, 0});
    (void)ops.HandleEvent(reinterpret_cast<TaskMessage*>(e.data()), &p);
    EXPECT_EQ(ops.GetPos(p), 0u);
    EXPECT_TRUE(ops.IsEmpty(p));
    ui_ListSlotsTestReset();
  });
}

TEST_F(BtListsTest, DeviceInfoBytes) {
  static std::vector<uint8_t> sent;
  sent.clear();
  pers_SetPostTap([](const TaskMessage* m) {
    if (m->id == UI_MSG_BT_DEVICE_INFO) sent.assign(reinterpret_cast<const uint8_t*>(m), reinterpret_cast<const uint8_t*>(m) + m->size);
  });
  Pers([] {
    void* p = ui_BtFoundListNew(1);
    (void)ui_BtDeviceInfoSend(p, 5, 3);
    sys_Free(p);
  });
  pers_SetPostTap(nullptr);
  ASSERT_EQ(sent.size(), UI_BT_INFO_SIZE);
  std::vector<uint8_t> want(UI_BT_INFO_SIZE, 0);
  want[8] = 5;
  want[9] = 3;
  want[10] = sys_LocalNodeId();
  want[11] = sys_LocalPortId();
  EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 8, sent.end()), std::vector<uint8_t>(want.begin() + 8, want.end()));
  EXPECT_EQ(tk::LogCount(UI_LOG_BT_STALE_INDEX), 1u) << "no device at index 0: an empty name";
}

}  // namespace

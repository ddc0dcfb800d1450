// Stored channel memories over the real persistent-variable store: the row
// to slot map, a fresh radio's empty rows, and a stored row surviving a
// reload of the store's image.
#include <gtest/gtest.h>

#include "calls/channel_memories.h"
#include "storage/nv_store.h"
#include "tests/calls/calls_fixture.h"

namespace channel_memories_test {

class ChannelMemoriesTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    Forget();
  }
  void TearDown() override {
    Forget();
    CallsTest::TearDown();
  }
  // Item 69 as never written, and the module as after a start.
  static void Forget() {
    OnPers([] {
      ASSERT_TRUE(nv_BeginUpdate());
      nv_Invalidate(CALL_NV_CHANNEL_MEMORIES);
      nv_EndUpdate(nullptr);
      call_ChannelMemoriesTestReset();
    });
  }
  static std::vector<uint8_t> Item() {
    std::vector<uint8_t> b(32);
    OnPers([&] { (void)nv_Read(CALL_NV_CHANNEL_MEMORIES, b.data(), 32); });
    return b;
  }
};

TEST_F(ChannelMemoriesTest, FreshRadioReadsEveryRowEmptyAndWritesTheEmptyItem) {
  std::vector<uint16_t> rows;
  OnPers([&] {
    for (uint32_t r = 0; r <= 16; ++r) rows.push_back(call_GetChannelMemory(r));
  });
  EXPECT_EQ(rows, std::vector<uint16_t>(17, 0xFFFF));
  EXPECT_EQ(Item(), std::vector<uint8_t>(32, 0xFF));
}

TEST_F(ChannelMemoriesTest, RowsMapToTheirSlots) {
  struct Case {
    uint32_t row;
    uint32_t slot;
  };
  const Case cases[] = {{0, 0}, {5, 5}, {6, 15}, {7, 6}, {14, 13}, {15, 14}};
  for (const Case& c : cases) {
    Forget();
    uint32_t returned = 99;
    uint16_t back = 0;
    OnPers([&] {
      returned = call_AddressSlotSet(c.row, static_cast<uint16_t>(0x0100 + c.row));
      back = call_AddressSlotGet(c.row);
    });
    EXPECT_EQ(returned, c.row);
    EXPECT_EQ(back, 0x0100 + c.row) << c.row;
    std::vector<uint8_t> want(32, 0xFF);
    want[2 * c.slot] = 0x01;
    want[2 * c.slot + 1] = static_cast<uint8_t>(c.row);
    EXPECT_EQ(Item(), want) << "row " << c.row;
  }
}

TEST_F(ChannelMemoriesTest, RowAbove15ChangesNothing) {
  OnPers([] { call_SetChannelMemory(16, 0x1234); });
  EXPECT_EQ(Item(), std::vector<uint8_t>(32, 0)) << "item 69 never touched";
}

TEST_F(ChannelMemoriesTest, StoredRowSurvivesAReload) {
  OnPers([] { call_SetChannelMemory(6, 0x0042); }, 500);  // the commit reaches flash
  RunOnTask(TASK_DATABASE, [] { nv_Load(); });
  tk::RunFor(50);
  uint16_t row6 = 0, row15 = 0;
  OnPers([&] {
    call_ChannelMemoriesTestReset();
    row6 = call_GetChannelMemory(6);
    row15 = call_GetChannelMemory(15);
  });
  EXPECT_EQ(row6, 0x0042);
  EXPECT_EQ(row15, 0xFFFF);
}

}  // namespace channel_memories_test

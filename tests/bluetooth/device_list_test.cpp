// The Bluetooth device list: adds to the limit, names made unique, drop
// choices, the automatic-connection cycle and persistent variable 17.
#include <cstring>
#include <string>
#include <vector>

#include "Bluetooth/device_list.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "storage/nv_store.h"
#include "tests/bluetooth/bt_radio_fixture.h"

namespace bt_device_list_tests {

class BtDeviceListTest : public BtRadioTest {
 protected:
  void SetUp() override {
    BtRadioTest::SetUp();
    bt_DevListTestReset();
    bt_DevListInit();
  }
  // A record with the flags given as "stored autoConnect connected bonded seen".
  static void Add(uint64_t address, const char* name, const char* flags = "00000", uint32_t profiles = 0) {
    auto f = [flags](int i) { return static_cast<uint8_t>(flags[i] - '0'); };
    bt_DevAdd(address, f(1), f(2), f(3), f(0), f(4), profiles, name);
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < bt_DevCount(); i++) out.emplace_back(bt_DevAt(i)->name);
    return out;
  }
};

TEST_F(BtDeviceListTest, TheTwentiethAddIsAcceptedTheTwentyFirstStops) {
  for (uint64_t i = 0; i < BT_DEV_MAX; i++) Add(0x100 + i, "d");
  EXPECT_EQ(bt_DevCount(), 20u);
  EXPECT_TRUE(bt_DevListIsFull());
  EXPECT_FATAL(Add(0x200, "one too many"), BT_DEV_FATAL_FULL, 20u << 16 | 20u);
}

TEST_F(BtDeviceListTest, NamesAreMadeUniqueFromTheLastToTheSecond) {
  struct Case {
    const char* what;
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      {"a 7-character pair: only the later renamed", {"first", "Headset", "Headset"},
       {"first", "Headset", "Headset   00"}},
      {"two 17-character names: both renamed, counting on",
       {"first", "Hands-free kit 17", "Hands-free kit 17"}, {"first", "Hands-free01", "Hands-free00"}},
      {"the first record never renamed", {"Radio", "Radio"}, {"Radio", "Radio     00"}},
      {"first 10 characters decide", {"x", "ABCDEFGHIJ-1", "ABCDEFGHIJ-2", "other"},
       {"x", "ABCDEFGHIJ01", "ABCDEFGHIJ00", "other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bt_DevListTestReset();
    bt_DevListInit();
    for (size_t i = 0; i < c.in.size(); i++) Add(0x10 + i, c.in[i].c_str());
    bt_DevNamesMakeUnique();
    EXPECT_EQ(Names(), c.out);
  }
}

TEST_F(BtDeviceListTest, DropChoicesTakeTheLowestScoreEarliestFirst) {
  // stored autoConnect connected bonded seen
  Add(0xA1, "kept, seen, bonded", "10011");
  Add(0xA2, "kept, unseen, unbonded, auto 0", "10000");  // -3 -2 +0 +0 = -5
  Add(0xA3, "kept, same score later", "10000");
  Add(0xA4, "bonded only", "00010");
  EXPECT_EQ(bt_DevChooseStoredToDrop(), 1);
  EXPECT_EQ(bt_DevChooseBondedToDrop(), 3) << "not stored: -3 -2 +0 beats the stored one's +1 +2";
  bt_DevListTestReset();
  bt_DevListInit();
  Add(0xB1, "found only", "00001");
  EXPECT_EQ(bt_DevChooseStoredToDrop(), -1) << "no candidate";
}

TEST_F(BtDeviceListTest, CycleSkipsDeclinedIneligibleAndSecondHeadsets) {
  // stored autoConnect connected bonded seen
  Add(0xC1, "headset connected", "11111", BT_DEV_PROFILE_AUDIO);
  Add(0xC2, "second headset", "11011", BT_DEV_PROFILE_AUDIO);
  Add(0xC3, "unseen", "11010", BT_DEV_PROFILE_SERIAL);
  Add(0xC4 | BT_DEV_DATA_FLAG, "flagged", "10010", BT_DEV_PROFILE_AUDIO);
  Add(0xC5, "serial, auto 0", "10011", BT_DEV_PROFILE_SERIAL);
  Add(0xC6, "declined", "11011", BT_DEV_PROFILE_SERIAL);
  bt_DevCycleStart(0, 1);
  EXPECT_EQ(bt_DevAt(4)->cycleState, uint32_t{BT_CYCLE_ASK}) << "multiDevice with autoConnect 0 asks";
  EXPECT_EQ(bt_DevAt(5)->cycleState, uint32_t{BT_CYCLE_CONNECT});
  bt_DevAt(5)->cycleState = BT_CYCLE_SKIP;
  std::vector<uint64_t> offered;
  uint32_t state = 0;
  BtDevRecord r;
  while (!bt_DevCycleNext(&state, &r)) {
    offered.push_back(r.address);
    bt_DevCycleResult(true);
  }
  EXPECT_EQ(offered, (std::vector<uint64_t>{0xC1, 0xC4 | BT_DEV_DATA_FLAG, 0xC5}));
  bt_DevCycleStart(1, 0);
  EXPECT_EQ(bt_DevAt(4)->cycleState, uint32_t{BT_CYCLE_CONNECT}) << "without multiDevice nothing asks";
}

TEST_F(BtDeviceListTest, VariableSeventeenHoldsTheFirstSixKeptDevicesInOneLayout) {
  Add(0x001BDC0F3001, "Headset", "11000", BT_DEV_PROFILE_AUDIO);
  Add(0x0000000000AA, "not kept", "00001");
  Add(0x001BDC0F3002 | BT_DEV_DATA_FLAG, "Dongle", "10100", BT_DEV_PROFILE_SERIAL);
  bt_DevListSave();
  uint8_t image[BT_DEV_NV_SIZE];
  ASSERT_TRUE(nv_Read(BT_DEV_NV_INDEX, image, sizeof image));
  uint8_t want[BT_DEV_NV_SIZE] = {2};
  const uint8_t e0[] = {1, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x1B, 0xDC, 0x0F, 0x30, 0x01, 0x00, 0x02,
                        'H', 'e', 'a', 'd', 's', 'e', 't'};
  const uint8_t e1[] = {0, 1, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x1B, 0xDC, 0x0F, 0x30, 0x02, 0x00, 0x04,
                        'D', 'o', 'n', 'g', 'l', 'e'};
  memcpy(want + 8, e0, sizeof e0);
  memcpy(want + 72, e1, sizeof e1);
  EXPECT_EQ(0, memcmp(image, want, sizeof want));

  for (uint64_t i = 0; i < 5; i++) Add(0x500 + i, "more", "10000");
  bt_DevListSave();
  ASSERT_TRUE(nv_Read(BT_DEV_NV_INDEX, image, sizeof image));
  EXPECT_EQ(image[0], 6) << "seven kept devices: the first six saved";
  EXPECT_EQ(sys_GetBe64(image + 8 + 64 * 5 + 8), 0x503u);

  bt_DevListTestReset();
  bt_DevListLoad(0);
  ASSERT_EQ(bt_DevCount(), 1u) << "without multiDevice one device is kept";
  EXPECT_STREQ(bt_DevAt(0)->name, "Headset");
  EXPECT_EQ(bt_DevAt(0)->stored, 1);
  EXPECT_EQ(bt_DevAt(0)->seen, 0);
}

TEST_F(BtDeviceListTest, ALoadTakesAtMostSixEntriesAndEndsEveryName) {
  uint8_t image[BT_DEV_NV_SIZE];
  memset(image, 'N', sizeof image);
  image[0] = 200;  // a count no list can hold
  BtDevRecord out[BT_DEV_STORED_MAX];
  EXPECT_EQ(bt_DevNvDecode(image, BT_DEV_STORED_MAX, out), 6u);
  EXPECT_EQ(strlen(out[5].name), 32u);
  EXPECT_EQ(bt_DevNvDecode(image, 1, out), 1u);
}

}  // namespace bt_device_list_tests

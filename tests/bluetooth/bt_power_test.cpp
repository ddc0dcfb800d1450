// Bluetooth power-up on a started radio: the controller chip model answers
// the raw HCI exchange, the host stack stand-in starts on the port, and the
// call-backs get their results.
#include <algorithm>
#include <cstdio>

#include "Bluetooth/port/bt_kit_pool.h"
#include "Bluetooth/port/bt_vendor_images.h"
#include "drivers/board_bringup.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "tests/bluetooth/bt_radio_fixture.h"

namespace bt_power_tests {

using Ops = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;

// The opcodes of an image's records, in image order.
Ops PatchOpcodes() {
  Ops out;
  for (uint32_t off = 0; off < BT_PATCH_IMAGE_SIZE; off += 3u + bt_PatchImage[off + 2]) {
    out.push_back(static_cast<uint16_t>(bt_PatchImage[off] | bt_PatchImage[off + 1] << 8));
  }
  return out;
}
Ops ScriptOpcodes() {
  Ops out;
  for (uint32_t off = 0; off < BT_SCRIPT_IMAGE_SIZE; off += 4u + bt_ScriptImage[off + 3]) {
    out.push_back(static_cast<uint16_t>(bt_ScriptImage[off + 1] | bt_ScriptImage[off + 2] << 8));
  }
  return out;
}

Ops Concat(std::initializer_list<Ops> parts) {
  Ops out;
  for (const Ops& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class BtPowerTest : public BtRadioTest {};

TEST_F(BtPowerTest, EachChipIsDetectedLoadedAndConfigured) {
  const std::string serial = std::to_string(db_GetRadioSerialNumber());
  struct Row {
    BtChip chip;
    const char* name;
    Ops start;   // the raw exchange before the stack
    Ops config;  // the stack's reset, then the set-up hook's commands
  };
  const Row rows[] = {
      {BT_CHIP_BCM, "BCM4329", Concat({{0x0C03, 0x1001, 0xFC2E}, PatchOpcodes(), {0x0C03}}),
       {0x0C03, 0x0C03, 0xFC01, 0xFC1C, 0xFC27}},
      {BT_CHIP_CC, "CC2564", Concat({{0x0C03, 0x1001}, ScriptOpcodes(), {0x0C03}}),
       {0x0C03, 0x0C03, 0xFC06, 0xFE10, 0xFD06, 0xFD5B}},
  };
  ASSERT_EQ(PatchOpcodes().size(), 100u);
  ASSERT_EQ(ScriptOpcodes().size(), 48u);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TearDown();
    SetUp();
    board_BtControllerSetChip(r.chip);
    io_BoardConfigClear(BT_BOARD_CONFIG_BCM);
    ASSERT_TRUE(PowerOn());
    EXPECT_EQ(Results(), std::vector<uint32_t>{BT_POWER_RESULT_ON});
    EXPECT_STREQ(bt_ChipName(), r.name);
    tk::RunFor(10);
    EXPECT_EQ(bt_PowerState(), BT_POWER_RUNNING);
    EXPECT_EQ(bt_StackStartFlag(), 2u);
    EXPECT_EQ(board_BtControllerOpcodes(), Concat({r.start, r.config}));
    EXPECT_EQ(std::string(bt_LocalName()), "Vesk-KRD-" + serial);
    EXPECT_EQ((hal_Read32(IO_BOARD_CONFIG) & BT_BOARD_CONFIG_BCM) != 0, r.chip == BT_CHIP_BCM);
    EXPECT_EQ(board_BtControllerErrors(), 0u);
    // The raw Reset follows the last record after the 100 ms pause.
    const size_t reset = r.start.size() - 1;
    ASSERT_EQ(CommandTimes().size(), board_BtControllerOpcodes().size());
    EXPECT_GE(CommandTimes()[reset] - CommandTimes()[reset - 1], BT_CHIP_RESET_PAUSE_MS);
    EXPECT_LT(CommandTimes()[reset] - CommandTimes()[reset - 1], BT_CHIP_RESET_PAUSE_MS + 20);
  }
  // The CC2564's post-reset parameters, byte for byte.
  EXPECT_EQ(board_BtControllerParams(0xFC06), Bytes(kBtRadioAddress, kBtRadioAddress + 6));
  EXPECT_EQ(board_BtControllerParams(0xFE10), (Bytes{0x00, 0x00, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(board_BtControllerParams(0xFD06),
            (Bytes{0x80, 0x00, 0x01, 0x40, 0x1F, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
                   0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x10, 0x00, 0x11, 0x00, 0x00, 0x10, 0x00, 0x11, 0x00, 0x01, 0x00}));
  EXPECT_EQ(board_BtControllerParams(0xFD5B), (Bytes{0x01, 0x01}));
}

TEST_F(BtPowerTest, Bcm4329GetsItsAddressReversedAndItsConfigurationBytes) {
  ASSERT_TRUE(PowerOn());
  EXPECT_EQ(board_BtControllerParams(0xFC01), (Bytes{0x00, 0x0D, 0x5E, 0x51, 0x00, 0x01}));
  EXPECT_EQ(board_BtControllerParams(0xFC1C), (Bytes{0, 0, 0, 0, 0}));
  EXPECT_EQ(board_BtControllerParams(0xFC27), (Bytes{1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(board_BtControllerParams(0xFC2E), Bytes{});
  EXPECT_TRUE(bths_TestConfigAccepted()) << "the 13 configuration lines reached the stack";
  EXPECT_GT(bt_PoolUsed(), 2 * BT_THREAD_STACK_DEFAULT) << "the stack's threads live in its pool";
}

TEST_F(BtPowerTest, ScriptRecordThatFailsEightTimesEndsTheScriptAndTheStartGoesOn) {
  board_BtControllerSetChip(BT_CHIP_CC);
  // Commands 1 and 2 are Reset and the version read; record 7 is the 10th.
  for (uint32_t i = 0; i < BT_SCRIPT_ATTEMPTS; i++) board_BtControllerInjectFault(BT_FAULT_STATUS, 10 + i, 0x12);
  ASSERT_TRUE(PowerOn());
  EXPECT_EQ(Results(), std::vector<uint32_t>{BT_POWER_RESULT_ON});
  const Ops script = ScriptOpcodes();
  const Ops want = Concat({{0x0C03, 0x1001}, Ops(script.begin(), script.begin() + 7), Ops(8, script[7]),
                           {0x0C03, 0x0C03, 0xFC06, 0xFE10, 0xFD06, 0xFD5B}});
  EXPECT_EQ(board_BtControllerOpcodes(), want) << "no record after the 7th, no pause and raw Reset";
}

TEST_F(BtPowerTest, UnknownOrSilentControllerAnswersSevenAndLeavesBluetoothOff) {
  struct Row {
    const char* what;
    void (*arrange)();
  };
  const Row rows[] = {
      {"manufacturer 10", [] { board_BtControllerSetManufacturer(10); }},
      {"no module", [] { board_BtControllerSetChip(BT_CHIP_NONE); }},
      {"silent version read", [] { board_BtControllerInjectFault(BT_FAULT_SILENT, 2); }},
      {"failed version read", [] { board_BtControllerInjectFault(BT_FAULT_STATUS, 2, 0x01); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    SetUp();
    r.arrange();
    ASSERT_TRUE(PowerOn());
    EXPECT_EQ(Results(), std::vector<uint32_t>{BT_POWER_RESULT_NO_CHIP});
    tk::RunFor(1000);
    EXPECT_EQ(bt_PowerState(), BT_POWER_STARTING_CONTROLLER);
    EXPECT_EQ(bt_StackStartFlag(), 0u);
    EXPECT_STREQ(bt_ChipName(), "");
    // Nobody waits any more: a later request is told the start is busy.
    Results().clear();
    Request(1);
    EXPECT_EQ(Results(), std::vector<uint32_t>{BT_POWER_RESULT_BUSY});
  }
}

TEST_F(BtPowerTest, RequestsWhileStartingAndRunning) {
  static std::vector<uint32_t> first;
  first.clear();
  Request(1, [](uint32_t r) { first.push_back(r); });
  Request(0);  // mode 0 while starting
  Request(1);  // replaces the first call-back
  EXPECT_EQ(Results(), std::vector<uint32_t>{BT_POWER_RESULT_MODE});
  ASSERT_EQ(tk::RunUntil([] { return Results().size() == 2; }, 20'000), KERN_RUN_CONDITION);
  EXPECT_TRUE(first.empty()) << "only the later call-back hears the start";
  EXPECT_EQ(Results().back(), BT_POWER_RESULT_ON);

  static uint32_t reports;
  reports = 0;
  bt_GapSetNotify({nullptr, nullptr, [](uint32_t, const BtDeviceInfo*) { reports++; }});
  tk::RunFor(100);
  EXPECT_EQ(reports, 1u) << "the start asked the stack for its paired list";
  Results().clear();
  Request(1);
  Request(0);
  EXPECT_EQ(Results(), (std::vector<uint32_t>{BT_POWER_RESULT_ON, BT_POWER_RESULT_MODE}));
  tk::RunFor(100);
  EXPECT_EQ(reports, 2u) << "a request while running asks for the paired list again";
  Results().clear();
  // Mode 0 in state 0 as well (a fresh machine).
  TearDown();
  SetUp();
  Request(0);
  EXPECT_EQ(Results(), std::vector<uint32_t>{BT_POWER_RESULT_MODE});
  EXPECT_EQ(bt_PowerState(), BT_POWER_OFF);
}

TEST_F(BtPowerTest, EventsOutOfOrderAreLoggedAfterAPauseAndChangeNothing) {
  bt_PowerPostEvent(BT_POWER_EV_STACK_STARTED);
  tk::RunFor(200);
  EXPECT_FALSE(tk::Logged(BT_POWER_LOG_INVALID)) << "logged only after 250 ms";
  tk::RunFor(100);
  EXPECT_EQ(tk::LogCount(BT_POWER_LOG_INVALID), 1u);
  EXPECT_EQ(bt_PowerState(), BT_POWER_OFF);
}

}  // namespace bt_power_tests

// A started radio (factory codeplug instances 0 and 1) with the Bluetooth
// module on serial controller 0 wired to the controller chip model, as the
// board wires it: controller 0's sent bytes go to the model while the module
// is on, the model's answers into controller 0's receive FIFO. Power
// requests and GAP / session operations run on the BLUETOOTH_MAIN task.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Bluetooth/host_stack/host_stack_test.h"
#include "Bluetooth/port/bsp_os.h"
#include "Bluetooth/port/bt_gap.h"
#include "Bluetooth/port/bt_power.h"
#include "Bluetooth/port/bt_session.h"
#include "core/identity.h"
#include "core/task.h"
#include "platform/board/bt_controller_model.h"
#include "platform/board/serial_block.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"

// The radio's own device address in these tests (stored order).
inline constexpr uint8_t kBtRadioAddress[6] = {0x01, 0x00, 0x51, 0x5E, 0x0D, 0x00};

class BtRadioTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    bths_TestReset();
    bt_BspTestReset();
    bt_PowerTestReset();
    bt_GapTestReset();
    bt_SessionTestReset();
    Results().clear();
    CommandTimes().clear();
    board_BtControllerSetChip(BT_CHIP_BCM);
    board_BtControllerSetSink(nullptr);
    BootProgrammed(BOOTLDR_POWER_UP, 0, false);
    board_SerialSetSentHook(ToModel);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    sys_BtAddressSet(kBtRadioAddress);
    tk::ClearLogs();
  }
  void TearDown() override {
    board_SerialSetSentHook(nullptr);
    board_BtControllerSetChip(BT_CHIP_BCM);
    bths_TestReset();
    tk::MachineTest::TearDown();
  }

  static void ToModel(uint32_t controller) {
    uint8_t buf[64];
    const bool on = controller == 0 && board_BtControllerOn();
    for (size_t n; (n = board_SerialTake(controller, buf, sizeof buf)) != 0;) {
      if (on) board_BtControllerFromHost(buf, n);
    }
    const auto& ops = board_BtControllerOpcodes();
    while (CommandTimes().size() < ops.size()) CommandTimes().push_back(kern_Now() / KERN_COUNTS_PER_MS);
  }
  // When each command of board_BtControllerOpcodes() was complete (ms).
  static std::vector<uint64_t>& CommandTimes() {
    static std::vector<uint64_t> t;
    return t;
  }

  static std::vector<uint32_t>& Results() {
    static std::vector<uint32_t> r;
    return r;
  }
  static void Record(uint32_t result) { Results().push_back(result); }

  static void Request(uint32_t mode, BtPowerCallback cb = Record) {
    RunOnTask(TASK_BLUETOOTH_MAIN, [mode, cb] { bt_PowerRequest(mode, cb); });
  }

  // Powers Bluetooth on and runs until the first answer (true when it came).
  static bool PowerOn(uint64_t limit_ms = 20'000) {
    Request(1);
    return tk::RunUntil([] { return !Results().empty(); }, limit_ms) == KERN_RUN_CONDITION;
  }

  static std::vector<uint16_t> OpcodesFrom(size_t first) {
    const auto& all = board_BtControllerOpcodes();
    return first < all.size() ? std::vector<uint16_t>(all.begin() + static_cast<long>(first), all.end())
                              : std::vector<uint16_t>{};
  }
};

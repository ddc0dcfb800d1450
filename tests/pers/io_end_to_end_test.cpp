// A radio booted to PERS mode 2 whose codeplug gives line 19 an input with
// operation 4 (the emergency input, arguments 0 and 1) on a pin no other
// driver uses: the pin held active through the I/O port model reaches the
// emergency procedure through the hub and the indexed operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/doubles/calls/emergency_taps.h"
#include "drivers/dio.h"
#include "drivers/dio_test_hooks.h"
#include "pers/core/indexed_ops.h"
#include "pers/core/pers_hub.h"
#include "pers/core/pers_startup.h"
#include "pers/services/io_functions.h"
#include "platform/board/factory_image.h"
#include "platform/board/io_ports.h"
#include "tests/pers/hub_fixture.h"

namespace {

constexpr uint16_t kPin = 43;  // driven by no model and no driver

// The kinds of the emergency procedure's requests made by intents from the
// emergency input's address (6, 1); the procedure's own end later sends a
// cancel intent from this node.
std::vector<uint32_t> g_requests;

}  // namespace

class IoEndToEndTest : public HubTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    // The first start: factory codeplug, instance 1 with one line record.
    board_FactoryImageWrite(FactoryImage{});
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    const uint32_t line19[] = {19, 4, IO_DIRECTION_INPUT, 1, 0, 1, 0, 0, 0, 0};
    std::vector<Number> n;
    for (uint32_t f = 0; f < 10; f++) n.push_back({IO_FIELD_LINE + f, 0, line19[f]});
    for (uint8_t i = 0; i < 4; i++)
      ASSERT_EQ(BuildCodeplugInstance(i, i == 1 ? Plugged({}, n, {}, {{0x37, 1}}) : fc_FactoryInstance(i)), 0u);
    tk::RunFor(500);
    tk::MachineReset();
    // The start as in the field; the driver's line 1 gets its pin before
    // the tasks run.
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    io_DioTestSetLine(1, kPin, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT);
    g_requests.clear();
    call_EmergencySetRequestTap([](uint32_t kind, uint32_t node, uint32_t port, uint32_t) {
      if (node == 6 && port == 1) g_requests.push_back(kind);
    });
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
  }
  void TearDown() override {
    call_EmergencySetRequestTap(nullptr);
    HubTest::TearDown();
  }

  static void Hold(uint32_t ms) {
    board_IoPinSetInput(kPin, true);
    tk::RunFor(ms);
    board_IoPinSetInput(kPin, false);
    tk::RunFor(200);
  }
};

TEST_F(IoEndToEndTest, EmergencyInputOnLine19) {
  ASSERT_EQ(pers_GetMode(), 2u);
  ASSERT_EQ(pers_HubMode(), 2u);
  ASSERT_EQ(pers_IoLineOf(19)->configured, 1) << "configured by the start-up's indexed operations";
  ASSERT_TRUE(pers_EmergencyInputConfigured());
  EXPECT_FALSE(pers_EmergencyInputActive());
  // Held 300 ms: released before the 500 ms timer ends, nothing.
  Hold(300);
  EXPECT_TRUE(g_requests.empty());
  EXPECT_FALSE(pers_EmergencyInputActive());
  // Held 1 s: one intent with action 0 (argument 1 = 0), which starts the
  // emergency procedure.
  Hold(1'000);
  EXPECT_EQ(g_requests, (std::vector<uint32_t>{EMERGENCY_KIND_0}));
  EXPECT_TRUE(pers_EmergencyInputActive());
  EXPECT_EQ(pers_EmergencyInputAction(), 0u);
  EXPECT_NE(call_EmergencyState(), 0) << "the procedure runs";
  // Held 300 ms again: still only the one start.
  Hold(300);
  EXPECT_EQ(g_requests.size(), 1u);
}

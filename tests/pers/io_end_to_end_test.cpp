// A radio booted to PERS mode 2 whose codeplug gives line 19 an input with
// operation 4 (the emergency input, arguments 0 and 1) on a pin no other
// driver uses: the pin driven through the I/O port model reaches the
// indexed operation through the hub.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/dio.h"
#include "drivers/test_hooks.h"
#include "pers/core/pers_hub.h"
#include "pers/core/pers_startup.h"
#include "pers/services/io_functions.h"
#include "pers/services/pending_b82b.h"
#include "platform/board/factory_image.h"
#include "platform/board/io_ports.h"
#include "tests/pers/hub_fixture.h"

namespace {

constexpr uint16_t kPin = 43;  // driven by no model and no driver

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
    Pers().clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { Pers().push_back({id, {b, b + n}}); });
    LogStandins();
    pers_IoPendingFake()->log = &Calls();
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
    // The start-up's indexed operations start and the services start are
    // still stand-ins that do not reach the lines: run their line steps.
    if (pers_IoLineOf(19)->configured == 0) {
      RunOnTask(TASK_PERS, [] {
        pers_IoLinesClear();
        pers_IoOutputsConfigure();
        pers_IoFunctionsRefresh();
      });
    }
    tk::RunFor(100);
  }

  static std::vector<std::string> Ops() { return CallsOf("op"); }
  static void Hold(uint32_t ms) {
    Calls().clear();
    board_IoPinSetInput(kPin, true);
    tk::RunFor(ms);
    board_IoPinSetInput(kPin, false);
    tk::RunFor(200);
  }
};

TEST_F(IoEndToEndTest, EmergencyInputOnLine19) {
  ASSERT_EQ(pers_GetMode(), 2u);
  ASSERT_LE(pers_HubMode(), 2u) << "a hub mode whose handler runs the indexed operations";
  ASSERT_EQ(pers_IoLineOf(19)->configured, 1);
  Hold(1'000);
  // Operation 4 asserted and released, with arguments 0 and 1, once each.
  EXPECT_EQ(Ops(), (std::vector<std::string>{"op 4 1 0 1", "op 4 0 0 1"}));
  Hold(300);
  EXPECT_EQ(Ops(), (std::vector<std::string>{"op 4 1 0 1", "op 4 0 0 1"}));
}

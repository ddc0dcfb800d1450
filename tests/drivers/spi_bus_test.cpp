// SPI bus: chunking, the control register sequence, device routing, misuse,
// and the power-down path's mends.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/adc.h"
#include "drivers/board_bringup.h"
#include "drivers/io_expander.h"
#include "platform/board/accel_model.h"
#include "platform/board/adc_model.h"
#include "platform/board/lcd_model.h"
#include "platform/board/rtc_chip_model.h"
#include "platform/board/shared_part_model.h"
#include "platform/board/spi_controller.h"
#include "tests/drivers/board_fixture.h"

namespace {

// These cases drive a bus fresh from its start: no device guards or owners
// left by the tasks' start-up.
class SpiBusTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    io_SpiTestReset();
    io_SpiInit();
  }
};
using Bytes = std::vector<uint8_t>;

TEST_F(SpiBusTest, LongTransferGoesOutInChunksAfterTheSubSelect) {
  uint8_t data[40];
  for (uint8_t i = 0; i < 40; ++i) data[i] = i;
  board_SpiClearFills();
  io_SpiTransfer(data, nullptr, sizeof data, 1);
  const auto& fills = board_SpiFills();
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].size(), 16u);
  EXPECT_EQ(fills[0][0], 0x06);
  EXPECT_EQ(fills[0][1], 0);
  EXPECT_EQ(fills[1], Bytes(data + 15, data + 31));
  EXPECT_EQ(fills[2], Bytes(data + 31, data + 40));
  EXPECT_EQ(board_LcdDataBytes(), 40u);
  EXPECT_EQ(board_LcdFrame(0, 39), 39);

  board_SpiClearFills();
  io_SpiTransfer(nullptr, nullptr, 0, 6);
  ASSERT_EQ(board_SpiFills().size(), 1u);
  EXPECT_EQ(board_SpiFills()[0], Bytes{0x80});
  EXPECT_TRUE(board_ExpanderScanning());
}

TEST_F(SpiBusTest, ControlWritesStartAndEndEachMode) {
  board_SpiClearControlWrites();
  uint8_t rx[2];
  const uint8_t tx[2] = {0x95, 0};
  io_SpiTransfer(tx, rx, 2, 9);           // full duplex
  io_SpiTransfer(tx, nullptr, 2, 8);      // transmit only
  const std::vector<uint32_t> want = {0, 0xC0, 0xC6, 0x06, 0, 0, 0x40, 0x56, 0x06, 0};
  EXPECT_EQ(board_SpiControlWrites(), want);
}

TEST_F(SpiBusTest, EachDevicesFirstTransferAfterInitReachesIt) {
  board_AdcSetRaw(3, 0x123);
  const uint8_t adc_tx[4] = {3 << 3, 0, 0, 0};
  uint8_t adc_rx[4] = {};
  io_SpiTransfer(adc_tx, adc_rx, 4, 0);
  EXPECT_EQ(adc_rx[2] << 8 | adc_rx[3], 0x123);

  board_SetIdentityByte(0xC5);
  const uint8_t q = 0xCC;
  uint8_t id = 0;
  io_SpiTransfer(&q, &id, 1, 7);
  EXPECT_EQ(id, 0xC5);

  board_RtcChipSetRegister(3, 0x42);
  const uint8_t rtc_tx[2] = {0x93, 0};
  uint8_t rtc_rx[2] = {};
  io_SpiTransfer(rtc_tx, rtc_rx, 2, 8);
  EXPECT_EQ(rtc_rx[1], 0x42);

  const uint8_t acc_tx[2] = {0x2C, 0x0A};
  io_SpiTransfer(acc_tx, nullptr, 2, 9);
  EXPECT_EQ(board_AccelRegister(0x2C), 0x0A);
}

TEST_F(SpiBusTest, DeviceTenStops) { EXPECT_FATAL(io_SpiTransfer(nullptr, nullptr, 0, 10), 10, 10); }

TEST_F(SpiBusTest, SecondThreadOnTheAccelerometerStops) {
  // Device 9 belongs to the first thread that used it.
  io_SpiTransfer(nullptr, nullptr, 1, 9);
  EXPECT_FATAL(OnTask(TASK_HAL, [] { io_SpiTransfer(nullptr, nullptr, 1, 9); }), 9, 3);
}

TEST_F(SpiBusTest, StuckControllerStopsAfterThePollingLimit) {
  board_SpiSetStuck(true);
  bool stopped = false;
  try {
    io_SpiTransfer(nullptr, nullptr, 1, 0);
  } catch (const tk::FatalStop& stop) {
    stopped = true;
    EXPECT_GT(stop.info1, IO_SPI_POLL_LIMIT_US);
    EXPECT_LT(stop.info1, IO_SPI_POLL_LIMIT_US + 10);
    EXPECT_EQ(stop.info2, IO_SPI_POLL_LIMIT_US);
  }
  EXPECT_TRUE(stopped);
}

TEST_F(SpiBusTest, PowerDownBeforeTheBusStartsSkipsTheSpiSteps) {
  io_SpiShutdown();
  io_BoardPowerDown();  // neither the expander write nor a second shutdown
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(hal_Read32(IO_BOARD_CONTROL) & 0x3, 0x3u);
}

// The kill can catch a task inside an exchange: it dies owning the ADC's
// select and the expander bus's mutex. The power-down makes the locks again,
// so the expander is cleared and, once the bus is started again, the ADC
// samples from another task.
TEST_F(SpiBusTest, PowerDownDuringAnAdcExchange) {
  io_ExpanderInit();
  io_ExpanderWrite(1, 4, 0xF);
  OnTask(TASK_HAL, [] {
    io_SpiSelect(IO_ADC_SPI);
    io_SpiSelect(4);
  });
  board_ExpanderClearOutputBytes();
  OnTask(TASK_CP, [] {
    KernSchedLockGuard lock;
    kern_ThreadKill(sys_TaskControlBlock(TASK_HAL)->thread);
    io_BoardPowerDown();
    io_SpiInit();
    board_AdcSetRaw(2, 0x456);
    io_AdcSampleAll(0);
  });
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_FALSE(tk::Logged(IO_SPI_LOG_BUSY_AT_POWER_DOWN));
  EXPECT_FALSE(board_ExpanderOutputBytes().empty());
  EXPECT_EQ(board_ExpanderOutput(1), 0);
  EXPECT_EQ(io_AdcRead(2, IO_ADC_FORM_SAMPLE, 0), 0x4560) << "sampled after the restart of the bus";
}

TEST_F(SpiBusTest, PowerDownClearsTheExpanderOutputs) {
  io_ExpanderInit();
  io_ExpanderWrite(1, 4, 0xF);
  io_BoardPowerDown();
  EXPECT_EQ(board_ExpanderOutput(1), 0);
  EXPECT_FALSE(io_SpiIsInitialised());
}

}  // namespace

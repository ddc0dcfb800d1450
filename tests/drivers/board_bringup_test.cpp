// Early bring-up, power-down and the serial block's interrupt layer.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/board_bringup.h"
#include "drivers/dio.h"
#include "drivers/serial_irq.h"
#include "drivers/supply_switch.h"
#include "platform/board/io_ports.h"
#include "platform/board/serial_block.h"
#include "platform/hal/hal.h"
#include "tests/drivers/driver_fixture.h"

namespace {

using BringUpTest = tk::MachineTest;

TEST_F(BringUpTest, EarlyInitLeavesTheBoardAsTheStartNeedsIt) {
  board_SetConfigStraps(BOARD_CONFIG_STRAPS);  // bits 4, 11 and 15 read 1
  hal_Write32(IO_BOARD_CONFIG, 0xFFFFFFFF);
  hal_Write32(IO_IRQ_MASK, 0xFFFF);
  io_SerialIrqTestReset();
  io_DioTestReset();
  io_BoardEarlyInit();
  // Kept: 0, 4, 11, 15 (straps) and 18; set: 13, 14, 16, then 0x2 by the
  // port preset; 0x20000 cleared at the end.
  EXPECT_EQ(hal_Read32(IO_BOARD_CONFIG), (0xFFFFFFFFu & IO_BOARD_CONFIG_KEEP) | IO_BOARD_CONFIG_EARLY | 0x2u);
  EXPECT_EQ(hal_Read32(IO_IRQ_MASK), 1u << 12);
  EXPECT_EQ(hal_Read32(IO_SERIAL_ENABLE), IO_SERIAL_BIT_DIN);
  const uint16_t latch[4] = {0x0040 & ~(1u << 10), 0x0001, 0x0000, 0x007F};
  for (uint32_t p = 0; p < 4; p++) {
    EXPECT_EQ(board_IoPortLatch(p), latch[p]) << p;
    EXPECT_EQ(board_IoPortDirection(p), 0) << p;
    EXPECT_EQ(board_IoPortChangeEnable(p), 0) << p;
  }
  EXPECT_FALSE(board_IoPinLatch(IO_BOARD_PIN_EARLY_LOW));
}

// The start clears the shadow that the early bring-up left set, so the
// hook-up finds it 0; a second hook-up is only logged.
TEST_F(BringUpTest, HookUpOnceAfterTheZeroInitialisedDataIsCleared) {
  io_SerialIrqTestReset();
  io_DioTestReset();
  io_BoardEarlyInit();
  EXPECT_EQ(io_SerialIrqShadow(), IO_SERIAL_BIT_DIN);
  io_SerialIrqZeroInit();
  io_SerialIrqInit();
  EXPECT_EQ(tk::Logs().size(), 0u);
  EXPECT_EQ(hal_Read32(IO_SERIAL_ENABLE), 0u);
  EXPECT_NE(hal_Read32(IO_IRQ_MASK) & (1u << 12), 0u);
  io_SerialIrqEnable(0x7);
  io_SerialIrqInit();
  EXPECT_EQ(tk::LogCount(IO_SERIAL_LOG_SECOND_INIT), 1u);
  EXPECT_EQ(hal_Read32(IO_SERIAL_ENABLE), 0x7u);

  io_SerialIrqTestReset();
  io_SerialIrqEnable(0x1);
  io_SerialIrqInit();
  EXPECT_EQ(tk::LogCount(IO_SERIAL_LOG_SHADOW_NOT_ZERO), 1u);
}

TEST_F(BringUpTest, PowerDownQuietsTheBoard) {
  io_SerialIrqTestReset();
  io_DioTestReset();
  io_SupplyTestReset();
  io_BoardEarlyInit();
  io_SupplyStart();
  io_SupplyHoldA(1);
  io_PinSet(IO_BOARD_PIN_POWER_DOWN_LOW);
  io_BoardConfigSet(IO_BOARD_CONFIG_DSP | IO_BOARD_CONFIG_IO_HI);
  io_BoardPowerDown();
  EXPECT_EQ(hal_Read32(IO_BOARD_CONFIG) & (IO_BOARD_CONFIG_DSP | IO_BOARD_CONFIG_IO_HI | 0x2u), 0u);
  EXPECT_FALSE(board_IoPinLatch(IO_BOARD_PIN_POWER_DOWN_LOW));
  EXPECT_EQ(hal_Read32(IO_BOARD_CONTROL) & 0x3u, 0x3u);
  EXPECT_EQ(io_SupplyIsOn(), 0u);
  EXPECT_FALSE(board_IoPinLatch(IO_DIO_SUPPLY_PIN));
}

// ---- Interrupt layer on the running system ----

std::vector<uint32_t> g_events;  // channel << 24 | flow << 16 | empty << 8 | room
uint16_t g_event_count;
void OnEvent(uint32_t channel, uint16_t count, uint8_t flow, uint32_t empty, uint32_t room) {
  g_events.push_back(channel << 24 | uint32_t{flow} << 16 | empty << 8 | room);
  g_event_count = count;
}

class SerialIrqTest : public DriverTest {
 protected:
  uint8_t ring_[600] = {};
  void SetUp() override {
    DriverTest::SetUp();
    g_events.clear();
    ASSERT_EQ(io_SerialRingRegister(1, 7, ring_, ring_ + 599, OnEvent), IO_SERIAL_RING_OK);
    io_SerialIrqEnable(0x2);
  }
};

TEST_F(SerialIrqTest, RegistrationResults) {
  uint8_t other[10];
  EXPECT_EQ(io_SerialRingRegister(3, 0, other, other + 9, OnEvent), IO_SERIAL_RING_BAD_CONTROLLER);
  EXPECT_EQ(io_SerialRingRegister(1, 0, other, other + 9, OnEvent), IO_SERIAL_RING_IN_USE);
  EXPECT_EQ(io_SerialRingRegister(0, 0, other + 5, other + 5, OnEvent), IO_SERIAL_RING_BAD_RANGE);
  EXPECT_EQ(io_SerialRingCount(3), 0u);
  EXPECT_EQ(io_SerialRingRead(3, other, 10), 0u);
}

TEST_F(SerialIrqTest, FullRingDropsAndFlagsOverflow) {
  std::vector<uint8_t> in(700);
  for (size_t i = 0; i < in.size(); i++) in[i] = static_cast<uint8_t>(i * 7);
  board_SerialFeed(1, in.data(), in.size());
  tk::RunFor(1);
  EXPECT_EQ(io_SerialRingCount(1), 600u);
  EXPECT_EQ(io_SerialRingOverflow(1), 1u);
  EXPECT_EQ(board_SerialRxPending(1), 0u);
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(g_events.back() >> 24, 7u);
  EXPECT_EQ(g_event_count, 600u);
  uint8_t out[700];
  EXPECT_EQ(io_SerialRingRead(1, out, 700), 600u);
  EXPECT_TRUE(std::equal(out, out + 600, in.begin()));
  EXPECT_EQ(io_SerialRingFlush(1), 0u);
}

TEST_F(SerialIrqTest, FlowCharactersBecomeEventsNotData) {
  io_SerialRingSetFlowChars(1, 0x11, 0x13);
  const uint8_t in[] = {'a', 0x13, 'b'};
  board_SerialFeed(1, in, sizeof in);
  tk::RunFor(1);
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ((g_events.back() >> 16) & 0xFF, IO_FLOW_EVENT_XOFF);
  const uint8_t on[] = {0x11};
  board_SerialFeed(1, on, 1);
  tk::RunFor(1);
  EXPECT_EQ((g_events.back() >> 16) & 0xFF, IO_FLOW_EVENT_XON);
  uint8_t out[8];
  ASSERT_EQ(io_SerialRingRead(1, out, 8), 2u);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 'b');
  io_SerialRingClearFlowChars(1);
  board_SerialFeed(1, on, 1);
  tk::RunFor(1);
  EXPECT_EQ(io_SerialRingCount(1), 1u);
}

uint32_t g_din_calls;
void OnDin(uint32_t, uint32_t) { g_din_calls++; }

// Each status bit posts its own deferred routine: the port change alone
// reaches only the digital inputs, a controller's transmit event only its
// ring's call-back.
TEST_F(SerialIrqTest, StatusBitsPostTheirOwnDeferredRoutines) {
  ASSERT_EQ(io_DioConfigureInput(4, 1, 0, 0), IO_DIO_OK);
  ASSERT_EQ(io_DioSetChangeCallback(4, OnDin), IO_DIO_OK);
  g_din_calls = 0;
  board_IoPinSetInput(5, true);
  tk::RunFor(1);
  EXPECT_EQ(g_din_calls, 1u);
  EXPECT_TRUE(g_events.empty());

  hal_Write32(IO_SERIAL_DATA_BASE + 4, 'x');  // controller 1 sends: its FIFO runs empty
  tk::RunFor(1);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0], (7u << 24) | (1u << 8) | 1u);
  EXPECT_EQ(g_din_calls, 1u);

  io_SerialIrqEnable(IO_SERIAL_BIT_EXPANDER);
  board_SerialBlockRaise(IO_SERIAL_BIT_EXPANDER);
  tk::RunFor(1);
  EXPECT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_din_calls, 1u);
}

}  // namespace

#include "drivers/board_bringup.h"

#include "drivers/adc.h"
#include "drivers/board_identity.h"
#include "drivers/dio.h"
#include "drivers/io_expander.h"
#include "drivers/serial_irq.h"
#include "drivers/spi_bus.h"
#include "drivers/supply_switch.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kSerialVectorBit = 1u << IO_SERIAL_VECTOR;
constexpr uint32_t kExpanderOutputs = 1;

void Modify(uint32_t set, uint32_t clear) {
  const uint32_t level = kern_InterruptDisable();
  hal_Write32(IO_BOARD_CONFIG, (hal_Read32(IO_BOARD_CONFIG) & ~clear) | set);
  kern_InterruptRestore(level);
}

}  // namespace

void io_BoardEarlyInit() {
  const uint32_t old = hal_Read32(IO_BOARD_CONFIG);
  hal_Write32(IO_BOARD_CONFIG, (old & IO_BOARD_CONFIG_KEEP) | IO_BOARD_CONFIG_EARLY);
  hal_Write32(IO_IRQ_MASK, 0);
  hal_Write32(IO_SERIAL_ENABLE, 0);
  hal_Write32(IO_IRQ_CLEAR, kSerialVectorBit);
  hal_Read32(IO_SERIAL_STATUS);
  hal_Write32(IO_IRQ_MASK, hal_Read32(IO_IRQ_MASK) | kSerialVectorBit);
  io_DioRegisterPreset();
  io_PinClear(IO_BOARD_PIN_EARLY_LOW);
  Modify(0, IO_BOARD_CONFIG_EARLY_DONE);
}

// Runs on every restart, possibly before IO_HI has started the SPI bus, and
// under the scheduler lock after the other tasks were killed: a killed task
// keeps its mutexes (it may have died inside an ADC or expander exchange), so
// the ADC, expander and SPI locks are made again first; the expander write
// still only tries them, and both SPI steps wait for the bus's start.
void io_BoardPowerDown() {
  io_AdcLockRemake();
  io_ExpanderLockRemake();
  io_SpiLocksRemake();
  io_BoardConfigClear(IO_BOARD_CONFIG_DSP | IO_BOARD_CONFIG_IO_HI);
  io_PinClear(IO_BOARD_PIN_POWER_DOWN_LOW);
  const bool spi = io_SpiIsInitialised();
  if (spi) io_ExpanderTryWrite(kExpanderOutputs, 0, 0xF);
  io_BoardControlSet(IO_BOARD_CONTROL_BITS);
  io_BoardConfigClear(IO_BOARD_CONFIG_DIO_PRESET);
  io_SupplyStop();
  if (spi) io_SpiShutdown();
}

void io_BoardConfigSet(uint32_t bits) { Modify(bits, 0); }
void io_BoardConfigClear(uint32_t bits) { Modify(0, bits); }
uint8_t io_GetBoardOptionFlag() {
  // 0xFF: not read yet. The byte never changes while the board runs.
  static uint8_t flag = 0xFF;
  if (flag == 0xFF) {
    const uint32_t option = hal_Read32(IO_BOARD_OPTION) & 0xFF;
    flag = (option & 0x08) == 0 && (option & 0xF0) == 0xC0 ? 1 : 0;
  }
  return flag;
}

uint32_t io_BoardConfigIsSet(uint32_t bit) { return (hal_Read32(IO_BOARD_CONFIG) & bit) != 0 ? 1 : 0; }
uint32_t io_GetPlatformVariant() { return 1; }

void io_BoardVariantHook(uint8_t) {}

#include "drivers/shutdown_board.h"

#include "drivers/adc.h"
#include "drivers/dio.h"
#include "drivers/spi_bus.h"
#include "drivers/shutdown_board_test_hooks.h"

namespace {

constexpr uint32_t kIdle25 = 1;
constexpr uint32_t kIdle26 = 0;
uint32_t g_input25 = kIdle25;
uint32_t g_input26 = kIdle26;

}  // namespace

void io_ShutdownBoardRestart() {
  io_DioRegisterPreset();
  io_SpiInit();
}

uint32_t io_ShutdownInputRead(uint32_t input) {
  if (input == IO_SHUTDOWN_INPUT_KEY) return g_input25;
  if (input == IO_SHUTDOWN_INPUT_CHARGER) return g_input26;
  return 2;
}

void io_ShutdownAdcSample() { io_AdcSampleAll(0); }
bool io_ShutdownDockInMidBand() { return io_IsAdc2InMidBand(); }
bool io_ShutdownDockStillMid() { return io_IsAdc2StillMid(); }

void io_ShutdownPowerOutputs(bool high) {
  if (high) {
    io_PinSet(IO_SHUTDOWN_PIN_A);
    io_PinSet(IO_SHUTDOWN_PIN_B);
  } else {
    io_PinClear(IO_SHUTDOWN_PIN_A);
    io_PinClear(IO_SHUTDOWN_PIN_B);
  }
}

void io_ShutdownInputsTestSet(uint32_t input25, uint32_t input26) {
  g_input25 = input25;
  g_input26 = input26;
}

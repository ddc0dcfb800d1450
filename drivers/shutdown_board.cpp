#include "drivers/shutdown_board.h"

#include "drivers/adc.h"
#include "drivers/dio.h"
#include "drivers/logical_inputs.h"
#include "drivers/spi_bus.h"
#include "drivers/shutdown_board_test_hooks.h"

namespace {

// Levels a test forces on inputs 25 and 26 (none by default).
struct Forced {
  bool on;
  uint32_t input25;
  uint32_t input26;
};
Forced g_forced = {};

}  // namespace

void io_ShutdownBoardRestart() {
  io_DioRegisterPreset();
  io_SpiInit();
}

uint32_t io_ShutdownInputRead(uint32_t input) {
  if (input != IO_SHUTDOWN_INPUT_KEY && input != IO_SHUTDOWN_INPUT_CHARGER) return 2;
  if (g_forced.on) return input == IO_SHUTDOWN_INPUT_KEY ? g_forced.input25 : g_forced.input26;
  switch (io_ReadInputNow(static_cast<uint8_t>(input))) {
    case IO_INPUT_ASSERTED:
      return 1;
    case IO_INPUT_NOT_ASSERTED:
      return 0;
    default:
      return 2;  // no such input on this board
  }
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

void io_ShutdownInputsTestSet(uint32_t input25, uint32_t input26) { g_forced = {true, input25, input26}; }
void io_ShutdownInputsTestReset() { g_forced = {}; }

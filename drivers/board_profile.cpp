#include "drivers/board_profile.h"

#include "core/fault_log.h"
#include "drivers/dio.h"
#include "drivers/serial_irq.h"
#include "platform/hal/hal.h"

uint32_t io_BoardQueryFalseA() { return 0; }
uint32_t io_BoardQueryFalseB() { return 0; }
uint32_t io_BoardQueryFalseC() { return 0; }
uint32_t io_BoardQueryFalseD() { return 0; }
uint32_t io_BoardQueryFalseE() { return 0; }
uint32_t io_BoardQueryShutdownFlag() { return 0; }
uint32_t io_BoardPassValueA(uint32_t x) { return x; }
uint32_t io_BoardPassValueB(uint32_t x) { return x; }

void io_BoardModuleName(uint16_t size, char* buf) {
  if (size == 0) return;
  uint16_t n = 0;
  for (; n + 1 < size && IO_BOARD_MODULE_NAME[n] != '\0'; ++n) buf[n] = IO_BOARD_MODULE_NAME[n];
  buf[n] = '\0';
}

namespace {
uint32_t g_accessory_value;  // zero-initialised at every start
}  // namespace

uint32_t io_BoardAccessoryValue() { return g_accessory_value; }
void io_BoardStoreAccessoryValue(uint32_t value) { g_accessory_value = value; }

uint32_t io_BoardPinToLine(uint32_t n) { return io_DioLineFromPinNumber(n); }
uint32_t io_BoardLineToPin(uint32_t line) { return io_DioPinNumberFromLine(line); }
bool io_BoardPinIsLine(uint32_t n) { return io_DioIsLinePinNumber(n); }

void io_BoardSerialInit() { io_SerialIrqInit(); }

int16_t io_BoardScaleDifference(int32_t a, int32_t b) {
  // 64-bit: the product of a 32-bit difference and 26843 needs 47 bits.
  const int64_t scaled = (static_cast<int64_t>(a) - b - 19) * 26843 / 32768;  // C++ division truncates
  if (scaled < INT16_MIN || scaled > INT16_MAX) {
    log_Error(IO_BOARD_LOG_SCALE_RANGE, HAL_CALLER(), static_cast<uint32_t>(scaled), 0);
  }
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(scaled) & 0xFFFF));
}

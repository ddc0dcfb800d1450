// Test support only. On the board every start finds the drivers' statics
// fresh; tests that start the drivers several times in one process put them
// back to those values first.
#pragma once

#include <cstdint>

void io_SerialIrqTestReset();
void io_UartTestReset();
void io_SerialDeviceTestReset();
void io_DioTestReset();
// Replaces one row of the digital I/O line table until io_DioTestReset.
void io_DioTestSetLine(uint32_t line, uint16_t pin, uint16_t aux, uint32_t kind);
void io_SupplyTestReset();
void io_CountNotifierTestReset();
void io_BufferPipeTestReset();
void io_BtSerialTestReset();
void io_SocketDeviceTestReset();

inline void io_DriversTestReset() {
  io_SerialIrqTestReset();
  io_UartTestReset();
  io_SerialDeviceTestReset();
  io_DioTestReset();
  io_SupplyTestReset();
  io_CountNotifierTestReset();
  io_BufferPipeTestReset();
  io_BtSerialTestReset();
  io_SocketDeviceTestReset();
}

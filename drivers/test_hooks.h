// Test support only. On the board every start finds the drivers' statics
// fresh; tests that start the drivers several times in one process put them
// back to those values first.
#pragma once

#include <cstdint>

#include "core/test_hooks.h"

void io_SerialIrqTestReset();
// The inhibit listeners dropped, not freed (their array is on an earlier heap).
void io_InhibitListenersTestReset();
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
// The SPI bus (init flag, device guards and owners), the expander, the board
// identity, the ADC, accessory detection, the clock, the accelerometer with
// the motion detector, and the display.
void io_SpiTestReset();
void io_ExpanderTestReset();
void io_BoardIdentityTestReset();
void io_AdcTestReset();
void io_AccessoryTestReset();
void io_RtcTestReset();
void io_AccelTestReset();
void io_MotionTestReset();
void io_DisplayTestReset();
// The framed serial link (link, message layer, tunnel) and the serial
// accessory link.
void io_FramedLinkTestReset();
void io_AccLinkTestReset();
// The IO_HI and HAL tasks, IO_LO_HP's poll counter, the logical inputs, the
// selectors, the battery gauge, the display level, the volume knob and the
// LEDs.
void io_IoTasksTestReset();
void io_IoLoHpTestReset();
void io_InputTestReset();
void io_SelectorTestReset();
void io_BatteryTestReset();
void io_DisplayLevelTestReset();
void io_VolumeTestReset();
void io_LedTestReset();
// The accessory key driver (its call-back and interrupt).
void io_AccessoryKeysTestReset();
// The levels inputs 25 and 26 read in the shutdown loop (the board's: 1, 0).
void io_ShutdownInputsTestSet(uint32_t input25, uint32_t input26);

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
  io_SpiTestReset();
  io_ExpanderTestReset();
  io_BoardIdentityTestReset();
  io_AdcTestReset();
  io_AccessoryTestReset();
  io_RtcTestReset();
  io_InhibitListenersTestReset();
  io_AccelTestReset();
  io_MotionTestReset();
  io_DisplayTestReset();
  io_FramedLinkTestReset();
  io_AccLinkTestReset();
  io_IoTasksTestReset();
  io_IoLoHpTestReset();
  io_InputTestReset();
  io_SelectorTestReset();
  io_BatteryTestReset();
  io_DisplayLevelTestReset();
  io_VolumeTestReset();
  io_LedTestReset();
  io_AccessoryKeysTestReset();
  log_SmlogTestReset();
  io_ShutdownInputsTestSet(1, 0);
}

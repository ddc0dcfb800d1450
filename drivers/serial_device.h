// Serial device class: a UART channel (uart.h) as an IoDevice for the
// logical serial ports 0..2. One device per channel at a time.
//
// The object (a tracking-heap block) keeps the channel and a copy of the
// port's configuration; setting the configuration applies its rate code,
// then its flow control with the XON and XOFF characters, then its transmit
// hold-off. Every other slot calls the channel operation of the same name.
// Closing closes the channel, frees the table entry and releases the object.
#pragma once

#include <cstdint>

#include "drivers/dev_object.h"
#include "drivers/uart.h"

// Log line codes.
enum : uint32_t {
  IO_SERDEV_LOG_NULL = 1601,          // a slot called with a null handle (slot, 0)
  IO_SERDEV_LOG_ZERO_MIN = 1602,      // notification with a zero count or space (slot, 0)
  IO_SERDEV_LOG_NULL_CALLBACK = 1603, // notification without a call-back (slot, 0)
};

// At the IO_HI task's start: clears the device table and initialises the
// UART driver (once).
void io_SerialInit();
// 0 with *out set, or 1 (and *out null) when the channel already has a
// device; a channel above 2 stops the system (channel, 3).
uint32_t io_OpenSerialDevice(uint8_t channel, IoDevice** out, uint8_t port);
// The channel behind a serial device (tests and the port manager).
UartChannel* io_SerialDeviceChannel(IoDevice* d);

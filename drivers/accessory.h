// Accessory detection: five signals (0 off, 1 on) with one change call-back
// each.
//   0  expander input 2
//   1  ADC channel 4 window 13760..28544, or digital line 4 while the line
//      detector watches
//   2  ADC channel 4 window 28608..41984
//   3  expander input 1 (starts the line-4 detector when on, stops it when off)
//   4  always 0
// Signals 0 and 3 change on the IO_HI task, 1 and 2 on IO_LO_HP
// (io_AccessoryPoll). Changes are stored under the accessory mutex; the
// call-backs then run outside it, signals that turned off first, then those
// that turned on. Every reported change also stores the five signals as
// bits 0..4 in the board profile (io_BoardAccessoryValue).
//
// Call-backs may be registered before io_AccessoryInit (the IO_HI task
// registers signal 3 first): they are static state, set under the scheduler
// lock until the mutex exists, and the init keeps them.
#pragma once

#include <cstdint>

constexpr uint32_t IO_ACCESSORY_SIGNALS = 5;
constexpr uint8_t IO_ACCESSORY_LINE = 4;

enum : uint8_t {
  IO_ACCESSORY_DETECTOR_OFF = 0,
  IO_ACCESSORY_DETECTOR_WATCHING = 1,
  IO_ACCESSORY_DETECTOR_GIVEN_UP = 2,
};

enum : uint32_t {
  IO_ACCESSORY_LOG_BAD_SIGNAL = 3103,    // a signal above 4 (signal, 4)
  IO_ACCESSORY_LOG_LINE_CLAIM = 3104,    // line 4 could not be claimed (result, 0)
};

using AccessorySignalFn = void (*)(uint8_t signal, uint8_t state);

void io_AccessoryInit();
void io_AccessoryPoll();
uint8_t io_AccessorySetSignalCallback(uint8_t signal, AccessorySignalFn fn);  // the current state
uint8_t io_AccessoryGetSignal(uint8_t signal);
uint8_t io_AccessoryDetectorState();

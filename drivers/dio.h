// Digital I/O lines and processor pins.
//
// The processor has four 16-bit I/O ports (pin p is bit p mod 16 of port
// p / 16). Drivers drive and read single pins by number; services claim one of
// 21 logical lines (a constant board table maps them to pins) as an input,
// with an active level, an optional debounce and a change call-back, or as an
// output with an active level. Outputs in the remembered mask are written to
// persistent variable 44 on every change and restored at the next start.
//
// Each port keeps shadows of its output latch, change-enable and direction
// registers; a change goes to the shadow and then the whole shadow to the
// register, with interrupts masked.
//
// Change call-backs run in the serial block's deferred routine (context 21)
// or in the debounce timer (context 22 for a reported level, 23 for a
// toggle), so they only record or post.
//
// Variable 44 (84 bytes): one big-endian u32 per line 0..20, 1 = last driven
// low, 2 = last driven high, 0 = never driven. Line 3 driven high is bytes
// 12..15 = 00 00 00 02.
#pragma once

#include <cstdint>

constexpr uint32_t IO_DIO_LINES = 21;
constexpr uint32_t IO_DIO_NO_LINE = 21;
constexpr uint16_t IO_DIO_NO_PIN = 64;
constexpr uint16_t IO_DIO_NV_INDEX = 44;
constexpr uint16_t IO_DIO_NV_SIZE = 84;
constexpr uint32_t IO_DIO_PIN_NUMBER_FIRST = 18;  // connector pin number of line 0
constexpr uint32_t IO_DIO_SUPPLY_PIN = 3;

enum : uint32_t {
  IO_DIO_OK = 0,
  IO_DIO_NOT_INPUT = 1,
  IO_DIO_NOT_OUTPUT = 2,
  IO_DIO_CLAIMED = 3,
  IO_DIO_NO_OUTPUT_KIND = 4,
  IO_DIO_NO_INPUT_KIND = 5,
  IO_DIO_BAD_LINE = 6,
  IO_DIO_NO_INPUT_PIN = 7,
  IO_DIO_NO_OUTPUT_PIN = 8,
  IO_DIO_NO_CALLBACK = 9,
};

enum : uint32_t {
  IO_DIO_KIND_INPUT = 0,
  IO_DIO_KIND_OUTPUT = 1,
  IO_DIO_KIND_DIRECTED = 2,  // direction register follows the claim
  IO_DIO_KIND_AUX_INPUT = 3, // input whose auxiliary pin is driven high on claim and release
};

enum : uint32_t {
  IO_DIO_DEBOUNCE_LEVEL = 0,   // report the level once the debounce time has passed
  IO_DIO_DEBOUNCE_TOGGLE = 1,  // every change flips the reported level
};

// Log line codes.
enum : uint32_t {
  IO_DIO_LOG_PIN_NUMBER = 1301,  // a connector number outside 0, 18..39 (number, 0)
  IO_DIO_LOG_LINE_NUMBER = 1302, // a line above 20 given for its pin number (line, 0)
  IO_DIO_LOG_IS_PIN_NUMBER = 1303,  // a number outside 18..39 (number, 0)
};

using DioChangeFn = void (*)(uint32_t line, uint32_t level);

uint32_t io_DioConfigureInput(uint8_t line, uint8_t active_level, uint8_t debounce_ms, uint32_t debounce_kind);
uint32_t io_DioConfigureOutput(uint8_t line, uint8_t active_level);
uint32_t io_DioRelease(uint8_t line);
uint32_t io_DioSetChangeCallback(uint8_t line, DioChangeFn fn);
uint32_t io_DioClearChangeCallback(uint8_t line);
uint32_t io_DioSetOutput(uint8_t line, uint8_t level);
uint32_t io_DioGetInput(uint8_t line);   // logical level; 0 for a line above 20
uint32_t io_DioGetOutput(uint8_t line);  // 1 when driven to its active level
// Mask 0 forgets the remembered lines. Otherwise drives every line of the
// mask as variable 44 remembers it (high for 2, low for anything else or an
// unreadable variable; a line that cannot be driven stops the system (line,
// result)) and remembers the mask.
void io_DioRestoreOutputs(uint32_t mask);
// Early bring-up: writes the port shadows to the registers, sets board
// configuration bit 0x2 and forgets the remembered lines.
void io_DioRegisterPreset();
// The IO_HI start's digital I/O set-up: this board has no codec control line
// and the preset rows were written by the early bring-up (writing them again
// would forget the remembered outputs), so nothing is left to do.
void io_DioLateInit();
// Deferred routine of the serial block's change bit (5).
void io_DioChangeDsr();

void io_PinSet(uint32_t pin);
void io_PinClear(uint32_t pin);
uint32_t io_PinRead(uint32_t pin);   // input bit
uint32_t io_PinLatch(uint32_t pin);  // output latch bit
// The level of raw I/O pin 1 (test command 336).
uint32_t io_IoPin1Get();
// Makes a pin an output (its direction bit); a pin of no port is ignored.
void io_PinMakeOutput(uint32_t pin);

uint32_t io_DioLineFromPinNumber(uint32_t number);
uint32_t io_DioPinNumberFromLine(uint32_t line);
bool io_DioIsLinePinNumber(uint32_t number);

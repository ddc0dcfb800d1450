// Logical inputs: a latched 32-bit bitmap built from three sources, with a
// change call-back told which logical input changed.
//
//   bits        source
//   0x003F7FFF  I/O expander inputs (input 0's word)
//   0x08000000  digital input line 0 reads 1
//   0x10000000  digital input line 0 reads other than 1
//   0x20000000  accessory detection signal 1
//   0x40000000  accessory detection signal 2
//
// Logical inputs 0..29 each name a mask of the bitmap (or none) and a
// console code; an input is asserted while its bits are clear. Source
// changes are posted to the PERS task as {mask, value}, where the bitmap
// takes them and the call-back hears of every input whose bits all changed.
//
// Test command 50 (input monitor): 1 installs it as the input change and
// selector call-back, 0 restores the previous ones; each change is a console
// reply for command id 256 with {code, 1 released / 0 asserted} or
// {3 for selector 1 / 4 for selector 0, position}.
#pragma once

#include <cstdint>

#include "core/console_reply.h"

constexpr uint32_t IO_INPUTS = 30;
constexpr uint32_t IO_INPUT_EXPANDER_MASK = 0x003F7FFF;
constexpr uint32_t IO_INPUT_LINE_HIGH = 0x08000000;
constexpr uint32_t IO_INPUT_LINE_OTHER = 0x10000000;
constexpr uint32_t IO_INPUT_LINE_MASK = IO_INPUT_LINE_HIGH | IO_INPUT_LINE_OTHER;
constexpr uint32_t IO_INPUT_ACC1 = 0x20000000;
constexpr uint32_t IO_INPUT_ACC2 = 0x40000000;
constexpr uint8_t IO_INPUT_LINE = 0;
constexpr uint8_t IO_INPUT_LINE_DEBOUNCE_MS = 25;
constexpr uint8_t IO_INPUT_SUPPLY_READY = 27;
constexpr uint8_t IO_INPUT_HOOK = 23;
constexpr uint32_t IO_INPUT_SET_FIELD = 0x30301;
constexpr uint8_t IO_INPUT_SET_DEFAULT = 2;
constexpr uint32_t IO_INPUT_MONITOR_REPLY_ID = 256;
constexpr uint32_t IO_CMD_INPUT_MONITOR = 50;
constexpr uint32_t IO_CMD_VOLUME_SUPPRESS = 110;

enum : uint8_t { IO_INPUT_ASSERTED = 1, IO_INPUT_NOT_ASSERTED = 0, IO_INPUT_NONE = 4 };

enum : uint32_t {
  IO_INPUT_LOG_RANGE = 3601,       // an input above 29 (input, 29)
  IO_INPUT_LOG_OUTSIDE = 3602,     // a source value with bits outside its mask (value, mask)
  IO_INPUT_LOG_EMPTY_MASK = 3603,  // a change with an empty mask (value, 0)
};

// Console result codes of commands 50 and 110.
enum : uint32_t { IO_CMD_OK = 0, IO_CMD_BAD_ARGUMENT = 3 };

using InputChangeFn = void (*)(uint8_t input, uint8_t asserted);
using InputHookFn = void (*)(uint32_t bitmap);

void io_InputInit();
uint8_t io_InputList(uint32_t* out, uint8_t max);
uint8_t io_IsInputAsserted(uint8_t input);
// The bitmap mask of an input, 0 for none (or an input above 29).
uint32_t io_InputMask(uint8_t input);
uint8_t io_ReadInputNow(uint8_t input);
InputChangeFn io_InputSetChangeCallback(InputChangeFn fn);  // the previous one
void io_InputSetHook(InputHookFn fn);
void io_InputRefresh();
uint32_t io_InputBitmap();
// PERS task: takes the value's bits inside the mask and reports the inputs.
void io_InputApply(uint32_t mask, uint32_t value);

// Test commands: the argument list (kind 2 integers) and the reply whose
// status takes the result code, which is also returned. Command 50 answers
// a missing, unreadable or other argument with 3 and changes nothing.
uint32_t io_InputMonitorCommand(const CmdValue* args, ConsoleReply* reply);
uint32_t io_VolumeSuppressCommand(const CmdValue* args, ConsoleReply* reply);

void io_InputTestReset();

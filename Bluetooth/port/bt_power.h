// Bluetooth power-up: from off to a running stack, on the BLUETOOTH_MAIN
// task (12). A table of handlers (state x event) sequences the steps; each
// step ends by posting the next event to the same task.
//
//   state                 event               action                      next
//   0 off                 0 power-on          take the UART (bt_UartAcquire) 1
//   1 taking the UART     2 link open         module power-up, post 3       2
//   2 powering            3 module powered    detect and start the chip,    3
//                                             post 4
//   3 starting controller 4 controller ready  name, hooks, start the stack  4
//   4 starting the stack  5 stack started     none                          5
// Event 0 in states 1..5 and event 9 in state 1 are ignored; every other
// pair of events 0, 2, 3, 4, 5, 9 is invalid: logged (BT_POWER_LOG_INVALID,
// state, event) after a 250 ms pause, the state unchanged. A state above 11
// or an event above 9 stops the system.
//
// Controller start-up runs before the stack, over a raw HCI exchange on the
// UART link (slot 0): H4 command packet 01 opLo opHi len params, answered by
// a Command Complete 04 0E len 01 opLo opHi status [return parameters], HCI
// bytes little-endian. E.g. Reset is 01 03 0C 00, answered 04 0E 04 01 03 0C 00.
// Each read waits at most 250 ms: a controller that never answers the first
// Reset or the version read ends the start like an unknown chip (every
// waiting call-back gets 7, the state stays 3), so a missing or dead module
// does not hold task 12 for ever. Every other protocol error stops the
// system (BT_POWER_FATAL_*).
//
// Call-back results: 0 powered on, 6 busy (a start runs and nobody waits for
// it), 7 controller not recognised or silent, 8 request mode not supported.
#pragma once

#include <cstdint>

#include "Bluetooth/host_stack/host_stack.h"

enum BtPowerState : uint32_t {
  BT_POWER_OFF = 0,
  BT_POWER_TAKING_UART = 1,
  BT_POWER_POWERING = 2,
  BT_POWER_STARTING_CONTROLLER = 3,
  BT_POWER_STARTING_STACK = 4,
  BT_POWER_RUNNING = 5,
};

enum BtPowerEvent : uint32_t {
  BT_POWER_EV_ON = 0,
  BT_POWER_EV_LINK_OPEN = 2,
  BT_POWER_EV_MODULE_POWERED = 3,
  BT_POWER_EV_CONTROLLER_READY = 4,
  BT_POWER_EV_STACK_STARTED = 5,
  BT_POWER_EV_LINK_CLOSED = 9,
};

constexpr uint32_t BT_POWER_STATE_ROWS = 12;
constexpr uint32_t BT_POWER_EVENT_COLUMNS = 10;

enum : uint32_t {
  BT_POWER_RESULT_ON = 0,
  BT_POWER_RESULT_BUSY = 6,
  BT_POWER_RESULT_NO_CHIP = 7,
  BT_POWER_RESULT_MODE = 8,
};

constexpr uint16_t BT_MANUFACTURER_BCM4329 = 15;
constexpr uint16_t BT_MANUFACTURER_CC2564 = 13;
constexpr uint32_t BT_HCI_RAW_LIMIT_MS = 250;
constexpr uint32_t BT_HCI_COMMAND_LIMIT_MS = 3000;
constexpr uint32_t BT_SCRIPT_ATTEMPTS = 8;
constexpr uint32_t BT_CHIP_RESET_PAUSE_MS = 100;
constexpr uint32_t BT_INVALID_EVENT_PAUSE_MS = 250;
constexpr uint32_t BT_NAME_MAX = 40;
constexpr char BT_NAME_DEFAULT[] = "Vesk-KRD";
constexpr uint32_t BT_BOARD_CONFIG_BCM = 0x1000;  // bit 12 of the board register 0x80000198

// Codeplug instance 1, record 0.
constexpr uint32_t BT_FIELD_NAME = 0x1F305;       // text, at most 40 characters
constexpr uint32_t BT_FIELD_NAME_SERIAL = 0x1F306;  // 1 bit: the serial number follows the name

enum : uint32_t {
  BT_POWER_LOG_INVALID = 1910201,  // (state, event)
};

// Fatal stops (info1, info2); a pair (a, b) is info2 = a << 16 | b.
enum : uint32_t {
  BT_POWER_FATAL_STATE = 0x19102001,        // (state, event) outside the table
  BT_POWER_FATAL_MODE = 0x19102002,         // a request mode that cannot be kept (mode, state)
  BT_POWER_FATAL_HCI_WRITE = 0x19102003,    // short write of a command packet (length, written)
  BT_POWER_FATAL_HCI_EVENT = 0x19102004,    // event head byte (index << 8 | value)
  BT_POWER_FATAL_HCI_READ = 0x19102005,     // short read of return parameters (wanted, got)
  BT_POWER_FATAL_HCI_ARGS = 0x19102006,     // a command out of range: (ogf, ocf), or (0, length)
  BT_POWER_FATAL_COMMAND = 0x19102007,      // a failed start-up or post-reset command (opcode, result)
  BT_POWER_FATAL_IMAGE = 0x19102008,        // a patch or script record past its image (offset, length)
  BT_POWER_FATAL_ADDRESS = 0x19102009,      // no Bluetooth device address (0, 0)
  BT_POWER_FATAL_CODEPLUG = 0x1910200A,     // codeplug instance 1 not open (0, 0)
  BT_POWER_FATAL_START = 0x1910200B,        // stack start out of order (flag, result)
  BT_POWER_FATAL_STARTED = 0x1910200C,      // stack-started report out of order (flag, handle held)
};

using BtPowerCallback = void (*)(uint32_t result);

// One HCI command before the stack runs.
struct HciCommandRecord {
  uint16_t ogf;  // 0..0x3F
  uint16_t ocf;  // 0..0x3FF
  uint16_t length;
  const uint8_t* params;
};

// On task 12.
void bt_PowerRequest(uint32_t mode, BtPowerCallback cb);
const char* bt_ChipName();  // "BCM4329", "CC2564", or "" before detection
void bt_PowerPostEvent(BtPowerEvent event);
BtPowerState bt_PowerState();

// Raw exchange on link slot 0: true when the status is 0. reply may be
// null (replyLen 0).
bool bt_HciRawExchange(const uint8_t* cmd, uint16_t len, uint8_t* reply, uint16_t replyLen);
bool bt_HciCommandSend(const HciCommandRecord* record, uint8_t* reply, uint16_t replyLen);
// Through the running stack (its set-up hook, on the stack's thread).
void bt_HciCommand(void* context, uint16_t opcode, const uint8_t* params, uint16_t len);

// Stack start flag: 0 not started, 1 starting, 2 started; the handle once
// started (null before).
uint32_t bt_StackStartFlag();
BthsHandle bt_StackHandle();
// Posted to task 12 by the application call-back on the started event.
void bt_PostStackStarted(BthsHandle handle);

// The local device name as last composed (tests and the console).
const char* bt_LocalName();

// Tests: power-up state as a machine start finds it.
void bt_PowerTestReset();

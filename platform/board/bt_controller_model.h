// Bluetooth controller chip model: the module on serial controller 0, written
// from the HCI transport and command rules (H4 framing, Command Complete)
// and the two chips' vendor commands as the board uses them. It includes
// nothing of the firmware, so a wrong command table of the firmware shows.
//
// Module lines: the module is on while digital I/O line 4 (processor pin 5)
// is an output driven high and the expander's register 3 holds the power
// bits 0x8 (control line 1) and 0x2 (auxiliary line 1), the state the
// power-up sequence ends in. Each change of that state calls the route hook
// (the simulator then moves controller 0's line between the model and the
// port-1 TCP client). Leaving the on state resets the parser and drops
// answers not yet delivered.
//
// H4 from the host (board_BtControllerFromHost): a packet type byte, then for
// type 0x01 (command) a 3-byte head (opcode little-endian, parameter length)
// and the parameters. Any other type byte is a framing error: counted, kept
// as the last error text, and skipped (the next byte is read as a type).
//
// Answers: one Command Complete event per command,
//   04 0E len 01 opLo opHi status [return parameters]
// (len = 4 + return parameters), delivered one answer delay after the
// command's last byte through the sink (controller 0's receive FIFO unless a
// sink is set).
//
//   opcode  chip  parameters          answer
//   0x0C03  both  none                Reset: status 0
//   0x1001  both  none                Read Local Version: 04 0E 0C 01 01 10 00
//                                     04 00 00 04 manLo manHi 01 00 (HCI
//                                     version 4, revision 0, LMP version 4,
//                                     manufacturer, subversion 1)
//   0xFC2E  bcm   none                vendor start: status 0, then the two
//                                     bytes 00 00 of the download mode
//   0xFC4C  bcm   5..255              patch record (u32 address, data)
//   0xFC4E  bcm   4                   patch launch (u32 address)
//   0xFC01  bcm   6                   device address (kept)
//   0xFC1C  bcm   5                   kept
//   0xFC27  bcm   12                  kept
//   0xFF80  cc    5..255              initialisation script block (u32
//                                     address, data)
//   0xFC06  cc    6                   device address (kept)
//   0xFE10  cc    5                   kept
//   0xFD06  cc    34                  kept
//   0xFD5B  cc    2                   kept
// A known opcode with a parameter length outside its range answers status
// 0x12 (invalid parameters); an opcode the chip does not know answers 0x01
// (unknown command). Worked example: Reset is 01 03 0C 00 from the host and
// 04 0E 04 01 03 0C 00 from the model.
//
// Faults (tests and scenarios): the Nth command from now answers with a given
// status, is not answered at all, echoes a wrong opcode (opcode + 1) or
// comes as a wrong event code (0x0F, Command Status, same bytes otherwise).
// Chip "none" never answers.
//
// Capture: with a snoop file open, every H4 packet in both directions is
// appended as one btsnoop record (datalink 1002, H4: the type byte
// included), time stamped from the machine's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum BtChip : uint32_t {
  BT_CHIP_BCM = 0,   // manufacturer 15, "BCM4329"
  BT_CHIP_CC = 1,    // manufacturer 13, "CC2564"
  BT_CHIP_NONE = 2,  // no module answers
};

constexpr uint16_t BT_MODEL_MANUFACTURER_BCM = 15;
constexpr uint16_t BT_MODEL_MANUFACTURER_CC = 13;
constexpr uint32_t BT_MODEL_ENABLE_PIN = 5;       // digital I/O line 4
constexpr uint8_t BT_MODEL_POWER_BITS = 0x0A;     // expander register 3
constexpr uint64_t BT_MODEL_ANSWER_COUNTS = 256;  // 250 us from command to answer

enum BtFault : uint32_t {
  BT_FAULT_STATUS = 0,         // the answer carries the given status
  BT_FAULT_SILENT = 1,         // no answer
  BT_FAULT_WRONG_OPCODE = 2,   // the answer names opcode + 1
  BT_FAULT_WRONG_EVENT = 3,    // event code 0x0F in place of 0x0E
};

// board_Init: parser, answers, faults and records cleared. The chip, the
// sink, the route hook and an open snoop file are host configuration and
// stay.
void board_BtControllerPowerUp();

void board_BtControllerSetChip(BtChip chip);
BtChip board_BtControllerChip();
// The manufacturer the version read reports; a scenario sets another value.
// board_BtControllerSetChip restores the chip's own.
void board_BtControllerSetManufacturer(uint16_t value);
const char* board_BtControllerChipName();  // "BCM4329", "CC2564" or "none"

// The module's lines (see the head comment).
bool board_BtControllerOn();
// Called by the I/O port and expander models after each write of their
// outputs.
void board_BtControllerLinesChanged();
using BtRouteHook = void (*)(bool on);
void board_BtControllerSetRouteHook(BtRouteHook hook);

// Bytes the host sent on the module's line.
void board_BtControllerFromHost(const uint8_t* data, size_t length);
// Where the model's bytes go; null: controller 0's receive FIFO.
using BtControllerSink = void (*)(const uint8_t* data, size_t length);
void board_BtControllerSetSink(BtControllerSink sink);

// Arms a fault for the nth command from now (1: the next one).
void board_BtControllerInjectFault(BtFault fault, uint32_t nth, uint8_t status = 0);

// Records.
const std::vector<uint16_t>& board_BtControllerOpcodes();  // every complete command, in order
// The parameters of the last accepted command with this opcode (empty when none).
std::vector<uint8_t> board_BtControllerParams(uint16_t opcode);
uint32_t board_BtControllerErrors();  // framing errors
const std::string& board_BtControllerLastError();

// Capture: fresh starts the file with its header; otherwise records are added
// to an existing capture (a file without a header is started afresh). False
// when the file cannot be written.
bool board_BtControllerSnoopOpen(const char* path, bool fresh = true);
void board_BtControllerSnoopClose();

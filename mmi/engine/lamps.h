// Indicator lamps: the MMI engine's front to the LED driver.
//
// Lamps 0..8 (9: none). Presence per lamp: bit 0 on this unit (the driver's
// list), bit 1 on a linked unit (its 0x1C96 report; only ever added). While
// the driver's rules flag is set, lamps 6, 7 and 8 are tied: requests for 6
// are ignored, 8 takes precedence over 7, and a lamp 7 asked for without a
// total time is held and comes back when 8 goes dark.
//
// Lamp codes in messages go through one of two tables, indexed by code - 1
// as an unsigned byte (code 0 is past both):
//   short: 1 -> 8, 2 -> 7, 3 -> none, 4 -> 6
//   long:  1 -> 0, 2 -> 1, 4 -> 2, 8 -> 3, 16 -> 4, 32 -> 5, others none
//
// Messages (from the PERS task or a linked unit, big-endian, offsets from the
// message start; a message shorter than its last field is logged and
// dropped):
//   0x1C95 query, head only (12): answered with 0x1C96 to the PERS task.
//   0x1C96 report / reply, 16 bytes: sender node and port (the reply: the
//          query's receiver node and port), receiver local node, port 0;
//          byte 12 lamps 0..5 (bit i), byte 13 0x04 lamp 6, 0x02 lamp 7,
//          0x01 lamp 8, byte 14 the rules flag, byte 15 pad. A report's bits
//          6-7 of byte 12 and 3-7 of byte 13 name no lamp and are ignored.
//          A report whose sender is the local node's engine port (4) is this
//          engine's own reply come back through the PERS hub's copy (queries
//          reach the engine addressed there) and is ignored.
//   0x1C97 command, 28 bytes: u8 12 on, u32 16 table (non-zero: short),
//          u8 20 code, u16 22 on ms, u16 24 off ms, u16 26 total ms.
//   0x1C98 control, 15 bytes: u8 12 operation, u8 13 a, u8 14 b.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint8_t MMI_LAMP_COUNT = 9;
constexpr uint8_t MMI_LAMP_NONE = 9;
constexpr uint16_t MSG_ID_LAMP_QUERY = 0x1C95;
constexpr uint16_t MSG_ID_LAMP_REPORT = 0x1C96;
constexpr uint16_t MSG_ID_LAMP_COMMAND = 0x1C97;
constexpr uint16_t MSG_ID_LAMP_CONTROL = 0x1C98;
constexpr uint32_t LAMP_REPORT_SIZE = 16;
constexpr uint32_t LAMP_COMMAND_SIZE = 28;
constexpr uint32_t LAMP_CONTROL_SIZE = 15;
constexpr uint32_t LAMP_REPORT_FIELDS = 15;  // the last field read of a report

void mmi_LampDriverInit();
bool mmi_LampAvailable(uint32_t n);
bool mmi_LampKnown(uint32_t n);
void mmi_LampLight(uint32_t n, uint16_t onMs, uint16_t offMs, uint16_t totalMs);
void mmi_LampDark(uint32_t n);
void mmi_LampMirror(uint32_t n, uint32_t on, uint16_t onMs, uint16_t offMs);
void mmi_KeypadLightSet(uint32_t level);
// The lamp of a message's code by the short (table non-zero) or long table.
uint8_t mmi_LampOfCode(uint32_t table, uint8_t code);
void mmi_OnLampCommand(const TaskMessage* m);
void mmi_OnLampControl(const TaskMessage* m);
void mmi_OnLampQuery(const TaskMessage* m);
void mmi_OnLampReport(const TaskMessage* m);

// The LED driver's operations this front uses (the LED driver's own by
// default; tests put a fake in its place).
struct MmiLampDriver {
  uint8_t (*list)(uint8_t* lamps, uint8_t max, uint8_t* rules, uint8_t* levels);
  void (*set)(uint8_t lamp, uint8_t on, uint32_t onMs, uint32_t offMs, uint32_t totalMs);
  uint8_t (*isOn)(uint8_t lamp);
  void (*onNow)(uint8_t lamp);
  void (*offNow)(uint8_t lamp);
  void (*level)(uint8_t level);
  void (*readyOn)();
  void (*readyOff)();
  void (*testStart)();
  void (*testStop)();
};
void mmi_LampDriverTestSet(const MmiLampDriver* driver);  // null: the LED driver

// Tests: the presence word and the rules flag.
uint32_t mmi_LampPresence(uint32_t n);
uint8_t mmi_LampRules();
void mmi_LampsTestReset();

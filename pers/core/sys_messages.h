// The PERS system messages and the inactivity power-off.
//
// pers_SysMessage is the third step of the PERS hub: it sees every hub
// message whatever the hub mode and takes the system-wide ones by one id
// table (kRows in the source): the start-up's mode and selection reports,
// the services start that follows the mode report 0x2C2D, power and radio
// state requests, the supervision machines' events, list cursor resets and
// the I/O function requests. Ids not in the table are ignored; a message
// shorter than its row reads is logged and dropped.
//
// Services start (0x2C2D): event 0x2C2E; 0x2841 with the inhibit state when
// the radio is inhibited, else 0x1C88 with the emergency input's action when
// that input is active; the I/O functions' refresh; the supervision reset
// (0, 0); the ping 0x1C6C and, with the hub flag, the category 11 event; the
// inactivity power-off; the activity notice timer (0x2005); the battery
// report.
//
// Inactivity power-off: period = field 0x1220D (16 bits, minutes) x 60000 -
// 10000 ms, 0 = off. Every activity notice 0x1C04 restarts a one-shot timer
// with the period; at its end the radio warns (0x1C68) and 10 s later asks
// for the power-down: kind 3 when monitored line A is configured and
// released (the radio stays for the line), else kind 0. Nothing is armed or
// acted upon while it is not allowed: period 0, the list cursor mode not
// idle, or a configured monitored line asserted. The timer's call-back only
// sends event 0x2004; an event that was queued before a 0x1C04 restarted
// the timer finds it running and is dropped (the user has just acted).
//
// Messages sent (offsets from the message start, big-endian):
//   0x2C2E  12  event to PERS, byte 0
//   0x2841  16  copy to PERS: address 4, 2, 0, 0; 12 u32 the inhibit state
//   0x1C88  16  copy to PERS: address 3, 0, node, port; 12 u32 the emergency
//               input's action
//   0x1C69  16  copy to PERS: address (node, port) twice; byte 12 = 1
//   0x1C65  20  copy to PERS: address (node, 0) twice; 12 u32 6; 16 u16 0
//   0x1805  12  event to CP, byte 0
//   0x1C68  20  heap 126 to PERS: address (node, port) twice; 12 u32 1;
//               byte 16 = 1 (the power-off warning)
//   0x1C5C  24  heap 126 to PERS: StatusEvent category 11, code 0,
//               qualifier 0, announce 1; address (node given, 0, local node,
//               local port)
// e.g. the warning on node 8 port 0:
//   00 14 1C 68 00 00 00 7E | 08 00 08 00 | 00 00 00 01 | 01 00 00 00
//
// PERS task only; the timer's call-back only posts.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/power_down.h"
#include "pers/core/pers_common_dispatch.h"  // PERS_MSG_RADIO_STATE

constexpr uint16_t PERS_EVT_SERVICES_STARTED = 0x2C2E;
constexpr uint16_t PERS_MSG_INHIBIT_NOTICE = 0x2841;
constexpr uint16_t PERS_MSG_NODE_QUERY = 0x1C67;
constexpr uint16_t PERS_MSG_NODE_ANSWER = PATH_MSG_NODE_REPORT;
constexpr uint16_t PERS_EVT_CP_POWER_OFF = 0x1805;
constexpr uint16_t PERS_MSG_POWER_OFF_WARNING = 0x1C68;
// The warning in the addressed form (core/msg_forms.h): +12 u32 1, +16 u8 1.
constexpr uint16_t PERS_POWER_OFF_WARNING_BYTES = 20;
constexpr uint32_t PERS_POWER_OFF_WARNING_AT_KIND = 12;
constexpr uint32_t PERS_POWER_OFF_WARNING_AT_FLAG = 16;
static_assert(PERS_POWER_OFF_WARNING_AT_KIND == MSG_ADDRESSED_AT_BODY &&
              PERS_POWER_OFF_WARNING_AT_FLAG + 4 == PERS_POWER_OFF_WARNING_BYTES);
constexpr uint16_t PERS_EVT_AUTO_OFF = 0x2004;
constexpr uint16_t PERS_MSG_POWER_UP_SELECTION = 0x2814;
constexpr uint32_t PERS_AUTO_OFF_WARNING_MS = 10000;
constexpr uint32_t PERS_RADIO_STATE_POWER_OFF = 6;

enum : uint32_t {
  PERS_LOG_AUTO_OFF_DB_CLOSED = 91060,  // the services start with codeplug instance 1 closed (0, 0)
};

void pers_SysMessage(TaskMessage* m);

// Reads the period and arms the timer; clears the warned flag. With the
// codeplug closed (a 0x2C2D from another node in service mode) it is logged
// and the power-off stays off: no message may restart the radio.
void pers_AutoOffInit();
// Only when allowed: clears the warned flag and starts the timer with the
// period.
void pers_AutoOffRestart();
// Event 0x2004, only when allowed: the warning, or the power-down request.
void pers_AutoOffExpired();
bool pers_AutoOffAllowed();
bool pers_AutoOffEnabled();  // a period is set
void pers_PostCategory11Event(uint8_t node);

// The notice of every message the step is given (the hub's step order): at
// start-up the step's own, which does nothing (pers_SysMessageNoticeOwn); a
// test that watches the step puts its own here (null, or the test reset: the
// own again); the one in place before is returned.
using PersSysMessageNoticeFn = void (*)(const TaskMessage* m);
PersSysMessageNoticeFn pers_SysMessageNoticeOwn();
PersSysMessageNoticeFn pers_SysMessageNoticeTestSet(PersSysMessageNoticeFn fn);
// Tests: the state a fresh start finds.
void pers_SysMessagesTestReset();
uint32_t pers_AutoOffTestPeriod();
bool pers_AutoOffTestRunning();

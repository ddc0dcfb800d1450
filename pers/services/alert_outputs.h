// External alert outputs: two digital outputs (I/O functions 25 and 29, a
// horn and lights on an accessory, say) that blink to alert the user to an
// event such as an incoming call.
//
// Each output is driven by one AlertPattern, made once by pers_IndicatorInit
// and never freed. A pattern runs in stages: idle (0), delay (1), alerting
// (2). While alerting it blinks in phases: off (0), on (1), gap (2), pause
// (3): `repeat` times on/off, then a pause, again and again until the
// duration ends (a duration of 0 alerts until stopped). With an off time of 0
// the output stays on for the whole duration.
//
//   stage timer: delay, then duration     blink timer: on / off / pause
//   |--- delay ---|-- on --|- off -|-- on --|- off -| ... |--- pause ---|
//
// Times (codeplug instance 1):
//   0x13400..0x13402  records whose 0x13400 is the output (0 or 1): delay =
//                     0x13401 x 1000 + 500 ms, duration = 0x13402 x 1000 ms;
//                     500 and 1000 ms without such a record
//   0x14700..0x14705  pattern table (records 0..9): output, pattern id, on,
//                     off (x 10 ms), repeat count, pause (x 10 ms)
//   0x12216           the line check: at the end of the delay an asserted
//                     monitored line A cancels the alert
// Pattern ids by event, from the network record the trigger names: event 1
// 0x11563 / 0x11564 (output 0 / 1), event 2 0x11565 / 0x11566, events 14..16
// always 1, any other event 0x13302 / 0x13303 of the profile record that the
// event's field of the network record names (3, 18: 0x11531; 4, 6: 0x1152E;
// 5: 0x11530; 11: 0x1152D; 12: 0x1152F; others 0x1152C). Id 0 is no alert;
// a lower id is the more important pattern and is not displaced by a less
// important one.
//
// Messages taken (pers_AlertsOnMessage; offsets from the message start):
//   0x2C04  trigger while enabled: 12 u32 event, 16 u32 kind, 24 u16 record
//   0x2C34  trigger, also while disabled: 12 event, 16 kind, 20 u16 record
//   0x2C49  trigger while enabled: 8 u32 = 4, 12 u32 0 (event 1) or 6 (event
//           2), 16 kind, 20 u32 = 0, 416 u16 record
//   0x2C33  toggles the enable
//   0x1C0F, 0x1C49, 0x1C04  the stop rule
// A message shorter than what its row reads is logged (pers_MessageHas) and
// dropped; a network or profile record that does not exist is logged and
// gives no alert on that output. Triggers come from other nodes too: one
// that arrives while the codeplug is closed is logged and starts nothing
// (no message may restart the radio).
//
// Message sent: 0x2A3D, 12 bytes, copy to PERS, address bytes 3, 0, 0, 0:
// every alert has ended. e.g. 00 0C 2A 3D 00 00 00 00 | 03 00 00 00
//
// Enable (category 0 of the service switches, whose names are inverted: the
// "off" entry enables): status event (0, 0, 0, value) and variable 78 := 1;
// disable stops both outputs, status event (0, 1, 0, 1), variable 78 := 0.
//
// PERS task only. The timers' call-backs only post the step, with the start
// count of the timer: a step posted before the timer was restarted or
// stopped is dropped.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint16_t ALERT_PATTERN_MAGIC = 0x5A79;
constexpr uint32_t ALERT_OUTPUT_A = 25;  // output 0
constexpr uint32_t ALERT_OUTPUT_B = 29;  // output 1
constexpr uint16_t PERS_MSG_ALERTS_ENDED = 0x2A3D;
constexpr uint16_t PERS_MSG_ALERT_TRIGGER = 0x2C04;
constexpr uint16_t PERS_MSG_ALERT_TRIGGER_ALWAYS = 0x2C34;
constexpr uint16_t PERS_MSG_ALERT_TRIGGER_CALL = 0x2C49;
constexpr uint16_t PERS_MSG_ALERT_TOGGLE = 0x2C33;
constexpr uint32_t ALERT_INDICATION_KIND = 5;  // raised when a trigger starts an output

enum : uint32_t {
  PERS_LOG_ALERT_MAGIC = 91690,       // an object with a wrong magic (index, magic)
  PERS_LOG_ALERT_NO_TIMER = 91691,    // an object without its timer (index, 0 stage / 1 blink)
  PERS_LOG_ALERT_COUNTER = 91692,     // the repeat counter already 0 at the end of a gap (index, 0)
  PERS_LOG_ALERT_DB_CLOSED = 91693,   // a trigger while codeplug instance 1 is closed (event, 0)
  PERS_LOG_ALERT_NO_RECORD = 91694,   // a network or profile record that does not exist (field, record)
};

// Creates both objects (times of output 0 for function 25, of output 1 for
// 29). A second call is fatal. Enabled starts at 0.
void pers_IndicatorInit();
void pers_AlertsOnMessage(TaskMessage* m);
// The completion of both objects: when both are idle, stops both and sends
// 0x2A3D.
void pers_AlertDone();
void pers_AlertsEnable(uint32_t announce);
void pers_AlertsDisable();
uint32_t pers_AlertsDisabled();  // 1 while disabled
// Monitored line A changed: when it is asserted, an alert still in its delay
// on a line-checked codeplug ends as it would at the end of the delay (never
// switched on, then the completion).
void pers_AlertsCancelLineChecked(uint8_t asserted);
// The services start's step: enabled with value 0 when the saved enable
// (variable 78) is set.
void pers_AlertsRestore();

// Tests: the state a fresh start finds (no objects, disabled), a view, and
// a hook that sees every message pers_AlertsOnMessage is given.
struct AlertPatternView {
  uint16_t magic;
  uint32_t stage;
  uint32_t phase;
  uint32_t delay;
  uint32_t duration;
  uint16_t on, off, reload, counter, pause, priority;
  uint8_t line_check;
};
void pers_AlertsTestReset();
AlertPatternView pers_AlertsTestView(uint32_t index);
// The notice of every message the alerts are given: at start-up their own,
// which does nothing (pers_AlertsMessageNoticeOwn); a test that watches puts
// its own here (null, or the test reset: the own again); the one in place
// before is returned.
using PersAlertsMessageNoticeFn = void (*)(const TaskMessage* m);
PersAlertsMessageNoticeFn pers_AlertsMessageNoticeOwn();
PersAlertsMessageNoticeFn pers_AlertsMessageNoticeTestSet(PersAlertsMessageNoticeFn fn);

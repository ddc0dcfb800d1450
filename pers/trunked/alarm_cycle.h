// The emergency alarm cycle of trunked operation.
//
// Switched on by the location session service (the received position
// store's view: its view call-back switches the cycle, its value call-back
// hands a result over, its data call-back asks for the position sentence;
// the cycle opens and closes that view), the cycle repeats once per
// period (field 0x13506 of the emergency profile table at the tracked
// network's index, 10000 ms until first read): it sets the emergency flag
// (pers/trunked/emergency_mode.h), asks the activity arbiter for the radio at
// priority 23, has a one-shot NMEA client make the position sentence, gives
// the radio back, sends 0x1C72 when the sentence was empty, requests trunked
// unit service 6 and runs the period timer. Trunking's acknowledgement
// (event 32) marks the cycle acknowledged without stopping the timer; the
// next tick begins again. A proprietary position sentence from the NMEA
// input, or the session service's own result, ends the cycle with that
// result; the session service's switch-off ends it without one.
//
// States: 0 idle, 1 requesting the arbiter, 3 waiting (service requested,
// period running), 4 acknowledged, 5 finished with a result, 6 stopped.
//
// Message 0x1C72 to the PERS task (24 bytes; integers big-endian):
//   0..7   TaskMessage head {24, 0x1C72, kind 126}
//   8..11  {local node, 2, local node, 2}
//   12     0, 13..15 0 (not set by the sender: zero)
//   16..19 u32 2
//   20     0, 21..23 0 (not set by the sender: zero)
// Example on node 8, bytes 8..23: 08 02 08 02 00 00 00 00 00 00 00 02 00 00 00 00
//
// Arbiter risk: the client's preempted call-back does nothing, so a higher
// priority that arrives while the cycle waits for its sentence gets the
// radio only when the sentence's answer gives the client back (within the
// arbiter's 6000 ms, or the radio stops).
//
// PERS task only: the arbiter, trunking event, timer, NMEA and session
// call-backs post to it. The period tick carries the timer's start count,
// so a tick posted before a stop or a restart is dropped.
#pragma once

#include <cstdint>

#include "location/transports/pp25_sentences.h"
#include "location/units/received_positions.h"

// The result handed to the session service (the received position store's
// view, location/units/received_positions.h): u32 value (the unit id), u8
// text length, the text (at most 15 bytes, NUL-terminated when shorter).
using PositionResult = LocReceivedSender;

constexpr uint32_t ALARM_CYCLE_PRIORITY = 23;
constexpr uint32_t ALARM_CYCLE_ACK_EVENT = 32;
constexpr uint32_t ALARM_CYCLE_DEFAULT_PERIOD_MS = 10000;
constexpr uint16_t PERS_MSG_ALARM_CYCLE_EMPTY = 0x1C72;
constexpr uint32_t ALARM_CYCLE_MSG_BYTES = 24;

enum : uint32_t {
  ALARM_CYCLE_IDLE = 0,
  ALARM_CYCLE_REQUESTING = 1,
  ALARM_CYCLE_WAITING = 3,
  ALARM_CYCLE_ACKNOWLEDGED = 4,
  ALARM_CYCLE_RESULT = 5,
  ALARM_CYCLE_STOPPED = 6,
};

enum : uint32_t {
  PERS_LOG_ALARM_CYCLE_SUBSCRIBE = 6421,  // the event bus refused the event-32 subscription (event id, handle)
  PERS_LOG_ALARM_CYCLE_PERIOD = 6422,     // field 0x13506 reads 0: the period kept (network, period)
};

// Posted by the trunking side when trunked operation starts: the first call
// subscribes event 32 and registers with the session service and the NMEA
// input; every later call switches a running cycle off.
void pers_AlarmCycleInit();
// Switch on (state 0 with a tracked network; codeplug instance 1 must be
// open) and off (states 1-6).
void pers_AlarmCycleOn();
void pers_AlarmCycleOff();
// The cycle's result (also the session service's call), in states 1-6: the
// result goes to the session service, the flag off, idle; while idle
// nothing. The result stays the caller's.
void pers_AlarmCycleResult(const PositionResult* result);

// Tests.
struct AlarmCycleView {
  uint32_t state;
  uint16_t period;
  bool initialised;
  uint16_t handle;
  bool timer_exists;
  bool timer_running;
  uint32_t stale_ticks;
};
AlarmCycleView pers_AlarmCycleTestView();
// Everything as at power-up (the timer and handle forgotten, not freed).
void pers_AlarmCycleTestReset();

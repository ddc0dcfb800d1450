// Timed switch.
//
// An on/off setting of the radio that the user or other services turn off
// and that turns itself back on after the configured interval (codeplug
// field 0x12618, seconds; 0 no automatic return). Enabled by field 0x12616;
// the state is kept in item 14 (one byte, on while never stored), shown
// through status event category 21 (code 1 off, 0 on) and reported on the
// serial command protocol as {'-', on, -1}. Runs in the PERS task; requests
// from other tasks are posted there.
#pragma once

#include <cstdint>

#include "calls/data_support.h"
#include "core/msg.h"

constexpr uint16_t PERS_MSG_SWITCH_OFF_VALUE = 0x1437;  // u16 value of an off request
constexpr uint16_t PERS_SWITCH_OFF_VALUE_SIZE = MSG_OFF_VALUE_BYTES;  // the handler's layout (calls/data_support.h)
constexpr uint32_t PERS_SWITCH_STATUS_CATEGORY = 21;
constexpr uint16_t PERS_SWITCH_NV_ITEM = 14;
constexpr uint32_t PERS_SWITCH_ENABLE_FIELD = 0x12616;
constexpr uint32_t PERS_SWITCH_INTERVAL_FIELD = 0x12618;
constexpr uint32_t PERS_SWITCH_KIND_TIMED = 2;
constexpr uint32_t PERS_SWITCH_EVENT_CODE = '-';

// Last requests.
constexpr uint32_t PERS_SWITCH_REQUEST_OFF = 1;
constexpr uint32_t PERS_SWITCH_REQUEST_ON = 2;

// Log line codes.
enum : uint32_t {
  PERS_SWITCH_LOG_NO_CODEPLUG = 95,  // init without codeplug instance 1: stays off (1, 0)
};

// A request posted from any task.
struct PersSwitchRequest {
  uint8_t on;
  uint8_t spare;
  int16_t value;  // -1: none; an off request sends it in 0x1437
};

// From the PERS start: reads the configuration and initialises the relay.
// Without codeplug instance 1 it logs and leaves the switch and the relay off.
void pers_SwitchInit();
void pers_SwitchStart();
void pers_SwitchSet(uint8_t on, uint8_t notify);
void pers_SwitchRequestPost(const PersSwitchRequest* request);
uint32_t pers_SwitchResume(uint32_t how);
void pers_SwitchOff(uint32_t how);
void pers_SwitchActivity(const TaskMessage* message);
uint8_t pers_SwitchIsOn();
uint8_t pers_SwitchIsSuspended();
uint8_t pers_SwitchIsEnabled();
void pers_SwitchKeepSet(uint8_t flag);
// From the relay: the kind of its current mode.
void pers_SwitchKindSet(uint32_t kind);
// From the relay leaving its lapsed phase: with an interval and no return
// timer, posts the return check to the PERS task.
void pers_SwitchReturnCheckPost();
// Starts the return timer with the interval when one is configured and the
// switch is off and not suspended.
void pers_SwitchTimerStart();

// The same init with the configuration given rather than read from the
// codeplug (tests); then the relay's init with serial_source and hold_ms.
void pers_SwitchInitWith(uint8_t enabled, uint32_t interval_ms, uint8_t serial_source, uint32_t hold_ms);
void pers_SwitchTestReset();  // the switch alone (the relay state has its own reset)

// The interval service operations the PERS dispatch, the start-up and the
// status fan-out name, bound to the timed switch operation by operation.
void sys_IntervalServiceInit();                       // pers_SwitchInit
void sys_IntervalServiceSetFlag(uint8_t flag);        // pers_SwitchKeepSet
uint32_t sys_IntervalServiceFlag();                   // pers_SwitchIsOn
void sys_IntervalServiceStep();                       // pers_SwitchStart
bool sys_IntervalServiceIsIdle();                     // pers_SwitchIsSuspended
bool sys_IntervalServiceIsActive();                   // pers_SwitchIsOn
void sys_IntervalServiceStart(uint32_t value);        // pers_SwitchResume
void sys_IntervalServiceOnMode(uint32_t value);       // pers_SwitchOff
void sys_IntervalServiceMessage1C71(TaskMessage* m);  // pers_SwitchActivity
void sys_IntervalServiceInputPost(const PersSwitchRequest* request);  // pers_SwitchRequestPost

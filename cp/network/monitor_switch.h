// The monitor switch: the call services' request to switch the radio into
// (value 0) or out of (value 1) monitor. The post runs the receive mute
// arbiter's monitor request on the CP task, then posts the caller's answer
// call-back to the PERS task with 0 (success).
//
// The block is copied into the posted call; the caller keeps its own.
// Callable from any task; the switch itself runs on the CP task.
#pragma once

#include <cstdint>

constexpr uint32_t CP_MONITOR_SWITCH_ON = 0;
constexpr uint32_t CP_MONITOR_SWITCH_OFF = 1;

enum : uint32_t {
  CP_LOG_MONITOR_SWITCH_VALUE = 5575,  // a switch value other than 0 and 1 (value, 0): answered 0, path untouched
};

// Runs on the PERS task with the switch's result (0 success).
using CpMonitorAnswerFn = void (*)(uint32_t result);

struct CpMonitorSwitch {
  uint32_t value;             // CP_MONITOR_SWITCH_ON or CP_MONITOR_SWITCH_OFF
  CpMonitorAnswerFn answer;   // posted to the PERS task; may be null
};

void cp_MonitorSwitchPost(const CpMonitorSwitch* block);

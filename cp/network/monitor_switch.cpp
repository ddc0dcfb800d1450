#include "cp/network/monitor_switch.h"

#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "radio_hw/rx_mute_arbiter.h"

namespace {

struct Answer {
  CpMonitorAnswerFn fn;
  uint32_t result;
};

void AnswerOnPers(void* args) {
  const Answer a = sys_ValueOf<Answer>(args);
  a.fn(a.result);
}

void SwitchOnCp(void* args) {
  const CpMonitorSwitch s = sys_ValueOf<CpMonitorSwitch>(args);
  if (s.value == CP_MONITOR_SWITCH_ON) {
    path_MonitorOn();
  } else if (s.value == CP_MONITOR_SWITCH_OFF) {
    path_MonitorOff();
  } else {
    log_Error(CP_LOG_MONITOR_SWITCH_VALUE, HAL_HERE(), s.value, 0);
  }
  if (s.answer != nullptr) sys_PostValue(TASK_PERS, AnswerOnPers, Answer{s.answer, 0});
}

}  // namespace

void cp_MonitorSwitchPost(const CpMonitorSwitch* block) { sys_PostValue(TASK_CP, SwitchOnCp, *block); }

#include "cp/core/data_activity.h"

#include "core/fault_log.h"
#include "cp/audio/audio_arbiter.h"
#include "platform/hal/hal.h"

namespace {
uint32_t g_activities;
CpReceiveRestartFn g_restart;
}  // namespace

void cp_DataActivitySet(uint32_t activity, uint32_t on) {
  if (activity >= CP_DATA_ACTIVITIES) {
    log_Error(CP_LOG_DATA_ACTIVITY, HAL_HERE(), activity, on);
    return;
  }
  const uint32_t bit = 1u << activity;
  const uint32_t next = on != 0 ? g_activities | bit : g_activities & ~bit;
  if (next == g_activities) return;
  g_activities = next;
  cp_HwFlagsEvaluate();
}

uint32_t cp_DataActivities() { return g_activities; }

void cp_DspReceiveHookSet(CpReceiveRestartFn fn) { g_restart = fn; }

void cp_DspReceiveRestart() {
  if (g_restart != nullptr) g_restart();
}

void cp_DataActivityTestReset() {
  g_activities = 0;
  g_restart = nullptr;
}

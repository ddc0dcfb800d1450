#include "cp/channel/channel_ready.h"

#include "core/fault_log.h"
#include "platform/hal/hal.h"

namespace {
CpChannelReadyFn g_pending;
bool g_prepared;
uint32_t g_prepares;
}  // namespace

bool cp_OnChannelReady(CpChannelReadyFn fn) {
  PLACEHOLDER("cp_OnChannelReady");
  if (g_pending != nullptr) {
    log_Error(CP_LOG_READY_PENDING, HAL_HERE(), 0, 0);
    return false;
  }
  g_pending = fn;
  return true;
}

bool cp_RfPathPrepared() {
  PLACEHOLDER("cp_RfPathPrepared");
  return g_prepared;
}

void cp_RfPathPrepare(uint32_t) {
  PLACEHOLDER("cp_RfPathPrepare");
  g_prepared = true;
  g_prepares++;
}

bool cp_ChannelReadyTestFire() {
  const CpChannelReadyFn fn = g_pending;
  g_pending = nullptr;
  if (fn == nullptr) return false;
  fn();
  return true;
}
uint32_t cp_RfPathPrepareCount() { return g_prepares; }
void cp_ChannelReadyTestReset() {
  g_pending = nullptr;
  g_prepared = false;
  g_prepares = 0;
}

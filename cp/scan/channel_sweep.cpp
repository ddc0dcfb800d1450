#include "cp/scan/channel_sweep.h"

#include "platform/hal/hal.h"

namespace {
uint32_t g_state = CP_SWEEP_IDLE;
}  // namespace

uint32_t cp_ChannelSweepStart(const SweepParams&, uint16_t, const SweepEntry*, SweepResult*, SweepResultFn, SweepEndFn,
                              SweepEntryFn) {
  PLACEHOLDER("cp_ChannelSweepStart");
  return CP_SWEEP_ERR_ACTIVE;
}
bool cp_ChannelSweepContinue(const SweepControl&, const SweepParams&, SweepResultFn, SweepEndFn, SweepEntryFn) {
  PLACEHOLDER("cp_ChannelSweepContinue");
  return false;
}
void cp_ChannelSweepStop(uint8_t) { PLACEHOLDER("cp_ChannelSweepStop"); }
void cp_ChannelSweepFinish(uint8_t) { PLACEHOLDER("cp_ChannelSweepFinish"); }
void cp_ChannelSweepAbort(SweepFinishFn) { PLACEHOLDER("cp_ChannelSweepAbort"); }
uint32_t cp_ChannelSweepActive() { return g_state != CP_SWEEP_IDLE ? 1 : 0; }
uint32_t cp_ChannelSweepStopped() { return g_state == CP_SWEEP_STOPPED ? 1 : 0; }
uint32_t cp_ChannelSweepRunning() { return g_state == CP_SWEEP_RUNNING ? 1 : 0; }
uint32_t cp_ChannelSweepStatusWord() {
  PLACEHOLDER("cp_ChannelSweepStatusWord");
  return g_state & 0xFF;
}
void cp_ChannelSweepInit() {
  PLACEHOLDER("cp_ChannelSweepInit");
  g_state = CP_SWEEP_IDLE;
}
uint32_t cp_ChannelSweepStateGet() { return g_state; }
uint16_t cp_ChannelSweepIndexGet() { return 0; }
void cp_ChannelSweepTestStateSet(uint32_t state) { g_state = state; }

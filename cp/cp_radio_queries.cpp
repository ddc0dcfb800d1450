#include "cp/cp_radio_queries.h"

#include "platform/hal/hal.h"

namespace {
CpQueryFake g_fake;
}

CpQueryFake* cp_QueryFake() { return &g_fake; }

void cp_AudioUpdate() {
  PLACEHOLDER("cp_AudioUpdate");
  ++g_fake.audio_updates;
}

uint32_t cp_ExclusiveRequestGet() {
  PLACEHOLDER("cp_ExclusiveRequestGet");
  return g_fake.exclusive;
}

uint32_t cp_ConvModeGet() {
  PLACEHOLDER("cp_ConvModeGet");
  return g_fake.conv_mode;
}

uint32_t cp_SignalMonitorValueGet() {
  PLACEHOLDER("cp_SignalMonitorValueGet");
  return g_fake.signal;
}

uint32_t cp_SignalMonitorModeGet() {
  PLACEHOLDER("cp_SignalMonitorModeGet");
  return g_fake.monitor_mode;
}

bool cp_ScanUnmuteCondition() {
  PLACEHOLDER("cp_ScanUnmuteCondition");
  return g_fake.scan_unmute;
}

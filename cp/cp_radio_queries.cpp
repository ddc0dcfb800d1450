#include "cp/cp_radio_queries.h"

#include "platform/hal/hal.h"

namespace {
CpQueryFake g_fake;
}

CpQueryFake* cp_QueryFake() { return &g_fake; }

uint32_t cp_ExclusiveRequestGet() {
  PLACEHOLDER("cp_ExclusiveRequestGet");
  return g_fake.exclusive;
}

uint32_t cp_ConvModeGet() {
  PLACEHOLDER("cp_ConvModeGet");
  return g_fake.conv_mode;
}

bool cp_ScanUnmuteCondition() {
  PLACEHOLDER("cp_ScanUnmuteCondition");
  return g_fake.scan_unmute;
}

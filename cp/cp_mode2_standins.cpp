#include "cp/cp_mode2_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
CpMode2Fake g_fake;
}  // namespace

CpMode2Fake* cp_Mode2Fake() { return &g_fake; }

void scan_Start() {
  PLACEHOLDER("scan_Start");
  sys_StandinRecord(g_fake, "scan_Start");
}

void cp_ActivityReportsStart() {
  PLACEHOLDER("cp_ActivityReportsStart");
  sys_StandinRecord(g_fake, "cp_ActivityReportsStart");
}

void cp_ActivityReportPost(uint32_t report, uint32_t word) {
  PLACEHOLDER("cp_ActivityReportPost");
  sys_StandinRecord(g_fake, "cp_ActivityReportPost " + std::to_string(report) + " " + std::to_string(word));
}

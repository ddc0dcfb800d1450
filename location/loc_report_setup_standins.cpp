#include "location/loc_report_setup_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
LocReportSetupFake g_fake;
void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }
}  // namespace

LocReportSetupFake* loc_ReportSetupFake() { return &g_fake; }
void loc_ReportSetupStandinsTestReset() { g_fake = {}; }

bool loc_ConfigBuild(LocConfig* out, uint8_t option, bool reportingOn, uint32_t flag) {
  PLACEHOLDER("loc_ConfigBuild");
  Record("loc_ConfigBuild " + std::to_string(option) + " " + std::to_string(reportingOn ? 1 : 0) + " " +
         std::to_string(flag));
  if (!g_fake.builds) return false;
  for (uint8_t& b : out->bytes) b = 0xA5;  // a built record has content; the caller clears byte 0
  return true;
}

bool loc_ConfigApply(const LocConfig* config) {
  PLACEHOLDER("loc_ConfigApply");
  Record(config == nullptr ? "loc_ConfigApply none" : "loc_ConfigApply " + std::to_string(config->bytes[0]));
  return !g_fake.applyFails;
}

bool loc_SetReportCallback(LocShortReportFn fn) {
  PLACEHOLDER("loc_SetReportCallback");
  Record("loc_SetReportCallback");
  if (g_fake.callbackRefused || (g_fake.callback != nullptr && g_fake.callback != fn)) return false;
  g_fake.callback = fn;
  return true;
}

void loc_DropSetup() {
  PLACEHOLDER("loc_DropSetup");
  Record("loc_DropSetup");
}

void loc_ReportResult(uint32_t code) {
  PLACEHOLDER("loc_ReportResult");
  Record("loc_ReportResult " + std::to_string(code));
}

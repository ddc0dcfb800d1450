#include "serial_cmd/scp_status_reports.h"

#include <cstring>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
ScpStatusReportsFake g_fake;
void Record(const std::string& s) { sys_StandinKeep(g_fake.calls, s); }
}  // namespace

ScpStatusReportsFake* scp_StatusReportsFake() { return &g_fake; }

void scp_PeriodicStatusReport(void* args) {
  PLACEHOLDER("scp_PeriodicStatusReport");
  uint16_t v[3];
  std::memcpy(v, args, sizeof v);
  Record("scp_PeriodicStatusReport " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " +
         std::to_string(v[2]));
}

void scp_FrequencyReport(uint32_t rx, uint32_t tx) {
  PLACEHOLDER("scp_FrequencyReport");
  Record("scp_FrequencyReport " + std::to_string(rx) + " " + std::to_string(tx));
}

void scp_ShortDataReplyReport(uint32_t a, uint32_t b) {
  PLACEHOLDER("scp_ShortDataReplyReport");
  Record("scp_ShortDataReplyReport " + std::to_string(a) + " " + std::to_string(b));
}

void scp_MessageCommandDone(uint32_t result) {
  PLACEHOLDER("scp_MessageCommandDone");
  Record("scp_MessageCommandDone " + std::to_string(result));
}

void scp_MessageCommandDone2(uint32_t result) {
  PLACEHOLDER("scp_MessageCommandDone2");
  Record("scp_MessageCommandDone2 " + std::to_string(result));
}

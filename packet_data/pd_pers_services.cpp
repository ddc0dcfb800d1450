#include "packet_data/pd_pers_services.h"

#include <string>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"

namespace {

PdPersFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

PdPersFake* pd_PersFake() { return &g_fake; }
void pd_PersFakeReset() { g_fake = {}; }

void pd_StatusReport() {
  PLACEHOLDER("pd_StatusReport");
  scp_SendEventReport(39, 0, -1);
}

void pd_DataServiceStartPost(uint32_t mode) {
  PLACEHOLDER("pd_DataServiceStartPost");
  Record("pd_DataServiceStartPost " + std::to_string(mode));
}

void pd_DataServiceStopPost() {
  PLACEHOLDER("pd_DataServiceStopPost");
  Record("pd_DataServiceStopPost");
}

#include "packet_data/pd_pers_services.h"

#include <string>

#include "core/standin_calls.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"

namespace {

PdPersFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

PdPersFake* pd_PersFake() { return &g_fake; }
void pd_PersFakeReset() { g_fake = {}; }

// The status flag: the SNDCP engine holds a context (standby or ready on a
// packet data channel), so the radio can carry packet data.
void pd_StatusReport() {
  const SndcpState state = sndcp_StateGet();
  scp_SendEventReport(39, state >= SNDCP_STATE_STANDBY ? 1 : 0, -1);
}

void pd_DataServiceStartPost(uint32_t mode) {
  PLACEHOLDER("pd_DataServiceStartPost");
  Record("pd_DataServiceStartPost " + std::to_string(mode));
}

void pd_DataServiceStopPost() {
  PLACEHOLDER("pd_DataServiceStopPost");
  Record("pd_DataServiceStopPost");
}

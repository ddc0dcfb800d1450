#include "packet_data/pd_pers_services.h"

#include "packet_data/sndcp/sndcp_state.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"

// The status flag: the SNDCP engine holds a context (standby or ready on a
// packet data channel), so the radio can carry packet data.
void pd_StatusReport() {
  const SndcpState state = sndcp_StateGet();
  scp_SendEventReport(39, state >= SNDCP_STATE_STANDBY ? 1 : 0, -1);
}

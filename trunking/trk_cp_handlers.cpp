#include "trunking/trk_cp_handlers.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "cp/network/network_context.h"
#include "cp/channel/channel_modes.h"
#include "platform/hal/hal.h"
#include "trunking/traffic_keys.h"
#include "trunking/trk_admission.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_config.h"

namespace {
TrkCpHandlersView g;

uint32_t BodyBytes(const TaskMessage* m) { return m->size > sizeof(TaskMessage) ? m->size - sizeof(TaskMessage) : 0; }
}  // namespace

// The alternate state starts with no call-back pair registered.
void trk_HooksReset() {
  trk_ClearPairs();
  g.hooks_resets++;
}
// The encryption-hold notice expired: the key's hold path.
void trk_HandleCpMsg105b(TaskMessage*) { trk_KeyHoldPath(); }
// The alternate state's channel selection {u16 channel, byte refresh, byte
// start option}; a shorter body is logged and dropped.
void trk_HandleCpMsg1800(TaskMessage* m) {
  const uint32_t n = m->size > sizeof(TaskMessage) ? m->size - sizeof(TaskMessage) : 0;
  if (n < 4) {
    log_Error(CP_LOG_NET_SHORT, HAL_HERE(), n, m->id);
    return;
  }
  const uint8_t* b = reinterpret_cast<const uint8_t*>(m + 1);
  const TrkSelectRequest r{sys_GetBe16(b), b[2], b[3]};
  trk_SelectTrunkingChannel(&r);
}
void trk_HandleCpMsg1857(TaskMessage*) { trk_ReportSiteTable(); }
void trk_HandleCpMsg1858(TaskMessage*) { trk_ReportControlChannel(); }
// The system tables' report: its body, at most TRK_TABLES_REPORT_MAX bytes
// of it, is kept; nothing reads it yet.
void trk_HandleCpMsg1861(TaskMessage* m) {
  const uint32_t n = BodyBytes(m);
  g.report_bytes = n < TRK_TABLES_REPORT_MAX ? n : TRK_TABLES_REPORT_MAX;
  std::memcpy(g.report, m + 1, g.report_bytes);
  g.reports++;
}
// No action of trunking's is defined for these: each is counted.
void trk_HandleCpMsg186c(TaskMessage*) { g.msg_186c++; }
void trk_HandleCpMsg1870(TaskMessage*) { g.msg_1870++; }
void trk_HandleCpMsg1876(TaskMessage*) { g.msg_1876++; }
void trk_HandleCpMsg1877(TaskMessage*) { g.msg_1877++; }
void trk_MessageCountingSet(uint8_t on) {
  cp_SharedFlagCountingSet(on != 0 ? 1 : 0);
  if (on == 0) (void)cp_SetTxLevel(cp_GetTxLevel());
}
void trk_SetUnitId(uint32_t unit) { trk_ConfigSetOwnUnitId(unit); }
// Taken only while no channel mode is busy.
void trk_DspSignal(uint32_t selector) {
  if (cp_IsChannelModeBusy()) return;
  g.dsp_signals[selector != 0 ? 1 : 0]++;
}
void trk_DspEvent101(uint16_t value) {
  g.dsp_event101++;
  g.last_dsp_event101 = value;
}

TrkCpHandlersView trk_CpHandlersTestView() { return g; }
void trk_CpHandlersPowerUp() { g = {}; }
void trk_CpHandlersTestReset() { trk_CpHandlersPowerUp(); }

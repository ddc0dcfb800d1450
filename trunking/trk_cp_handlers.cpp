#include "trunking/trk_cp_handlers.h"

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "cp/network/network_context.h"
#include "trunking/trk_config.h"
#include "platform/hal/hal.h"

void trk_HooksReset() { PLACEHOLDER("trk_HooksReset"); }
void trk_HandleCpMsg105b(TaskMessage*) { PLACEHOLDER("trk_HandleCpMsg105b"); }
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
void trk_HandleCpMsg1857(TaskMessage*) { PLACEHOLDER("trk_HandleCpMsg1857"); }
void trk_HandleCpMsg1858(TaskMessage*) { PLACEHOLDER("trk_HandleCpMsg1858"); }
void trk_HandleCpMsg1861(TaskMessage*) { PLACEHOLDER("trk_HandleCpMsg1861"); }
void trk_HandleCpMsg186c(TaskMessage*) { PLACEHOLDER("trk_HandleCpMsg186c"); }
void trk_HandleCpMsg1870(TaskMessage*) { PLACEHOLDER("trk_HandleCpMsg1870"); }
void trk_HandleCpMsg1876(TaskMessage*) { PLACEHOLDER("trk_HandleCpMsg1876"); }
void trk_HandleCpMsg1877(TaskMessage*) { PLACEHOLDER("trk_HandleCpMsg1877"); }
void trk_MessageCountingSet(uint8_t on) {
  cp_SharedFlagCountingSet(on != 0 ? 1 : 0);
  if (on == 0) (void)cp_SetTxLevel(cp_GetTxLevel());
}
void trk_SetUnitId(uint32_t unit) { trk_ConfigSetOwnUnitId(unit); }
void trk_DspSignal(uint32_t) { PLACEHOLDER("trk_DspSignal"); }
void trk_DspEvent101(uint16_t) { PLACEHOLDER("trk_DspEvent101"); }

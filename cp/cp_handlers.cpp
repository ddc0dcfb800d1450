#include "cp/cp_handlers.h"

#include "core/standin_calls.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/audio/audio_clients.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_requests.h"
#include "core/fault_log.h"
#include "pers/status/status_slots.h"
#include "platform/hal/hal.h"
#include "radio_hw/seq_tone_decoder.h"

// No request of the conventional layer is built yet: a session command
// (0x1804) gets the least answer, a refusal, so that the PERS task's request
// slot is freed instead of running out its supervision.
void cp_ConvRequestMessage(TaskMessage* m) {
  PLACEHOLDER("cp_ConvRequestMessage");
  constexpr uint32_t kCodeAt = sizeof(TaskMessage) + 4;
  if (m->id == CP_MSG_SESSION_COMMAND && m->size > kCodeAt)
    cp_RefuseSessionCommand(reinterpret_cast<const uint8_t*>(m)[kCodeAt]);
  // An operation set given back (0x1008: event at 8, client handle at 12):
  // the client's request is stopped, or the activity it started (a keyed
  // transmission) ended, and its entry freed, so the transmitter and the ten
  // entries come back whatever the owner did with them. A handle beyond the
  // entries is logged.
  if (m->id == CP_MSG_CONV_PERMIT_RESULT) {
    constexpr uint32_t kHandleAt = 12;
    const uint32_t handle = m->size > kHandleAt ? reinterpret_cast<const uint8_t*>(m)[kHandleAt] : CP_CONV_CLIENT_NONE;
    if (handle >= CP_CONV_CLIENTS) {
      log_Error(CP_LOG_CONV_GIVE_BACK, HAL_HERE(), handle, m->size);
      return;
    }
    if (cp_ConvStopByKey(handle) == 0) (void)cp_ConvEndByClient(handle);
    cp_ConvClientFree(handle);
  }
}
void cp_InbandRoutesRelease() { PLACEHOLDER("cp_InbandRoutesRelease"); }

namespace {
CpConvServicesFake g_conv;
}  // namespace

CpConvServicesFake* cp_ConvServicesFake() { return &g_conv; }

uint32_t cp_SibtToneTxSetup() {
  PLACEHOLDER("cp_SibtToneTxSetup");
  sys_StandinKeep(g_conv.steps, std::string("cp_SibtToneTxSetup"));
  return g_conv.sibt_ready;
}
void cp_SibtToneTxEnd() {
  PLACEHOLDER("cp_SibtToneTxEnd");
  sys_StandinKeep(g_conv.steps, std::string("cp_SibtToneTxEnd"));
}
uint32_t cp_ServiceRecordRouteOption() {
  PLACEHOLDER("cp_ServiceRecordRouteOption");
  return g_conv.route_option;
}

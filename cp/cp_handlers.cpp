#include "cp/cp_handlers.h"

#include "cp/audio/audio_arbiter.h"
#include "cp/audio/audio_clients.h"
#include "pers/status/status_slots.h"
#include "platform/hal/hal.h"
#include "radio_hw/seq_tone_decoder.h"

void cp_ConvRequestMessage(TaskMessage*) { PLACEHOLDER("cp_ConvRequestMessage"); }
void cp_InbandRoutesRelease() { PLACEHOLDER("cp_InbandRoutesRelease"); }

namespace {
CpConvServicesFake g_conv;
}  // namespace

CpConvServicesFake* cp_ConvServicesFake() { return &g_conv; }

uint32_t cp_SibtToneTxSetup() {
  PLACEHOLDER("cp_SibtToneTxSetup");
  g_conv.steps.emplace_back("cp_SibtToneTxSetup");
  return g_conv.sibt_ready;
}
void cp_SibtToneTxEnd() {
  PLACEHOLDER("cp_SibtToneTxEnd");
  g_conv.steps.emplace_back("cp_SibtToneTxEnd");
}
uint32_t cp_ServiceRecordRouteOption() {
  PLACEHOLDER("cp_ServiceRecordRouteOption");
  return g_conv.route_option;
}

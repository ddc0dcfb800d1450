#include "cp/cp_handlers.h"

#include "cp/audio/audio_arbiter.h"
#include "cp/audio/audio_clients.h"
#include "pers/status_slots.h"
#include "platform/hal/hal.h"
#include "radio_hw/seq_tone_decoder.h"

void cp_ConvRequestMessage(TaskMessage*) { PLACEHOLDER("cp_ConvRequestMessage"); }
void cp_OnModemHoldTimer(TaskMessage*) { PLACEHOLDER("cp_OnModemHoldTimer"); }
void cp_ModemTxAbort(TaskMessage*) { PLACEHOLDER("cp_ModemTxAbort"); }
void cp_OnModemSendRequest(TaskMessage*) { PLACEHOLDER("cp_OnModemSendRequest"); }
void cp_OnModemStop(TaskMessage*) { PLACEHOLDER("cp_OnModemStop"); }
void cp_OnModemNop(TaskMessage*) { PLACEHOLDER("cp_OnModemNop"); }
void cp_OnModemAttach(TaskMessage*) { PLACEHOLDER("cp_OnModemAttach"); }
void cp_OnModemFlags(TaskMessage*) { PLACEHOLDER("cp_OnModemFlags"); }
void cp_OnModemInhibitSet(TaskMessage*) { PLACEHOLDER("cp_OnModemInhibitSet"); }
void cp_OnModemHoldOn(TaskMessage*) { PLACEHOLDER("cp_OnModemHoldOn"); }
void cp_OnModemHoldOff(TaskMessage*) { PLACEHOLDER("cp_OnModemHoldOff"); }
void cp_ModemSubtype4Set(bool, bool, uint32_t) { PLACEHOLDER("cp_ModemSubtype4Set"); }
void cp_SibtModemModeSet(uint32_t) { PLACEHOLDER("cp_SibtModemModeSet"); }
void cp_InbandRoutesRelease() { PLACEHOLDER("cp_InbandRoutesRelease"); }
void cp_VoteSampleTimerMessage(TaskMessage*) { PLACEHOLDER("cp_VoteSampleTimerMessage"); }
void cp_VoteChannelTimerMessage(TaskMessage*) { PLACEHOLDER("cp_VoteChannelTimerMessage"); }
void cp_VoteScanTimerMessage(TaskMessage*) { PLACEHOLDER("cp_VoteScanTimerMessage"); }
void cp_ScanLinePeriodRestart(TaskMessage*) { PLACEHOLDER("cp_ScanLinePeriodRestart"); }
void cp_ScanLinesConfigure(TaskMessage*) { PLACEHOLDER("cp_ScanLinesConfigure"); }
void cp_ProfileSignallingSend(TaskMessage*) { PLACEHOLDER("cp_ProfileSignallingSend"); }
void cp_OnSignallingStep(TaskMessage*) { PLACEHOLDER("cp_OnSignallingStep"); }
void cp_SignallingQueueMessage(TaskMessage*) { PLACEHOLDER("cp_SignallingQueueMessage"); }
void cp_ConvStepRerun(uint32_t) { PLACEHOLDER("cp_ConvStepRerun"); }
void cp_CryptoDspEvent(uint32_t, const uint8_t*) { PLACEHOLDER("cp_CryptoDspEvent"); }

namespace {
CpConvServicesFake g_conv;
}  // namespace

CpConvServicesFake* cp_ConvServicesFake() { return &g_conv; }

void cp_SibtModemBurstStart() {
  PLACEHOLDER("cp_SibtModemBurstStart");
  g_conv.steps.emplace_back("cp_SibtModemBurstStart");
}
void cp_SibtModemBurstStop() {
  PLACEHOLDER("cp_SibtModemBurstStop");
  g_conv.steps.emplace_back("cp_SibtModemBurstStop");
}
uint32_t cp_SibtModemNetworkFlag() {
  PLACEHOLDER("cp_SibtModemNetworkFlag");
  return g_conv.modem_network_flag;
}
uint32_t cp_SibtToneTxSetup() {
  PLACEHOLDER("cp_SibtToneTxSetup");
  g_conv.steps.emplace_back("cp_SibtToneTxSetup");
  return g_conv.sibt_ready;
}
void cp_SibtToneTxEnd() {
  PLACEHOLDER("cp_SibtToneTxEnd");
  g_conv.steps.emplace_back("cp_SibtToneTxEnd");
}
void cp_ServiceRecordRelease() {
  PLACEHOLDER("cp_ServiceRecordRelease");
  g_conv.steps.emplace_back("cp_ServiceRecordRelease");
}
void cp_ServiceHoldTimerStart() {
  PLACEHOLDER("cp_ServiceHoldTimerStart");
  g_conv.steps.emplace_back("cp_ServiceHoldTimerStart");
}
uint32_t cp_ServiceRecordRouteOption() {
  PLACEHOLDER("cp_ServiceRecordRouteOption");
  return g_conv.route_option;
}

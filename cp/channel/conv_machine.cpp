#include "cp/channel/conv_machine.h"

#include "platform/hal/hal.h"

void cp_ConvStart() { PLACEHOLDER("cp_ConvStart"); }

void cp_ConvMachineInit() { PLACEHOLDER("cp_ConvMachineInit"); }

void cp_ConvMachineEvent(uint32_t) { PLACEHOLDER("cp_ConvMachineEvent"); }

void cp_ConvTxRequest() { PLACEHOLDER("cp_ConvTxRequest"); }

void cp_ConvTxRequestAlt() { PLACEHOLDER("cp_ConvTxRequestAlt"); }

uint8_t cp_ConvTxVariantGet() {
  PLACEHOLDER("cp_ConvTxVariantGet");
  return {};
}

void cp_ConvTxEnd() { PLACEHOLDER("cp_ConvTxEnd"); }

uint32_t cp_ConvReconfigure() {
  PLACEHOLDER("cp_ConvReconfigure");
  return {};
}

void cp_ConvOnSignal(uint32_t) { PLACEHOLDER("cp_ConvOnSignal"); }

void cp_ConvSetHookProvider(ConvHookProviderFn) { PLACEHOLDER("cp_ConvSetHookProvider"); }

uint32_t cp_ConvStateCode() {
  PLACEHOLDER("cp_ConvStateCode");
  return {};
}

bool cp_ConvIsTransmitting() {
  PLACEHOLDER("cp_ConvIsTransmitting");
  return false;
}

void cp_ConvPostRxEvent(const RfEvent*) { PLACEHOLDER("cp_ConvPostRxEvent"); }

void cp_ConvPostTxEvent(const RfEvent*) { PLACEHOLDER("cp_ConvPostTxEvent"); }

void cp_ConvOnRxEvent(uint32_t, uint32_t) { PLACEHOLDER("cp_ConvOnRxEvent"); }

void cp_ConvOnTxEvent(uint32_t, uint32_t) { PLACEHOLDER("cp_ConvOnTxEvent"); }

void cp_ConvRfOperationDone() { PLACEHOLDER("cp_ConvRfOperationDone"); }

void cp_OnConvStepMessage(TaskMessage*) { PLACEHOLDER("cp_OnConvStepMessage"); }

void cp_ConvGuardPause() { PLACEHOLDER("cp_ConvGuardPause"); }

void cp_ConvGuardResume() { PLACEHOLDER("cp_ConvGuardResume"); }

void cp_ConvGuardExpired() { PLACEHOLDER("cp_ConvGuardExpired"); }

void cp_ConvSelect(void*) { PLACEHOLDER("cp_ConvSelect"); }

const ConvStateHooks* cp_ConvSelectDone() {
  PLACEHOLDER("cp_ConvSelectDone");
  return nullptr;
}

void cp_ConvRelease() { PLACEHOLDER("cp_ConvRelease"); }

void cp_ConvSuspend() { PLACEHOLDER("cp_ConvSuspend"); }

const ChannelModeOps* cp_ConvModeOps() {
  PLACEHOLDER("cp_ConvModeOps");
  return nullptr;
}

void cp_SignalMonitorModeSetPost(uint32_t) { PLACEHOLDER("cp_SignalMonitorModeSetPost"); }

void cp_RfTwoStateReport(const uint32_t*) { PLACEHOLDER("cp_RfTwoStateReport"); }

void cp_ConvMachineMessage(TaskMessage*) { PLACEHOLDER("cp_ConvMachineMessage"); }

ConvSignalAverage cp_ConvSignalAverageGet() {
  PLACEHOLDER("cp_ConvSignalAverageGet");
  return {};
}

ConvMachineView cp_ConvMachineView() {
  PLACEHOLDER("cp_ConvMachineView");
  return {};
}

void cp_ConvMachineTestReset() { PLACEHOLDER("cp_ConvMachineTestReset"); }

void cp_ConvTestSetTransmitting(bool) { PLACEHOLDER("cp_ConvTestSetTransmitting"); }

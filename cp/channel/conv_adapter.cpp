#include "cp/channel/conv_adapter.h"

#include "platform/hal/hal.h"

uint32_t cp_ConvChannelOpsRegister(const ChannelOwnerOps*) {
  PLACEHOLDER("cp_ConvChannelOpsRegister");
  return {};
}

uint32_t cp_ConvChannelOpsRegisterTakeover(const ChannelOwnerOps*) {
  PLACEHOLDER("cp_ConvChannelOpsRegisterTakeover");
  return {};
}

const ChannelOwnerOps* cp_ConvAdapterOps() {
  PLACEHOLDER("cp_ConvAdapterOps");
  return nullptr;
}

void cp_ConvHookClientSet(const ConvHookClient*) { PLACEHOLDER("cp_ConvHookClientSet"); }

void cp_ConvHookClientClear() { PLACEHOLDER("cp_ConvHookClientClear"); }

const ConvStateHooks* cp_ConvHookTable() {
  PLACEHOLDER("cp_ConvHookTable");
  return nullptr;
}

uint32_t cp_ConvCallWhenTransmitting(void (*)()) {
  PLACEHOLDER("cp_ConvCallWhenTransmitting");
  return {};
}

void ioapas_ChannelSettingSet(uint8_t) { PLACEHOLDER("ioapas_ChannelSettingSet"); }

void iotxrx_ChannelOptionSet(uint32_t) { PLACEHOLDER("iotxrx_ChannelOptionSet"); }

ConvAdapterView cp_ConvAdapterView() {
  PLACEHOLDER("cp_ConvAdapterView");
  return {};
}

void cp_ConvAdapterTestReset() { PLACEHOLDER("cp_ConvAdapterTestReset"); }

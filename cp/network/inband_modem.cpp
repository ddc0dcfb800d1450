#include "cp/network/inband_modem.h"

#include "platform/hal/hal.h"

void cp_OnModemHoldTimer(TaskMessage*) { PLACEHOLDER("cp_OnModemHoldTimer"); }
void cp_ModemTxAbort(TaskMessage*) { PLACEHOLDER("cp_ModemTxAbort"); }
void cp_OnModemSendRequest(TaskMessage*) { PLACEHOLDER("cp_OnModemSendRequest"); }
void cp_OnModemStop(TaskMessage*) { PLACEHOLDER("cp_OnModemStop"); }
void cp_OnModemNop(TaskMessage*) {}
void cp_OnModemAttach(TaskMessage*) { PLACEHOLDER("cp_OnModemAttach"); }
void cp_OnModemFlags(TaskMessage*) { PLACEHOLDER("cp_OnModemFlags"); }
void cp_OnModemInhibitSet(TaskMessage*) { PLACEHOLDER("cp_OnModemInhibitSet"); }
void cp_OnModemInhibitClear(TaskMessage*) { PLACEHOLDER("cp_OnModemInhibitClear"); }
void cp_OnModemHoldOn(TaskMessage*) { PLACEHOLDER("cp_OnModemHoldOn"); }
void cp_OnModemHoldOff(TaskMessage*) { PLACEHOLDER("cp_OnModemHoldOff"); }
void cp_SibtModemModeSet(uint32_t) { PLACEHOLDER("cp_SibtModemModeSet"); }
void cp_ModemSubtype4Set(bool, bool, uint32_t) { PLACEHOLDER("cp_ModemSubtype4Set"); }
void cp_ModemSettingsLoad() { PLACEHOLDER("cp_ModemSettingsLoad"); }
void cp_ModemPreambleSet(const uint8_t*) { PLACEHOLDER("cp_ModemPreambleSet"); }
uint16_t cp_ModemBroadcastSelectionGet() {
  PLACEHOLDER("cp_ModemBroadcastSelectionGet");
  return 0;
}
uint32_t cp_ModemKeepInhibitGet() {
  PLACEHOLDER("cp_ModemKeepInhibitGet");
  return 0;
}
uint32_t cp_ModemModeGet() {
  PLACEHOLDER("cp_ModemModeGet");
  return 0;
}
void cp_ModemTxNext() { PLACEHOLDER("cp_ModemTxNext"); }
void cp_ModemTxDone() { PLACEHOLDER("cp_ModemTxDone"); }
void cp_ModemRxWord(uint16_t) { PLACEHOLDER("cp_ModemRxWord"); }
void cp_ModemTxStart() { PLACEHOLDER("cp_ModemTxStart"); }
void cp_ModemRearm() { PLACEHOLDER("cp_ModemRearm"); }
void cp_ModemLost() { PLACEHOLDER("cp_ModemLost"); }
void cp_ModemSendDone(uint32_t) { PLACEHOLDER("cp_ModemSendDone"); }
uint32_t cp_ModemIdleState() {
  PLACEHOLDER("cp_ModemIdleState");
  return 1;
}
const RadioOwnerCallbacks ModemOwnerCallbacks = {};
ModemStatus cp_ModemStatusGet() {
  PLACEHOLDER("cp_ModemStatusGet");
  return {};
}
void cp_ModemTestReset() { PLACEHOLDER("cp_ModemTestReset"); }

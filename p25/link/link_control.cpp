#include "p25/link/link_control.h"

#include "platform/hal/hal.h"

void p25_RegisterChannelMode() { PLACEHOLDER("p25_RegisterChannelMode"); }
void p25_LinkInit() { PLACEHOLDER("p25_LinkInit"); }
uint32_t p25_LinkEvent(uint32_t) {
  PLACEHOLDER("p25_LinkEvent");
  return 0;
}
uint32_t p25_LinkTxRequest(const P25TxRequest*) {
  PLACEHOLDER("p25_LinkTxRequest");
  return 0;
}
void p25_LinkTxRequestPost(const P25TxRequest*) { PLACEHOLDER("p25_LinkTxRequestPost"); }
uint32_t p25_LinkStateGet() {
  PLACEHOLDER("p25_LinkStateGet");
  return 0;
}
P25TxRequest p25_LinkCurrentTxRequest() {
  PLACEHOLDER("p25_LinkCurrentTxRequest");
  return P25TxRequest{};
}
void p25_OpSelect(const uint8_t*) { PLACEHOLDER("p25_OpSelect"); }
void p25_OpRelease() { PLACEHOLDER("p25_OpRelease"); }
void p25_OnScanNotice(uint32_t) { PLACEHOLDER("p25_OnScanNotice"); }
void p25_SetRxMode(uint32_t) { PLACEHOLDER("p25_SetRxMode"); }
void p25_OnSignalType(uint32_t) { PLACEHOLDER("p25_OnSignalType"); }
void p25_OnSignalMonitor(uint32_t) { PLACEHOLDER("p25_OnSignalMonitor"); }
void p25_ApplyAnalogModem() { PLACEHOLDER("p25_ApplyAnalogModem"); }
void p25_ApplyRxFrontEnd() { PLACEHOLDER("p25_ApplyRxFrontEnd"); }
void p25_ApplyModemConfig() { PLACEHOLDER("p25_ApplyModemConfig"); }
void p25_LinkStartReceive() { PLACEHOLDER("p25_LinkStartReceive"); }
void p25_LinkStop() { PLACEHOLDER("p25_LinkStop"); }
void p25_LinkResume() { PLACEHOLDER("p25_LinkResume"); }
void p25_LinkRestartPost() { PLACEHOLDER("p25_LinkRestartPost"); }
void p25_LinkRestart() { PLACEHOLDER("p25_LinkRestart"); }
void p25_OnRxTransitionDone(const uint8_t*) { PLACEHOLDER("p25_OnRxTransitionDone"); }
void p25_OnDspMsg26(const uint8_t*) { PLACEHOLDER("p25_OnDspMsg26"); }
void p25_OnDspMsg27(const uint8_t*) { PLACEHOLDER("p25_OnDspMsg27"); }
void p25_LinkDspEntriesInstall() { PLACEHOLDER("p25_LinkDspEntriesInstall"); }
void p25_StopTxTimers() { PLACEHOLDER("p25_StopTxTimers"); }
void p25_TxSupervisionRearm() { PLACEHOLDER("p25_TxSupervisionRearm"); }
P25LinkView p25_LinkView() {
  PLACEHOLDER("p25_LinkView");
  return P25LinkView{};
}
void p25_LinkTestReset() { PLACEHOLDER("p25_LinkTestReset"); }

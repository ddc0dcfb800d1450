#include "cp/network/burst_sender.h"

#include "platform/hal/hal.h"

uint32_t cp_BurstOwnerClaim(uint32_t, const RadioOwnerCallbacks*) {
  PLACEHOLDER("cp_BurstOwnerClaim");
  return 0;
}
void cp_BurstLoad(const uint8_t*, uint32_t) { PLACEHOLDER("cp_BurstLoad"); }
void cp_BurstStart() { PLACEHOLDER("cp_BurstStart"); }
void cp_BurstCompletion(uint32_t) { PLACEHOLDER("cp_BurstCompletion"); }
void cp_ConvMsg1008Send(uint32_t, uint8_t) { PLACEHOLDER("cp_ConvMsg1008Send"); }
void cp_BurstOperationStart(uint16_t, uint16_t, uint32_t, uint8_t, ConvCompletionFn, uint8_t) {
  PLACEHOLDER("cp_BurstOperationStart");
}
void cp_BurstAudioRequest() { PLACEHOLDER("cp_BurstAudioRequest"); }
uint32_t cp_SibtFrequencyGet(uint16_t* out) {
  PLACEHOLDER("cp_SibtFrequencyGet");
  *out = CP_SIBT_FREQUENCY_DEFAULT;
  return 0;
}
void cp_SibtModemRequest(const CpSignallingRequest*) { PLACEHOLDER("cp_SibtModemRequest"); }
void cp_SibtModemCallRequestPost(const SibtCallRequest*) { PLACEHOLDER("cp_SibtModemCallRequestPost"); }
void cp_SibtModemCallRequest(const SibtCallRequest*) { PLACEHOLDER("cp_SibtModemCallRequest"); }
void cp_SibtModemChannelApply() { PLACEHOLDER("cp_SibtModemChannelApply"); }
void cp_SibtModemLeave() {}
void cp_SibtModemBurstStart() { PLACEHOLDER("cp_SibtModemBurstStart"); }
void cp_SibtModemBurstStop() { PLACEHOLDER("cp_SibtModemBurstStop"); }
uint32_t cp_SibtModemNetworkFlagGet() {
  PLACEHOLDER("cp_SibtModemNetworkFlagGet");
  return 0;
}
void cp_SibtModemBurstDone() { PLACEHOLDER("cp_SibtModemBurstDone"); }
BurstView cp_BurstView() { return {}; }
CodeSenderView cp_CodeSenderView() { return {}; }
void cp_BurstSenderTestReset() {}

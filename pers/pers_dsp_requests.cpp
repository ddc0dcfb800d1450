#include "pers/pers_dsp_requests.h"

#include "platform/hal/hal.h"

void pers_RegisterDspHandlerA(const uint8_t*, PersDspHandlerA) { PLACEHOLDER("pers_RegisterDspHandlerA"); }
void pers_RegisterDspHandlerB(const PersDspRecordB*, PersDspHandlerB) { PLACEHOLDER("pers_RegisterDspHandlerB"); }
void pers_DspReplyA(uint16_t, uint16_t) { PLACEHOLDER("pers_DspReplyA"); }
bool pers_DspHandlerBPending(uint8_t) { return false; }
void pers_DspRequestsReset() {}

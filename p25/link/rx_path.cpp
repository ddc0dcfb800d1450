#include "p25/link/rx_path.h"

#include "platform/hal/hal.h"

void p25_RxStart() { PLACEHOLDER("p25_RxStart"); }
void p25_RxCancel() { PLACEHOLDER("p25_RxCancel"); }
void p25_RxRequestBlock(uint16_t, uint32_t) { PLACEHOLDER("p25_RxRequestBlock"); }
void p25_RxSetRoute(uint8_t) { PLACEHOLDER("p25_RxSetRoute"); }
uint16_t p25_RxGetLowSpeedData() {
  PLACEHOLDER("p25_RxGetLowSpeedData");
  return 0;
}
void p25_RxBadBlockCountPost(uint32_t) { PLACEHOLDER("p25_RxBadBlockCountPost"); }
const void* p25_LinkReportRecord(uint32_t) {
  PLACEHOLDER("p25_LinkReportRecord");
  return nullptr;
}
void p25_LinkReportWithRecord(uint32_t, const void*) { PLACEHOLDER("p25_LinkReportWithRecord"); }
P25RxState p25_RxStateGet() { return P25_RX_IDLE; }
void p25_RxTestReset() {}

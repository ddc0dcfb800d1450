#include "cp/cp_network_services.h"

#include "platform/hal/hal.h"

namespace {
CpNetworkFake g_fake;

void Called(const char* name) { g_fake.calls.emplace_back(name); }
}  // namespace

CpNetworkFake* cp_NetworkFake() { return &g_fake; }

void cp_SibtModemLeave() {
  PLACEHOLDER("cp_SibtModemLeave");
  Called("cp_SibtModemLeave");
}
void cp_SibtModemRequest(const CpSignallingRequest*) {
  PLACEHOLDER("cp_SibtModemRequest");
  Called("cp_SibtModemRequest");
}
void cp_SibtModemChannelApply() {
  PLACEHOLDER("cp_SibtModemChannelApply");
  Called("cp_SibtModemChannelApply");
}
void cp_ConvScanPause() {
  PLACEHOLDER("cp_ConvScanPause");
  Called("cp_ConvScanPause");
}

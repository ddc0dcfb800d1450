#include "cp/cp_network_services.h"

#include "platform/hal/hal.h"

namespace {
CpNetworkFake g_fake;

void Called(const char* name) { g_fake.calls.emplace_back(name); }
}  // namespace

CpNetworkFake* cp_NetworkFake() { return &g_fake; }

void cp_ConvScanPause() {
  PLACEHOLDER("cp_ConvScanPause");
  Called("cp_ConvScanPause");
}

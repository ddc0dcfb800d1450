#include "cp/cp_network_services.h"

namespace {
CpNetworkFake g_fake;
}  // namespace

CpNetworkFake* cp_NetworkFake() { return &g_fake; }

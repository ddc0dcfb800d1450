#include "p25/p25_cp_handlers.h"

#include "platform/hal/hal.h"

namespace {
P25CpFake g_fake;
}  // namespace

P25CpFake* p25_CpFake() { return &g_fake; }

void pd_BridgeSend(TaskMessage*) { PLACEHOLDER("pd_BridgeSend"); }
void pd_BridgeSetDevice(TaskMessage*) { PLACEHOLDER("pd_BridgeSetDevice"); }
void pd_BridgeOpen(uint8_t) { PLACEHOLDER("pd_BridgeOpen"); }


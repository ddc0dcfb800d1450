#include "packet_data/pd_port_channel.h"

#include "platform/hal/hal.h"

namespace {
PdPortChannelFake g_fake = {0, 0, {0, 0, 0}, 1};

uint32_t Open(uint32_t, uint32_t) { return 1; }
void Close(uint32_t) { ++g_fake.closes; }
void Op1(uint32_t) { ++g_fake.ops[0]; }
void Op2(uint32_t) { ++g_fake.ops[1]; }
void Op3(uint32_t) { ++g_fake.ops[2]; }
constexpr PortChannelOps kOps = {Open, Close, Op1, Op2, Op3};
}  // namespace

PdPortChannelFake* pd_PortChannelFake() { return &g_fake; }
const PortChannelOps* pd_PortChannelOps() { return &kOps; }

uint32_t pd_PortChannelOpen(uint32_t, const PortChannelOps*, uint32_t) {
  PLACEHOLDER("pd_PortChannelOpen");
  ++g_fake.opens;
  return g_fake.open_result;
}

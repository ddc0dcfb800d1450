#include "location/loc_services.h"

#include "platform/hal/hal.h"

namespace {
LocFake g_fake;

uint32_t Open(uint32_t, uint32_t) { return 1; }
void Close(uint32_t) { ++g_fake.closes; }
void Op1(uint32_t) { ++g_fake.ops[0]; }
void Op2(uint32_t) { ++g_fake.ops[1]; }
void Op3(uint32_t) { ++g_fake.ops[2]; }
constexpr PortChannelOps kOps = {Open, Close, Op1, Op2, Op3};
}  // namespace

LocFake* loc_Fake() { return &g_fake; }
const PortChannelOps* loc_PortChannelOps() { return &kOps; }

uint32_t loc_PortChannelOpen(uint32_t, const void* pointer, uint32_t value) {
  PLACEHOLDER("loc_PortChannelOpen");
  if (pointer == nullptr || value == 0xFFFF) return 0;
  ++g_fake.channel_opens;
  return 1;
}

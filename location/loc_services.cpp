#include "location/loc_services.h"

#include "platform/hal/hal.h"

namespace {
LocFake g_fake;

void Close(uint32_t) { ++g_fake.closes; }
void Op1(uint32_t) { ++g_fake.ops[0]; }
void Op2(uint32_t) { ++g_fake.ops[1]; }
void Op3(uint32_t) { ++g_fake.ops[2]; }
constexpr PortChannelOps kOps = {loc_PortChannelOpen, Close, Op1, Op2, Op3};
}  // namespace

LocFake* loc_Fake() { return &g_fake; }
const PortChannelOps* loc_PortChannelOps() { return &kOps; }

uint32_t loc_PortChannelOpen(uint32_t, const BearerCallbacks* callbacks, uint16_t record) {
  PLACEHOLDER("loc_PortChannelOpen");
  ++g_fake.channel_opens;
  g_fake.record = record;
  g_fake.callbacks = callbacks;
  return g_fake.open_result;
}

void loc_Sap29Register() {
  PLACEHOLDER("loc_Sap29Register");
  ++g_fake.sap29_registers;
}

void loc_Sap29Send(TaskMessage*) {
  PLACEHOLDER("loc_Sap29Send");
  ++g_fake.sap29_sends;
}

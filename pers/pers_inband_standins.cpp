#include "pers/pers_inband_standins.h"

#include "platform/hal/hal.h"

namespace {
PersInbandFake g_fake;
}  // namespace

PersInbandFake* pers_InbandFake() { return &g_fake; }

bool pers_LocationPacketIntake(const uint8_t* bytes, uint32_t length, uint32_t sequence, uint32_t type) {
  PLACEHOLDER("pers_LocationPacketIntake");
  g_fake.location_bytes.assign(bytes, bytes + length);
  g_fake.calls.push_back("pers_LocationPacketIntake(" + std::to_string(length) + "," + std::to_string(sequence) + "," +
                         std::to_string(type) + ")");
  return g_fake.location_accepts;
}

void pers_ServiceSettingsLoad() {
  PLACEHOLDER("pers_ServiceSettingsLoad");
  g_fake.calls.emplace_back("pers_ServiceSettingsLoad");
}

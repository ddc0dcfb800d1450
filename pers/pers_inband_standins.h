// PERS task services the in-band data service uses: the location service's
// packet intake and the PERS-side service settings loader. Until they are
// built these are stand-ins that record their calls in pers_InbandFake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Takes a long packet's bytes; false when refused.
bool pers_LocationPacketIntake(const uint8_t* bytes, uint32_t length, uint32_t sequence, uint32_t type);
void pers_ServiceSettingsLoad();

struct PersInbandFake {
  std::vector<std::string> calls;
  bool location_accepts;
  std::vector<uint8_t> location_bytes;
};
PersInbandFake* pers_InbandFake();

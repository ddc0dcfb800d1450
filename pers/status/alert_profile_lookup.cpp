#include "pers/status/alert_profile_lookup.h"

#include "trunking/cfg_network.h"

namespace {
constexpr uint32_t kFieldProfileRecord = 0x1190B;
constexpr uint32_t kFieldProfileValue = 0x13B01;
}  // namespace

uint32_t pers_LookupField13B01(uint16_t record) {
  const auto profile = static_cast<uint16_t>(cfg_Read(kFieldProfileRecord, record, 8));
  return cfg_Read(kFieldProfileValue, profile, 16);
}

#include "radio_hw/iotxrx_receiver_stats.h"

#include "platform/hal/hal.h"

// The RF layer keeps no receiver event statistics yet: a group without
// records, which the listing refuses.
namespace {
uint32_t NoEvents() { return 0; }
StatsEventRecord* NoRecords() { return nullptr; }
constexpr StatsGroupOps kOps = {nullptr, nullptr, NoEvents, nullptr, nullptr, nullptr,
                                nullptr, nullptr,  NoRecords, nullptr};
}  // namespace

const StatsGroupOps* iotxrx_ReceiverStatsOps() {
  PLACEHOLDER("iotxrx_ReceiverStatsOps");
  return &kOps;
}

uint32_t iotxrx_GetStatValue() {
  PLACEHOLDER("iotxrx_GetStatValue");
  return 0;
}
uint32_t iotxrx_GetStateValue(uint32_t) {
  PLACEHOLDER("iotxrx_GetStateValue");
  return 0;
}

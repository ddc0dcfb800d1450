#include "trunking/trk_service_records.h"

#include <algorithm>

#include "platform/hal/hal.h"

namespace {
TrkServiceRecordsFake g_fake;
}  // namespace

TrkServiceRecordsFake* trk_ServiceRecordsFake() { return &g_fake; }

uint8_t trk_ServiceRecordsFill(ChannelServiceRecord* records, uint32_t max, uint16_t network) {
  PLACEHOLDER("trk_ServiceRecordsFill");
  g_fake.calls++;
  g_fake.last_network = network;
  const uint32_t n = std::min<uint32_t>({g_fake.count, max, CP_SERVICE_RECORDS});
  std::copy_n(g_fake.records, n, records);
  return static_cast<uint8_t>(n);
}

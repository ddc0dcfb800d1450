#include "keymgmt/kmm_packet_data_standins.h"

#include "platform/hal/hal.h"

namespace {
uint32_t g_notifies;
}  // namespace

void kmm_PacketDataStandbyNotify() {
  PLACEHOLDER("kmm_PacketDataStandbyNotify");
  ++g_notifies;
}

uint32_t kmm_PacketDataStandbyNotifyCount() { return g_notifies; }
void kmm_PacketDataStandinsTestReset() { g_notifies = 0; }

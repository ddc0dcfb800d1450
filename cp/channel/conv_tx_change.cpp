#include "cp/channel/conv_tx_change.h"

#include "cp/channel/phys_channel.h"
#include "radio_hw/iotxrx_control.h"

namespace {
bool g_pending;
uint32_t g_change;
}  // namespace

void cp_ConvTxChannelChangeApply() {
  if (!g_pending) return;
  g_pending = false;
  iotxrx_PostChannelChange(cp_GetTxClientHandle(), g_change);
}

void cp_ConvTxChannelChangeSet(uint32_t change) {
  g_change = change;
  g_pending = true;
}

bool cp_ConvTxChannelChangePending() { return g_pending; }

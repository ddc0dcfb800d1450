#include "pers/status/data_revert.h"

#include "cp/network/selected_channel.h"
#include "trunking/cfg_network.h"

namespace {
constexpr uint32_t kFieldRevertMode = 0x1052E;
constexpr uint32_t kFieldRevertChannel = 0x1052F;
}  // namespace

bool call_GetDataRevertChannel(uint16_t channel, uint16_t* out) {
  switch (cfg_Read(kFieldRevertMode, channel, 8)) {
    case 0:
      return false;
    case 1:
      *out = cp_SelectedChannelGet();
      return true;
    case 2:
      *out = static_cast<uint16_t>(cfg_Read(kFieldRevertChannel, channel, 16));
      return true;
    default:
      return true;
  }
}

#include "cp/cp_remote_standins.h"

#include "platform/hal/hal.h"

void cp_RxFrequencySetPost(uint32_t) { PLACEHOLDER("cp_RxFrequencySetPost"); }
void cp_TxFrequencySetPost(uint32_t) { PLACEHOLDER("cp_TxFrequencySetPost"); }
void cp_ChannelWidthSetPost(uint8_t, uint8_t) { PLACEHOLDER("cp_ChannelWidthSetPost"); }
uint32_t cp_ChannelStateByte(uint32_t) {
  PLACEHOLDER("cp_ChannelStateByte");
  return 0;
}

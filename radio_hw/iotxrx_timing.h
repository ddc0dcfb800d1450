// RF control's receive timing statistics: eight numbered points marked as a
// received call goes through the radio (7: the audio unmuted).
#pragma once

#include <cstdint>

constexpr uint32_t IOTXRX_TIMING_UNMUTE = 7;

void iotxrx_TimingMark(uint32_t point);

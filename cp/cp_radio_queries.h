// Call processing's state queries used by the receive audio mute arbiter.
// Until call processing is built they read a test-settable record
// (cp_QueryFake); cp_AudioUpdate counts its calls there.
#pragma once

#include "radio_hw/upcalls.h"

struct CpQueryFake {
  uint32_t exclusive;
  uint32_t conv_mode;
  uint32_t signal;
  uint32_t monitor_mode;
  bool scan_unmute;
  uint32_t audio_updates;
};
CpQueryFake* cp_QueryFake();

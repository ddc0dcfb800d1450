// Call processing's state queries used by the receive audio mute arbiter.
// Until call processing is built they read a test-settable record
// (cp_QueryFake).
#pragma once

#include "radio_hw/upcalls.h"

struct CpQueryFake {
  uint32_t exclusive;
  uint32_t conv_mode;
  bool scan_unmute;
};
CpQueryFake* cp_QueryFake();

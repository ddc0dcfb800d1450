// Call processing's state queries used by the receive audio mute arbiter.
// Until call processing is built they read a test-settable record
// (cp_QueryFake).
#pragma once

#include "radio_hw/upcalls.h"

struct CpQueryFake {
  bool scan_unmute;
};
CpQueryFake* cp_QueryFake();

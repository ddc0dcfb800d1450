// Call processing modules the radio operating state and the channel
// signalling reach but that are not built yet: the conventional scan's
// pause. Each is a stand-in
// with its final name; the value stand-ins answer from a test-settable record
// (cp_NetworkFake) and every call is counted by name for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cp/network/network_context.h"
#include "cp/network/network_record.h"
#include "cp/network/radio_state.h"
#include "cp/scan/conv_scan.h"

// Conventional scan: its pause (the rest is cp/scan/conv_scan.h).
void cp_ConvScanPause();

struct CpNetworkFake {
  std::vector<std::string> calls;  // the stand-ins reached, in order
};
CpNetworkFake* cp_NetworkFake();

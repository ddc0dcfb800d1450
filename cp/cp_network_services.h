// The record of call processing stand-ins the radio operating state and the
// channel signalling reach: every stand-in call is counted by name for tests
// (none is left; the record stays for the tests that read it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cp/network/network_context.h"
#include "cp/network/network_record.h"
#include "cp/network/radio_state.h"
#include "cp/scan/conv_scan.h"

struct CpNetworkFake {
  std::vector<std::string> calls;  // the stand-ins reached, in order
};
CpNetworkFake* cp_NetworkFake();

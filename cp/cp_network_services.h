// Call processing modules the radio operating state and the channel
// signalling reach but that are not built yet: the sub-type 2 service, the
// in-band code sender, the conventional scan's pause. Each is a stand-in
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

// Sub-type 2 service (its start, activity and channel-apply hooks are ours).
void cp_Subtype2Release();
void cp_Subtype2Start();
void cp_Subtype2ParamsApply(const Subtype2Params* params);
void cp_Subtype2SignallingSend(const CpSignallingRequest* request);
void cp_Subtype2Activity(uint32_t arg);
void cp_Subtype2ChannelApply();

// In-band code sender.
void cp_SibtModemLeave();
void cp_SibtModemRequest(const CpSignallingRequest* request);
void cp_SibtModemChannelApply();

// Conventional scan: its pause (the rest is cp/scan/conv_scan.h).

struct CpNetworkFake {
  std::vector<std::string> calls;  // the stand-ins reached, in order
};
CpNetworkFake* cp_NetworkFake();

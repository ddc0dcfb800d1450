// The P25 link's and the P25 packet data link's side of the CP task: the
// handlers of the alternate state's messages and the DSP events of the receive
// and transmit paths. Each is defined by the module that owns it (the link
// control, the receive path, the packet data link).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/upcalls.h"  // the handlers the CP task routes to, declared for it

// The packet data link's response time (ms) and retry limit.
void pd_ArqSetTimeout(uint32_t ms);
void pd_ArqSetRetries(uint32_t retries);
struct PdArqConfig {
  uint32_t timeout_ms;
  uint32_t retries;
};
PdArqConfig pd_ArqConfigGet();

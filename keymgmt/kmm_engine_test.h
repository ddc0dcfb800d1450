// Test support of the engine's seam: park it in its handler state with given
// streams, busy, and collect what the handler gave kmm_HandlerDone.
#pragma once

#include <cstdint>

#include "core/byte_stream.h"

struct KmmHandlerResult {
  bool done;  // kmm_HandlerDone was called
  uint8_t status;
  uint8_t status2;
};

void kmm_EngineTestReset();
void kmm_EngineTestEnterHandler(ByteStream* input, ByteStream* output);
// Leaves the handler state (not busy, no streams) and returns its result.
KmmHandlerResult kmm_EngineTestLeaveHandler();
void kmm_EngineTestSetBusy(bool busy);
// The id of the last kmm_StartRequest (0 none) and the count of kmm_QueueMessage37.
uint8_t kmm_EngineTestRequestedId();
uint32_t kmm_EngineTestMessage37Count();
// The count of kmm_RequestBuilt (an unsolicited message handed over).
uint32_t kmm_EngineTestBuiltCount();
// The queue refuses every job (as when three are pending), logged as a refusal.
void kmm_EngineTestRefuseJobs(bool refuse);
// The profile flags kmm_GetProfileFlags gives (A: message 35, B: message 37).
void kmm_EngineTestSetProfileFlags(uint16_t flag_a, uint16_t flag_b);

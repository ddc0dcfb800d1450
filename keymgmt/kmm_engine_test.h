// Test support of the engine: park it in its handler state (4) with given
// streams, and collect what the handler gave kmm_HandlerDone (the engine does
// not go on with the response); kmm_RequestBuilt is only counted there.
// kmm_EngineTestReset leaves a fresh engine open and idle.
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
// The response timer's period and the retry limit of the next waits.
void kmm_EngineTestSetTiming(uint32_t timeout_ms, uint16_t retry_limit);
// Items in the work queue, the current one included.
uint32_t kmm_EngineTestQueued();

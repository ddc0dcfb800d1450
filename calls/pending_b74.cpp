#include "calls/pending_b74.h"

#include "platform/hal/hal.h"

namespace {
PendingB74Fake g;
}  // namespace

PendingB74Fake* msg_PendingB74Fake() { return &g; }

bool msg_GetDataPathFlagA() {
  PLACEHOLDER("msg_GetDataPathFlagA");
  return g.flagA;
}

void msg_ShortDataReplySend(uint16_t value, uint32_t type) {
  PLACEHOLDER("msg_ShortDataReplySend");
  g.calls.push_back("msg_ShortDataReplySend " + std::to_string(value) + " " + std::to_string(type));
}

void msg_DataPathHoldClear() {
  PLACEHOLDER("msg_DataPathHoldClear");
  g.calls.push_back("msg_DataPathHoldClear");
}

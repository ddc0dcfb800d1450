// What PERS operating mode 2 asks of the call and message services not
// built yet: the activity arbiter's configuration posted at a restart, and
// the message and data request handling of message 0x1C15. Stand-ins with
// their final names (marked PLACEHOLDER) that only record their calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

// {u8, u8, u16 30000, u16 5000, u16} as mode 2's restart posts it.
struct ArbiterConfig {
  uint8_t a;
  uint8_t b;
  uint16_t holdMs;
  uint16_t guardMs;
  uint16_t c;
};
void call_ArbiterConfigure(const ArbiterConfig* config);
void call_Mode2Notify(TaskMessage* m);

// Test support: the calls ("name args"), also appended to log when set.
struct CallMode2Fake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;
};
CallMode2Fake* call_Mode2Fake();

// What the system messages use of the accessory sessions, not built yet: a
// stand-in with its final name (marked PLACEHOLDER) that records its calls in
// pers_AccessorySessionFake.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Message 0x2C31: the registration of an accessory client (word 8).
void pers_AccessorySessionMessage(uint32_t client);

struct PersAccessorySessionFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
PersAccessorySessionFake* pers_AccessorySessionFake();
void pers_AccessorySessionFakeReset();

#include "pers/services/accessory_session_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
PersAccessorySessionFake g;
}  // namespace

PersAccessorySessionFake* pers_AccessorySessionFake() { return &g; }
void pers_AccessorySessionFakeReset() { g = {}; }

void pers_AccessorySessionMessage(uint32_t client) {
  PLACEHOLDER("pers_AccessorySessionMessage");
  sys_StandinRecord(g, "pers_AccessorySessionMessage " + std::to_string(client));
}

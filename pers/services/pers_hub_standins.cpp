#include "pers/services/pers_hub_standins.h"

#include <string>

#include "core/standin_calls.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

PersHubFake g;

}  // namespace

PersHubFake* pers_HubFake() { return &g; }
void pers_HubStandinsTestReset() { g = {}; }

// ---- Stand-ins the list service, the channel information replies and the
// posting functions call ------------------------------------------------------

void pers_LogSlotEvent(uint32_t a, uint32_t b, uint32_t d) {
  PLACEHOLDER("pers_LogSlotEvent");
  sys_StandinRecord(g, "pers_LogSlotEvent " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d));
}

void pers_HandleCommandText(uint32_t a, uint8_t node, uint8_t port, const char* text) {
  PLACEHOLDER("pers_HandleCommandText");
  sys_StandinRecord(g, "pers_HandleCommandText " + std::to_string(a) + " " + std::to_string(node) + " " +
                           std::to_string(port) + " " + std::string(text));
}


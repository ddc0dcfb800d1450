#include "pers/services/pers_hub_standins.h"

#include "core/standin_calls.h"
#include "core/task.h"
#include "pers/services/pers_posting.h"
#include "platform/hal/hal.h"

namespace {

// Sorted by id for pers_KeyValueFind.
constexpr PersKeyValue kOwners[] = {{0x1CC8, TASK_CP}, {0x1CC9, TASK_CP}};

PersHubFake g;

}  // namespace

PersHubFake* pers_HubFake() { return &g; }
void pers_HubStandinsTestReset() { g = {}; }

uint32_t pers_MessageTaskFor(uint16_t id) {
  PLACEHOLDER("pers_MessageTaskFor");
  uint32_t task = 0;
  return pers_KeyValueFind(id, &task, kOwners, sizeof kOwners / sizeof kOwners[0]) ? task : TASK_PERS;
}

void pers_HubPreHandler(TaskMessage* m) {
  PLACEHOLDER("pers_HubPreHandler");
  sys_StandinRecord(g, "pers_HubPreHandler " + std::to_string(m->id));
}

// ---- Stand-ins the list service, the channel information replies and the
// posting functions call ------------------------------------------------------

void pers_LogSlotEvent(uint32_t a, uint32_t b, uint32_t d) {
  PLACEHOLDER("pers_LogSlotEvent");
  sys_StandinRecord(g, "pers_LogSlotEvent " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(d));
}

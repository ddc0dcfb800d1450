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

// ---- Stand-ins the hub calls, by the module they will belong to ----
// The channel information replies and radio status reports (pers/services/).
void pers_ChannelInfoRequest(TaskMessage* m) {
  PLACEHOLDER("pers_ChannelInfoRequest");
  sys_StandinRecord(g, "pers_ChannelInfoRequest " + sys_StandinId(m));
}
// The list service (pers/core/).
void list_OpenRequest(TaskMessage* m) {
  PLACEHOLDER("list_OpenRequest");
  sys_StandinRecord(g, "list_OpenRequest " + sys_StandinId(m));
}
void list_ItemsRequest(TaskMessage* m) {
  PLACEHOLDER("list_ItemsRequest");
  sys_StandinRecord(g, "list_ItemsRequest " + sys_StandinId(m));
}
void list_CloseRequest(TaskMessage* m) {
  PLACEHOLDER("list_CloseRequest");
  sys_StandinRecord(g, "list_CloseRequest " + sys_StandinId(m));
}
void list_SelectRequest(TaskMessage* m) {
  PLACEHOLDER("list_SelectRequest");
  sys_StandinRecord(g, "list_SelectRequest " + sys_StandinId(m));
}
void list_UpdateRequest(TaskMessage* m) {
  PLACEHOLDER("list_UpdateRequest");
  sys_StandinRecord(g, "list_UpdateRequest " + sys_StandinId(m));
}

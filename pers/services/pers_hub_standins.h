// The PERS hub's services not built yet: the task that owns a 0x1C00-class
// id (the UILOW task's routing), and, below, the channel information step and
// the list service requests the hub calls. Stand-ins with their final names
// (marked PLACEHOLDER); the hub's stand-ins record their calls in
// pers_HubFake ("name id").
//
// Any task (the lookup); PERS task (the others).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/msg.h"

// The task a 0x1C00-class message belongs to: 0x1CC8 and 0x1CC9 the CP task,
// every other id the PERS task.
uint32_t pers_MessageTaskFor(uint16_t id);

struct PersHubFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
PersHubFake* pers_HubFake();
void pers_HubStandinsTestReset();

// ---- Stand-ins the hub calls, by the module they will belong to ----
// The channel information replies and radio status reports (pers/services/):
// the hub's second step.
void pers_ChannelInfoRequest(TaskMessage* m);
// The list service (pers/core/): its requests.
void list_OpenRequest(TaskMessage* m);
void list_ItemsRequest(TaskMessage* m);
void list_CloseRequest(TaskMessage* m);
void list_SelectRequest(TaskMessage* m);
void list_UpdateRequest(TaskMessage* m);

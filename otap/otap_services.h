// Over-the-air programming services the PERS task's start-up and dispatch
// call. The update queries (otap_IsUpdatePending, otap_PostStatus,
// otap_OnServiceMode) are not built yet: stand-ins with their final names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "otap/otap_entity.h"

// No over-the-air update is pending until the service exists (tests set one).
bool otap_IsUpdatePending();
void otap_UpdatePendingTestSet(bool pending);
void otap_PostStatus(uint32_t status);
void otap_OnServiceMode(uint32_t reason);
// The PERS task's start: the operation permission (otap_SetOperationPermission).
void otap_PostStart(uint32_t flag);

// Test support: the stand-ins above record their calls here ("name args",
// a message by its id in hex) and answer from it. The entries other
// subsystems call are recorded as they are called: otap_PostStart "<flag>",
// otap_EntityStartPost, otap_UserOperationRequest "<kind>", otap_BearerUpPost
// "<id hex> <kind> <mtu> <rate> <metric> <profile>", otap_BearerDownPost
// "<id hex>".
struct OtapPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
OtapPersFake* otap_PersFake();
void otap_PersFakeReset();
void otap_RecordNotice(const std::string& call);

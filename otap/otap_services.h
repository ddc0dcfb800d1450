// Over-the-air programming services the PERS task's start-up and dispatch
// call. Not built yet: stand-ins with their final names.
#pragma once

#include <cstdint>

// No over-the-air update is pending until the service exists (tests set one).
bool otap_IsUpdatePending();
void otap_UpdatePendingTestSet(bool pending);
void otap_PostStatus(uint32_t status);
void otap_OnServiceMode(uint32_t reason);
void otap_PostStart(uint32_t flag);
void otap_Message1D14(uint32_t value);
void otap_EntityStartPost();

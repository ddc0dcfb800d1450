// Over-the-air programming services the PERS task's start-up and dispatch
// call. Not built yet: stand-ins with their final names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// No over-the-air update is pending until the service exists (tests set one).
bool otap_IsUpdatePending();
void otap_UpdatePendingTestSet(bool pending);
void otap_PostStatus(uint32_t status);
void otap_OnServiceMode(uint32_t reason);
void otap_PostStart(uint32_t flag);
void otap_Message1D14(uint32_t value);
void otap_EntityStartPost();

// Test support: the stand-ins above record their calls here ("name args",
// a message by its id in hex) and answer from it.
struct OtapPersFake {
  std::vector<std::string> calls;
  std::vector<std::string>* log;  // when set, the calls also go here
};
OtapPersFake* otap_PersFake();
void otap_PersFakeReset();

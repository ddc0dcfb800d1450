#include "otap/otap_services.h"

#include "platform/hal/hal.h"

namespace {
bool g_pending;
}  // namespace

bool otap_IsUpdatePending() {
  PLACEHOLDER("otap_IsUpdatePending");
  return g_pending;
}
void otap_UpdatePendingTestSet(bool pending) { g_pending = pending; }
void otap_PostStatus(uint32_t) { PLACEHOLDER("otap_PostStatus"); }
void otap_OnServiceMode(uint32_t) { PLACEHOLDER("otap_OnServiceMode"); }
void otap_PostStart(uint32_t) { PLACEHOLDER("otap_PostStart"); }
void otap_Message1D14(uint32_t) { PLACEHOLDER("otap_Message1D14"); }
void otap_EntityStartPost() { PLACEHOLDER("otap_EntityStartPost"); }

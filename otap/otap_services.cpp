#include "otap/otap_services.h"

#include <string>

#include "core/standin_calls.h"
#include "otap/operation_requests.h"
#include "platform/hal/hal.h"

namespace {

OtapPersFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

OtapPersFake* otap_PersFake() { return &g_fake; }
void otap_PersFakeReset() { g_fake = {}; }
void otap_RecordNotice(const std::string& call) { Record(call); }

namespace {
bool g_pending;
}  // namespace

bool otap_IsUpdatePending() {
  PLACEHOLDER("otap_IsUpdatePending");
  return g_pending;
}
void otap_UpdatePendingTestSet(bool pending) { g_pending = pending; }
void otap_PostStatus(uint32_t a0) {
  PLACEHOLDER("otap_PostStatus");
  Record(std::string("otap_PostStatus") + " " + std::to_string(a0));
}
void otap_OnServiceMode(uint32_t a0) {
  PLACEHOLDER("otap_OnServiceMode");
  Record(std::string("otap_OnServiceMode") + " " + std::to_string(a0));
}
void otap_PostStart(uint32_t flag) {
  Record("otap_PostStart " + std::to_string(flag));
  otap_SetOperationPermission(static_cast<uint8_t>(flag));
}

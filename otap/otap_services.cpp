#include "otap/otap_services.h"

#include <cstdio>
#include <string>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

OtapPersFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

OtapPersFake* otap_PersFake() { return &g_fake; }
void otap_PersFakeReset() { g_fake = {}; }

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
void otap_PostStart(uint32_t a0) {
  PLACEHOLDER("otap_PostStart");
  Record(std::string("otap_PostStart") + " " + std::to_string(a0));
}
void otap_Message1D14(uint32_t a0) {
  PLACEHOLDER("otap_Message1D14");
  Record(std::string("otap_Message1D14") + " " + std::to_string(a0));
}
void otap_EntityStartPost() {
  PLACEHOLDER("otap_EntityStartPost");
  Record("otap_EntityStartPost");
}
void otap_BearerUpPost(uint32_t id, const OtapBearerInfo* info) {
  PLACEHOLDER("otap_BearerUpPost");
  char text[96];
  std::snprintf(text, sizeof text, "otap_BearerUpPost %x %u %u %u %u %u", id, info->kind, info->mtu, info->rate,
                info->metric, info->profile);
  Record(text);
}
void otap_BearerDownPost(uint32_t id) {
  PLACEHOLDER("otap_BearerDownPost");
  char text[40];
  std::snprintf(text, sizeof text, "otap_BearerDownPost %x", id);
  Record(text);
}

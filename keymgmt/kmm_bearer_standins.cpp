#include "keymgmt/kmm_bearer_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
KmmBearerFake g_fake;
}  // namespace

KmmBearerFake* kmm_BearerFake() { return &g_fake; }

void kmm_EngineModePost(uint32_t mode) {
  PLACEHOLDER("kmm_EngineModePost");
  sys_StandinRecord(g_fake, "kmm_EngineModePost " + std::to_string(mode));
}

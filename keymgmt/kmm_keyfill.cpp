#include "keymgmt/kmm_keyfill.h"

#include <string>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

KmmPersFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

KmmPersFake* kmm_PersFake() { return &g_fake; }
void kmm_PersFakeReset() { g_fake = {}; }

const PortOwnerOps kmm_KeyfillPortOps = {kmm_KeyfillPortOpen, kmm_KeyfillPortClose};

uint32_t kmm_KeyfillPortOpen(IoDevice*, PortBridge*, IoDevice*, IoDevice*) {
  PLACEHOLDER("kmm_KeyfillPortOpen");
  return 0;
}
void kmm_KeyfillPortClose(IoDevice*, PortBridge*, IoDevice*, IoDevice*) {
  PLACEHOLDER("kmm_KeyfillPortClose");
  Record("kmm_KeyfillPortClose");
}

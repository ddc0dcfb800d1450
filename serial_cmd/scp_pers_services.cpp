#include "serial_cmd/scp_pers_services.h"

#include <string>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

ScpPersFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

ScpPersFake* scp_PersFake() { return &g_fake; }
void scp_PersFakeReset() { g_fake = {}; }

void scp_OnEvent0C06() {
  PLACEHOLDER("scp_OnEvent0C06");
  Record("scp_OnEvent0C06");
}
void scp_OnEvent0C24() {
  PLACEHOLDER("scp_OnEvent0C24");
  Record("scp_OnEvent0C24");
}

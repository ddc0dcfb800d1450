#include "otap/otap_services.h"

#include <string>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

OtapPersFake g_fake;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

OtapPersFake* otap_PersFake() { return &g_fake; }
void otap_PersFakeReset() { g_fake = {}; }
void otap_RecordNotice(const std::string& call) { Record(call); }


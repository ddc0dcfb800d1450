#include "location/location_client.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {

LocationClientFake g_fake;
constexpr uint32_t kClientId = 1;

void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }

}  // namespace

LocationClientFake* location_ClientFake() { return &g_fake; }
void location_ClientFakeReset() { g_fake = {}; }

uint32_t location_client_register(LocationFixFn fn, uint32_t kind, uint32_t mode) {
  PLACEHOLDER("location_client_register");
  g_fake.fn = fn;
  Record("location_client_register " + std::to_string(kind) + " " + std::to_string(mode));
  return kClientId;
}
void location_client_set_interval(uint32_t client, uint32_t interval_ms, uint32_t flag) {
  PLACEHOLDER("location_client_set_interval");
  Record("location_client_set_interval " + std::to_string(client) + " " + std::to_string(interval_ms) + " " +
         std::to_string(flag));
}
bool pers_GpsPortEnabled() {
  PLACEHOLDER("pers_GpsPortEnabled");
  return g_fake.gps_port_enabled;
}

#include "location/loc_emergency_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
LocEmergencyFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

LocEmergencyFake* loc_EmergencyFake() { return &g; }
void loc_EmergencyStandinsTestReset() { g = {}; }

void gps_PostEmergencyFollowUp() {
  PLACEHOLDER("gps_PostEmergencyFollowUp");
  Record("gps_PostEmergencyFollowUp");
}

void loc_RegisterSessionCallbacks(LocSwitchFn on_switch, LocQueryFn query, LocResultFn result) {
  PLACEHOLDER("loc_RegisterSessionCallbacks");
  g.on_switch = on_switch;
  g.query = query;
  g.result = result;
}

void loc_SessionEvent(uint32_t mode, const PositionResult* result) {
  PLACEHOLDER("loc_SessionEvent");
  Record("loc_SessionEvent " + std::to_string(mode));
  if (result != nullptr) g.last_result = *result;
}

void nmea_StartOneShotClient(uint32_t argument, NmeaFirstByteFn fn, uint32_t) {
  PLACEHOLDER("nmea_StartOneShotClient");
  Record("nmea_StartOneShotClient " + std::to_string(argument));
  if (g.hold_sentence) {
    g.sentence = fn;
    return;
  }
  if (fn != nullptr) fn(g.first_byte);
}

void nmea_StartQueryClient(uint32_t argument, NmeaFirstByteFn, uint32_t enable) {
  PLACEHOLDER("nmea_StartQueryClient");
  Record("nmea_StartQueryClient " + std::to_string(argument) + " " + std::to_string(enable));
}


bool gps_HasAlternateHandler() {
  PLACEHOLDER("gps_HasAlternateHandler");
  return g.alternate;
}

void gps_RunAlternateHandler() {
  PLACEHOLDER("gps_RunAlternateHandler");
  Record("gps_RunAlternateHandler");
}

#include "trunking/trk_unit_activity_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
TrkUnitActivityFake g_unit_activity;
void RecordUnitActivity(const std::string& call) { sys_StandinRecord(g_unit_activity, call); }
}  // namespace

TrkUnitActivityFake* trk_UnitActivityFake() { return &g_unit_activity; }
void trk_UnitActivityStandinsTestReset() { g_unit_activity = {}; }

uint32_t trk_UnitGroupCallStart(uint16_t group, void (*)(uint32_t)) {
  PLACEHOLDER("trk_UnitGroupCallStart");
  RecordUnitActivity("trk_UnitGroupCallStart " + std::to_string(group));
  return g_unit_activity.call_answer;
}

uint32_t trk_UnitAliasLookup(uint8_t serviceByte, uint16_t serviceWord, uint32_t kind) {
  PLACEHOLDER("trk_UnitAliasLookup");
  RecordUnitActivity("trk_UnitAliasLookup " + std::to_string(serviceByte) + " " + std::to_string(serviceWord) + " " +
                     std::to_string(kind));
  return g_unit_activity.alias_value;
}

void trk_UnitDigitalChannelRefresh() {
  PLACEHOLDER("trk_UnitDigitalChannelRefresh");
  RecordUnitActivity("trk_UnitDigitalChannelRefresh");
}

void trk_UnitActivityLinksSetup() {
  PLACEHOLDER("trk_UnitActivityLinksSetup");
  RecordUnitActivity("trk_UnitActivityLinksSetup");
}

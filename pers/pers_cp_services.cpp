#include "pers/pers_cp_services.h"

#include "platform/hal/hal.h"

namespace {
PersCpFake g_fake;
}  // namespace

PersCpFake* pers_CpFake() { return &g_fake; }

void pers_StatusModuleInit() { PLACEHOLDER("pers_StatusModuleInit"); }
uint32_t pers_IsEventFanoutEnabled() {
  PLACEHOLDER("pers_IsEventFanoutEnabled");
  return g_fake.fanout_enabled;
}
uint32_t pers_GetStatusMode() {
  PLACEHOLDER("pers_GetStatusMode");
  return g_fake.status_mode;
}
void pers_StatusModeRefresh() {
  PLACEHOLDER("pers_StatusModeRefresh");
  g_fake.status_mode_refreshes++;
}
uint32_t pers_GetStatusModeAlt() {
  PLACEHOLDER("pers_GetStatusModeAlt");
  return g_fake.status_mode_alt;
}
uint32_t pers_StatusProfileSet(const uint16_t* area) {
  PLACEHOLDER("pers_StatusProfileSet");
  for (uint32_t i = 0; i < 9; i++) g_fake.profile_area[i] = area[i];
  return g_fake.profile_refused != 0 ? 0 : 1;
}
void pers_StatusCountersSet(uint32_t first, uint32_t second) {
  PLACEHOLDER("pers_StatusCountersSet");
  g_fake.counters[0] = first;
  g_fake.counters[1] = second;
}
uint32_t pers_StatusRecordReports(uint32_t slot) {
  PLACEHOLDER("pers_StatusRecordReports");
  return slot < 2 ? g_fake.status_reports[slot] : 0;
}
void pers_StatusRecordsUpdate(uint32_t kind) {
  PLACEHOLDER("pers_StatusRecordsUpdate");
  g_fake.status_updates++;
  g_fake.last_status_update = kind;
}

#include "location/loc_trigger_standins.h"

#include "core/standin_calls.h"
#include "pers/status/location_trigger.h"
#include "platform/hal/hal.h"

namespace {
LocTriggerFake g_fake;
bool g_installed = false;
void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }
}  // namespace

LocTriggerFake* loc_TriggerFake() {
  g_installed = true;
  return &g_fake;
}
void loc_TriggerStandinsTestReset() {
  g_fake = {};
  g_installed = false;
}

bool loc_TriggerFakeInstalled() { return g_installed; }
void loc_TriggerFakeRecord(const std::string& call) { Record(call); }

void loc_TriggerFakeEvaluate() {
  Record("loc_TriggersEvaluate");
  const std::vector<LocTriggerEntry> entries = g_fake.entries;  // an evaluation may change the list
  for (const LocTriggerEntry& e : entries) pers_LocTriggerEvaluate(&e);
}

bool loc_TriggerFakeAcceptWait(uint32_t wait_ms) {
  Record("loc_TriggerAcceptWait " + std::to_string(wait_ms));
  return g_fake.accept_wait;
}

void loc_TriggerFakeCheck(const LocTriggerEntry* entry, uint32_t interval_ms, const uint8_t* record_a,
                          const uint8_t* record_b) {
  Record("loc_TriggerCheck " + std::to_string(entry->kind) + " " + std::to_string(entry->value) + " " +
         std::to_string(interval_ms) + " " + std::to_string(record_a[0]) + " " + std::to_string(record_b[0]));
}

bool loc_TriggerFakeFill(uint8_t* request, const LocTriggerEntry* entry) {
  Record("loc_FillReportRequest " + std::to_string(entry->kind));
  if (g_fake.fill_fails) return false;
  request[12] = static_cast<uint8_t>(entry->kind);  // a body the tests can recognise
  return true;
}

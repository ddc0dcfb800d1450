#include "location/loc_trigger_standins.h"

#include "core/standin_calls.h"
#include "pers/status/location_trigger.h"
#include "platform/hal/hal.h"

namespace {
LocTriggerFake g_fake;
void Record(const std::string& call) { sys_StandinRecord(g_fake, call); }
}  // namespace

LocTriggerFake* loc_TriggerFake() { return &g_fake; }
void loc_TriggerStandinsTestReset() { g_fake = {}; }

void loc_TimeUpdatePost(const LocTimeRecord* time) {
  PLACEHOLDER("loc_TimeUpdatePost");
  Record("loc_TimeUpdatePost");
  sys_StandinKeep(g_fake.times, *time);
}

void loc_TriggersEvaluate() {
  PLACEHOLDER("loc_TriggersEvaluate");
  Record("loc_TriggersEvaluate");
  const std::vector<LocTriggerEntry> entries = g_fake.entries;  // an evaluation may change the list
  for (const LocTriggerEntry& e : entries) pers_LocTriggerEvaluate(&e);
}

void loc_TriggerReportDone() {
  PLACEHOLDER("loc_TriggerReportDone");
  Record("loc_TriggerReportDone");
}

void loc_TriggerRearm() {
  PLACEHOLDER("loc_TriggerRearm");
  Record("loc_TriggerRearm");
}

bool loc_TriggerAcceptWait(uint32_t wait_ms) {
  PLACEHOLDER("loc_TriggerAcceptWait");
  Record("loc_TriggerAcceptWait " + std::to_string(wait_ms));
  return g_fake.accept_wait;
}

void loc_TriggerCheck(const LocTriggerEntry* entry, uint32_t interval_ms, const uint8_t* record_a,
                      const uint8_t* record_b) {
  PLACEHOLDER("loc_TriggerCheck");
  Record("loc_TriggerCheck " + std::to_string(entry->kind) + " " + std::to_string(entry->value) + " " +
         std::to_string(interval_ms) + " " + std::to_string(record_a[0]) + " " + std::to_string(record_b[0]));
}

uint32_t loc_CurrentChannelValue() {
  PLACEHOLDER("loc_CurrentChannelValue");
  return g_fake.channel_value;
}

LocChannelRecord loc_CurrentChannelRecord() {
  PLACEHOLDER("loc_CurrentChannelRecord");
  return g_fake.record;
}

bool loc_FillReportRequest(uint8_t* request, const LocTriggerEntry* entry) {
  PLACEHOLDER("loc_FillReportRequest");
  Record("loc_FillReportRequest " + std::to_string(entry->kind));
  if (g_fake.fill_fails) return false;
  request[12] = static_cast<uint8_t>(entry->kind);  // a body the tests can recognise
  return true;
}

uint32_t loc_ActivityChannelValue() {
  PLACEHOLDER("loc_ActivityChannelValue");
  return g_fake.activity_value;
}

bool loc_TriggerEnabled() {
  PLACEHOLDER("loc_TriggerEnabled");
  return g_fake.enabled;
}

bool loc_TriggerForced() {
  PLACEHOLDER("loc_TriggerForced");
  return g_fake.forced;
}

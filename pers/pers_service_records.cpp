#include "pers/pers_service_records.h"

#include <algorithm>
#include <cstring>

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
PersServiceFake g_fake;

void Called(const char* name) { sys_StandinKeep(g_fake.calls, std::string(name)); }

void Keep(const ChannelServiceRecord* records, uint8_t count) {
  g_fake.last_count = count;
  std::memset(g_fake.records, 0, sizeof g_fake.records);
  std::copy_n(records, std::min<uint32_t>(count, CP_SERVICE_RECORDS), g_fake.records);
}
}  // namespace

PersServiceFake* pers_ServiceFake() { return &g_fake; }

void pers_ServiceRecordsSet(const ChannelServiceRecord* records, uint8_t count) {
  PLACEHOLDER("pers_ServiceRecordsSet");
  Called("pers_ServiceRecordsSet");
  Keep(records, count);
}
void pers_ServiceRequestPost(const ChannelServiceRecord* records, uint8_t count, uint32_t request, uint32_t,
                             uint32_t flag) {
  PLACEHOLDER("pers_ServiceRequestPost");
  Called("pers_ServiceRequestPost");
  Keep(records, count);
  g_fake.last_request = request;
  g_fake.last_flag = flag;
}
void pers_ServiceRecordsUpdate(const TaskMessage* request, const ChannelServiceRecord* records, uint8_t count) {
  PLACEHOLDER("pers_ServiceRecordsUpdate");
  Called("pers_ServiceRecordsUpdate");
  Keep(records, count);
  g_fake.last_request = request->id;
}

bool pers_StatusRequestAccept(uint32_t) {
  PLACEHOLDER("pers_StatusRequestAccept");
  Called("pers_StatusRequestAccept");
  return !g_fake.refuse_request;
}
void pers_StatusNotify(uint32_t) {
  PLACEHOLDER("pers_StatusNotify");
  Called("pers_StatusNotify");
}
bool pers_StatusSequenceReport(uint32_t, const CpCodeSequence* sequence) {
  PLACEHOLDER("pers_StatusSequenceReport");
  Called("pers_StatusSequenceReport");
  g_fake.last_sequence = *sequence;
  return !g_fake.refuse_report;
}
bool pers_StatusSubtype2Set(const Subtype2Area* area) {
  PLACEHOLDER("pers_StatusSubtype2Set");
  Called("pers_StatusSubtype2Set");
  g_fake.last_area = *area;
  return !g_fake.refuse_area;
}
uint32_t pers_IsStatusModeOn() {
  PLACEHOLDER("pers_IsStatusModeOn");
  return 0;
}
uint32_t pers_GetStatusModeSecondary() {
  PLACEHOLDER("pers_GetStatusModeSecondary");
  return g_fake.secondary_mode;
}

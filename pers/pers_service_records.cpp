#include "pers/pers_service_records.h"

#include <algorithm>
#include <cstring>

namespace {

PersServiceRecordsView g;

void Keep(const ChannelServiceRecord* records, uint8_t count) {
  g.count = static_cast<uint8_t>(std::min<uint32_t>(count, CP_SERVICE_RECORDS));
  std::memset(g.records, 0, sizeof g.records);
  if (records != nullptr) std::copy_n(records, g.count, g.records);
}

}  // namespace

void pers_ServiceRecordsSet(const ChannelServiceRecord* records, uint8_t count) {
  Keep(records, count);
  ++g.sets;
}

void pers_ServiceRequestPost(const ChannelServiceRecord* records, uint8_t count, uint32_t request, uint32_t,
                             uint32_t flag) {
  Keep(records, count);
  g.request = request;
  g.flag = flag;
  ++g.posts;
}

void pers_ServiceRecordsUpdate(const TaskMessage* request, const ChannelServiceRecord* records, uint8_t count) {
  Keep(records, count);
  g.request = request != nullptr ? request->id : 0;
  ++g.updates;
}

PersServiceRecordsView pers_ServiceRecordsView() { return g; }
void pers_ServiceRecordsTestReset() { g = {}; }

// The PERS-side keeper of the channel service records: the CP task hands it
// the records of the channel in use (up to three, copied), the request word
// and flag of a service request, and the request id of an update; each kind
// of hand-over is counted. The status service of the signalling services is
// the status module's (pers/status/status_module.h).
//
// Called on the CP task; the tasks run one at a time, so no lock is taken.
#pragma once

#include <cstdint>

#include "cp/network/service_records.h"
#include "cp/network/signalling_services.h"
#include "pers/status/status_module.h"

void pers_ServiceRecordsSet(const ChannelServiceRecord* records, uint8_t count);
void pers_ServiceRequestPost(const ChannelServiceRecord* records, uint8_t count, uint32_t request, uint32_t zero,
                             uint32_t flag);
// The request is the PERS update message (read during the call).
void pers_ServiceRecordsUpdate(const TaskMessage* request, const ChannelServiceRecord* records, uint8_t count);

struct PersServiceRecordsView {
  uint8_t count;  // records kept (at most CP_SERVICE_RECORDS)
  ChannelServiceRecord records[CP_SERVICE_RECORDS];
  uint32_t request;  // the last request word, or the update message's id
  uint32_t flag;     // the last request's flag
  uint32_t sets, posts, updates;
};
PersServiceRecordsView pers_ServiceRecordsView();
void pers_ServiceRecordsTestReset();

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
#include "cp/upcalls.h"
#include "pers/status/status_module.h"

struct PersServiceRecordsView {
  uint8_t count;  // records kept (at most CP_SERVICE_RECORDS)
  ChannelServiceRecord records[CP_SERVICE_RECORDS];
  uint32_t request;  // the last request word, or the update message's id
  uint32_t flag;     // the last request's flag
  uint32_t sets, posts, updates;
};
PersServiceRecordsView pers_ServiceRecordsView();
void pers_ServiceRecordsTestReset();

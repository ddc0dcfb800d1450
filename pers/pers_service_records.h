// The PERS-side services analog signalling hands over to: the channel
// service records and their requests, and the
// status service of the signalling services (request accept check, notify,
// sequence report, the sub-type 2 area and the status mode words).
//
// Not built yet: stand-ins with their final names that record their calls
// (pers_ServiceFake); the status service accepts unless told otherwise and
// its mode words are 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cp/network/service_records.h"
#include "cp/network/signalling_services.h"

void pers_ServiceRecordsSet(const ChannelServiceRecord* records, uint8_t count);
void pers_ServiceRequestPost(const ChannelServiceRecord* records, uint8_t count, uint32_t request, uint32_t zero,
                             uint32_t flag);
// The request is the PERS update message (read during the call).
void pers_ServiceRecordsUpdate(const TaskMessage* request, const ChannelServiceRecord* records, uint8_t count);

// Status service of the signalling services.
bool pers_StatusRequestAccept(uint32_t request);
void pers_StatusNotify(uint32_t request);
bool pers_StatusSequenceReport(uint32_t service, const CpCodeSequence* sequence);
bool pers_StatusSubtype2Set(const Subtype2Area* area);
uint32_t pers_IsStatusModeOn();
uint32_t pers_GetStatusModeSecondary();

struct PersServiceFake {
  std::vector<std::string> calls;  // the stand-ins reached, in order
  uint8_t last_count;
  ChannelServiceRecord records[CP_SERVICE_RECORDS];
  uint32_t last_request;
  uint32_t last_flag;
  bool refuse_request;  // pers_StatusRequestAccept answers false
  bool refuse_report;   // pers_StatusSequenceReport answers false
  bool refuse_area;     // pers_StatusSubtype2Set answers false
  CpCodeSequence last_sequence;
  Subtype2Area last_area;
  uint32_t secondary_mode;
};
PersServiceFake* pers_ServiceFake();

// Trunking's P25 channel service records of a network (types 0, 2, 3 and
// 6). Not built yet: a stand-in with its final name that fills nothing
// unless a test sets records to copy (trk_ServiceRecordsFake).
#pragma once

#include <cstdint>

#include "cp/network/service_records.h"

// Fills at most max records of the network; returns how many.
uint8_t trk_ServiceRecordsFill(ChannelServiceRecord* records, uint32_t max, uint16_t network);

struct TrkServiceRecordsFake {
  uint8_t count;  // records to copy (at most 3)
  ChannelServiceRecord records[CP_SERVICE_RECORDS];
  uint32_t calls;
  uint16_t last_network;
};
TrkServiceRecordsFake* trk_ServiceRecordsFake();

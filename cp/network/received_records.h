// The data service's two received-record buffers: each holds one received
// data record already laid out as a frame without its checksum (type 's',
// two hex length digits, payload; room for the checksum and a terminator,
// 134 characters in all) and the count of characters stored. The first
// (high) buffer is taken before the second (low) one. The serial command
// data delivery sends from them and the data service's release and timer
// stop empty them; received short data goes to the port through the short
// data bridge itself, so in this radio nothing fills them and a delivery
// reports no data.
#pragma once

#include <cstdint>

constexpr uint32_t CP_DATA_RECORD_SIZE = 134;

struct CpDataRecordBuffer {
  char data[CP_DATA_RECORD_SIZE];
  uint8_t fill;  // characters stored
};

CpDataRecordBuffer* cp_DataQueueHigh();
CpDataRecordBuffer* cp_DataQueueLow();

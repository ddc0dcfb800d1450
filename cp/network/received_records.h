// The data service's two received-record buffers: each holds one received
// data record already laid out as a frame without its checksum (type 's',
// two upper-case hex length digits, payload; room for the checksum and a
// terminator, 134 characters in all) and the count of characters stored.
// The first (high) buffer is taken before the second (low) one, for storing
// and for delivery alike. The short data bridge stores each received message
// here (cp_DataRecordStore); the serial command data delivery sends from
// them, and the data service's release and timer stop empty them.
//
// Record layout (characters, as the serial port sees them before the
// checksum is appended):
//   OFFSET SIZE FIELD
//   0      1    's'
//   1      2    payload length, two upper-case hex digits (0..128)
//   3      n    the payload octets as they came
// Worked example: the payload "hi" is stored as 73 30 32 68 69, fill 5; the
// delivery appends the checksum "5A" (the two's complement of the byte sum
// 0x1A6, low byte).
//
// PERS task only (the short data bridge stores, the serial command delivery
// and the data service release).
#pragma once

#include <cstdint>

constexpr uint32_t CP_DATA_RECORD_SIZE = 134;
constexpr uint32_t CP_DATA_RECORD_PAYLOAD_MAX = 128;
constexpr uint32_t CP_DATA_RECORD_HEAD = 3;  // 's' and the two length digits

struct CpDataRecordBuffer {
  char data[CP_DATA_RECORD_SIZE];
  uint8_t fill;  // characters stored; 0 when free
};

enum class CpRecordStore : uint8_t {
  kStored,   // in the first free buffer
  kEmpty,    // no payload: nothing to deliver, nothing stored
  kTooLong,  // above CP_DATA_RECORD_PAYLOAD_MAX: dropped
  kFull,     // both buffers wait for delivery: dropped
};

CpDataRecordBuffer* cp_DataQueueHigh();
CpDataRecordBuffer* cp_DataQueueLow();

// Lays the n payload octets out as a record in the first free buffer; the
// caller keeps its payload. A drop (too long, both full) is counted.
[[nodiscard]] CpRecordStore cp_DataRecordStore(const uint8_t* payload, uint32_t n);
uint32_t cp_DataRecordDrops();
void cp_DataRecordsTestReset();

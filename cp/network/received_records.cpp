#include "cp/network/received_records.h"

#include <cstring>

#include "core/text.h"

namespace {
CpDataRecordBuffer g_high;
CpDataRecordBuffer g_low;
uint32_t g_drops;
}  // namespace

CpDataRecordBuffer* cp_DataQueueHigh() { return &g_high; }

CpDataRecordBuffer* cp_DataQueueLow() { return &g_low; }

CpRecordStore cp_DataRecordStore(const uint8_t* payload, uint32_t n) {
  if (n == 0 || payload == nullptr) return CpRecordStore::kEmpty;
  if (n > CP_DATA_RECORD_PAYLOAD_MAX) {
    ++g_drops;
    return CpRecordStore::kTooLong;
  }
  CpDataRecordBuffer* b = g_high.fill == 0 ? &g_high : g_low.fill == 0 ? &g_low : nullptr;
  if (b == nullptr) {
    ++g_drops;
    return CpRecordStore::kFull;
  }
  static_assert(CP_DATA_RECORD_HEAD + CP_DATA_RECORD_PAYLOAD_MAX + 3 <= CP_DATA_RECORD_SIZE,
                "a longest record keeps room for its checksum and terminator");
  b->data[0] = 's';
  char digits[3];
  sys_FormatHexByte(static_cast<uint8_t>(n), digits);
  b->data[1] = digits[0];
  b->data[2] = digits[1];
  std::memcpy(b->data + CP_DATA_RECORD_HEAD, payload, n);
  b->fill = static_cast<uint8_t>(CP_DATA_RECORD_HEAD + n);
  return CpRecordStore::kStored;
}

uint32_t cp_DataRecordDrops() { return g_drops; }

void cp_DataRecordsTestReset() {
  g_high = {};
  g_low = {};
  g_drops = 0;
}

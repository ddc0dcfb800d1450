#include "cp/network/received_records.h"

namespace {
CpDataRecordBuffer g_high;
CpDataRecordBuffer g_low;
}  // namespace

CpDataRecordBuffer* cp_DataQueueHigh() {
  return &g_high;
}

CpDataRecordBuffer* cp_DataQueueLow() {
  return &g_low;
}

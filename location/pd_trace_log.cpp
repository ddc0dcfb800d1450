#include "location/pd_trace_log.h"

#include "core/time_base.h"
#include "drivers/structured_log.h"

void pd_DataTraceLog(uint8_t direction, uint16_t length) {
  uint8_t* cursor = nullptr;
  SmlogRecord* r = log_SmlogRecordAlloc(&LOG_SMLOG_TEST, &cursor);
  if (r == nullptr) return;  // logging off or no free buffer (counted by the log)
  log_SmlogPutU32(&cursor, static_cast<uint32_t>(sys_NowMs()));
  log_SmlogPutU8(&cursor, direction);
  log_SmlogPutU16(&cursor, length);
  log_SmlogRecordSubmit(r);
}

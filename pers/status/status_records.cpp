#include "pers/status/status_records.h"

#include "core/fatal.h"
#include "platform/hal/hal.h"

namespace {

StatusRecord* g_records[2];
StatusRecord g_storage[2];

void AssertFree(uint32_t which) {
  if (g_records[which] != nullptr) SYS_FATAL(0, 0);
}

void Hold(uint16_t value) {
  if (g_records[1] == nullptr) SYS_FATAL(0, 0);
  g_records[1]->hold = value;
}

}  // namespace

void pers_StatusRecordAAssertFree() { AssertFree(0); }
void pers_StatusRecordBAssertFree() { AssertFree(1); }

void pers_StatusRecordHoldSet() { Hold(1); }
void pers_StatusRecordHoldClear() { Hold(0); }

StatusRecord* pers_StatusRecordTest(uint32_t which) { return which < 2 ? g_records[which] : nullptr; }

StatusRecord* pers_StatusRecordTestCreate(uint32_t which) {
  if (which >= 2) return nullptr;
  g_storage[which] = {};
  g_records[which] = &g_storage[which];
  return g_records[which];
}

void pers_StatusRecordsTestReset() { g_records[0] = g_records[1] = nullptr; }

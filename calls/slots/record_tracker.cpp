#include "calls/slots/record_tracker.h"

#include "platform/hal/hal.h"

namespace {
CallTrackedRecord g{0, CALL_TRACKED_NONE, 0, 0, false};
}  // namespace

void call_TrackedRecordLoad() { PLACEHOLDER("call_TrackedRecordLoad"); }
uint16_t call_TrackedRecordSelect(uint16_t) {
  PLACEHOLDER("call_TrackedRecordSelect");
  return 0;
}
void call_TrackedRecordRefresh(uint16_t) { PLACEHOLDER("call_TrackedRecordRefresh"); }
uint16_t call_TrackedRecordFor(uint16_t) {
  PLACEHOLDER("call_TrackedRecordFor");
  return g.record;
}
uint16_t call_TrackedNetworkFieldFor(uint16_t) {
  PLACEHOLDER("call_TrackedNetworkFieldFor");
  return g.network_field;
}
CallTrackedRecord call_TrackedRecordState() { return g; }
void call_TrackedRecordTestReset() { g = {0, CALL_TRACKED_NONE, 0, 0, false}; }

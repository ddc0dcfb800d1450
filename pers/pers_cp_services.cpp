#include "pers/pers_cp_services.h"

#include "pers/status/status_records.h"
#include "platform/hal/hal.h"

namespace {

struct Fanout {
  bool first;
  bool second;
};
Fanout g_fanout;

}  // namespace

void pers_StatusModuleInit() {
  // Both checks come before any state word changes.
  pers_StatusRecordAAssertFree();
  pers_StatusRecordBAssertFree();
  pers_StatusStateReset();
}

uint32_t pers_IsEventFanoutEnabled() { return g_fanout.first && g_fanout.second ? 1 : 0; }

void pers_EventFanoutTestSet(bool first, bool second) { g_fanout = {first, second}; }

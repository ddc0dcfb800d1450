#include "pers/pers_context_standins.h"

#include "core/standin_calls.h"
#include "platform/hal/hal.h"

namespace {
PersContextFake g;
void Record(const std::string& call) { sys_StandinRecord(g, call); }
}  // namespace

PersContextFake* pers_ContextFake() { return &g; }
void pers_ContextStandinsTestReset() { g = {}; }

void pers_ServiceStateClear() {
  PLACEHOLDER("pers_ServiceStateClear");
  Record("pers_ServiceStateClear");
}

void pers_ServiceStateSet(uint32_t (*query)()) {
  PLACEHOLDER("pers_ServiceStateSet");
  Record("pers_ServiceStateSet " + std::to_string(query != nullptr ? query() : 0));
}

void pers_InterconnectReread() {
  PLACEHOLDER("pers_InterconnectReread");
  Record("pers_InterconnectReread");
}

void pers_NotifyGroupApplied() {
  PLACEHOLDER("pers_NotifyGroupApplied");
  Record("pers_NotifyGroupApplied");
}

#include "pers/services/hub_state.h"

namespace {

struct HubState {
  uint32_t (*query)();
  uint32_t groupApplied;
};
HubState g = {};

}  // namespace

void pers_ServiceStateClear() { g.query = nullptr; }
void pers_ServiceStateSet(uint32_t (*query)()) { g.query = query; }
uint32_t pers_ServiceStateKept() { return g.query != nullptr ? g.query() : 0; }
bool pers_ServiceStateHasQuery() { return g.query != nullptr; }
void pers_NotifyGroupApplied() { ++g.groupApplied; }
uint32_t pers_GroupAppliedCount() { return g.groupApplied; }
void pers_HubStateTestReset() { g = {}; }

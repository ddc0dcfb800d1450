// The PERS hub's services that the channel context load calls: the
// service-state query (cleared, then set on a trunked system) and the
// telephone interconnect's re-read. Not built yet:
// stand-ins with their final names (marked PLACEHOLDER) that record their
// calls in pers_ContextFake.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void pers_ServiceStateClear();
// The query the hub answers its service-state requests with.
void pers_ServiceStateSet(uint32_t (*query)());
void pers_InterconnectReread();
// The hub's note that the talkgroup encryption state was applied again.
void pers_NotifyGroupApplied();

struct PersContextFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
};
PersContextFake* pers_ContextFake();
void pers_ContextStandinsTestReset();

// What the PERS hub keeps of what the channel context hands it: the query
// its service-state requests are answered with on a trunked system (set at
// every trunked load, cleared at every load before) and a count of the
// talkgroup encryption state applied again.
//
// PERS task.
#pragma once

#include <cstdint>

void pers_ServiceStateClear();
// The query is a function of the caller's module; the hub keeps the pointer.
void pers_ServiceStateSet(uint32_t (*query)());
// The kept query's answer; 0 while none is kept.
uint32_t pers_ServiceStateKept();
bool pers_ServiceStateHasQuery();
void pers_NotifyGroupApplied();
uint32_t pers_GroupAppliedCount();
void pers_HubStateTestReset();

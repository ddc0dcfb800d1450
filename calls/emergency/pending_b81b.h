// What the call sessions need of the exclusive level machine and of the
// monitor request, which are built beside them: the session hold of service
// 10, the 0x1401 hold test and the monitor state of a channel. Stand-ins
// with their final names (marked PLACEHOLDER) that record their calls in
// call_SessionPendingFake and answer from it.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Holds service 10 off while the session hold table is non-empty.
void call_ExclusiveHoldSessions();
// Releases the session hold of service 10.
void call_ExclusiveReleaseSessions();
// True while the 0x1401 hold of service 10 stands.
bool call_ExclusiveHoldRequest();
// True while the monitor is on for the channel.
bool call_MonitorIsOn(uint16_t channel);

struct CallSessionPendingFake {
  std::vector<std::string> calls;  // the hold calls, in order
  bool hold_request;
  bool monitor_on;
};
CallSessionPendingFake* call_SessionPendingFake();

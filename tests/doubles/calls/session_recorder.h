// A recorder in place of the session machine's entries, for the tests of
// the machine's users (the call request manager, the network scan and its
// selection client, the request dispatch). Two independent switches:
// - stand-in: starting the head, the preemption walk and a stop are only
//   recorded ("call_StartHeadSession", "call_PreemptBelow h",
//   "call_SessionStop h" in call_RequestFake);
// - forced reselection: a reselection answers `answer` at once, keeps its
//   callback (call_SessionTestReselectCallback) and is recorded
//   ("call_ReselectChannel channel accept" in call_RequestFake,
//   "call_RequestReselect" and "call_NotifySelectionUnusable code" in
//   call_NetScanFake).
// The machine's own entries serve what neither switch takes. The machine's
// test reset puts its own entries back: a test sets a switch after the boot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/call_pending.h"        // call_IsCallPending
#include "calls/channel_selection.h"   // the scan reports
#include "calls/service_requests.h"    // call_CancelServiceRequests
#include "calls/session_machine.h"

struct CallRequestFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
};
CallRequestFake* call_RequestFake();
void call_RequestStandinsTestReset();

struct CallNetScanFake {
  std::vector<std::string> calls;  // "name args" in call order
  std::vector<std::string>* log;   // when set, the calls also go here
};
CallNetScanFake* call_NetScanFake();
void call_NetScanStandinsTestReset();

void call_SessionTestStandIn(bool on);
void call_SessionTestForceReselect(bool on, uint32_t answer);
CallReselectDoneFn call_SessionTestReselectCallback();
// The answer of a forced call_RequestReselect computed as for a head that
// needs no session: refused without a selected channel or while the
// selection is busy, else done.
constexpr uint32_t CALL_RESELECT_AS_MANAGER = 0xFFFFFFFF;

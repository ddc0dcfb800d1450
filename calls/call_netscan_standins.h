// The call services as the network scan and its selection session client
// use them: whether a session object is in use. Until the session objects
// are built this is a stand-in with its final name (marked PLACEHOLDER) that
// answers from call_NetScanFake; the fake's log also takes the calls other
// tests' stand-ins record. The scan's reports are the channel selection's
// (calls/channel_selection.h).
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/channel_selection.h"  // the scan reports
#include "calls/session_machine.h"  // call_RequestReselect, call_NotifySelectionUnusable

constexpr uint32_t CALL_RESELECT_DONE = 0;    // call_RequestReselect: re-applied at once
constexpr uint32_t CALL_RESELECT_LATER = 2;   // call_RequestReselect: the result comes later
constexpr uint32_t CALL_RESELECT_REFUSED = 3;

bool call_SessionsBusy();

struct CallNetScanFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  // Answers.
  bool sessions_busy;
};
CallNetScanFake* call_NetScanFake();
void call_NetScanStandinsTestReset();

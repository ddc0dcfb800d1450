// The call and message services as the network scan and its selection
// session client use them: the scan reports and the call reports. Until the services are built these
// are stand-ins with their final names (marked PLACEHOLDER) that record
// their calls in call_NetScanFake and answer from it; the call-backs handed
// over are kept there so that a test can play the services' part.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calls/session_machine.h"  // call_RequestReselect, call_NotifySelectionUnusable

constexpr uint32_t CALL_RESELECT_DONE = 0;    // call_RequestReselect: re-applied at once
constexpr uint32_t CALL_RESELECT_LATER = 2;   // call_RequestReselect: the result comes later
constexpr uint32_t CALL_RESELECT_REFUSED = 3;

void call_ScanStartReport(uint16_t list, uint16_t selected, uint16_t selected2);
void call_ScanRefuse(uint16_t list, uint32_t code);
void call_ScanEndReport(uint16_t list);
void call_ScanLandingReport(uint16_t entry, uint32_t cls, uint32_t from_grant, uint32_t one, uint8_t first);
void call_CallEndReport(uint32_t reason);
void call_CallReleaseReport();
void call_ReleaseNotify();

struct CallNetScanFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
};
CallNetScanFake* call_NetScanFake();
void call_NetScanStandinsTestReset();

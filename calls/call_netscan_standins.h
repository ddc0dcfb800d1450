// The call and message services as the network scan and its selection
// session client use them: the activity arbiter, the reselection, the scan
// reports and the call reports. Until the services are built these
// are stand-ins with their final names (marked PLACEHOLDER) that record
// their calls in call_NetScanFake and answer from it; the call-backs handed
// over are kept there so that a test can play the services' part.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The record with which a service takes part in the activity arbiter, owned
// by the client: each call-back gets the client's tag; granted, pre-empted
// (a higher priority wants the activity), ended (a request of this client is
// not granted); slot 255 while not registered.
struct ArbiterClient {
  void (*granted)(uint32_t tag);
  void (*preempt)(uint32_t tag);
  void (*ended)(uint32_t tag);
  uint32_t tag;
  uint8_t slot;
};
constexpr uint8_t ARBITER_NO_SLOT = 255;

#include "calls/session_machine.h"  // call_RequestReselect, call_NotifySelectionUnusable

constexpr uint32_t CALL_RESELECT_DONE = 0;    // call_RequestReselect: re-applied at once
constexpr uint32_t CALL_RESELECT_LATER = 2;   // call_RequestReselect: the result comes later
constexpr uint32_t CALL_RESELECT_REFUSED = 3;

void call_ArbiterRequest(ArbiterClient* client, uint32_t priority);
void call_ArbiterRelease(ArbiterClient* client);
// A request that also sets the client's tag. The stand-in grants at once by
// a deferred call of the client's granted (with its tag) on the PERS task
// unless the fake's hold_tagged is set (then the test plays the arbiter).
void call_ArbiterRequestTagged(ArbiterClient* client, uint32_t priority, uint32_t tag);
void call_ScanStartReport(uint16_t list, uint16_t selected, uint16_t selected2);
void call_ScanRefuse(uint16_t list, uint32_t code);
void call_ScanEndReport(uint16_t list);
void call_ScanLandingReport(uint16_t entry, uint32_t cls, uint32_t from_grant, uint32_t one, uint8_t first);
bool call_SessionsBusy();
void call_CallEndReport(uint32_t reason);
void call_CallReleaseReport();
void call_ReleaseNotify();

struct CallNetScanFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  // Answers.
  bool hold_tagged;  // call_ArbiterRequestTagged does not grant
  bool sessions_busy;
  // Kept call-backs.
  ArbiterClient* arbiter;
};
CallNetScanFake* call_NetScanFake();
void call_NetScanStandinsTestReset();

// The call and message services as the network scan and its selection
// session client use them: the reselection, the scan
// reports, the channel selection record, the call reports and the
// cached trunked-member test of a list. Until the services are built these
// are stand-ins with their final names (marked PLACEHOLDER) that record
// their calls in call_NetScanFake and answer from it; the call-backs handed
// over are kept there so that a test can play the services' part.
//
// PERS task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using CallReselectResultFn = void (*)(uint32_t refused);

constexpr uint32_t CALL_RESELECT_DONE = 0;    // call_RequestReselect: re-applied at once
constexpr uint32_t CALL_RESELECT_LATER = 2;   // call_RequestReselect: the result comes later
constexpr uint32_t CALL_RESELECT_REFUSED = 3;
// call_NetScanFake's reselect_answer: answer as the manager does for a head
// that needs no session (refused without a selected channel or while the
// selection is busy, else done).
constexpr uint32_t CALL_RESELECT_AS_MANAGER = 0xFFFFFFFF;

uint32_t call_RequestReselect(CallReselectResultFn result);
void call_NotifySelectionUnusable(uint32_t code);
void call_ScanStartReport(uint16_t list, uint16_t selected, uint16_t selected2);
void call_ScanRefuse(uint16_t list, uint32_t code);
void call_ScanEndReport(uint16_t list);
void call_ScanLandingReport(uint16_t entry, uint32_t cls, uint32_t from_grant, uint32_t one, uint8_t first);
void call_ChannelSelect(uint16_t entry);
void call_ChannelNote(uint16_t entry);
uint16_t call_GetSelectedChannel();
bool call_IsCallActive();
uint16_t call_CallChannelGet();
bool call_SessionsBusy();
void call_ScanResumeCheck();
void call_CallEndReport(uint32_t reason);
void call_CallReleaseReport();
void call_ReleaseNotify();
bool call_ListHasTrunkedMember(uint16_t list);

struct CallNetScanFake {
  std::vector<std::string> calls;  // "name args" in call order (the queries are not recorded)
  std::vector<std::string>* log;   // when set, the calls also go here
  // Answers.
  uint32_t reselect_answer = CALL_RESELECT_AS_MANAGER;
  uint16_t selected_channel = 0xFFFF;
  bool call_active;
  uint16_t call_channel = 0xFFFF;
  bool sessions_busy;
  bool list_has_trunked;
  // Kept call-backs.
  CallReselectResultFn reselect_result;
};
CallNetScanFake* call_NetScanFake();
void call_NetScanStandinsTestReset();

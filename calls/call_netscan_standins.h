// The call and message services as the network scan and its selection
// session client use them: the activity arbiter, the selection sessions, the
// scan reports, the channel selection record, the call reports and the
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

// An activity arbiter client: granted, released, pre-empted.
struct CallArbiterClient {
  void (*granted)();
  void (*released)();
  void (*preempted)();
};

// The call-backs of a selection session, in this order: granted (session
// id), refused (session id, reason 2..7 or another), two unused, ended
// (session id).
struct SessionOps {
  void (*granted)(uint32_t id);
  void (*refused)(uint32_t id, uint32_t reason);
  void (*unused1)();
  void (*unused2)();
  void (*ended)(uint32_t id);
};
using CallCloseDoneFn = void (*)(uint32_t id);
using CallReselectResultFn = void (*)(uint32_t refused);

constexpr uint32_t CALL_SESSION_REFUSED = 2;  // call_OpenSession: refused at once
constexpr uint32_t CALL_RESELECT_LATER = 2;   // call_RequestReselect: the result comes later

void call_ArbiterRequest(const CallArbiterClient* client, uint32_t priority);
void call_ArbiterRelease(const CallArbiterClient* client);
// Opens a selection session (type 8, priority 4, level 2, 1, handle cell,
// call-backs, entry, 0, 0); writes the session id into *handle; returns
// CALL_SESSION_REFUSED when refused at once.
uint32_t call_OpenSession(uint32_t type, uint32_t priority, uint32_t level, uint32_t one, uint32_t* handle,
                          const SessionOps* ops, uint16_t entry, uint32_t zero1, uint32_t zero2);
// 0 on failure.
uint32_t call_CloseSession(uint32_t handle, uint32_t four, uint32_t two, CallCloseDoneFn done);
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
  uint32_t open_answer;       // call_OpenSession
  uint32_t session_id = 1;    // written into the handle cell
  uint32_t close_answer = 1;  // call_CloseSession
  uint32_t reselect_answer = CALL_RESELECT_LATER;
  uint16_t selected_channel = 0xFFFF;
  bool call_active;
  uint16_t call_channel = 0xFFFF;
  bool sessions_busy;
  bool list_has_trunked;
  // Kept call-backs.
  const CallArbiterClient* arbiter;
  const SessionOps* session_ops;
  CallCloseDoneFn close_done;
  CallReselectResultFn reselect_result;
};
CallNetScanFake* call_NetScanFake();
void call_NetScanStandinsTestReset();

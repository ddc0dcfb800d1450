// The call request manager: turns a request for the radio channel into a
// session and tells the requester how it went. It owns the CallRequest,
// which rides on the activity stack as an activity of type 44, and the
// session table: five CallSession records (handles 0..4, 5 = none) chained
// by priority from the head down (higher first; equal priorities newest
// first). The head owns the radio; lower sessions wait or are replaced.
//
// Ownership: a CallRequest is a heap record the activity stack frees with its
// activity. A CallSession is a heap record the table frees at removal; a
// refused open frees it at once and leaves *handle at 5. The last session of
// the table is never removed (the base call session of power-up).
//
// Requests from outside (PERS message 0x2800 from the user interface, the
// serial command protocol, the device API) name a zone-channel entry: an
// entry of 0xFFFF or at or beyond the entry count completes at once with 2
// and pushes nothing. Opens beyond five sessions are refused (2) and logged:
// a replaced session keeps its slot until the session machine releases it,
// so a burst of opens in normal use can find every slot taken. A close
// request keeps one pending record per session handle, so two closes before
// the posted run both complete.
//
// Reports to requesters (0x1C80 through pers_SendCallResult): the reason
// code of a reason is 0 for 0; 2 for 2, 6 and 13; 1 for the others. The
// kind-3 report for handle h is {code 0, kind 3, value h, flag 0} followed by
// the trunking state (0, 3) (0x1C86).
//
// PERS task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint32_t CALL_NO_SESSION = 5;
constexpr uint32_t CALL_SESSIONS = 5;
constexpr uint16_t CALL_NO_CHANNEL = 0xFFFF;

// Results of the open functions and of a request's completion.
enum : uint32_t {
  CALL_OPEN_STARTED = 0,   // at or above the head, being started (or the direct change was sent)
  CALL_OPEN_WAITING = 1,   // below a higher session, waiting in state 1
  CALL_OPEN_REFUSED = 2,   // refused, cancelled or ended without starting
  CALL_OPEN_DIRECT_FAILED = 3,
};

enum : uint32_t {
  CALL_LOG_CHAIN = 234,        // a broken chain or a removal of the lone session (handle, head)
  CALL_LOG_TABLE_FULL = 235,   // an open found all five slots taken (priority, kind)
  CALL_LOG_BAD_ENTRY = 236,    // a request naming no valid zone-channel entry (entry, node)
};

struct SessionOps {
  void (*granted)(uint32_t h, uint32_t reqNode, uint32_t reqPort);
  void (*ended)(uint32_t h, uint32_t reason, uint32_t reqNode, uint32_t reqPort);
  void (*suspended)(uint32_t h, uint32_t reqNode, uint32_t reqPort);
  void (*resumed)(uint32_t h, uint32_t reqNode, uint32_t port);
  void (*superseded)(uint32_t h, uint32_t reqNode, uint32_t reqPort, uint32_t byNode, uint32_t byPort);
};
extern const SessionOps CallSessionOps;
extern const SessionOps ActivitySessionOps;
// The channel restore's operations: those of CallSessionOps in a table of
// their own.
extern const SessionOps RestoreSessionOps;
// The position-triggered requests' operations: those of CallSessionOps with
// the grant's call start sent as a resumed one (call_PositionCallStart).
extern const SessionOps PositionSessionOps;

// Called when a closed session is gone; the activity stack passes its
// activity as user.
using CallClosedFn = void (*)(uint32_t h, uint32_t reqNode, uint32_t reqPort, void* user);
using CallRequestCompletion = void (*)(uint32_t result, uint32_t handle, uint32_t reqNode, uint32_t reqPort,
                                       uint32_t userWord);

struct CallRequest {
  uint32_t reqNode;
  uint32_t reqPort;
  uint8_t cls;
  uint32_t noWait;
  uint32_t* sessionOut;  // may be null
  CallRequestCompletion completion;  // may be null
  const SessionOps* ops;  // null: CallSessionOps
  uint16_t channel;
  uint8_t direct;
  uint8_t member;
  uint16_t address;
  uint32_t userWord;
  uint8_t started;
};

struct CallSession {
  uint8_t cls;
  uint32_t state;
  uint32_t priority;
  uint16_t channel;
  uint16_t member;
  uint32_t listKind;
  uint32_t listMode;
  uint8_t suspended;
  uint32_t attempts;
  uint32_t noWait;
  uint32_t kind;  // 1 call session, 0 service session
  uint32_t reqNode;
  uint32_t reqPort;
  uint32_t mode;  // 0 conventional, 1 trunked list, 2 follows the current channel
  const SessionOps* ops;
  uint32_t next;
  uint32_t replacedBy;
  uint8_t grantNotified;
  uint8_t heldFlag;
  uint8_t timed;
};

struct SessionSummary {
  uint8_t trunked;
  uint8_t holdFlag;
  uint32_t addrState;
  uint16_t address;
  uint32_t listChannel;
  uint32_t reqNode;
  uint32_t reqPort;
  uint8_t priority;
};

void call_SubmitCallRequest(uint8_t cls, uint32_t reqNode, uint32_t reqPort, uint32_t noWait, uint32_t* sessionOut,
                            CallRequestCompletion completion, const SessionOps* ops, uint16_t channel,
                            uint8_t direct, uint8_t member, uint16_t address, uint32_t userWord);
uint32_t call_StartCallSession(uint8_t cls, uint32_t reqNode, uint32_t reqPort, uint32_t noWait, uint32_t* handle,
                               const SessionOps* ops, uint16_t channel, uint8_t direct, uint8_t member,
                               uint16_t address);
uint32_t call_OpenSession(uint32_t priority, uint32_t reqNode, uint32_t reqPort, uint32_t noWait, uint32_t* handle,
                          const SessionOps* ops, uint16_t channel, uint8_t heldFlag, uint8_t timed);
uint32_t call_OpenTrunkedSession(uint32_t reqNode, uint32_t reqPort, uint16_t channel, uint16_t member,
                                 uint32_t listKind, uint32_t listMode, uint32_t* handle, const SessionOps* ops);
uint32_t call_OpenFollowSession(uint32_t priority, uint32_t reqNode, uint32_t reqPort, uint32_t noWait,
                                uint32_t* handle, const SessionOps* ops);
uint8_t call_CloseSessionWithUser(uint32_t handle, uint32_t reqNode, uint32_t reqPort, CallClosedFn closed,
                                  void* user);
uint8_t call_CloseSession(uint32_t handle, uint32_t reqNode, uint32_t reqPort, CallClosedFn closed);
void call_RunPendingClose();
// The session is gone (ended by the session machine): the pending close that
// names it completes, or its requester hears it was superseded.
void call_SessionGone(uint32_t h);
// Removes the session from the chain and frees it; false for the lone
// session (the base of the chain stays).
bool call_RemoveSession(uint32_t h);
// The kind-3 report for handle h to (node, port), then the trunking state (0, 3).
void call_KindThreeReport(uint32_t h, uint32_t node, uint32_t port);
uint8_t call_GetSessionSummary(SessionSummary* out);
uint8_t call_IsCallBlocked();
uint32_t call_AnswerNo();
uint32_t call_AnswerYes();
void call_ResetDataPath();

// PERS reports.
uint32_t call_ReasonCode(uint32_t reason);
void call_CallRequestResultToPers(uint32_t result, uint32_t handle, uint32_t node, uint32_t port, uint32_t userWord);
// The second call set-up (a programmed request of addressing kind 2): a call
// request of class 1 for the zone-channel entry `target` on behalf of the
// requester, whose grant starts the call through the position-triggered
// entry. ops null: PositionSessionOps; a caller's own operations call those
// of PositionSessionOps first.
void call_StartAlternativeSetup(uint16_t target, uint8_t node, uint8_t port, CallRequestCompletion completion,
                                const SessionOps* ops);
// PERS messages: 0x2800 from a port other than 1; 0x0C31 (re-posted as
// the channel event 0x2C00, messages/pers.h).
void call_OnMsg2800(TaskMessage* m);
void call_OnEvent0C31(TaskMessage* m);
constexpr uint16_t CALL_MSG_CHANNEL_EVENT = MSG_ID_CHANNEL_EVENT;

// Accessors of the session table; the defaults answer for empty slots.
bool call_HasHeadSession();
bool call_IsSessionValid(uint32_t h);
uint32_t call_GetHeadSession();
uint32_t call_GetNextSession(uint32_t h);
uint32_t call_GetOwnerSession();
void call_SetOwnerSession(uint32_t h);
uint32_t call_GetRequestedSession();
void call_SetRequestedSession(uint32_t h);
uint32_t call_GetReleasingSession();
void call_SetReleasingSession(uint32_t h);
uint32_t call_GetHeadMode();
uint32_t call_GetSessionMode(uint32_t h);
uint32_t call_GetSessionNode(uint32_t h);
uint32_t call_GetSessionPort(uint32_t h);
uint32_t call_GetHeadPriority();
uint32_t call_GetSessionPriority(uint32_t h);
bool call_IsListKind1(uint32_t h);
bool call_IsListKind0(uint32_t h);
bool call_IsListPlain(uint32_t h);
bool call_IsHeadService();
bool call_IsServiceSession(uint32_t h);
bool call_IsHeadCall();
bool call_IsCallSession(uint32_t h);
uint32_t call_GetSessionState(uint32_t h);
void call_SetSessionState(uint32_t h, uint32_t state);
void call_ClearAttempts(uint32_t h);
void call_CountAttempt(uint32_t h);
bool call_AttemptsExceeded(uint32_t h);
void call_MarkSuspended(uint32_t h);
bool call_IsSuspended(uint32_t h);
void call_ClearSuspended(uint32_t h);
uint16_t call_GetHeadChannel();
uint16_t call_GetSessionChannel(uint32_t h);
void call_SetSessionChannel(uint32_t h, uint16_t channel);
uint16_t call_GetSessionMember(uint32_t h);
bool call_IsNoWait(uint32_t h);
uint32_t call_GetReplacedBy(uint32_t h);
void call_SetReplacedBy(uint32_t h, uint32_t r);
const SessionOps* call_GetSessionOps(uint32_t h);
bool call_IsGrantNotified(uint32_t h);
void call_SetGrantNotified(uint32_t h);
bool call_IsHeadServiceOnChannel();
bool call_IsHeadActiveOnChannel();
// The raw sub-type (0x11527) of the running call request's network: the
// request of the top activity (type 44); 7 without one or without a network.
uint32_t call_CurrentChannelSubtype();
// An alert slot's call ended: a mark that stands until the call idles.
void call_MarkAlertCallEnd();
uint8_t call_AlertCallEndMarked();
void call_AlertCallEndClear();
// The PERS request dispatch's request-suspend flag as a byte: while set,
// calls are blocked.
uint8_t call_IsBlockingCondition();
// The last request slot to the CP task was released: the exclusive level's
// interval resumes unless a call is pending.
void call_RequestSlotsIdle();
// The radio's own call runs: the head session is a call active on its channel.
bool call_OwnCallRunning();
uint8_t call_GetHeldFlag(uint32_t h);
uint8_t call_IsTimed(uint32_t h);
uint8_t call_GetSessionClass(uint32_t h);

// The table empty (records dropped, not freed: at start the heap is new),
// handles and pending closes cleared: the call manager's start.
void call_SessionTableReset();
// Stores the channel-change call-back (one; null removes it) and calls it at
// once with the current channel index. It is called on the PERS task with
// every later change of the channel index.
void call_SetChannelCallback(void (*fn)(uint16_t channel));
// The controller of outgoing requests of kind 1: it enters its state 2
// holding the current channel when one begins and leaves it when it ends;
// the channel it holds in state 2, else 0xFFFF.
void call_ControllerKind1Begin();
void call_ControllerKind1End();
uint16_t call_ControllerChannel();
// Test support: the table reset, the 0x2800 handle variable back to 5, the
// controller idle.
void call_RequestsTestReset();
uint32_t call_Msg2800Handle();

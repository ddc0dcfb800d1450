// The call activity stack: every piece of radio work that needs the channel
// or the air runs as a CallActivity. Activities wait in one priority queue
// (at most 50; higher priority first, first in first out among equals) and
// run on a stack of five levels: the top level owns the radio; a queued
// activity of equal or higher priority (or of priority 2) challenges the top,
// which may let it be pushed above (the top is suspended and resumes when
// that level is done), close, wait, or refuse it.
//
// Ownership: the stack owns each CallActivity record from the push until it
// is destroyed. The owner's `user` record is released at destruction by the
// releaseUser rule: a non-zero answer or an empty slot frees it (sys_Free),
// 0 leaves it with the owner.
//
// Every take-off-and-finish of the top (invalid channel, refused channel or
// session) ends its level like a close does, so a base level restarts the
// queue and a suspended activity below resumes.
//
// The stack is also the first provider of the selected channel: on the PERS
// task the provider asks the activities (step N below); other tasks read a
// copy that the PERS task refreshes after every change of the queue or the
// levels, so no reader walks records that the PERS task frees meanwhile.
//
// PERS task only, except call_GetWantedChannel. Continuations that must run
// after the caller has returned (start the next activity, the base-level
// close) are posted to the PERS task.
#pragma once

#include <cstdint>

struct CallActivityOps {
  void (*started)(void* user, uint32_t zero);
  void (*finished)(uint32_t ownerA, uint32_t ownerB, void* user, uint32_t result);
  // 0 refuse; 2 accept and hand the reason to the level below; other accept.
  uint32_t (*mayClose)(uint32_t reason, void* user);
  // 0 close me (reason 15); 1 wait; 2 push the requester above me; 3 refuse it.
  uint32_t (*yield)(uint32_t isPreemption, uint32_t requesterType, void* user);
  void (*rejected)(uint32_t ownerA, uint32_t ownerB, void* user);
  uint32_t (*releaseUser)(void* user);
  void (*closing)(void* user);
  uint32_t (*getChannel)(void* user, uint16_t* channel);
};

enum : uint32_t {
  ACT_NEEDS_CHANNEL = 1,
  ACT_NEEDS_SESSION = 2,
  ACT_UNIQUE = 4,
  ACT_MERGE = 8,
  ACT_FORCE_PREEMPT = 16,
  ACT_CLOSE_ON_22 = 32,
  ACT_CLOSE_ON_23_27 = 64,
  ACT_TIMED_SESSION = 128,
};

struct CallActivityType {
  uint8_t type;
  uint8_t priority;
  uint8_t caps;
  uint8_t sessionLevel;
};
constexpr uint32_t CALL_ACTIVITY_TYPE_COUNT = 47;
extern const CallActivityType CALL_ACTIVITY_TYPES[CALL_ACTIVITY_TYPE_COUNT];

struct CallActivity {
  uint32_t ownerA;
  uint32_t ownerB;
  uint16_t channel;  // 0xFFFF none
  uint32_t type;
  uint32_t priority;
  uint32_t caps;
  uint32_t sessionLevel;
  uint32_t session;  // 5 none
  uint8_t starting;
  uint8_t closePending;
  uint8_t closeRequested;
  uint32_t passedReason;
  void* user;
  uint32_t result;
  CallActivityOps ops;
};

constexpr uint32_t CALL_ACTIVITY_LEVELS = 5;
constexpr uint32_t CALL_ACTIVITY_QUEUE = 50;
constexpr uint32_t CALL_ACTIVITY_NO_SESSION = 5;
constexpr uint32_t CALL_CLOSE_REASON_YIELD = 15;
constexpr uint32_t CALL_TYPE_CALL_REQUEST = 44;

enum : uint32_t {
  CALL_LOG_STACK_FULL = 305,   // a push asked at level 4 (level, head type)
  CALL_LOG_PUSH_GONE = 338,    // a push answer after the top or the head went (level, 0)
};

uint8_t call_PushActivity(uint16_t channel, uint32_t type, uint32_t ownerA, uint32_t ownerB, void* user,
                          const CallActivityOps* ops);
uint8_t call_RequestActivityClose(uint32_t reason);
uint8_t call_CancelServiceActivities();
uint8_t call_YieldServiceTop();
uint8_t call_IsServiceActivityQueued();
using CallActivityPredicate = uint32_t (*)(uint32_t arg, const CallActivity* activity);
uint8_t call_CancelQueuedActivities(uint32_t arg, CallActivityPredicate predicate);
uint8_t call_CancelQueuedCallTypes();
bool call_IsServiceActivityType(uint32_t type);
bool call_IsCancelOnCallType(uint32_t type);

uint32_t call_GetTopActivityType();
uint16_t call_GetTopActivityChannel();
void* call_GetTopActivityUser();
uint32_t call_GetTopActivitySubtype();
void* call_GetQueuedActivityUser();
uint16_t call_GetQueuedActivityChannel();
uint8_t call_IsSameActivityQueued();
uint32_t call_OfferTopToSubtype6Hook();
uint8_t call_GetWantedChannel(uint16_t* channel);

// The session operations every activity passes to call_OpenSession.
void call_ActivitySessionOpened(uint32_t handle, uint32_t node, uint32_t port);
void call_ActivitySessionEnded(uint32_t handle, uint32_t reason, uint32_t node, uint32_t port);

// Test support: the level, the queue length, and a fresh stack (the records
// are dropped, not freed: the test machine may have restarted with a new
// heap since they were made; the next push registers the provider again, as
// after a restart).
uint32_t call_ActivityLevel();
uint32_t call_ActivityQueueLength();
void call_ActivityStackTestReset();

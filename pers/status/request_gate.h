// The CP request gate and the five request slots.
//
// Services on the PERS task send session commands to the CP task (0x1804 and
// its relatives, built by calls/slots/request_posting). Each outstanding
// command owns a request slot: the caller's key and RequestSlotOps, the
// command's 8 data bytes and a 3500 ms supervision timer. Before a command
// reaches the CP task the gate's policy (RequestGateOps, installed by
// pers_RequestGateInit) is asked whether the current channel selection may be
// used: 0 sends now, 1 holds the command in a five-entry queue until the
// policy's answer (pers_RequestGateRelease / pers_RequestGateRefuse), 2
// refuses it. A refused command is answered with a 16-byte PERS 0x141E
// {slot at 8, 0 at 9, u32 0x100 at 12}, as the CP task would refuse it. The
// answers' layout is pers/status/request_answers.h.
//
// The CP task's answers carry the slot number at byte 8 (slots above 4 are
// ignored):
//   0x0C0B accepted: the timer is deleted, the slot stays;
//   0x141E / 0x0C0A result (u32 at 12): the slot stays when byte 9 is not 0
//          and the value, as the call-back leaves it, has bit 7 set;
//   0x0C09 done A, 0x0C08 done B (u32 at 12), 0x0C0E done C: released.
// An answer for a slot that is not on the active list (answered twice, or
// late) is logged and dropped: the slot is not pushed on the free list twice
// and the previous owner's operations are not called again. A message too
// short for its fields is logged and dropped.
//
// When the last active slot is released the call request manager, the
// emergency exit sequence (event 2) and the session machines are told before
// the slot's timer is deleted; then the policy's idle() runs unless busy().
//
// An unanswered command stops the radio 3500 ms after it was armed:
//   info1 = gate state << 24 | slot << 16 | form bits (bits 18..21 of the
//           slot's second data word) << 8 | queue count,
//   info2 = network type << 24 | active slot count << 16 | call pending.
// The expiry is posted to the PERS task with the slot timer's start count; an
// expiry whose slot was answered, released or re-armed since is stale and
// dropped.
//
// Fatal stops: no free slot, a sixth waiting command, the time-out above.
// Runs on the PERS task; no lock.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t PERS_REQUEST_SLOTS = 5;
constexpr uint8_t PERS_REQUEST_SLOT_END = 5;  // end of a slot list
constexpr uint32_t PERS_REQUEST_QUEUE = 5;
constexpr uint32_t PERS_REQUEST_SLOT_DATA = 8;
constexpr uint32_t PERS_REQUEST_TIMEOUT_MS = 3500;
constexpr uint32_t PERS_REQUEST_REFUSED = 0x100;  // the result value of a refusal
constexpr uint16_t PERS_MSG_REQUEST_RESULT = 0x141E;
constexpr uint16_t CP_MSG_REQUEST_SLOT_RESEND = 0x1806;  // 16 bytes: the slot's data at 8..15
constexpr uint16_t CP_EVT_REQUEST_GATE_RESET = 0x1805;

// Gate states.
enum : uint32_t {
  PERS_GATE_OPEN = 0,
  PERS_GATE_WAITING = 1,    // waiting for the policy's answer
  PERS_GATE_RELEASING = 2,
  PERS_GATE_REFUSING = 3,
};

// Answers of RequestGateOps::gate.
enum : uint32_t {
  PERS_GATE_SEND = 0,
  PERS_GATE_HOLD = 1,
  PERS_GATE_REFUSE = 2,
};

enum PersRequestGateLog : uint32_t {
  PERS_LOG_GATE_RELEASE_STATE = 863,   // release in an unknown gate state (state, 0)
  PERS_LOG_GATE_REFUSE_STATE = 846,    // refusal in an unknown gate state (state, 0)
  PERS_LOG_GATE_NOT_HEAP = 871,        // a submitted message that is not a built heap message (slot, kind)
  PERS_LOG_GATE_BUSY_DROPPED = 882,    // submitted while releasing or refusing: freed (slot, state)
  PERS_LOG_GATE_STATE_DROPPED = 886,   // submitted in an unknown gate state: freed (slot, state)
  PERS_LOG_GATE_SETTLE_STATE = 903,    // settle in an unknown gate state (state, 0)
  PERS_LOG_GATE_RESET_STATE = 919,     // reset in an unknown gate state (state, 0)
  PERS_LOG_SLOT_NOT_ACTIVE = 924,      // an answer for a slot not on the active list (slot, message id)
  PERS_LOG_SLOT_ANSWER_SHORT = 925,    // an answer too short for its fields (message id, size)
  PERS_LOG_SLOT_NUMBER = 926,          // a slot number above 4 given to a slot operation (slot, 0)
};

// The five call-backs of a slot's owner, each with (slot, key); a null entry
// is skipped. value points at a copy of the answer's u32 at 12; result may
// change it to keep the slot (see above).
struct RequestSlotOps {
  void (*accepted)(uint8_t slot, uint32_t key);                   // 0x0C0B
  void (*result)(uint8_t slot, uint32_t key, uint32_t* value);    // 0x141E, 0x0C0A
  void (*done_a)(uint8_t slot, uint32_t key);                     // 0x0C09
  void (*done_b)(uint8_t slot, uint32_t key, uint32_t* value);    // 0x0C08
  void (*done_c)(uint8_t slot, uint32_t key);                     // 0x0C0E
};

// The gate's policy.
struct RequestGateOps {
  uint32_t (*gate)();  // PERS_GATE_SEND / HOLD / REFUSE
  void (*idle)();      // the last slot went and no call is pending
  void (*poke)();      // 0x0C06 while no slot is active
  bool (*busy)();      // a call is pending
};

// Empties both lists (free: 0 -> 4), the queue and the gate; installs ops.
void pers_RequestGateInit(const RequestGateOps* ops);
// Takes the head of the free list for (key, ops) and pushes it on the
// active list; fatal when none is free.
uint8_t pers_AllocRequestSlot(uint32_t key, const RequestSlotOps* ops);
// A slot is free (pers_AllocRequestSlot would not stop).
bool pers_RequestSlotAvailable();
void pers_SetRequestSlotData(uint8_t slot, const uint8_t* data);  // PERS_REQUEST_SLOT_DATA bytes
void pers_SetRequestSlotOps(uint8_t slot, uint32_t key, const RequestSlotOps* ops);
bool pers_RequestSlotsActive();
// The slots on the free list: a service that posts for peers asks first
// instead of meeting the fatal of an empty list.
uint32_t pers_RequestSlotCountFree();
// True when the slot is on the active list and holds these ops: a slot
// released and taken again by another service answers false.
bool pers_RequestSlotIsActive(uint8_t slot, const RequestSlotOps* ops);
// m: a built heap message (kind 0x7E); the gate owns it from here.
void pers_RequestSubmit(uint8_t slot, TaskMessage* m);
void pers_RequestGateRelease();
void pers_RequestGateRefuse();
void pers_RequestGateSettle();
void pers_RequestGateReset();
uint8_t pers_RequestGateState();
// Arms the slot's timer and sends CP 0x1806 with the slot's data.
void pers_SendRequestSlot(uint8_t slot);
void pers_ReleaseRequestSlot(uint8_t slot);
// Takes the slot's command back while the gate still holds it in its queue
// (it never reaches the CP task): the message is freed and the slot ends as
// a command withdrawn before it went: its done C call-back runs (as for the
// CP task's 0x0C0E) before this returns, and the slot is released. False
// (nothing done) when no command of the slot waits in the queue.
bool pers_RequestWithdrawQueued(uint8_t slot);

// The CP task's answers (PERS request dispatch).
void pers_OnEvent0C0B(TaskMessage* m);
void pers_OnRequest141E(TaskMessage* m);  // also 0x0C0A
void pers_OnEvent0C09(TaskMessage* m);
void pers_OnEvent0C08(TaskMessage* m);
void pers_OnEvent0C0E(TaskMessage* m);
void pers_OnEvent0C06();

// Test views and seams.
uint32_t pers_RequestQueueCount();
uint32_t pers_RequestSlotCountActive();
bool pers_RequestSlotTimerRunning(uint8_t slot);
uint32_t pers_RequestSlotStaleExpiries();
// Posts the slot's expiry now, as its timer does.
void pers_RequestSlotExpireNow(uint8_t slot);
// The notice of every message the gate sends to the CP task, just before it
// goes: at start-up the gate's own, which does nothing
// (pers_RequestGateSendNoticeOwn); a test that watches the sends puts its own
// here (null, or the gate's test reset: the own again); the one in place
// before is returned.
using PersRequestSendNoticeFn = void (*)(const TaskMessage* m);
PersRequestSendNoticeFn pers_RequestGateSendNoticeOwn();
PersRequestSendNoticeFn pers_RequestGateSendNoticeTestSet(PersRequestSendNoticeFn fn);
// Forces an unknown gate state, to show the logged paths.
void pers_RequestGateTestSetState(uint32_t state);
void pers_RequestGateTestReset();

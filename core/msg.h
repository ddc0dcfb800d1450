// Message rings, messages and deferred calls.
//
// Every task with a ring receives all its work through it: deferred calls (a
// function and its argument block run in the task's thread) and messages (a
// record with an id handed to the task's handler). Posting reserves space in
// the target ring with the scheduler locked, the caller fills it, and the
// commit makes it visible, wakes the task and unlocks. Each entry is an
// envelope, the message and one guard unit, in 8-byte units; the ring never
// splits an entry (a wrap marker skips the units left at the end).
//
// Ownership:
// - sys_PostCall returns an argument block owned by the ring entry; the caller
//   fills it before sys_PostCommit and never touches it afterwards. A heap
//   argument block (more than 16 bytes) is freed by the receiving task after
//   the call.
// - sys_SendCopy copies the caller's message, which stays the caller's.
// - sys_SendMessage takes a heap message (sys_Malloc) and frees it.
// - A message handed to a handler belongs to the ring until the task loop
//   releases it after the handler returns.
//
// Everything here that touches shared state runs under the scheduler lock,
// the core's one lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/capacities.h"
#include "platform/kernel/kernel.h"

// ---- Messages ----------------------------------------------------------------

constexpr uint16_t MSG_ID_CALL = 0x9400;
constexpr uint16_t MSG_ID_STOP = 0x9401;
constexpr uint16_t MSG_ID_EXIT = 0x9402;
constexpr uint32_t MSG_ID_CLASS_LIMIT = 39;  // id >> 10 must be below this

constexpr uint32_t MSG_KIND_PLAIN = 0x28;      // a message in a ring
constexpr uint32_t MSG_KIND_HEAP_CALL = 0x5A;  // a deferred call whose argument block is a heap block
constexpr uint32_t MSG_KIND_HEAP_BUILT = 0x7E; // built in a heap block by its sender, not yet posted

constexpr uint32_t MSG_SIZE_MIN = 8;
constexpr uint32_t MSG_SIZE_MAX = 2999;
constexpr uint32_t MSG_CALL_INLINE_MAX = 16;   // argument bytes carried inside the ring entry

// The head of every message.
struct TaskMessage {
  uint16_t size;  // bytes, this head included
  uint16_t id;
  uint32_t kind;
};
static_assert(sizeof(TaskMessage) == 8);

// Addresses carried after the head by messages that have them.
struct MessageAddress {
  uint8_t sender_node;
  uint8_t sender_port;
  uint8_t receiver_node;
  uint8_t receiver_port;
};

using DeferredFn = void (*)(void* args);

// A message with id MSG_ID_CALL: a function call handed to another task's
// loop within the one image. It is no byte layout: its fn and args are
// native pointers that never leave the image (no flash, wire or peer sees
// them), so its head is 16 + 2 pointers (24 bytes on a 32-bit target, 32 on
// a 64-bit host). Inline arguments follow it; argument values copied into a
// call (sys_PostValue) may hold pointers and call-backs for the same reason.
struct DeferredCall {
  TaskMessage head;
  uint16_t arg_size;  // bytes, 0..2999
  uint16_t unused;
  uint32_t pad;
  void* args;         // inline: right after this head; heap: a sys_Malloc block; none: null
  DeferredFn fn;
};
static_assert(sizeof(DeferredCall) == 16 + 2 * sizeof(void*));
static_assert(offsetof(DeferredCall, args) == 16);

// ---- Envelopes and rings -------------------------------------------------------

constexpr uint16_t MSG_WRAP_MARKER = 0xFFFF;
constexpr uint16_t MSG_STATE_LIVE = 0x1DEA;
constexpr uint16_t MSG_STATE_CONSUMED = 0x1E55;
constexpr uint32_t MSG_GUARD_LIVE_0 = 0xDEF1EAED;
constexpr uint32_t MSG_GUARD_LIVE_1 = 0xDEBAC1E5;
constexpr uint32_t MSG_GUARD_DEAD_0 = 0xEC0C1DE5;
constexpr uint32_t MSG_GUARD_DEAD_1 = 0xED1F1CE5;
constexpr uint32_t MSG_QUEUE_MAGIC = 0xDEB055ED;
constexpr uint32_t MSG_QUEUE_CLOSED = 0xF0CACC1A;

// The 32 bytes in front of every queued message.
struct MsgEnvelope {
  uint16_t units;       // envelope + message + guard, in 8-byte units; MSG_WRAP_MARKER marks a wrap
  uint16_t sender_ctx;  // context id of the poster
  uint32_t sender_pc;   // code word of the posting call's return address
  uint64_t stamp;       // counts at reservation
  uint32_t wait;        // 0xFFFFFFFF until taken, then counts between reservation and take
  uint32_t nested;      // counts spent in handlers that preempted this one while current
  uint16_t seq;         // causal sequence number
  uint16_t state;       // MSG_STATE_LIVE or MSG_STATE_CONSUMED
  uint32_t spare;
};
static_assert(sizeof(MsgEnvelope) == 32);

struct MsgQueue {
  uint32_t magic;
  uint64_t* buffer;       // 8-byte units
  uint16_t capacity;      // units
  uint16_t write;         // 0 .. 2 x capacity
  uint16_t read;          // always below capacity
  MsgEnvelope* current;   // taken and not yet released
  MsgQueue* busy_next;    // busy list, most recent first
  KernThread* waiter;
  uint16_t reserved;      // reserved and not yet released
  // Statistics: each value with the handler word that produced it.
  uint16_t largest_units;
  uint32_t largest_units_handler;
  uint32_t longest_run;
  uint32_t longest_run_handler;
  uint32_t longest_nested;
  uint32_t longest_nested_handler;
  uint32_t longest_wait;
  uint32_t longest_wait_handler;
  uint32_t times[3];      // supervision times in counts, kept for the watchdog
  uint16_t high_water;    // units
};

struct MsgHistoryEntry {
  MsgEnvelope envelope;
  uint32_t own_run;       // counts
  MsgQueue* queue;
  uint32_t handler;       // code word of a deferred call's function, or the message id
};

// ---- Ring level ------------------------------------------------------------------

void sys_MsgQueueInit(MsgQueue* q, uint64_t* buffer, uint16_t units, uint32_t t1, uint32_t t2, uint32_t t3);
void sys_MsgQueueClose(MsgQueue* q);
void sys_MsgQueueValidate(const MsgQueue* q);
MsgEnvelope* sys_MsgQueueReserve(MsgQueue* q, uint32_t bytes);  // returns with the scheduler locked
// Whether an entry of that many message bytes fits with at least keep_free
// units left free after it. The caller holds the scheduler lock, so the
// answer still holds when it reserves.
bool sys_MsgQueueFits(const MsgQueue* q, uint32_t bytes, uint32_t keep_free);
void sys_MsgQueueCommit(MsgQueue* q);                           // unlocks
MsgEnvelope* sys_MsgQueuePeek(MsgQueue* q);                     // locks; the caller unlocks
MsgEnvelope* sys_MsgQueueTake(MsgQueue* q);                     // caller holds the lock
MsgEnvelope* sys_MsgQueueWait(MsgQueue* q);
void sys_MsgQueueRelease(MsgQueue* q, uint32_t handler);
uint32_t sys_MsgQueueCurrentHandler(MsgQueue* q);
void sys_WaitForQuiet(MsgQueue* q, KernTick deadline);
uint32_t sys_PendingMessageCount();
// The pending count and the history's next-entry index as the words that
// hold them, for the crash dump's copy.
const uint32_t* sys_PendingMessageWord();
const uint32_t* sys_MsgHistoryNextWord();
uint32_t sys_MsgUnits(uint32_t bytes);  // units an entry of that many message bytes takes

// The message inside an envelope.
inline TaskMessage* sys_MsgOf(MsgEnvelope* e) { return reinterpret_cast<TaskMessage*>(e + 1); }
inline MsgEnvelope* sys_EnvelopeOf(TaskMessage* m) { return reinterpret_cast<MsgEnvelope*>(m) - 1; }

// ---- Task level ------------------------------------------------------------------

TaskMessage* sys_MsgReceive(MsgQueue* q);
void sys_MsgRelease(MsgQueue* q, TaskMessage* m);
void* sys_PostCall(uint32_t task, DeferredFn fn, uint32_t size);  // scheduler stays locked
void sys_PostCommit(uint32_t task);
void sys_PostCallNoArgs(uint32_t task, DeferredFn fn);
void sys_SendEvent(uint32_t task, uint16_t id, uint8_t value);
// A plain message of size 12 whose body is the u32 value, big-endian.
void sys_SendWord(uint32_t task, uint16_t id, uint32_t value);
void sys_SendCopy(uint32_t task, const TaskMessage* m);
void sys_SendMessage(uint32_t task, uint16_t id, TaskMessage* heap_message);
// As sys_SendMessage, but only when the task's ring keeps at least keep_free
// units free after the message; otherwise nothing is sent and the result is
// false. The message is freed either way.
bool sys_TrySendMessage(uint32_t task, uint16_t id, TaskMessage* heap_message, uint32_t keep_free);
void sys_MsgStamp(MsgEnvelope* e);
TaskMessage* sys_MsgCheck(TaskMessage* m);

using IdleFn = void (*)(void* arg);
uint32_t sys_DeferUntilIdle(IdleFn fn, void* arg);
void sys_RunWhenIdle(IdleFn fn, void* arg);

void sys_MsgHistoryInit(MsgHistoryEntry* buffer, uint32_t entries);
MsgHistoryEntry* sys_MsgHistoryNext();
void sys_MsgHistoryAddCall(MsgQueue* q, const MsgEnvelope* pseudo, uint32_t fn_word);
// Read access for diagnostics: the entry `age` releases back (0 = newest), null past the oldest.
const MsgHistoryEntry* sys_MsgHistoryAt(uint32_t age);
// Forgets every record of released messages (before a restart); the pending
// count is the rings' and stays.
void sys_MsgHistoryReset();

// Log line codes of the checks.
enum : uint32_t {
  MSG_LOG_SIZE = 100,
  MSG_LOG_KIND_HEAP_BUILT = 103,
  MSG_LOG_HEAP_CALL_ID0 = 106,
  MSG_LOG_HEAP_CALL_ARGS_NOT_RAM = 108,
  MSG_LOG_HEAP_CALL_SIZE0 = 109,
  MSG_LOG_HEAP_CALL_SIZE_BIG = 115,
  MSG_LOG_PLAIN_ID0 = 119,
  MSG_LOG_KIND_OTHER = 122,
  MSG_LOG_ID_CLASS = 125,
  MSG_LOG_CALL_FN_NOT_CODE = 129,
  MSG_LOG_CALL_NO_BLOCK_SIZE = 131,
  MSG_LOG_CALL_ARGS_NOT_RAM = 133,
  MSG_LOG_CALL_BLOCK_SIZE0 = 134,
  MSG_LOG_CALL_SIZE_BIG = 140,
  MSG_LOG_COPY_ID0 = 299,
  MSG_LOG_SEND_KIND = 322,
  MSG_LOG_SEND_SIZE_SMALL = 323,
  MSG_LOG_SEND_SIZE_BIG = 324,
};

#include "pers/services/data_jobs.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "platform/hal/hal.h"

namespace {

// Close reasons of the top call activity after a job ends.
constexpr uint32_t kCloseFailed = 8;
constexpr uint32_t kCloseSent = 9;

struct DataJob {
  DataJobState state;
  DataJobCompletionFn completion;
  DataJobBuilder builder;
  uint32_t argument;
  uint8_t flagA;
  uint8_t flagB;
  char text[8];  // NUL-filled; all 8 used leaves no terminator
};

// Zero (all free) at start; nothing else initialises it.
DataJob g_jobs[DATA_JOB_SLOTS];


void PostSlotWord(uint16_t id, uint16_t slot, uint32_t word) {
  alignas(8) uint8_t m[DATA_JOB_SLOT_WORD_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(m) = {DATA_JOB_SLOT_WORD_BYTES, id, MSG_KIND_PLAIN};
  sys_PutBe16(m + DATA_JOB_AT_SLOT, slot);
  sys_PutBe32(m + DATA_JOB_AT_WORD, word);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

// Call-back k of slot s posts 0x1420 (s, k); one template bound to both.
template <uint16_t Slot, uint32_t Code>
void Progress(uint32_t) {
  PostSlotWord(PERS_MSG_DATA_JOB_PROGRESS, Slot, Code);
}
template <uint16_t Slot>
constexpr DataJobProgressOps kOpsOf = {Progress<Slot, DATA_JOB_CODE_SENDING>, Progress<Slot, DATA_JOB_CODE_NOT_SENT>,
                                       Progress<Slot, DATA_JOB_CODE_SENT>, Progress<Slot, DATA_JOB_CODE_ENDED>,
                                       nullptr};
constexpr const DataJobProgressOps* kOps[DATA_JOB_OVERFLOW_SLOT] = {&kOpsOf<0>, &kOpsOf<1>, &kOpsOf<2>};

// Ends a slot: its completion, the activity close, then release (slot 3
// keeps its state).
void Finish(uint16_t slot, DataJobState state) {
  DataJob& j = g_jobs[slot];
  j.state = state;
  const bool sent = state == DATA_JOB_DONE;
  if (j.completion != nullptr) j.completion(sent ? 1 : 0);
  (void)call_RequestActivityClose(sent ? kCloseSent : kCloseFailed);
  if (slot != DATA_JOB_OVERFLOW_SLOT) j.state = DATA_JOB_FREE;
}

// The slot a 0x1420 / 0x1421 names, or DATA_JOB_SLOTS when the message is
// short or names no slot: these ids reach the PERS task like any other
// message, so a bad one is logged, never trusted.
uint16_t SlotOf(const TaskMessage* m, uint32_t size) {
  if (m->size < size) {
    log_Error(PERS_LOG_DATA_JOB_SHORT, HAL_HERE(), m->id, m->size);
    return DATA_JOB_SLOTS;
  }
  const uint16_t slot = sys_GetBe16(reinterpret_cast<const uint8_t*>(m) + DATA_JOB_AT_SLOT);
  if (slot >= DATA_JOB_SLOTS) {
    log_Error(PERS_LOG_DATA_JOB_SLOT, HAL_HERE(), m->id, slot);
    return DATA_JOB_SLOTS;
  }
  return slot;
}

}  // namespace

void pers_QueueDataJob(DataJobCompletionFn completion, DataJobBuilder builder, uint32_t argument, uint8_t flagA,
                       uint8_t flagB, const char* text) {
  for (uint16_t slot = 0; slot < DATA_JOB_OVERFLOW_SLOT; ++slot) {
    DataJob& j = g_jobs[slot];
    if (j.state != DATA_JOB_FREE) continue;
    j = DataJob{DATA_JOB_QUEUED, completion, builder, argument, flagA, flagB, {}};
    if (flagB != 0 && text != nullptr) std::strncpy(j.text, text, sizeof j.text);
    PostSlotWord(PERS_MSG_DATA_JOB_FIX_REQUEST, slot, PERS_FIX_CALLBACK_DATA_JOB);
    return;
  }
  // No free slot: the job fails from the message handler, not from here.
  g_jobs[DATA_JOB_OVERFLOW_SLOT].state = DATA_JOB_QUEUED;
  g_jobs[DATA_JOB_OVERFLOW_SLOT].completion = completion;
  alignas(8) uint8_t m[DATA_JOB_OVERFLOW_BYTES] = {};
  *reinterpret_cast<TaskMessage*>(m) = {DATA_JOB_OVERFLOW_BYTES, PERS_MSG_DATA_JOB_OVERFLOW, MSG_KIND_PLAIN};
  sys_PutBe16(m + DATA_JOB_AT_SLOT, DATA_JOB_OVERFLOW_SLOT);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void pers_DataJobFixArrived(const DataJobFixRecord* record) {
  void* args = sys_PostCall(TASK_PERS, [](void* p) { pers_DataJobRun(static_cast<const DataJobFixRecord*>(p)); },
                            sizeof *record);
  std::memcpy(args, record, sizeof *record);
  sys_PostCommit(TASK_PERS);
}

void pers_DataJobRun(const DataJobFixRecord* record) {
  const uint16_t slot = record->slot;
  if (slot >= DATA_JOB_SLOTS) SYS_FATAL(PERS_FATAL_DATA_JOB_SLOT, slot);
  DataJob& j = g_jobs[slot];
  if (j.state != DATA_JOB_QUEUED || slot == DATA_JOB_OVERFLOW_SLOT) return;
  j.state = DATA_JOB_BUILDING;
  j.builder(&record->fix, kOps[slot], j.argument, j.flagA, j.flagB, j.text);
}

void pers_DataJobProgress(TaskMessage* m) {
  const uint16_t slot = SlotOf(m, DATA_JOB_SLOT_WORD_BYTES);
  if (slot == DATA_JOB_SLOTS) return;
  const uint32_t code = sys_GetBe32(reinterpret_cast<const uint8_t*>(m) + DATA_JOB_AT_WORD);
  const DataJobState state = g_jobs[slot].state;
  switch (code) {
    case DATA_JOB_CODE_SENDING:
      if (state == DATA_JOB_BUILDING) g_jobs[slot].state = DATA_JOB_SENDING;
      return;
    case DATA_JOB_CODE_NOT_SENT:
      if (state == DATA_JOB_BUILDING) Finish(slot, DATA_JOB_FAILED);
      return;
    case DATA_JOB_CODE_SENT:
      if (state == DATA_JOB_SENDING) Finish(slot, DATA_JOB_DONE);
      return;
    case DATA_JOB_CODE_ENDED:
      if (state == DATA_JOB_BUILDING || state == DATA_JOB_SENDING) Finish(slot, DATA_JOB_FAILED);
      return;
    default:
      return;  // a code above 3 is ignored
  }
}

void pers_DataJobFailQueued(TaskMessage* m) {
  const uint16_t slot = SlotOf(m, DATA_JOB_OVERFLOW_BYTES);
  if (slot == DATA_JOB_SLOTS) return;
  if (g_jobs[slot].state == DATA_JOB_QUEUED) Finish(slot, DATA_JOB_FAILED);
}

DataJobState pers_DataJobSlotState(uint16_t slot) {
  return slot < DATA_JOB_SLOTS ? g_jobs[slot].state : DATA_JOB_FREE;
}
void pers_DataJobsTestReset() { std::memset(g_jobs, 0, sizeof g_jobs); }

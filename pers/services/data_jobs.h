// Data jobs: outgoing data transmissions that carry the radio's current GPS
// fix. At most three run at a time (slots 0..2); slot 3 only ever holds a job
// that found no free slot, so that its failure is reported the same way, and
// is never freed.
//
// A job's life: pers_QueueDataJob takes a free slot (state 1) and asks the
// GPS side for the fix with 0x2405; the GPS side calls the fix call-back its
// id names (pers_DataJobFixArrived), which posts the run to the PERS task;
// the run (state 2) hands the fix to the job's builder, which submits a
// packet to the transmit path with the slot's progress call-backs. Each
// call-back posts 0x1420 (slot, code) back to the PERS task, where
// pers_DataJobProgress moves the slot on and calls the completion once.
//
// Everything but pers_DataJobFixArrived runs on the PERS task; the table has
// no lock.
//
// Messages (to the PERS task, copies; big-endian; address bytes 8..11 zero
// unless stated):
//   0x2405 (16)  +8 u16 slot, +10 zero, +12 u32 fix call-back id (1 below)
//   0x1420 (16)  +8 u16 slot, +10 zero, +12 u32 progress code 0..3
//   0x1421 (12)  +8 u16 slot (always 3)
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/msg.h"
#include "drivers/upcalls.h"  // GpsFix

constexpr uint16_t PERS_MSG_DATA_JOB_FIX_REQUEST = 0x2405;
constexpr uint16_t PERS_MSG_DATA_JOB_PROGRESS = 0x1420;
constexpr uint16_t PERS_MSG_DATA_JOB_OVERFLOW = 0x1421;

// One definition for the poster here, the handlers here and the GPS side's
// gps_ServeFixRequest.
constexpr uint16_t DATA_JOB_SLOT_WORD_BYTES = 16;  // 0x2405, 0x1420
constexpr uint16_t DATA_JOB_OVERFLOW_BYTES = 12;   // 0x1421
constexpr uint32_t DATA_JOB_AT_SLOT = 8;           // u16, then two zero bytes
constexpr uint32_t DATA_JOB_AT_WORD = 12;          // u32 call-back id or progress code
static_assert(DATA_JOB_AT_SLOT == sizeof(TaskMessage) && DATA_JOB_AT_WORD + 4 == DATA_JOB_SLOT_WORD_BYTES &&
              DATA_JOB_AT_SLOT + 4 == DATA_JOB_OVERFLOW_BYTES);

constexpr uint32_t DATA_JOB_SLOTS = 4;
constexpr uint16_t DATA_JOB_OVERFLOW_SLOT = 3;

// Call-back ids carried in 0x2405 (and the sentence query's 0x2407) in place
// of a code address: the GPS side looks the id up in its own constant table,
// so no message can make it call an arbitrary address.
constexpr uint32_t PERS_FIX_CALLBACK_DATA_JOB = 1;       // pers_DataJobFixArrived
constexpr uint32_t PERS_FIX_CALLBACK_SENTENCE_QUERY = 2; // the sentence query's reply call-back

enum DataJobState : uint32_t {
  DATA_JOB_FREE = 0,
  DATA_JOB_QUEUED = 1,    // waiting for the fix
  DATA_JOB_BUILDING = 2,  // builder running
  DATA_JOB_SENDING = 3,
  DATA_JOB_FAILED = 4,
  DATA_JOB_DONE = 5,
};

enum DataJobCode : uint32_t {
  DATA_JOB_CODE_SENDING = 0,  // sending started
  DATA_JOB_CODE_NOT_SENT = 1,
  DATA_JOB_CODE_SENT = 2,
  DATA_JOB_CODE_ENDED = 3,    // ended without success
};

// The job's owner learns the result once: 1 sent, 0 failed.
using DataJobCompletionFn = void (*)(uint32_t result);
// A progress call-back; the argument is the transmit path's and is ignored.
using DataJobProgressFn = void (*)(uint32_t arg);

// The call-backs a builder hands to the transmit path, one constant record
// per real slot: codes 0..3 in order, then a null word.
struct DataJobProgressOps {
  DataJobProgressFn sending;
  DataJobProgressFn notSent;
  DataJobProgressFn sent;
  DataJobProgressFn ended;
  DataJobProgressFn finished;  // always null: a confirmed send is done at code 2
};

// Builds the job's packet from the fix and submits it; on every path it ends
// by causing exactly one of codes 1, 2 or 3. text points at the slot's 8
// bytes (not terminated when all 8 are used).
using DataJobBuilder = void (*)(const GpsFix* fix, const DataJobProgressOps* ops, uint32_t argument, uint8_t flagA,
                                uint8_t flagB, const char* text);

// The fix record the GPS side hands to a fix call-back (360 bytes):
// u16 slot, 2 bytes pad, u32 zero, the fix.
struct DataJobFixRecord {
  uint16_t slot;
  uint16_t pad;
  uint32_t zero;
  GpsFix fix;
};
static_assert(sizeof(DataJobFixRecord) == 360);
static_assert(offsetof(DataJobFixRecord, fix) == 8);

// Queues a job. text (at most 8 characters) is copied only when flagB is set.
// With no free slot the job fails through slot 3: its completion gets 0 when
// 0x1421 is handled, never from inside this call.
void pers_QueueDataJob(DataJobCompletionFn completion, DataJobBuilder builder, uint32_t argument, uint8_t flagA,
                       uint8_t flagB, const char* text);
// The fix call-back (id 1), on the GPS side's context: posts pers_DataJobRun
// with a copy of the record. The record stays the caller's.
void pers_DataJobFixArrived(const DataJobFixRecord* record);
// The run step, on the PERS task: a slot above 3 stops the radio (only our
// own GPS side builds the record, from a slot 0x2405 carried).
void pers_DataJobRun(const DataJobFixRecord* record);
void pers_DataJobProgress(TaskMessage* m);     // 0x1420
void pers_DataJobFailQueued(TaskMessage* m);  // 0x1421

// Log line codes (log_Error aux words).
enum : uint32_t {
  PERS_LOG_DATA_JOB_SHORT = 9300,     // 0x1420 / 0x1421 shorter than it reads (id, size)
  PERS_LOG_DATA_JOB_SLOT = 9301,      // 0x1420 / 0x1421 naming a slot above 3 (id, slot)
  PERS_LOG_FIX_REQUEST_BAD = 9302,    // 0x2405 with a slot above 3 or an unknown call-back id (slot, id)
};
constexpr uint32_t PERS_FATAL_DATA_JOB_SLOT = 0x9300;  // a fix record naming a slot above 3 (slot)

// Test support.
DataJobState pers_DataJobSlotState(uint16_t slot);
void pers_DataJobsTestReset();

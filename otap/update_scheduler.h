// Update scheduler of over-the-air programming: prepares the update of an
// accepted manifest file by file, one task at a time, and tells the entity
// when the manifest is ready for activation or has failed.
//
// Task file "ru/u/task" (the context, written whole before each task; a
// file shorter than 24 bytes or unreadable gives the defaults):
//   OFFSET SIZE FIELD                                   DEFAULT
//   0      4    manifest SUFI (0xFFFFFFFF none)         FFFFFFFF
//   4      4    task 0..8, 9 none                       9
//   8      4    task argument (a SUFI, FFFFFFFF none)   FFFFFFFF
//   12     4    state of update target 0                0
//   16     4    state of update target 1                0
//   20     4    state of update target 2                0
// Example: manifest 0x42 applying SUFI 0x10 (task 2) to target 1:
//   00 00 00 42 00 00 00 02 00 00 00 10 00 00 00 01 00 00 00 03 00 00 00 02
//
// Target states: 0 not yet known, 1 nothing to do, 2 takes the content of the
// other program-flash target, 3 an update for it has been received, 4 its
// update is applied and committed, 5 finished, 6 failed.
//
// Tasks: 0/1 erase the second copies of flash 1/0, 2 apply a received
// software file, 3 commit it (7 payload bytes kept), 4/5 copy target 1 into
// target 2 / target 2 into target 1, 6/7/8 check target 0/1/2.
//
// Everything runs on FS_CLIENT; tasks and the task-file write complete
// through posted calls. The machine's steps raise its events by direct calls.
#pragma once

#include <cstdint>

using OtapSchedNotifyFn = void (*)(uint32_t value);

constexpr uint32_t OTAP_SCHED_NO_TASK = 9;
constexpr uint32_t OTAP_SCHED_CONTEXT_SIZE = 24;

enum : uint32_t {
  OTAP_TARGET_UNKNOWN = 0,
  OTAP_TARGET_NOTHING = 1,
  OTAP_TARGET_TAKES_OTHER = 2,
  OTAP_TARGET_RECEIVED = 3,
  OTAP_TARGET_APPLIED = 4,
  OTAP_TARGET_FINISHED = 5,
  OTAP_TARGET_FAILED = 6,
};

// otap_SchedState answers.
enum : uint32_t {
  OTAP_SCHED_NOT_CURRENT = 0,
  OTAP_SCHED_NOT_READY = 1,
  OTAP_SCHED_READY = 2,
  OTAP_SCHED_FAILED = 3,
};

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_SCHED_NO_LIST = 101,         // a stop without a task list (0, 0)
  OTAP_LOG_SCHED_LEFT_OPEN = 586,       // a file of the task list left open (SUFI, location)
  OTAP_LOG_SCHED_LEFT_OPEN_2 = 594,     // the same, after the method record (SUFI, target)
  OTAP_LOG_SCHED_TASK_FILE = 702,       // the task file could not be opened or created (status, 0)
  OTAP_LOG_SCHED_EARLY_DONE = 807,      // a task completion before the first start (task, ok)
  OTAP_LOG_SCHED_DELETE_OPEN = 911,     // the task file deleted while still open (0, 0)
};

struct SchedContext {
  uint32_t manifest;
  uint32_t task;
  uint32_t argument;
  uint32_t targets[3];
};

// Locations of a listed file.
enum : uint32_t {
  OTAP_FILE_MISSING = 0,
  OTAP_FILE_UNUSABLE = 1,
  OTAP_FILE_RECEIVED = 2,
  OTAP_FILE_COMMITTED = 3,
};

struct SchedTaskEntry {
  uint32_t sufi;
  uint32_t location;
  uint32_t target;  // 0..2 for a software file, 3 otherwise
};

void otap_SchedStart(OtapSchedNotifyFn notify);
void otap_SchedStop();
// A received manifest (isManifest 1) or file: 1 when the manifest became
// the pending one, else 0; isManifest itself before the first start.
uint8_t otap_SchedNotify(uint8_t is_manifest, uint32_t sufi);
uint32_t otap_SchedState(uint32_t sufi);
uint8_t otap_SchedHasFile(uint32_t sufi);  // the SUFI is in the task list
void otap_SchedDeleteTaskFile();

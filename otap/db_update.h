// Database update sequence of over-the-air programming: the update record,
// and the restartable sequence that applies an activated database update or
// rolls one back while the radio starts.
//
// Update record "ru/u/record", exactly 28 bytes (any other size counts as
// absent and reads as the defaults), big-endian:
//   OFFSET SIZE FIELD
//   0      4    state (default 0), OtapUpdateState
//   4      4    sufi: manifest of the update concerned (0xFFFFFFFF)
//   8      4    result: 0 success, 3 failed, 6 undone by a software
//                rollback, 1 while only requested (1)
//   12     4    currentSufi: the update in force (0xFFFFFFFF)
//   16     4    previousSufi: the rollback target (0xFFFFFFFF)
//   20     1    outcomeLogged (1)
//   21     1    outcomeReported (1)
//   22     1    forced (0)
//   23     1    0
//   24     4    step (4: none), OtapDbStep
// Example: the defaults are 00 00 00 00 FF FF FF FF 00 00 00 01 FF FF FF FF
// FF FF FF FF 01 01 00 00 00 00 00 04.
// Identification texts "ru/u/string", 30 bytes: the database's texts of
// records 528 (in force) and 529 (previous) of field 0x25A00, 15 bytes each,
// at most 14 characters, NUL-filled; "..." in both while instance 2 is closed.
//
// Sequence: every step sets its step code and writes the record before it
// touches anything, so a restart resumes at the right step: an interrupted
// patch or restore undoes the overlay and restores the backup, and then
// applies the activation again from the overlay step. Every sequence ends in
// a restart (1 s after the end, once the event log is closed). A guard of
// 240 s turns a hung sequence into a fatal stop, and so a restart that
// resumes it; the guard also bounds a large patch: a script that takes
// longer is cut by the restart, and the resumed sequence rolls it back.
//
// The record operations block on the file system: FS_CLIENT or PERS, never
// FILESYSTEM or DATABASE. The sequence runs on FS_CLIENT; its events are
// posted (never dispatched by a direct call), so an entry action that raises
// an event finishes before the next cell runs. A completion of a step other
// than the running one raises DBU_EV_UNEXPECTED, which is fatal everywhere.
#pragma once

#include <cstdint>

#include "otap/db_backup.h"
#include "otap/patch_script.h"

enum OtapUpdateState : uint32_t {
  OTAP_UPDATE_NONE = 0,
  OTAP_UPDATE_ACTIVATE_REQUESTED = 1,
  OTAP_UPDATE_ACTIVATE_AWAITING = 2,
  OTAP_UPDATE_ROLLBACK_REQUESTED = 3,
  OTAP_UPDATE_ACTIVATED = 4,
  OTAP_UPDATE_ROLLED_BACK = 5,
  OTAP_UPDATE_ACTIVATE_DEFERRED = 6,
  OTAP_UPDATE_ROLLBACK_DEFERRED = 7,
};

enum OtapDbStep : uint32_t {
  OTAP_DBSTEP_BACKUP = 1,
  OTAP_DBSTEP_DB_UPDATE = 2,
  OTAP_DBSTEP_DB_ROLLBACK = 3,
  OTAP_DBSTEP_NONE = 4,
  OTAP_DBSTEP_OVERLAY_UPDATE = 5,
  OTAP_DBSTEP_OVERLAY_ROLLBACK = 6,
};

constexpr uint32_t OTAP_DB_RECORD_SIZE = 28;
constexpr uint32_t OTAP_DB_STRINGS_SIZE = 30;
constexpr uint32_t OTAP_DB_STRING_FIELD = 15;
constexpr uint32_t OTAP_DB_TEXT_FIELD = 0x25A00;
constexpr uint16_t OTAP_DB_TEXT_CURRENT = 528;
constexpr uint16_t OTAP_DB_TEXT_PREVIOUS = 529;
constexpr uint32_t OTAP_DBU_GUARD_MS = 240'000;
constexpr uint32_t OTAP_DBU_RELEASE_MS = 1'000;

// Sequence states (also the current-step word of the running step) and events.
enum : uint32_t {
  DBU_IDLE,
  DBU_BACKUP,
  DBU_OVERLAY_UPDATE,
  DBU_DB_UPDATE,
  DBU_UPDATE_DONE,
  DBU_OVERLAY_ROLLBACK,
  DBU_DB_ROLLBACK,
  DBU_ROLLBACK_DONE,
  DBU_FINISH,
  DBU_STATES,
};
enum : uint32_t {
  DBU_EV_START_UPDATE,
  DBU_EV_START_OVERLAY_ROLLBACK,
  DBU_EV_STEP_OK,
  DBU_EV_STEP_FAILED,
  DBU_EV_UNEXPECTED,
  DBU_EV_START_DB_ROLLBACK,
  DBU_EV_START_OVERLAY_UPDATE,
  DBU_EVENTS,
};

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_DBU_NO_RECORD = 604,        // resume without a readable record (0, 0)
  OTAP_LOG_DBU_OPEN_AT_OVERLAY = 681,  // a resumed overlay rollback with an instance open (0, 0)
  OTAP_LOG_DBU_UPDATE_STEP = 689,      // an activation with an unknown step (step, 0)
  OTAP_LOG_DBU_ROLLBACK_STEP = 712,    // a rollback with a step it cannot resume (step, 0)
  OTAP_LOG_DBU_STRING_CREATE = 860,    // "ru/u/string" not created (status, 0)
  OTAP_LOG_DBU_STRING_WRITE = 866,     // "ru/u/string" not written (status, 0)
  OTAP_LOG_DBU_STRING_SHORT = 871,     // "ru/u/string" shorter than written (size, 0)
  OTAP_LOG_DBU_STRING_CLOSE = 875,     // "ru/u/string" left open (0, 0)
};

struct DbUpdateRecord {
  uint32_t state;
  uint32_t sufi;
  uint32_t result;
  uint32_t currentSufi;
  uint32_t previousSufi;
  uint8_t outcomeLogged;
  uint8_t outcomeReported;
  uint8_t forced;
  uint8_t zero;
  uint32_t step;
};

DbUpdateRecord otap_DbRecordDefaults();
void otap_DbRecordEncode(const DbUpdateRecord& record, uint8_t out[OTAP_DB_RECORD_SIZE]);
DbUpdateRecord otap_DbRecordDecode(const uint8_t in[OTAP_DB_RECORD_SIZE]);
// The defaults, then the file's contents when it is exactly 28 bytes and
// reads: 1 then, else 0.
uint8_t otap_DbRecordRead(DbUpdateRecord* out);
uint8_t otap_DbRecordWrite(const DbUpdateRecord* record);  // 1 on success
// The record (defaults when not read); whether it was read.
bool otap_DbRecordGet(DbUpdateRecord* out);
// Copies everything but `step` over the stored record and writes it; 0 when
// the stored record was read and a sequence step is in progress.
uint8_t otap_DbRecordSet(const DbUpdateRecord* record);
// The record was read, and its state is 1 or 3 or the update flag word asks
// for a rollback.
uint8_t otap_DbUpdatePending();

// FS_CLIENT, at start-up before the database opens: starts the sequence the
// record asks for. 1 when the record was read, 0 when it was not or held a
// step it cannot resume (the caller then restarts).
uint8_t otap_DbUpdateResume();
// Posts event to FS_CLIENT; above 6 ignored.
void otap_DbUpdateEvent(uint32_t event);
// Completion of the running step (its sequence state).
void otap_DbStepDone(uint32_t step, uint8_t failed);
// Deletes the backups and every file in "ru/c/", with transfer_area also
// every file in "ru/t/"; the directory deletions are posted, not awaited.
void otap_DbUpdateCleanFiles(bool transfer_area);

// Tests: the machine's state, the current-step word, and the step services
// the sequence calls (null restores the real ones).
struct OtapDbStepOps {
  bool (*backupStart)(OtapBackupDone done);
  bool (*restoreStart)(OtapBackupDone done);
  uint32_t (*updatePrepare)(uint32_t sufi);
  uint32_t (*rollbackPrepare)();
  uint32_t (*patchBegin)(const char* manifest_path, OtapPatchDone done);
};
void otap_DbUpdateTestSteps(const OtapDbStepOps* ops);
// Tests: fn sees every record as it was written, once the write succeeded
// (null: none). It stays set across restarts until cleared.
void otap_DbRecordTestObserver(void (*fn)(const DbUpdateRecord& written));
// The simulator's progress lines: fn is told when the database patch step
// has started (kind OTAP_DBU_SEEN_PATCHING, the record's sufi) and when a
// sequence has finished (OTAP_DBU_SEEN_UPDATED or OTAP_DBU_SEEN_ROLLED_BACK,
// with the record as written: its sufi and result). Null: none. It stays set
// across restarts until cleared.
enum : uint32_t { OTAP_DBU_SEEN_PATCHING, OTAP_DBU_SEEN_UPDATED, OTAP_DBU_SEEN_ROLLED_BACK };
void otap_DbUpdateSetObserver(void (*fn)(uint32_t kind, const DbUpdateRecord& record));
uint32_t otap_DbUpdateState();
uint32_t otap_DbUpdateCurrentStep();
// Puts the machine into state (started) and dispatches event, as a table cell.
void otap_DbUpdateTestDispatch(uint32_t state, uint32_t event);

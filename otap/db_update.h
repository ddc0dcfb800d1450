// Database update sequence of over-the-air programming: its update record.
//
// Update record "ru/u/record", exactly 28 bytes (any other size counts as
// absent and reads as the defaults), big-endian:
//   OFFSET SIZE FIELD
//   0      4    state (default 0), table below
//   4      4    sufi: manifest of the update concerned (0xFFFFFFFF)
//   8      4    result: 0 success, 3 failed, 6 undone by a software
//                rollback, 1 while only requested (1)
//   12     4    currentSufi: the update in force (0xFFFFFFFF)
//   16     4    previousSufi: the rollback target (0xFFFFFFFF)
//   20     1    outcomeLogged (1)
//   21     1    outcomeReported (1)
//   22     1    forced (0)
//   23     1    0
//   24     4    step (4: none)
// Example: the defaults are 00 00 00 00 FF FF FF FF 00 00 00 01 FF FF FF FF
// FF FF FF FF 01 01 00 00 00 00 00 04.
//
// The record operations block on the file system: FS_CLIENT or PERS, never
// FILESYSTEM or DATABASE. Not built yet: otap_DbUpdatePending (false) and
// otap_DbUpdateCleanFiles (for now it deletes the backups and the
// committed files as the scheduler needs).
#pragma once

#include <cstdint>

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
constexpr uint32_t OTAP_DBSTEP_NONE = 4;
constexpr uint32_t OTAP_DB_RECORD_SIZE = 28;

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
// The defaults, then the file's contents when it is exactly 28 bytes and
// reads: 1 then, else 0.
uint8_t otap_DbRecordRead(DbUpdateRecord* out);
uint8_t otap_DbRecordWrite(const DbUpdateRecord* record);  // 1 on success
// The record (defaults when not read); whether it was read.
bool otap_DbRecordGet(DbUpdateRecord* out);
// Copies everything but `step` over the stored record and writes it; 0 when
// the stored record was read and a sequence step is in progress.
uint8_t otap_DbRecordSet(const DbUpdateRecord* record);
uint8_t otap_DbUpdatePending();
// Deletes the database backups ("ru/b/*", "ru/u/backup") and every file in
// "ru/c/", and with transfer_area those of "ru/t/" too (asynchronously).
void otap_DbUpdateCleanFiles(bool transfer_area);

// The status module's two status records as far as the CP start-up and the
// hold flag need them: the start-up checks that neither record exists yet
// before it resets the module's words (pers_StatusStateReset); the hold
// flag of the second record makes the module's processing of that record
// refuse while it is non-zero.
//
// The records are created by the status module's processing, which this
// radio does not run yet: outside tests both pointers stay null.
//
// Runs on the CP task; takes no lock.
#pragma once

#include <cstdint>

struct StatusRecord {
  uint16_t hold;  // non-zero: the record's processing steps refuse
};

// Stop the radio (0, 0) when the first (second) status record exists.
void pers_StatusRecordAAssertFree();
void pers_StatusRecordBAssertFree();
// Set (1) or clear (0) the second record's hold flag; stops the radio
// (0, 0) when that record does not exist.
void pers_StatusRecordHoldSet();
void pers_StatusRecordHoldClear();

// Test support: the records (null when absent), and a creator of a record
// (0 or 1) with hold 0; reset drops both.
StatusRecord* pers_StatusRecordTest(uint32_t which);
StatusRecord* pers_StatusRecordTestCreate(uint32_t which);
void pers_StatusRecordsTestReset();

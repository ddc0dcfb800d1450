// Call processing's shared radio state: the one record (radio_hw/
// shared_state_record.h) that tells every part of the radio the current
// channel, network, call and encryption parameters, and the PERS task's
// private snapshot of it.
//
// Ownership and tasks:
// - The record lives with the CP task. Code on the CP task reads it in place
//   (cp_SharedStateGet) and changes it only through cp_SharedStateModify,
//   called before each write; that marks the record changed (the dirty byte).
// - The PERS task reads only its snapshot (pers_SharedStateSnapshotGet), which
//   is refreshed from the record while the dirty byte is set. The byte has
//   two writers, the CP task (set) and the PERS task (clear); the refresh
//   clears it before each copy and copies again when a write came in between,
//   so the snapshot ends as a copy taken after the last write.
// - Code on any other task posts its change to the CP task
//   (cp_SharedFlagCountingPost).
// - An access from the wrong task is logged (SHARED_LOG_*) and goes on.
//
// A CP message handler that changes the record for the PERS side needs no
// extra call: the next pers_SharedStateSnapshotGet copies it.
#pragma once

#include <cstdint>

#include "radio_hw/upcalls.h"

// Line codes reported through log_Error (aux1: the calling context id).
enum SharedStateLogCode : uint32_t {
  SHARED_LOG_RECORD_OFF_TASK = 5210,    // record read or changed off the CP task
  SHARED_LOG_SNAPSHOT_OFF_TASK = 5211,  // snapshot read off the PERS task
};

// StateFlags bits.
constexpr uint16_t SHARED_FLAG_COUNTING = 0x80;  // the trunking counting flag
constexpr uint16_t SHARED_FLAG_SYSTEM = 0x40;    // the trunking system-table flag

// A full subscriber identity.
struct SuidIdentity {
  uint32_t unit;    // unit id (24 bits)
  uint16_t system;  // System ID (12 bits)
  uint32_t wacn;    // WACN (20 bits)
};

// ---- CP task -------------------------------------------------------------------

// The record, for reading (declared in radio_hw/upcalls.h).
// const RadioSharedState* cp_SharedStateGet();

// Marks the record changed and returns it for one write.
RadioSharedState* cp_SharedStateModify();

// Bit 7 of StateFlags: on = 1 sets it, any other value clears it.
void cp_SharedFlagCountingSet(uint32_t on);
uint32_t cp_SharedFlagCountingGet();  // 0 or 1
// From any task: posts the byte to the CP task, where non-zero sets bit 7
// and 0 clears it. The caller keeps the byte.
void cp_SharedFlagCountingPost(const uint8_t* on);

// Bit 6 of StateFlags: on = 1 sets it, any other value clears it.
void cp_SharedFlagSystemSet(uint32_t on);

// 1 on a P25 trunked system (NetworkType 3) with RoamHold 0 when the home
// (system, WACN) differs from the current one in either part; else 0.
uint32_t cp_SharedStateRoaming();
// The same test of the last identity record's (system, WACN).
uint32_t cp_SharedStateRegisteredDiffers();

// The unit with the current site's System ID and WACN on a P25 trunked
// system, else with 0 and 0.
SuidIdentity cp_SuidOfCurrentSystem(uint32_t unit);

// From any task: posts a refresh of the PERS snapshot (the record marked
// changed, so the next snapshot read copies it again).
void cp_PostRefresh();
// From any task: the current trunked call's emergency flag, kept on the CP
// task (no step of the record carries it).
void cp_PostEmergencyFlag(uint8_t flag);
uint8_t cp_TrunkedCallEmergencyFlag();

// ---- PERS task -----------------------------------------------------------------

// Refreshes the snapshot while the record is marked changed and returns it.
const RadioSharedState* pers_SharedStateSnapshotGet();
// cp_SuidOfCurrentSystem from the snapshot (refreshed first).
SuidIdentity pers_SuidOfCurrentSystem(uint32_t unit);

// ---- Test support ---------------------------------------------------------------

// Record, snapshot and dirty byte back to zero; the copy hook removed.
void cp_SharedStateTestReset();
// Called by the snapshot refresh after it clears the dirty byte and before
// it copies (null: none); lets a test write in that window.
void cp_SharedStateTestSetCopyHook(void (*hook)());
// Number of snapshot copies made since the last reset.
uint32_t cp_SharedStateTestCopies();

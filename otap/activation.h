// Activation and rollback of over-the-air programming: what becomes of an
// activation or rollback the server commands or a stored request resumes —
// refused with a reason, stored until the radio is ready, or requested at
// once (which restarts the radio into the database update sequence). Every
// decision is reported to the server; its result reaches persistent storage
// first, so it survives a restart and answers status queries.
//
// Persistent variable 51, the pending activation, 12 bytes, big-endian:
//   OFFSET SIZE FIELD
//   0      4    the command's extra argument
//   4      4    SUFI (0xFFFFFFFF: none; the default)
//   8      4    activation type
// Persistent variable 52, the last response, 8 bytes, big-endian:
//   0      4    SUFI (0xFFFFFFFF: none; the default)
//   4      4    result code
// Example: activation 0x1234ABCD of type 1 with extra 7 is stored as
// 00 00 00 07 12 34 AB CD 00 00 00 01.
//
// Results: 0 done, 1 not stored, 2 file content problems, 3 pre-patching
// failed or failed (activation) / no backup (rollback), 4 system check
// failed, 5 another manifest (activation) / not active (rollback), 6 undone
// by a software rollback, 7 activated but since rolled back, 8 pending.
//
// All on FS_CLIENT; the persistent store's completions only post there. One
// report and one not-ready wait are in flight at a time: a second report
// meanwhile is dropped, a second not-ready activation is silent.
#pragma once

#include <cstdint>

#include "otap/db_update.h"

constexpr uint16_t OTAP_NV_PENDING_ACTIVATION = 51;
constexpr uint16_t OTAP_NV_LAST_RESPONSE = 52;
constexpr uint16_t OTAP_PENDING_ACTIVATION_SIZE = 12;
constexpr uint16_t OTAP_LAST_RESPONSE_SIZE = 8;

// Non-zero when the activation was refused, stored or requested; 0 while it
// waits for the radio to become ready.
uint8_t otap_Activate(uint32_t sufi, uint32_t manifest_sufi, uint32_t extra, uint32_t type);
// key is not read.
void otap_Rollback(uint32_t sufi, uint32_t key, uint32_t type);
// 0 go ahead; 1, 2 manifest verification; 3 already done; 4 another
// manifest; 5 not ready; 6 failed preparation.
uint32_t otap_ActivationCheck(const DbUpdateRecord& record, uint32_t manifest_sufi, uint32_t sufi);
// 0 go ahead; 1 no backup; 3 already rolled back; 4 not active.
uint32_t otap_RollbackCheck(const DbUpdateRecord& record, uint32_t sufi);

struct NvWaiter;
void otap_PendingActivationStore(uint32_t sufi, uint32_t extra, uint32_t type, NvWaiter* waiter);
void otap_PendingActivationClear();
void otap_PendingActivationRead(uint32_t* sufi, uint32_t* extra, uint32_t* type);
void otap_LastResponseStore(uint32_t sufi, uint32_t result, NvWaiter* waiter);
void otap_LastResponseClear();
void otap_LastResponseRead(uint32_t* sufi, uint32_t* result);

// Reports result (kind 13 ACTIVATE_RESPONSE, 14 ROLLBACK_RESPONSE) to the
// server once it is stored.
void otap_ReportResult(uint32_t result, uint32_t sufi, uint32_t kind);
void otap_ReportOutcome(uint32_t result, uint32_t sufi, uint32_t unused, uint32_t kind);
// QUERY_STATUS_RESPONSE to the endpoint of key: T = key, the update in
// force, the last response's SUFI and result.
void otap_SendStatusResponse(uint32_t key);

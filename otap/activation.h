// Activation and rollback of over-the-air programming. Not built yet:
// stand-ins with their final names (activation and rollback only log; the
// status response answers with the record's update in force and no last
// response).
#pragma once

#include <cstdint>

// Non-zero when the activation was refused, stored or requested; 0 while it
// waits for the radio to become ready.
uint8_t otap_Activate(uint32_t sufi, uint32_t manifest_sufi, uint32_t extra, uint32_t type);
void otap_Rollback(uint32_t sufi, uint32_t key, uint32_t type);
// Reports a finished outcome (kind 13 ACTIVATE_RESPONSE, 14 ROLLBACK_RESPONSE).
void otap_ReportOutcome(uint32_t result, uint32_t sufi, uint32_t unused, uint32_t kind);
// QUERY_STATUS_RESPONSE to the endpoint of key: T = key, the update in
// force, the last response's SUFI and result.
void otap_SendStatusResponse(uint32_t key);
void otap_PendingActivationRead(uint32_t* sufi, uint32_t* extra, uint32_t* type);
void otap_PendingActivationClear();
void otap_LastResponseClear();

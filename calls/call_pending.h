// The call pending state: follows the CP task's reports about a call being
// set up (PERS messages 0x0C00 to 0x0C07), keeps the callPending flag that
// the request manager and many modules test, and runs the call-idle step
// that lets waiting sessions and closes proceed. Also keeps the diagnostic
// flag: a change that stands for 50 ms is sent to PERS as the trunking
// state and written to the diagnostics log as
//   OFFSET SIZE FIELD (payload, big-endian)
//   0      4    uptime in ms
//   4      8    the current position
//   12     1    7 flag set, 6 flag clear
// Two changes within 50 ms cancel each other; the timer's expiry is posted
// and a stale one is dropped.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t CALL_DIAG_DEBOUNCE_MS = 50;

bool call_IsCallPending();
void call_ClearCallPending();
// Call idle: the tag cleared, the session objects told, a linked object's
// clean-up, the call features reset, the pending close, the base session
// retried, the trunked re-selection check, the top activity closed (22),
// the report (value, 0, 0).
void call_OnCallIdle();
void call_SetDiagFlag(uint8_t on);
uint8_t call_GetDiagFlag();

// PERS messages from the CP task; 0x0C04 and 0x0C05 are call_OnEvent0C04(0/1).
void call_OnEvent0C00();
void call_OnEvent0C01();
void call_OnEvent0C02();
void call_OnEvent0C03(TaskMessage* m);
void call_OnEvent0C04(uint32_t on);
void call_OnEvent0C06();
void call_OnEvent0C07(TaskMessage* m);

// Flags and timer back to power-up (the call manager's start; tests).
void call_CallPendingReset();

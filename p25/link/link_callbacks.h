// The link control's four call-back slots (A-D) for 38-byte link records.
// A slot takes a call-back when it is free or already holds that one.
//
// Tasks: set and clear from any task (one word each); the link control
// delivers on the CP task.
#pragma once

#include <cstdint>

constexpr uint32_t P25_LINK_RECORD_BYTES = 38;
using P25LinkRecordFn = void (*)(const uint8_t* record);

// 1 when the slot was free (the call-back is stored) or already held it,
// else 0.
uint32_t p25_LinkCallbackSetA(P25LinkRecordFn fn);
uint32_t p25_LinkCallbackSetB(P25LinkRecordFn fn);
uint32_t p25_LinkCallbackSetC(P25LinkRecordFn fn);
uint32_t p25_LinkCallbackSetD(P25LinkRecordFn fn);
void p25_LinkCallbackClearA();
void p25_LinkCallbackClearB();
void p25_LinkCallbackClearC();
void p25_LinkCallbackClearD();

// Hands one record to every held slot, A to D (CP task).
void p25_LinkCallbacksDeliver(const uint8_t record[P25_LINK_RECORD_BYTES]);

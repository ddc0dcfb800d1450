// The three-slot alert service's block as far as it is built: the start's
// first steps (mode-2-allowed cleared, the request gate initialised with the
// request posting's policy) and the flags word the emergency steps set:
//   byte 1 flag D, set while an emergency holds the channel;
//   byte 2 flag G2, set while the emergency alarm step's data request is out;
//   byte 3 bits 3-7 the trigger conditions (values 1, 2, 4, 8, 16 from bit 3),
//          bits 1-2 the inhibit modes.
// The slots' reactions to the conditions are not built yet.
//
// PERS task.
#pragma once

#include <cstdint>

constexpr uint32_t ALERT_CONDITION_2 = 2;
constexpr uint32_t ALERT_CONDITION_4 = 4;
constexpr uint32_t ALERT_CONDITION_8 = 8;

void alert_Init();
// which 0: flag D and condition 2; which 1: flag D and condition 4.
void alert_SessionCondition(uint32_t which);
// Clears flag D and conditions 2 and 4.
void alert_SessionConditionEnd();
// Removes the condition bits (values 1..16).
void alert_ConditionClear(uint32_t bits);
// Sets (1) or clears (0) flag G2.
void alert_SetFlagG2(bool on);

// Views: flag D, flag G2, the condition bits (values 1..16), mode-2-allowed.
bool alert_FlagD();
bool alert_FlagG2();
uint32_t alert_Conditions();
bool alert_Mode2Allowed();
void alert_TestReset();

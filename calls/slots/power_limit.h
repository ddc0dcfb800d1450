// The transmit power limit switch: one flag, mirrored to the CP task (the
// transmit level limit's on and off calls, posted) and reported as the
// StatusEvent of category 11 (code = flag XOR 1, qualifier 0, announce 1).
//
//   start(flag)  request services start, with codeplug bit 0x12608: on sets
//                the flag, posts the limit and sends PERS event 0x2C32; off
//                clears it and posts the restore. No StatusEvent.
//   set(a)       stores a, reports, posts the limit (1) or the restore (0).
//   toggle       set(not flag).
//   clear        PERS message 0x0C0F, the CP task's own override of the
//                level: when on, reports (11, 1, 0, 1) and clears the flag
//                without posting the restore (the CP task already left the
//                limit).
//   get          the flag.
//
// PERS task.
#pragma once

#include <cstdint>

#include "messages/pers.h"

constexpr uint32_t PERS_CATEGORY_POWER_LIMIT = 11;
constexpr uint16_t PERS_EVT_POWER_LIMIT_STARTED = MSG_ID_POWER_LIMIT_STARTED;

void call_TxPowerLimitStart(uint32_t limited);
void call_Category11Switch(uint32_t limited);
void call_PowerLimitToggle();
void call_OnEvent0C0F();
uint32_t call_Category11State();

void call_PowerLimitTestReset();

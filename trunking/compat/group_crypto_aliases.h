// The names other modules call the talkgroup encryption state by
// (trunking/group_crypto_state.h), kept so that those callers read as they
// were written: each is the operation named beside it.
//
// PERS task.
#pragma once

#include <cstdint>

#include "cp/upcalls.h"  // its calls the CP core makes are declared there

// trk_GetSelectedKeyRef / trk_SetChosenKey (setting 0 clears the choice).
uint16_t trk_GetSelectedGroupSlot();
void trk_SetSelectedGroupSlot(uint16_t key);
// trk_GetAlternateKeyRef.
uint16_t trk_GetSecondGroupSlot();
// trk_SecureSwitchToggle: 2 refused, 0 done.
uint32_t trk_ActionToggle();
// trk_SecureSwitchSet(0) / (1).
void trk_UnitServiceOff();
void trk_UnitServiceOn();
// trk_HardwareSwitchSet(position).
void trk_UnitSubServiceSet(uint32_t position);
// The status query's two answers: the main record's secure mode and the
// secure switch.
uint32_t trk_UnitServiceStateA();
uint32_t trk_UnitServiceStateB();
// The capability report (sent only when it changed).
void trk_PublishSecurityStatus();

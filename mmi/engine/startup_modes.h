// Start-up reports, the start-up modes 0, 2 and 3 and the power state (not
// built yet: the least the radio needs to leave mode 0, marked PLACEHOLDER).
//
// The start-up report 0x1C6A (36 bytes: u32 12 head kind code, u32 16
// reduced state, u32 20 light mode, u32 24 service option, u32 28 display
// option, u8 32 head option, u8 33 audio option) registers the reporting
// head (the receiver node's variant) and, in mode 0, enters mode 2 for kind
// codes 0..2 and above 5. The PERS-mode report 0x1C6B (u32 12 kind) enters
// mode 4 for kind 0 the first time, 8, 9 and 7 for kinds 1, 2 and 3.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "mmi/engine/engine_modes.h"

int32_t mmi_StartOperationSetup();
void mmi_StartupScreenEnter(int32_t prevResult);
void mmi_StartupScreenKey(const KeyEvent& key);
void mmi_AltStartEnter(int32_t prevResult);
int32_t mmi_AltStartLeave();
void mmi_StartupReport(const TaskMessage* m);
void mmi_PersModeReport(const TaskMessage* m);

// The power state: true while the radio runs fully (state 2).
bool mmi_PowerStateRunning();
// True while the start-up of a head of class 1 is not done.
bool mmi_StartupNotDone();
// The power key in modes 5 and 6 while the power state is reduced.
void mmi_IdlePowerKey();
// True once the PERS-mode report has chosen a mode.
bool mmi_ModeChosen();
// The class of the head that reported first (0 before any report), the
// reduced state it reported and whether the start-up leaves the light off.
uint32_t mmi_HeadClass();
uint32_t mmi_ReducedState();
bool mmi_StartupLightOff();

// The start-up record as a start finds it (no report yet, power state 2).
void mmi_StartupRecordInit();
// Tests: the power state and start-up flag.
void mmi_StartupModesTestSet(uint32_t powerState, bool startupNotDone);

// Power-down, off and halt modes 1, 10 and 12 (not built yet, marked
// PLACEHOLDER). Until they are, their message operations hand every message
// to the shared handler.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "mmi/engine/engine_modes.h"

void mmi_PowerDownEnter(int32_t prevResult);
int32_t mmi_PowerDownLeave();
void mmi_PowerDownMessage(const TaskMessage* m);
void mmi_HaltEnter(int32_t prevResult);
void mmi_OffKey(const KeyEvent& key);
void mmi_OffMessage(const TaskMessage* m);

// The power key pressed (code 27): starts the power-key hold timer.
void mmi_PowerKeyHoldStart();
// The power key released (code 26): stops the power-key hold timer.
void mmi_PowerKeyHoldStop();
// True when the key completes the two-key power-down.
bool mmi_TwoKeyPowerDown(const KeyEvent& key);
// Engine event 0x801D: the power-down is complete.
void mmi_PowerDownComplete();
// UILOW message 0x8408: the display shut-down is confirmed.
void mmi_DisplayShutdownConfirmed();

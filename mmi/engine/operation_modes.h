// Normal operation modes 4, 5 and 6 (not built yet: the least that keeps
// the radio's landed message routes, marked PLACEHOLDER).
//
// mmi_OperationMessage (the message operation of modes 4, 5 and 6) gives
// the messages of the engine's modules that the shared handler does not
// route to them: the lamp query, command and control (0x1C95, 0x1C97,
// 0x1C98), the display link's query, frames and control (0x1CB1; 0x1CB3
// outside mode 11; 0x1CB4), the selector query and request (0x1CB6,
// 0x1CB8), the accessory switch (0x1CF2) and the dump command (0x1CF0).
// A 0x1C00-class notification addressed to a registered head goes to the
// channel preview, else to the notification dispatch; what neither takes
// goes on to mmi_CommonMessage.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "mmi/engine/engine_modes.h"

void mmi_StartOperationEnter(int32_t prevResult);
// The keypad-lock gate of a key (true: the key passes).
bool mmi_KeyAllowed(uint32_t code, uint32_t action, uint32_t extra);
// Mode 4's keys: key 14 to the screens while the upgrade text view (item
// 376) is on top, every other key as in mode 2.
void mmi_StartOperationKey(const KeyEvent& key);
void mmi_OperationEnter(int32_t prevResult);
void mmi_OperationKey(const KeyEvent& key);
void mmi_OperationMessage(const TaskMessage* m);

// Condition report 0x1C0C.
void mmi_ConditionSet(uint32_t condition);
// The engine's platform information request to the PERS task.
void mmi_PostPlatformInfoRequest(uint32_t a, uint32_t b);

// UILOW and UIMMI_ENGINE tasks: their entries and handlers (the UILOW task
// in mmi/low/uilow_task.h, the MMI engine in mmi/engine/engine_modes.h), the
// status activity note of the PERS status slots and the engine's taps.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/low/uilow_task.h"

// Test and simulator hooks: see every message the engine's handler receives
// (id, body after the 8-byte head, its size) before anything else, and every
// engine mode switch (the new mode) as it is stored, before its enter.
using MmiMessageTap = void (*)(uint16_t id, const uint8_t* body, uint32_t size);
void mmi_EngineMessageTap(MmiMessageTap tap);
using MmiModeTap = void (*)(uint32_t mode);
void mmi_EngineModeTap(MmiModeTap tap);

// The engine's side of the taps: called by its handler and its mode switch.
void mmi_EngineTapMessage(const TaskMessage* m);
void mmi_EngineTapMode(uint32_t mode);

// UILOW and UIMMI_ENGINE tasks: their entries and handlers (the UILOW task
// in mmi/low/uilow_task.h, the MMI engine in mmi/engine/engine_modes.h), the
// status activity note of the PERS status slots and the engine's notices.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/low/uilow_task.h"

// The notice of every message the engine's handler receives (id, body after
// the 8-byte head, its size), before anything else; and of every engine mode
// switch (the new mode) as it is stored, before its enter. At start-up the
// engine's own, which do nothing; a test or the simulator that watches the
// engine puts its own here (null: the own again); the one in place before is
// returned.
using MmiMessageNoticeFn = void (*)(uint16_t id, const uint8_t* body, uint32_t size);
MmiMessageNoticeFn mmi_EngineMessageNoticeTestSet(MmiMessageNoticeFn fn);
using MmiModeNoticeFn = void (*)(uint32_t mode);
MmiModeNoticeFn mmi_EngineModeNoticeTestSet(MmiModeNoticeFn fn);

// The engine's side of the notices: called by its handler and its mode switch.
void mmi_EngineMessageNotice(const TaskMessage* m);
void mmi_EngineModeNotice(uint32_t mode);

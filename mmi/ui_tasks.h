// UILOW and UIMMI_ENGINE tasks: keys and display, and the MMI engine.
//
// The UIMMI_ENGINE task's start and message handler stand in for the MMI
// engine's modes (not built yet, marked PLACEHOLDER) with the least they
// must do: the start sets up the status slots, the display geometry (and
// starts a display this unit drives), the message services, the key input (with the
// accessory key link), the indications, the call records, the radio enable
// state, the selectors, the adjustable level, the output route and the
// notice repeat machine; the handler gives the key messages to the key
// input, the dump command 0x1CF0 to the dump service, the lamp messages
// 0x1C95..0x1C98 to the lamps, the display messages 0x1CB1..0x1CB5 to the
// display link (0x1CB3 outside engine mode 11 only), 0x8045 to the indication follow-up, the mode
// request 0x1C67 to the radio enable module, the accessory link's messages
// (0x1CA3, 0x1CA4, 0x1CA6, 0x1CB6..0x1CB9, 0x1CF2) to the key link and the
// selectors, 0x1CFA/0x1CFB to the remote unit position display, 0x1D12 to
// the level, and the other 0x1C00-class notifications addressed to this
// unit's head, unless the channel preview captures them, to the
// notification dispatch.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "mmi/low/uilow_task.h"

void mmi_EngineTaskStart();
void mmi_ModeMessage(TaskMessage* m);

// Test and simulator hook: sees every message the engine's handler receives
// (id, body after the 8-byte head, its size), before anything else.
using MmiMessageTap = void (*)(uint16_t id, const uint8_t* body, uint32_t size);
void mmi_EngineMessageTap(MmiMessageTap tap);

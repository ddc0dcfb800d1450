// The engine's display of a head's request: a call request report (0x1CAA
// kind 0 word 2 = 0) shows it, its steps of kinds 2 and 13 go on while it
// shows, its end (0x1CAA kind 1), a cancel (0x1CAE word 0 = 3) or a failed
// step put it away. A request start (0x1CAB) is forwarded to the screens as
// the head's alias notice 0x1C81 with the request's text.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t MMI_REQUEST_FINISH_POPUP = 539;
constexpr uint32_t MMI_REQUEST_FINISH_POPUP_KIND = 12;  // word 3 of the 0x1CAA end
constexpr uint16_t MMI_REQUEST_FORWARD_ID = 0x1C81;
constexpr uint16_t MMI_REQUEST_FORWARD_BYTES = 104;
constexpr uint16_t MMI_REQUEST_START_MIN = 352;  // a 0x1CAB up to its alias id (+350)

enum : uint32_t {
  MMI_LOG_REQUEST_SHORT = 1136,  // a request start too short to forward (id, size)
};

void mmi_RequestShow();
void mmi_RequestShowAll();
bool mmi_RequestShown();
// A step of the shown request: true for kinds 2 and 13 while one shows.
uint8_t mmi_RequestStep(uint32_t kind);
void mmi_RequestStepReset();
void mmi_RequestCancel();
// The end report 0x1CAA: popup 539 for kind 12 (word 3); the request no
// longer shows.
void mmi_RequestFinish(const TaskMessage* m);
// Sends the 104-byte 0x1C81 built from the request start 0x1CAB to the
// engine: the same address, word +12 0 (an alias), the text of +300/+301 at
// +16/+17 (at most 45 characters), the party short +348 at +64 and the
// alias id +350 at +66.
void mmi_RequestForward(const TaskMessage* m);
// Cleared at the engine's start.
void mmi_RequestDisplayInit();

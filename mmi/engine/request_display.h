// The engine's display of a head's request: a call request report (0x1CAA
// kind 0 word 2 = 0) or 0x1CAE 0 shows it, its steps of kinds 2 and 13 go on
// while it shows; any other step, its end (0x1CAA kind 1, with the call end
// check of the engine helpers) or a cancel (0x1CAE 3) puts it away. A request
// start (0x1CAB) goes to the screens as the head's call record (the alias
// notice 0x1C81 of mmi_CallRecordShow) with the request's text.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint16_t MMI_REQUEST_START_MIN = 352;  // a 0x1CAB up to its alias id (+350)

enum : uint32_t {
  MMI_LOG_REQUEST_SHORT = 1136,  // a request start too short to show (id, size)
};

void mmi_RequestShow();
void mmi_RequestHide();
bool mmi_RequestShown();
// A step of the shown request: true for kinds 2 and 13 while one shows.
uint8_t mmi_RequestStep(uint32_t kind);
// The request start 0x1CAB as the head's call record: its address, the text
// of +300/+301 (at most 45 characters), the value of the party short (+348)
// and the alias id (+350) as the alias notice reads them (+64, +66).
void mmi_RequestForward(const TaskMessage* m);
// Cleared at the engine's start.
void mmi_RequestDisplayInit();

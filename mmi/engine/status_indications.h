// Status event indications: how the user interface reflects a service's
// StatusEvent 0x1C5C (u32 12 category 0..27, u32 16 code, u8 20 qualifier,
// u8 21 announce; byte 10 the receiver node, the control head): the head's
// indicators, indications, popups, engine notices and follow-up requests,
// one row per (category, code). A combination without a row is a fault:
// logged with the category and code, nothing else. A message shorter than
// its announce byte (a copy of another node's message, say) is logged and
// dropped.
//
// The engine's category-11 and category-27 flags are kept here until the
// engine record takes them over.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"

constexpr uint32_t STATUS_EVENT_FIELDS = 22;  // through the announce byte
constexpr uint16_t MSG_ID_ENGINE_START_NOTICE = 0x800C;

enum : uint32_t {
  MMI_LOG_STATUS_FAULT = 1210,  // a category or code without a reaction (category, code)
};

void mmi_OnStatusEvent(const TaskMessage* m);

bool mmi_Category11Flag();
bool mmi_Category27Flag();
void mmi_StatusIndicationsTestReset();

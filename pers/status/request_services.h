// The request services' start on the PERS task: the start-up order of the
// call and message services when a radio mode is entered, the ready and
// started bytes (persistent variable 58 cached), the hook flags, and the two
// hooks it installs: a hardware-flags listener of the CP audio arbiter and a
// shutdown hook of the power-down.
//
// 0x2C09, 16 bytes, to the PERS task: address (4, 2, 0, 0); u32 12 the flag.
// The hook event block (8 bytes): {u32 on, u32 event}; events 26, 27, 28 set
// or clear bits 1, 2, 4 of the hook flags.
//
// Runs on the PERS task; the listener and the hook only post.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"

constexpr uint16_t PERS_MSG_SESSION_FLAG = 0x2C09;
constexpr uint16_t PERS_SESSION_FLAG_BYTES = 16;  // the addressed form (core/msg_forms.h)
constexpr uint32_t PERS_SESSION_FLAG_AT_FLAG = 12;
static_assert(PERS_SESSION_FLAG_AT_FLAG == MSG_ADDRESSED_AT_BODY && PERS_SESSION_FLAG_AT_FLAG + 4 == PERS_SESSION_FLAG_BYTES);
constexpr uint32_t PERS_FIELD_TX_LIMIT = 0x12608;  // 1 bit

enum : uint32_t {
  PERS_LOG_TX_LIMIT_UNREAD = 368,  // 0x12608 could not be read: 0 taken (0, 0)
};

void pers_RequestServicesStart();
void pers_SetRequestServicesReady();
bool pers_RequestServicesReady();
void pers_OnRequest1C07();
void pers_SetNv58();
void pers_ClearNv58();
void pers_ReadNv58();
uint8_t pers_GetNv58Cached();
void pers_HookFlagReset();
void pers_PostHookEvent(uint32_t on, uint32_t event);
uint8_t pers_HookFlags();
void pers_OnRequest1D31(TaskMessage* m);
void pers_PostHwFlags(uint32_t flags, const uint16_t* request, const uint16_t* inhibit);
void pers_OnHwFlagsChange(uint32_t flags);
void pers_PostSessionFlag(uint32_t flag);
// The session state word (0x282F's condition): 1 while the session flag's
// command is active.
uint32_t pers_SessionStateWord();
void pers_RequestServicesTestReset();

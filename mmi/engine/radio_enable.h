// Radio enable state and notice hold.
//
// The radio enable state (0, 1, 2) is a word of the current head's record;
// the engine reports each applied value to the PERS task (0x1CF4, 20 bytes:
// u32 0 at 12, u8 enabled at 16), keeps it in persistent variable 102
// (u32 big-endian, 2 until first written) and explains it with notices: texts 284/285 with the notice
// toggle, popup item 147 for text 542/543 on head kind 2, and the "Invalid
// chan" popup (text 544) when a head of kind 0 has state 1.
//
// The notice hold is one bit that suspends (0 -> 1) or resumes (1 -> 0) the
// notice repeat machine: 1 while an announced call shows, else flag D
// (0x1C89); on a head of kind 0 also flag B (0x1C83), else flag C (0x1C72)
// unless flag A (0x1CCB word 0) is 3. An unchanged bit does nothing.
//
// The notice hold messages also arrive as copies from other
// nodes: one shorter than the words its setter reads is logged (the PERS
// short-message line) and dropped.
//
// UIMMI_ENGINE task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint16_t MSG_ID_RADIO_ENABLE_NOTICE = 0x8002;
constexpr uint16_t MMI_NV_RADIO_ENABLE = 102;
constexpr const char* MMI_INVALID_CHANNEL_TEXT = "Invalid chan";

void mmi_RadioEnableSet(uint32_t value);
void mmi_RadioEnableInit();
void mmi_RadioEnableShow(uint32_t mode);
void mmi_RadioEnableNotice(uint32_t mode);
void mmi_InvalidChannelPopup(bool useText);
void mmi_RadioEnableCheck();
bool mmi_RadioEnabledOnKind2();

void mmi_NoticeHoldRefresh();
void mmi_NoticeHold1C83(const TaskMessage* m);
void mmi_NoticeHold1C72(const TaskMessage* m);
void mmi_NoticeHold1CCB(const TaskMessage* m);
void mmi_NoticeHold1C89(const TaskMessage* m);

// Tests: the flags.
bool mmi_InvalidChannelShown();
bool mmi_NoticeHeld();
void mmi_RadioEnableTestReset();
